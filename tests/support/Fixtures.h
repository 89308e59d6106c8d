#pragma once
// Small helpers shared by the test programs.
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QWidget>

namespace testing_support {

// A temporary program folder: the program's folder points there while the
// object lives.
class TempProgramFolder
{
public:
    TempProgramFolder();
    ~TempProgramFolder();
    QString Path() const { return m_dir.path(); }
    QString File(const QString &name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
};

// Saves a window as a PNG for review, into $TRAMELA_REVIEW_DIR (default
// "review" under the current folder). Returns the file written.
QString SaveWindowPng(QWidget *window, const QString &name);

// Runs an outside tool (pdftotext, pdfinfo, ...) and gives its standard
// output; "<tool not found>" when it cannot start.
QString RunTool(const QString &program, const QStringList &args, int *exitCode = nullptr);

// Lets pending events (and zero timers) run.
void ProcessEvents(int rounds = 3);

} // namespace testing_support
