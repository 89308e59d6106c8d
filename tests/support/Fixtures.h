#pragma once
// Small helpers shared by the test programs.
#include <QString>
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

// Lets pending events (and zero timers) run.
void ProcessEvents(int rounds = 3);

} // namespace testing_support
