#pragma once
// Answers the program's dialogs in order during a test and records every
// one shown. A dialog the script did not expect fails the test.
#include "platform/ui/Dialogs.h"
#include "platform/ui/Form.h"

#include <QString>
#include <deque>
#include <vector>

namespace testing_support {

struct ShownDialog
{
    bool isFile = false;
    ui::MessageRequest message; // when !isFile
    ui::FileRequest file;       // when isFile
};

class DialogScript : public ui::DialogBackend
{
public:
    DialogScript();  // installs itself
    ~DialogScript() override; // puts the unscripted backend back; fails when answers are left over
    DialogScript(const DialogScript &) = delete;
    DialogScript &operator=(const DialogScript &) = delete;

    DialogScript &Ok() { return Answer(ui::mrOk); }
    DialogScript &Yes() { return Answer(ui::mrYes); }
    DialogScript &No() { return Answer(ui::mrNo); }
    DialogScript &Cancel() { return Answer(ui::mrCancel); }
    DialogScript &Answer(int modalResult);
    // Answer of the next file dialog; an empty text cancels it.
    DialogScript &File(const QString &path);

    const std::vector<ShownDialog> &Shown() const { return m_shown; }
    // Texts of the message boxes shown so far, in order.
    QStringList Texts() const;
    const ui::MessageRequest &Last() const;
    int Pending() const { return int(m_answers.size()); }
    void Clear() { m_shown.clear(); }

    int message(const ui::MessageRequest &request) override;
    QString file(const ui::FileRequest &request) override;

private:
    struct Planned
    {
        bool isFile;
        int result;
        QString path;
    };
    std::deque<Planned> m_answers;
    std::vector<ShownDialog> m_shown;
};

// Where dialogs go when no script is installed: each one fails the running
// test at once with its text and is dismissed (No, Cancel or an empty file
// name), so a box nobody expected never waits for an operator. The Qt test
// main installs it for the whole run; a script that ends puts it back.
class UnscriptedDialogs : public ui::DialogBackend
{
public:
    int message(const ui::MessageRequest &request) override;
    QString file(const ui::FileRequest &request) override;
};

// Installs the backend that stands when no script does.
void InstallUnscriptedDialogs();

// The real Qt dialogs while it lives, for the tests of those dialogs
// themselves; the unscripted backend comes back after.
class RealDialogs
{
public:
    RealDialogs() { ui::SetDialogBackend(nullptr); }
    ~RealDialogs() { InstallUnscriptedDialogs(); }
    RealDialogs(const RealDialogs &) = delete;
    RealDialogs &operator=(const RealDialogs &) = delete;
};

// Describes a message request for failure output.
QString Describe(const ui::MessageRequest &request);

// Modal hooks that last for one test: cleared on destruction. Windows shown
// modally without a hook fail the test while one of these exists (and in
// every test run by the Qt test main).
class ModalScript
{
public:
    ModalScript() = default;
    ~ModalScript() { ui::ClearModalHooks(); }
    ModalScript &When(const QString &className, ui::ModalHook hook)
    {
        ui::SetModalHook(className, std::move(hook));
        return *this;
    }
};

} // namespace testing_support
