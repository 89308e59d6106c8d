// The payment-form windows against the text printer (and the scripted one
// where the printer must refuse): the listing, the programming question,
// the messages, and the printer released on every way out.
#include "platform/ui/Edit.h"
#include "platform/ui/Memo.h"
#include "records/ConsFormaPgtoECF.h"
#include "records/ProgFormaPG.h"
#include "tests/ecf/DmTestSupport.h"
#include "tests/fakes/FakeECF.h"
#include "tests/support/DialogScript.h"

#include <QPushButton>
#include <QTest>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

using namespace ecf_test;
using namespace testing_support;

namespace {

// The last line of every listing, even one with no payment form (ListingSkipsSlotsNotInUse).
const QString kHifens = QStringLiteral("-------------------------------------------");

// Each test gets a fresh data module whose settings name the text printer on CUPOM.TXT, plus its
// own instances of both windows.
class FormasPagamentoWindows : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Written before the windows are built, so the windows find the printer settings already
        // in the record.
        f.Config(QStringLiteral("Não Fiscal"), QStringLiteral("CUPOM.TXT"), 0);
        cons = std::make_unique<TFrmConsFormaPgtoECF>();
        prog = std::make_unique<TFrmProgFormaPG>();
        // Code that reaches the windows through these globals gets the test's instances.
        FrmConsFormaPgtoECF = cons.get();
        FrmProgFormaPG = prog.get();
    }
    void TearDown() override
    {
        // Runs before the fixture's members are destroyed, so the globals never point at destroyed
        // windows.
        FrmConsFormaPgtoECF = nullptr;
        FrmProgFormaPG = nullptr;
    }

    // Shows the list modally as the menu does; returns the memo's lines.
    QStringList Lista(const QString &png = QString())
    {
        // Filled inside the modal callback, while the window is still open.
        QStringList linhas;
        ModalScript modal;
        // The callback runs once the window is shown modally. It reads the memo, optionally saves
        // a picture, and closes with Escape. It returns mrNone so the close comes only from the
        // key.
        modal.When(QStringLiteral("TFrmConsFormaPgtoECF"), [&](ui::TForm &form) {
            linhas = cons->Memo1->Lines();
            if (!png.isEmpty())
                SaveWindowPng(&form, png);
            QTest::keyClick(&form, Qt::Key_Escape); // closes, as BitBtn1 does
            return int(ui::mrNone);
        });
        cons->ShowModal();
        // After ShowModal returns, the window must really be hidden.
        EXPECT_FALSE(cons->isVisible());
        return linhas;
    }

    // Opens the paper file and tries a non-blocking exclusive flock on it. Success means no other
    // open descriptor holds a conflicting lock, and the lock is dropped again by close. A missing
    // file counts as free.
    bool PortaLivre() const
    {
        const int fd = ::open(
            QFile::encodeName(f.pasta.File(QStringLiteral("CUPOM.TXT"))).constData(), O_RDONLY);
        if (fd < 0)
            return true;
        const bool livre = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        ::close(fd);
        return livre;
    }

    DmFixture f;
    std::unique_ptr<TFrmConsFormaPgtoECF> cons;
    std::unique_ptr<TFrmProgFormaPG> prog;
};

} // namespace

TEST_F(FormasPagamentoWindows, ProgrammingAndListingOnTheTextPrinterPng)
{
    EXPECT_EQ(prog->Caption(), QStringLiteral("Programar Forma de Pagamento na ECF"));
    EXPECT_EQ(prog->EdForma->Text(), QStringLiteral("DINHEIRO FP"));
    EXPECT_EQ(prog->OK->text(), QStringLiteral("OK"));
    EXPECT_EQ(prog->BitBtn1->text(), QStringLiteral("Cancelar"));
    EXPECT_EQ(cons->Caption(), QStringLiteral("Formas de Pagamento Cadastradas na ECF"));
    // The memo's size and its click-only focus are fixed.
    EXPECT_EQ(cons->Memo1->size(), QSize(449, 196));
    EXPECT_EQ(cons->Memo1->focusPolicy(), Qt::ClickFocus);
    EXPECT_EQ(cons->BitBtn1->text(), QStringLiteral("Fe&char"));

    // A fresh printer holds only its cash form.
    EXPECT_EQ(Lista(),
        (QStringList {
            QStringLiteral("Forma Pagto: 01 -> DINHEIRO  Permite Vinculado: N"), kHifens}));
    // Listing activates the printer and deactivates it again, leaving the file unlocked.
    EXPECT_TRUE(PortaLivre());

    // The answers are consumed in order. Yes goes to the confirmation question, and Ok goes to the
    // message that follows.
    DialogScript script;
    script.Yes().Ok();
    ModalScript modal;
    // Clicking OK programs the edit's default text, DINHEIRO FP. Slot 02 is the first free one,
    // and the listing below shows it there with linked coupons allowed.
    modal.When(QStringLiteral("TFrmProgFormaPG"), [&](ui::TForm &form) {
        SaveWindowPng(&form, QStringLiteral("FrmProgFormaPG"));
        prog->OK->click();
        return int(ui::mrNone);
    });
    prog->ShowModal();
    EXPECT_EQ(script.Texts(),
        (QStringList {QStringLiteral("Confirma a Programação da Forma de Pagamento?"),
            QStringLiteral("Forma de Pagamento Programada")}));
    // The confirmation offers exactly Yes and No.
    EXPECT_EQ(script.Shown()[0].message.buttons, unsigned(ui::btYes | ui::btNo));
    // A successful programming closes the window.
    EXPECT_FALSE(prog->isVisible());
    EXPECT_TRUE(PortaLivre());

    EXPECT_EQ(Lista(QStringLiteral("FrmConsFormaPgtoECF")),
        (QStringList {QStringLiteral("Forma Pagto: 01 -> DINHEIRO  Permite Vinculado: N"),
            QStringLiteral("Forma Pagto: 02 -> DINHEIRO FP  Permite Vinculado: S"), kHifens}));
}

TEST_F(FormasPagamentoWindows, TypedLettersBecomeCapitalsAndTheTextStaysBetweenShows)
{
    prog->show();
    prog->EdForma->clear();
    prog->EdForma->setFocus();
    // Lower-case typing is stored in capitals.
    QTest::keyClicks(prog->EdForma, QStringLiteral("cartao fp"));
    EXPECT_EQ(prog->EdForma->Text(), QStringLiteral("CARTAO FP"));
    // Cancel hides the window without clearing the edit, so the text reappears on the next show.
    prog->BitBtn1->click();
    EXPECT_FALSE(prog->isVisible());
    prog->show();
    EXPECT_EQ(prog->EdForma->Text(), QStringLiteral("CARTAO FP"));
    prog->close();
}

TEST_F(FormasPagamentoWindows, AnswerNoNeverTouchesThePrinter)
{
    FakeECF fake(*f.dm->ECF);
    DialogScript script;
    script.No();
    prog->show();
    prog->OK->click();
    // Answering No stops before any call reaches the printer, and the window stays open.
    EXPECT_TRUE(fake.Chamadas().isEmpty());
    EXPECT_TRUE(prog->isVisible());
    prog->close();
}

TEST_F(FormasPagamentoWindows, ARefusedProgrammingShowsTheReasonAndKeepsTheWindowOpen)
{
    DialogScript script;
    // Two rounds of Yes then Ok, one for each click.
    script.Yes().Ok().Yes().Ok();
    prog->show();
    prog->OK->click(); // DINHEIRO FP into slot 02
    ASSERT_FALSE(prog->isVisible());
    prog->show();
    // The second attempt reuses the same description. The printer refuses it because the
    // description is already in slot 02.
    prog->OK->click(); // the same description again
    EXPECT_EQ(script.Texts().last(),
        QStringLiteral(
            "Ocorreu um Erro na Programação da Forma de Pagamento.\nErro: A forma de pagamento "
            "\"DINHEIRO FP\" já está programada na posição 02."));
    // After a refusal the window stays open with the text kept. The printer is inactive again and
    // the file is not locked.
    EXPECT_TRUE(prog->isVisible());
    EXPECT_EQ(prog->EdForma->Text(), QStringLiteral("DINHEIRO FP"));
    EXPECT_FALSE(f.dm->ECF->Ativo());
    EXPECT_TRUE(PortaLivre());
    prog->close();
}

TEST_F(FormasPagamentoWindows, ListingSkipsSlotsNotInUse)
{
    FakeECF fake(*f.dm->ECF);
    // A slot with an empty description is left out, whatever its linked-coupon flag.
    fake.Script().formas = {{QStringLiteral("01"), QStringLiteral("DINHEIRO"), true},
        {QStringLiteral("02"), QString(), false}};
    EXPECT_EQ(Lista(),
        (QStringList {
            QStringLiteral("Forma Pagto: 01 -> DINHEIRO  Permite Vinculado: S"), kHifens}));
    fake.Script().formas
        = {{QStringLiteral("01"), QString(), false}, {QStringLiteral("02"), QString(), true}};
    // With no described slot the memo holds only the closing line.
    EXPECT_EQ(Lista(), QStringList {kHifens});
    EXPECT_TRUE(fake.PortaLivre());
    // A listing makes exactly these three calls, in this order.
    EXPECT_EQ(fake.Operacoes().mid(0, 3),
        (QStringList {QStringLiteral("Ativar"), QStringLiteral("FormasPagamento"),
            QStringLiteral("Desativar")}));
}

TEST_F(FormasPagamentoWindows, AFailedListingShowsTheErrorAndKeepsThePreviousListPng)
{
    FakeECF fake(*f.dm->ECF);
    fake.Script().formas = {{QStringLiteral("01"), QStringLiteral("DINHEIRO"), true}};
    // A successful listing whose lines must survive the failures below.
    const QStringList anterior = Lista();

    // The printer refuses to connect: the memo keeps the previous listing.
    fake.FalhaEm(QStringLiteral("Ativar"),
        QStringLiteral("A porta da impressora COM1 está em uso por outro programa."), 2);
    DialogScript script;
    script.Ok();
    // The window is shown again, yet the memo still holds the earlier lines, because a failed
    // activation does not clear them.
    EXPECT_EQ(Lista(QStringLiteral("FrmConsFormaPgtoECF_Erro")), anterior);
    EXPECT_EQ(script.Texts(),
        QStringList {QStringLiteral("Ocorreu um Erro na Consulta das Formas de Pagamento.\n"
                                    "Erro: A porta da impressora COM1 está em uso por outro "
                                    "programa.")});
    // The port is released even though activation failed.
    EXPECT_TRUE(fake.PortaLivre());

    // A failure while reading the list: the printer is released.
    fake.FalhaEm(QStringLiteral("FormasPagamento"), QStringLiteral("Sem resposta"), 2);
    script.Ok();
    Lista();
    // A failure while the slots are read shows its reason after "Erro: ". The printer is then
    // deactivated as the last operation.
    EXPECT_TRUE(script.Texts().last().endsWith(QStringLiteral("Erro: Sem resposta")));
    EXPECT_TRUE(fake.PortaLivre());
    EXPECT_EQ(fake.Operacoes().last(), QStringLiteral("Desativar"));
}

TEST_F(FormasPagamentoWindows, AnUnsupportedModelIsReportedByTheList)
{
    // The settings change after SetUp. The listing reports the new model, so it takes the settings
    // from the record when it runs.
    f.Config(QStringLiteral("Bematech"), QStringLiteral("COM1"), 9600);
    DialogScript script;
    script.Ok();
    // Nothing is listed when the model is refused.
    EXPECT_TRUE(Lista().isEmpty());
    EXPECT_EQ(script.Texts(),
        QStringList {QStringLiteral(
            "Ocorreu um Erro na Consulta das Formas de Pagamento.\nErro: O modelo de "
            "impressora fiscal \"Bematech\" não é suportado nesta versão do programa. "
            "Use o modelo \"Não Fiscal\" (impressora de texto) ou consulte o suporte.")});
}
