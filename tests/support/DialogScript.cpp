#include "tests/support/DialogScript.h"

#include <gtest/gtest.h>

namespace testing_support {

DialogScript::DialogScript() { ui::SetDialogBackend(this); }

DialogScript::~DialogScript()
{
    ui::SetDialogBackend(nullptr);
    EXPECT_TRUE(m_answers.empty()) << m_answers.size() << " scripted dialog answer(s) were not used";
}

DialogScript &DialogScript::Answer(int modalResult)
{
    m_answers.push_back({false, modalResult, {}});
    return *this;
}

DialogScript &DialogScript::File(const QString &path)
{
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
    m_shown.push_back(shown);
    if (m_answers.empty() || m_answers.front().isFile) {
        ADD_FAILURE() << "unexpected dialog: " << Describe(request).toStdString();
        return (request.buttons & ui::btNo) ? ui::mrNo : ui::mrCancel;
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
        ADD_FAILURE() << "unexpected file dialog: " << request.caption.toStdString();
        return {};
    }
    const QString path = m_answers.front().path;
    m_answers.pop_front();
    return path;
}

} // namespace testing_support
