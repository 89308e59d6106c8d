// A window no test expected fails the running test at once, with its text,
// and is dismissed: the suite never waits on a box for an operator.
#include "platform/ui/Dialogs.h"
#include "platform/ui/Form.h"
#include "platform/ui/Guard.h"
#include "tests/support/DialogScript.h"

#include <QPushButton>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace {

using testing_support::DialogScript;

// A form whose button handler raises a box, as a window of the program does.
class FormWithABox : public ui::TForm
{
public:
    // The button's clicked signal runs the box call inside ui::Guard, so the box appears from an
    // event handler and not from the test body.
    FormWithABox()
    {
        button = new QPushButton(QStringLiteral("Gravar"), this);
        QObject::connect(button, &QPushButton::clicked, this, [this] {
            ui::Guard([this] { answer = ui::MessageDlg(QStringLiteral("Registro gravado no meio do caminho."),
                                                       ui::Icon::Information, ui::btOk); });
        });
    }
    // Created with the form as its Qt parent, so it is deleted with the form.
    QPushButton *button;
    // Stays -1 until the handler's box returns, so the check after the click shows that the box
    // ran and gave mrOk.
    int answer = -1;
};

} // namespace

TEST(UnscriptedDialog, AMessageBoxFailsTheTestWithItsText)
{
    // Each row pairs a button set with the result expected when no script answers; where No and
    // Cancel are both offered, No is expected.
    struct Caso
    {
        unsigned buttons;
        int answer; // the dismissal: what the operator's Esc would give
    } casos[] = {
        {ui::btOk, ui::mrOk},
        {ui::btYes | ui::btNo, ui::mrNo},
        {ui::btOk | ui::btCancel, ui::mrCancel},
        {ui::btYes | ui::btNo | ui::btCancel, ui::mrNo},
    };
    for (const Caso &c : casos) {
        int result = -1;
        // The macro passes only if the statement records exactly one nonfatal failure whose text
        // contains the substring; here the caption appears in brackets before the message.
        EXPECT_NONFATAL_FAILURE(
            result = ui::MessageBox(QStringLiteral("Caixa que ninguém esperava"), QStringLiteral("Aviso"),
                                    ui::Icon::Warning, c.buttons),
            "[Aviso] Caixa que ninguém esperava");
        EXPECT_EQ(result, c.answer) << c.buttons;
    }
    bool confirmed = true;
    // Starts true, so a false result shows that Confirm itself returned No.
    EXPECT_NONFATAL_FAILURE(confirmed = ui::Confirm(QStringLiteral("Apagar tudo?")), "Apagar tudo?");
    EXPECT_FALSE(confirmed) << "an unscripted question never answers Yes";
}

TEST(UnscriptedDialog, ABoxRaisedInAHandlerFailsTheTest)
{
    FormWithABox form;
    form.show();
    // click() emits clicked synchronously, so the handler's failure is raised inside the macro's
    // statement.
    EXPECT_NONFATAL_FAILURE(form.button->click(), "Registro gravado no meio do caminho.");
    EXPECT_EQ(form.answer, ui::mrOk);
}

TEST(UnscriptedDialog, FileDialogsFailTheTestAndChooseNothing)
{
    ui::FileRequest r;
    r.caption = QStringLiteral("Restaurar Cópia de Segurança");
    // Reset to "x" before each call, so an empty result can only come from that call.
    QString chosen = QStringLiteral("x");
    EXPECT_NONFATAL_FAILURE(chosen = ui::OpenFileName(r), "Restaurar Cópia de Segurança");
    EXPECT_EQ(chosen, QString());
    chosen = QStringLiteral("x");
    EXPECT_NONFATAL_FAILURE(chosen = ui::SaveFileName(r), "Restaurar Cópia de Segurança");
    EXPECT_EQ(chosen, QString());
    chosen = QStringLiteral("x");
    EXPECT_NONFATAL_FAILURE(chosen = ui::SelectDirectory(QStringLiteral("Pasta das Imagens"), QString()),
                            "Pasta das Imagens");
    EXPECT_EQ(chosen, QString());
}

TEST(UnscriptedDialog, AScriptThatEndedLeavesLaterBoxesFailing)
{
    {
        // The script lives only in this block; once it is destroyed, a later box has no script and
        // fails.
        DialogScript script;
        script.Ok();
        ui::ShowMessage(QStringLiteral("Esperada"));
        EXPECT_EQ(script.Texts(), QStringList{QStringLiteral("Esperada")});
    }
    EXPECT_NONFATAL_FAILURE(ui::ShowMessage(QStringLiteral("Depois do roteiro")), "Depois do roteiro");
}

TEST(UnscriptedDialog, ABoxPastTheScriptsAnswersFailsTheTest)
{
    DialogScript script;
    script.Yes();
    EXPECT_TRUE(ui::Confirm(QStringLiteral("Primeira?")));
    bool second = true;
    // The second question goes past the script's single Yes, so it fails and answers No; Texts
    // still records it next to the first.
    EXPECT_NONFATAL_FAILURE(second = ui::Confirm(QStringLiteral("Segunda pergunta?")), "Segunda pergunta?");
    EXPECT_FALSE(second);
    EXPECT_EQ(script.Texts(), (QStringList{QStringLiteral("Primeira?"), QStringLiteral("Segunda pergunta?")}));
}

TEST(UnscriptedDialog, AWindowShownModallyWithNoHookFailsTheTestAndCloses)
{
    ui::TForm form;
    form.setWindowTitle(QStringLiteral("Janela Sem Roteiro"));
    int result = -1;
    // The window title is the failure text; ShowModal returns mrCancel and the window ends hidden.
    EXPECT_NONFATAL_FAILURE(result = form.ShowModal(), "Janela Sem Roteiro");
    EXPECT_EQ(result, ui::mrCancel);
    EXPECT_FALSE(form.isVisible());
}
