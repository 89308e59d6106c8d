// The receipt of a confirmed sale: the fiscal printer's three routes chosen
// by the exact model text, and the NFC-e route that stores the text and
// prints it on the receipt printer (a fake printer writing PDF files).
#include "tests/authorisation/CounterFixture.h"
#include "tests/fakes/FakeECF.h"
#include "tests/fakes/FakePrinters.h"

#include "platform/report/Memo.h"
#include "platform/sys/Pausa.h"

#include <QTemporaryDir>

using namespace counter_test;
using testing_support::FakeECF;
using testing_support::FakePrinters;

namespace {

// kTexto uses '@' between lines. The printed routes print only the parts followed by '@', so its C
// is not printed.
const QString kNu = QStringLiteral("201400000054321");
const QString kTexto = QStringLiteral("A@B@C");
const QString kCorte = QStringLiteral("-------------- CORTE AQUI --------------");

// Pauses go through sys::SetSleeper into pausas instead of waiting. TearDown restores the default
// before the base fixture tears down.
class Receipt : public CounterTest
{
protected:
    void SetUp() override
    {
        CounterTest::SetUp();
        sys::SetSleeper([this](int ms) { pausas << ms; });
    }

    void TearDown() override
    {
        sys::SetSleeper({});
        CounterTest::TearDown();
    }

    // Sets one field of the first config row and posts it at once.
    void Config(const QString &campo, const QString &valor)
    {
        Dm->TbConfig->First();
        Dm->TbConfig->Edit();
        Dm->TbConfig->FieldByName(campo)->SetAsString(valor);
        Dm->TbConfig->Post();
    }

    // The sale's stored row, current on the master table as after a
    // confirmation.
    void LinhaDaVenda(const QString &nro)
    {
        Dm->TbAutorizacoes->Insert();
        Dm->TbAutorizacoesNro_Autorizacao->SetAsString(nro);
        Dm->TbAutorizacoesTipo->SetAsString(QStringLiteral("Autorização"));
        Dm->TbAutorizacoesEAN->SetAsString(Ean("789100000101"));
        Dm->TbAutorizacoes->Post();
    }

    QString Comprovante(const QString &nro)
    {
        db::TTable *t = Dm->TbComprovantes_FP;
        // Scans from the first row and returns the first receipt with that number, or the marker
        // <nenhum> when no row has it.
        for (t->First(); !t->Eof(); t->Next())
            if (Dm->TbComprovantes_FPNro_Autorizacao->AsString() == nro)
                return Dm->TbComprovantes_FPComprovante->AsString();
        return QStringLiteral("<nenhum>");
    }

    QList<int> pausas;
};

// Formats op once per line: Com("X(%1)", {"A", "B"}) gives X(A), X(B).
QStringList Com(const QString &op, const QStringList &linhas)
{
    QStringList r;
    for (const QString &l : linhas)
        r << op.arg(l);
    return r;
}

} // namespace

TEST_F(Receipt, FiscalPrinterRouteFollowsTheExactModelText)
{
    // The bound coupon's route: 11.7500 is 10.5 + 1.25 with four decimals, 02 is Forma_PG_ECF and
    // 000123 is the number passed in. Then come lines A and B, five blanks, a cut, and A and B
    // again.
    const QStringList vinculado = QStringList {"AbreCupomVinculado(000123|02|11.7500)"}
        + Com("LinhaCupomVinculado(%1)", {"A", "B", "", "", "", "", ""})
        + QStringList {"CortaPapel(1)"} + Com("LinhaCupomVinculado(%1)", {"A", "B"})
        + QStringList {"FechaRelatorio", "Desativar"};
    // The report route: the given opening calls, the report opened at indice, then the same lines
    // as the bound coupon.
    auto relatorio = [](const QStringList &abertura, int indice) {
        return abertura + QStringList {QStringLiteral("AbreRelatorioGerencial(%1)").arg(indice)}
        + Com("LinhaRelatorioGerencial(%1|0)", {"A", "B", "", "", "", "", ""})
            + QStringList {"CortaPapel(1)"} + Com("LinhaRelatorioGerencial(%1|0)", {"A", "B"})
            + QStringList {"FechaRelatorio", "Desativar"};
    };
    struct Caso
    {
        QString modelo;
        QList<ecf::TRelatorioGerencial> relatorios; // already on the printer
        QStringList chamadas;
    } casos[] = {
        // Found ignoring case: no programming.
        {"Elgin", {{"01", "SANGRIA"}, {"04", "FARMACIA popular"}},
            relatorio({"RelatoriosGerenciais"}, 4)},
        // Missing: programmed, then found again.
        {"Elgin", {{"01", "SANGRIA"}},
            relatorio({"RelatoriosGerenciais", "ProgramaRelatoriosGerenciais(Farmacia Popular|)",
                          "RelatoriosGerenciais"},
                2)},
        // An index that is not a number opens report 0.
        {"Elgin", {{"XX", "Farmacia Popular"}}, relatorio({"RelatoriosGerenciais"}, 0)},
        {"Daruma", {}, relatorio({}, 0)},
        {"elgin", {}, vinculado},
        {"DARUMA", {}, vinculado},
        {"Bematech", {}, vinculado},
        {"Epson", {}, vinculado},
        {"Sweda", {}, vinculado},
        {"Não Fiscal", {}, vinculado},
        {"", {}, vinculado},
    };
    // Only the exact texts Elgin and Daruma take the report route, and Daruma opens report 0
    // without listing reports. Every other text, even elgin and DARUMA in another case, takes the
    // bound coupon.
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.modelo.toStdString() + " " + std::to_string(c.relatorios.size()));
        Config(QStringLiteral("Modelo_ECF"), c.modelo);
        Config(QStringLiteral("Forma_PG_ECF"), QStringLiteral("02"));
        FakeECF fake(*Dm->ECF);
        fake.Script().relatorios = c.relatorios;
        // Activated before the call list is cleared, so only the receipt's calls are compared.
        Dm->ECF->Ativar();
        fake.Script().chamadas.clear();
        janela->ImprimeComprovante(false, kNu, kTexto, QStringLiteral("000123"), 10.5, 1.25);
        EXPECT_EQ(fake.Chamadas(), c.chamadas);
        // The port must be released after each case.
        EXPECT_TRUE(fake.PortaLivre());
    }
    // No route of the fiscal printer pauses.
    EXPECT_TRUE(pausas.isEmpty());
    EXPECT_EQ(Comprovante(kNu), "<nenhum>"); // only NFC-e receipts are stored
}

TEST_F(Receipt, ElginReportThatCannotBeProgrammedIsAnError)
{
    Config(QStringLiteral("Modelo_ECF"), QStringLiteral("Elgin"));
    FakeECF fake(*Dm->ECF);
    // The programming call fails with Sem espaço. That message must reach the caller as the
    // exception, before any report is opened.
    fake.FalhaEm(QStringLiteral("ProgramaRelatoriosGerenciais"), QStringLiteral("Sem espaço"));
    Dm->ECF->Ativar();
    try {
        janela->ImprimeComprovante(false, kNu, kTexto, QStringLiteral("1"), 1, 1);
        FAIL() << "no error";
    } catch (const std::exception &e) {
        EXPECT_EQ(sys::MessageOf(e), QStringLiteral("Sem espaço"));
    }
    EXPECT_FALSE(fake.Operacoes().contains("AbreRelatorioGerencial"));
}

TEST_F(Receipt, NfceRouteStoresTheTextAndPrintsBothCopiesOnTheReceiptPrinter)
{
    QTemporaryDir pdfs;
    // The default printer, Laser, differs from the configured one, so the job's printer shows the
    // configured name was used; PDFs go to the temporary directory.
    FakePrinters impressoras({QStringLiteral("Bobina 80mm"), QStringLiteral("Laser")},
        QStringLiteral("Laser"), pdfs.path());
    Config(QStringLiteral("IMPRESSORA_CUPOM"), QStringLiteral("Bobina 80mm"));
    LinhaDaVenda(kNu);

    janela->ImprimeComprovante(true, kNu,
        QStringLiteral("FARMÁCIA POPULAR@AUTORIZAÇÃO %1@@FIM@resto").arg(kNu), QStringLiteral("15"),
        0, 0);

    // The stored text turns each '@' into CRLF and keeps the part after the last '@'.
    EXPECT_EQ(Comprovante(kNu),
        QStringLiteral("FARMÁCIA POPULAR\r\nAUTORIZAÇÃO %1\r\n\r\nFIM\r\nresto").arg(kNu));
    // This route makes a single pause of 1000 ms.
    EXPECT_EQ(pausas, QList<int> {1000});
    ASSERT_EQ(impressoras.jobs.size(), 1);
    const FakePrinters::Job &job = impressoras.jobs[0];
    EXPECT_EQ(job.printer, QStringLiteral("Bobina 80mm"));
    const QStringList copia = {"FARMÁCIA POPULAR", "AUTORIZAÇÃO " + kNu, "", "FIM"};
    // One job: a blank, the copy, four blanks, the cut line, a blank, then the copy again. The
    // part resto is stored but printed in neither copy.
    const QStringList esperado
        = QStringList {""} + copia + QStringList {"", "", "", "", kCorte, ""} + copia;
    EXPECT_EQ(job.lines, esperado);
    EXPECT_EQ(Dm->pmLinha->Lines.Strings(), esperado);

    // The PDF holds the same text.
    const QString texto = RunTool(
        QStringLiteral("pdftotext"), {QStringLiteral("-layout"), job.pdf, QStringLiteral("-")});
    QStringList lidas;
    // pdftotext's layout output is trimmed and its blank lines dropped, so only the texts are
    // compared.
    for (const QString &l : texto.split(QLatin1Char('\n')))
        if (!l.trimmed().isEmpty())
            lidas << l.trimmed();
    EXPECT_EQ(lidas,
        (QStringList {"FARMÁCIA POPULAR", "AUTORIZAÇÃO " + kNu, "FIM", kCorte, "FARMÁCIA POPULAR",
            "AUTORIZAÇÃO " + kNu, "FIM"}));
}

TEST_F(Receipt, NfceReceiptThatCannotBeStoredIsLoggedShownAndPrintedAllTheSame)
{
    FakePrinters impressoras({QStringLiteral("Bobina 80mm")}, QStringLiteral("Bobina 80mm"));
    Config(QStringLiteral("IMPRESSORA_CUPOM"), QStringLiteral("Bobina 80mm"));
    LinhaDaVenda(kNu);
    janela->ImprimeComprovante(true, kNu, QStringLiteral("PRIMEIRO@"), QStringLiteral("15"), 0, 0);

    // A second receipt for the same authorisation.
    DialogScript script;
    script.Ok();
    // A second store for the same number fails, and the failure is shown once, with the error's
    // message after the prefix.
    janela->ImprimeComprovante(true, kNu, QStringLiteral("SEGUNDO@"), QStringLiteral("16"), 0, 0);
    ASSERT_EQ(script.Texts().size(), 1);
    const QString prefixo
        = QStringLiteral("Ocorreu um erro na gravação do comprovante no Banco de Dados. Erro: ");
    ASSERT_TRUE(script.Texts()[0].startsWith(prefixo)) << script.Texts()[0].toStdString();
    const QString erro = script.Texts()[0].mid(prefixo.size());
    EXPECT_FALSE(erro.isEmpty());

    // Logged with the same message, the first text kept, the pending row
    // dropped, and the second receipt printed.
    QFile log(pasta.File(QStringLiteral("tramela.log")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // The log must carry the same message after " -> ".
    EXPECT_TRUE(QString::fromUtf8(log.readAll()).contains(QStringLiteral(" -> ") + erro));
    EXPECT_EQ(Comprovante(kNu), QStringLiteral("PRIMEIRO\r\n"));
    EXPECT_EQ(Dm->TbComprovantes_FP->State(), db::dsBrowse);
    ASSERT_EQ(impressoras.jobs.size(), 2);
    EXPECT_EQ(impressoras.jobs[1].lines,
        (QStringList {"", "SEGUNDO", "", "", "", "", kCorte, "", "SEGUNDO"}));
}

TEST_F(Receipt, NfceReceiptOnAMissingPrinterIsAnErrorAfterTheStore)
{
    // Only Laser is installed, while the configured printer has another name. The text is stored
    // first, then the call throws, with no job.
    FakePrinters impressoras({QStringLiteral("Laser")}, QStringLiteral("Laser"));
    Config(QStringLiteral("IMPRESSORA_CUPOM"), QStringLiteral("Bobina Removida"));
    LinhaDaVenda(kNu);
    EXPECT_THROW(
        janela->ImprimeComprovante(true, kNu, QStringLiteral("X@"), QStringLiteral("1"), 0, 0),
        std::exception);
    EXPECT_EQ(Comprovante(kNu), QStringLiteral("X\r\n"));
    EXPECT_TRUE(impressoras.jobs.isEmpty());
}
