#include "tests/support/Fixtures.h"

#include "platform/sys/ProgramFolder.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>

namespace testing_support {

TempProgramFolder::TempProgramFolder() { sys::SetProgramFolder(m_dir.path()); }

TempProgramFolder::~TempProgramFolder() { sys::SetProgramFolder(QString()); }

QString SaveWindowPng(QWidget *window, const QString &name)
{
    QString dir = qEnvironmentVariable("TRAMELA_REVIEW_DIR");
    if (dir.isEmpty())
        dir = QDir::current().filePath(QStringLiteral("review"));
    QDir().mkpath(dir);
    const QString path = QDir(dir).filePath(name + QStringLiteral(".png"));
    window->grab().save(path);
    return path;
}

void ProcessEvents(int rounds)
{
    for (int i = 0; i < rounds; ++i)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

} // namespace testing_support
