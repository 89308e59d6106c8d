/*
 * Helpers shared by the tests. TempProgramFolder points the program folder at a temporary
 * directory for its lifetime and clears it afterwards. The other helpers save a window's picture
 * as PNG, run an external tool for its standard output, and pump the event loop.
 */
#include "tests/support/Fixtures.h"

#include "platform/sys/ProgramFolder.h"

#include <QApplication>
#include <QDir>
#include <QSaveFile>
#include <QPixmap>
#include <QProcess>

namespace testing_support {

TempProgramFolder::TempProgramFolder() { sys::SetProgramFolder(m_dir.path()); }

TempProgramFolder::~TempProgramFolder() { sys::SetProgramFolder(QString()); }

QString SaveWindowPng(QWidget *window, const QString &name)
{
    // TRAMELA_REVIEW_DIR wins when set; otherwise pictures go to "review" under the current
    // directory.
    QString dir = qEnvironmentVariable("TRAMELA_REVIEW_DIR");
    if (dir.isEmpty())
        dir = QDir::current().filePath(QStringLiteral("review"));
    QDir().mkpath(dir);
    const QString path = QDir(dir).filePath(name + QStringLiteral(".png"));
    // Whole or not at all: a test reads the picture back at once.
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && window->grab().save(&file, "PNG"))
        file.commit();
    // The path is returned even when saving failed.
    return path;
}

QString RunTool(const QString &program, const QStringList &args, int *exitCode)
{
    QProcess p;
    p.start(program, args);
    // A tool that does not start within 10 s yields a marker text instead of output, and *exitCode
    // is left untouched.
    if (!p.waitForStarted(10000))
        return QStringLiteral("<%1 not found>").arg(program);
    // Waits at most 30 s; the exit code and output are read whether or not the tool finished.
    p.waitForFinished(30000);
    if (exitCode)
        *exitCode = p.exitCode();
    return QString::fromUtf8(p.readAllStandardOutput());
}

void ProcessEvents(int rounds)
{
    // Each round processes pending events for at most 20 ms.
    for (int i = 0; i < rounds; ++i)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

} // namespace testing_support
