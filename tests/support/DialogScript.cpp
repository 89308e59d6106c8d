/*
 * Scripts the program's dialogs during a test. DialogScript installs itself on construction and
 * answers each message or file request from a queue of planned answers, in order, recording every
 * request it gets. On destruction it hands dialogs to the unscripted backend and fails the test
 * when answers are left. A request the queue does not expect goes, as do all requests seen by
 * UnscriptedDialogs, to one failure helper and is then dismissed.
 */
#include "tests/support/DialogScript.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace testing_support {

namespace {

// Fails the running test with the dialog's description. A handler that asks
// again after every dismissal would loop for ever: past a bound the test
// program stops, still naming the dialog.
void unexpected(const std::string &what)
{
    // Counts unexpected dialogs per test in statics, restarting at 1 when the test name changes.
    // Past 50 in one test it prints the last description and ends the process with _Exit. This
    // stops a handler that asks again after every dismissal from looping.
    ADD_FAILURE() << what;
    static std::string test;
    static int count = 0;
    const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Outside any test the name is empty.
    const std::string current = info ? std::string(info->test_suite_name()) + "." + info->name() : std::string();
    count = current == test ? count + 1 : 1;
    test = current;
    if (count > 50) {
        std::fprintf(stderr, "%s: too many unexpected dialogs, the last one: %s\n", current.c_str(),
                     what.c_str());
        std::fflush(stderr);
        std::_Exit(1);
    }
}

// Prefers No, then Cancel. A box with only OK gets OK, and any other button set gets Cancel. For
// example, Yes|No gives mrNo, and Yes alone gives mrCancel.
int dismiss(const ui::MessageRequest &request)
{
    if (request.buttons & ui::btNo)
        return ui::mrNo;
    if (request.buttons & ui::btCancel)
        return ui::mrCancel;
    return request.buttons == ui::btOk ? int(ui::mrOk) : int(ui::mrCancel);
}

} // namespace

DialogScript::DialogScript() { ui::SetDialogBackend(this); }

DialogScript::~DialogScript()
{
    // The unscripted backend goes back before the leftover check, so no dialog reaches this dying
    // script.
    InstallUnscriptedDialogs();
    EXPECT_TRUE(m_answers.empty()) << m_answers.size() << " scripted dialog answer(s) were not used";
}

DialogScript &DialogScript::Answer(int modalResult)
{
    m_answers.push_back({false, modalResult, {}});
    return *this;
}

DialogScript &DialogScript::File(const QString &path)
{
    // A file answer carries mrNone, since only its path is used.
    m_answers.push_back({true, ui::mrNone, path});
    return *this;
}

QStringList DialogScript::Texts() const
{
    QStringList out;
    for (const auto &s : m_shown)
        if (!s.isFile)
            out << s.message.text;
    return out;
}

const ui::MessageRequest &DialogScript::Last() const
{
    // Returned when no message box was shown, so the reference stays valid after the call.
    static const ui::MessageRequest none;
    for (auto it = m_shown.rbegin(); it != m_shown.rend(); ++it)
        if (!it->isFile)
            return it->message;
    return none;
}

QString Describe(const ui::MessageRequest &r)
{
    return QStringLiteral("[%1] %2 (icon %3, buttons %4)")
        .arg(r.caption, r.text)
        .arg(int(r.icon))
        .arg(r.buttons);
}

int DialogScript::message(const ui::MessageRequest &request)
{
    ShownDialog shown;
    shown.message = request;
    // Recorded before answering, so Shown() also lists unexpected dialogs.
    m_shown.push_back(shown);
    // A file answer at the front is not consumed by a message box. It stays for the next file
    // dialog.
    if (m_answers.empty() || m_answers.front().isFile) {
        unexpected("unexpected dialog: " + Describe(request).toStdString());
        return dismiss(request);
    }
    const int result = m_answers.front().result;
    m_answers.pop_front();
    return result;
}

QString DialogScript::file(const ui::FileRequest &request)
{
    ShownDialog shown;
    shown.isFile = true;
    shown.file = request;
    m_shown.push_back(shown);
    if (m_answers.empty() || !m_answers.front().isFile) {
        unexpected("unexpected file dialog: " + request.caption.toStdString());
        // An empty path, which the script's rules treat as a cancelled file dialog.
        return {};
    }
    const QString path = m_answers.front().path;
    m_answers.pop_front();
    return path;
}

int UnscriptedDialogs::message(const ui::MessageRequest &request)
{
    unexpected("dialog shown with no script: " + Describe(request).toStdString());
    return dismiss(request);
}

QString UnscriptedDialogs::file(const ui::FileRequest &request)
{
    unexpected("file dialog shown with no script: " + request.caption.toStdString());
    return {};
}

void InstallUnscriptedDialogs()
{
    static UnscriptedDialogs unscripted;
    ui::SetDialogBackend(&unscripted);
}

} // namespace testing_support
