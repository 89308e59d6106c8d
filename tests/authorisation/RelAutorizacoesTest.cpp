// The authorisation report: its filter text and heading for a table of
// choices, the printed list read back from a PDF (rows of the period and
// type, the totals, "page N of M"), a quoted name, and the shared table
// left unfiltered however the report ends.
#include "authorisation/RelAutorizacoes.h"
#include "platform/report/PrintPreview.h"
#include "platform/report/Report.h"
#include "platform/ui/DateEdit.h"
#include "platform/ui/DbLookupCombo.h"
#include "platform/ui/RadioGroup.h"
#include "tests/authorisation/ConsultaFixture.h"

#include <QPushButton>

using namespace consulta_test;

TEST(FiltroRelatorio, FilterTextAndHeadingOfEachChoice)
{
    struct Caso
    {
        const char *paciente;
        const char *medico;
        const char *vendedor;
        int tipo;
        const char *filtro;
        const char *titulo;
    };
    const QString periodo
        = QStringLiteral("Data_Autorizacao >= '2024-1-5' and Data_Autorizacao <= '2024-1-31'");
    const Caso casos[] = {
        {"", "", "", 0, " and Tipo = 'Autorização'", ""},
        {"", "", "", 1, " and Tipo = 'Estorno'", ""},
        {"", "", "", 2, "", ""},
        {"ANA SOUZA", "DR. HOUSE", "VENDEDOR UM", 2,
            " and Nome_Paciente = 'ANA SOUZA' and Nome_Medico = 'DR. HOUSE' and Nome_Vendedor "
            "= 'VENDEDOR UM'",
            " - Paciente: ANA SOUZA - Médico: DR. HOUSE - Vendedor: VENDEDOR UM"},
        {"", "DR. HOUSE", "", 1, " and Nome_Medico = 'DR. HOUSE' and Tipo = 'Estorno'",
            " - Médico: DR. HOUSE"},
        {"D'ÁVILA PEDRO", "", "", 0,
            " and Nome_Paciente = 'D''ÁVILA PEDRO' and Tipo = 'Autorização'",
            " - Paciente: D'ÁVILA PEDRO"},
        {"", "", "' or 'a' = 'a", 2, " and Nome_Vendedor = ''' or ''a'' = ''a'",
            " - Vendedor: ' or 'a' = 'a"},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.filtro);
        const FiltroRelatorio f = MontaFiltroRelatorio(QDate(2024, 1, 5), QDate(2024, 1, 31),
            QString::fromUtf8(c.paciente), QString::fromUtf8(c.medico),
            QString::fromUtf8(c.vendedor), c.tipo);
        EXPECT_EQ(f.filtro, periodo + QString::fromUtf8(c.filtro));
        EXPECT_EQ(f.titulo,
            QStringLiteral("Período: 05/01/2024 até 31/01/2024") + QString::fromUtf8(c.titulo));
    }
    // Two-digit months and days stay as they are.
    EXPECT_EQ(MontaFiltroRelatorio(QDate(2023, 11, 30), QDate(2023, 12, 1), {}, {}, {}, 2).filtro,
        QStringLiteral("Data_Autorizacao >= '2023-11-30' and Data_Autorizacao <= '2023-12-1'"));
}

namespace {

struct Impresso
{
    QString texto; // pdftotext of the list
    int paginas = 0;
    bool filtrado = false; // the table was filtered while it printed
    int linhas = 0; // rows the table offered
};

} // namespace

class RelatorioTest : public ConsultaTest
{
protected:
    // Prints with the window's choices and reads the list back.
    Impresso imprime()
    {
        Impresso r;
        const QString pdf = folder.File(QStringLiteral("relatorio.pdf"));
        QFile::remove(pdf);
        ui::SetModalHook(QStringLiteral("report::TppPrintPreview"), [&](ui::TForm &form) {
            auto &p = static_cast<report::TppPrintPreview &>(form);
            r.paginas = p.PageCount();
            r.filtrado = Dm->TbAutorizacoes->Filtered();
            r.linhas = Dm->TbAutorizacoes->RecordCount();
            FrmRelAutorizacoes->ppReport1->PrintToPdf(pdf);
            return int(ui::mrClose);
        });
        ui::SetModalHook(QStringLiteral("TFrmRelAutorizacoes"), [&](ui::TForm &) {
            FrmRelAutorizacoes->BtnImprimir->click();
            return int(ui::mrClose);
        });
        FrmRelAutorizacoes->ShowModal();
        r.texto = RunTool(
            QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        return r;
    }

    void cadastra(db::TTable *t, const QString &chave, const QString &campo, const QString &nome)
    {
        t->Append();
        t->FieldByName(chave)->SetAsString(campo);
        t->FieldByName(QStringLiteral("Nome"))->SetAsString(nome);
        t->Post();
    }
};

TEST_F(RelatorioTest, PrintsThePeriodAndTypeWithTotalsAndPageCountAndDropsTheFilter)
{
    EXPECT_EQ(FrmRelAutorizacoes->EdDataInicial->Date(), QDate(2016, 8, 26));
    EXPECT_EQ(FrmRelAutorizacoes->RdTipo->ItemIndex(), 0);
    FrmRelAutorizacoes->EdDataInicial->SetDate(QDate(2024, 1, 5));
    FrmRelAutorizacoes->EdDataFinal->SetDate(QDate(2024, 1, 31));
    FrmRelAutorizacoes->RdTipo->SetItemIndex(2);
    const Impresso r = imprime();
    EXPECT_TRUE(r.filtrado);
    EXPECT_EQ(r.linhas, 3);
    EXPECT_EQ(r.paginas, 1);
    const QString &t = r.texto;
    EXPECT_TRUE(t.contains(QStringLiteral("Período: 05/01/2024 até 31/01/2024")))
        << t.toStdString();
    EXPECT_TRUE(t.contains(QStringLiteral("Relatório de Autorizações")));
    EXPECT_TRUE(t.contains(QStringLiteral("Tramela")));
    // The end date is in, the day before the start and the day after the end out.
    EXPECT_TRUE(t.contains(QStringLiteral("SILVA JOSE")));
    EXPECT_TRUE(t.contains(QStringLiteral("ANA SOUZA")));
    EXPECT_TRUE(t.contains(QStringLiteral("SILVEIRA MARIA")));
    EXPECT_FALSE(t.contains(QStringLiteral("BRUNO LIMA")));
    EXPECT_FALSE(t.contains(QStringLiteral("PEDRO")));
    EXPECT_TRUE(t.contains(QStringLiteral("TOTAIS:")));
    EXPECT_TRUE(t.contains(QStringLiteral("R$ 1.254,50"))); // presented
    EXPECT_TRUE(t.contains(QStringLiteral("R$ 1.129,05"))); // ministry
    EXPECT_TRUE(t.contains(QStringLiteral("R$ 125,45"))); // patient
    EXPECT_TRUE(t.contains(QStringLiteral("R$ 9,88"))); // reversed: 9.8765
    EXPECT_TRUE(t.contains(QStringLiteral("Página 1 de 1")));
    EXPECT_TRUE(t.contains(QStringLiteral("1.234,50")));
    EXPECT_TRUE(t.contains(QStringLiteral("31/01/2024")));
    EXPECT_FALSE(Dm->TbAutorizacoes->Filtered());
    EXPECT_EQ(Dm->TbAutorizacoes->Filter(), QString());
    EXPECT_EQ(Dm->TbAutorizacoes->IndexFieldNames(), QStringLiteral("Data_Autorizacao"));

    // The choices stay for the next showing; only reversals now.
    FrmRelAutorizacoes->RdTipo->SetItemIndex(1);
    const Impresso estornos = imprime();
    EXPECT_EQ(FrmRelAutorizacoes->EdDataInicial->Date(), QDate(2024, 1, 5));
    EXPECT_EQ(estornos.linhas, 1);
    EXPECT_TRUE(estornos.texto.contains(QStringLiteral("SILVEIRA MARIA")));
    EXPECT_FALSE(estornos.texto.contains(QStringLiteral("SILVA JOSE")));

    // An end before the start: an empty list, no message.
    FrmRelAutorizacoes->EdDataFinal->SetDate(QDate(2024, 1, 1));
    const Impresso vazio = imprime();
    EXPECT_EQ(vazio.linhas, 0);
    EXPECT_TRUE(vazio.texto.contains(QStringLiteral("R$ 0,00")));
}

TEST_F(RelatorioTest, AQuotedNameIsOneValueAndTheListsRunInNameOrder)
{
    cadastra(Dm->TbPacientes, QStringLiteral("CPF"), QStringLiteral("98765432100"),
        QStringLiteral("D'ÁVILA PEDRO"));
    cadastra(Dm->TbPacientes, QStringLiteral("CPF"), QStringLiteral("12345678909"),
        QStringLiteral("ANA SOUZA"));
    FrmRelAutorizacoes->EdDataInicial->SetDate(QDate(2024, 1, 1));
    FrmRelAutorizacoes->EdDataFinal->SetDate(QDate(2024, 12, 31));
    FrmRelAutorizacoes->RdTipo->SetItemIndex(0);
    ui::SetModalHook(QStringLiteral("TFrmRelAutorizacoes"), [&](ui::TForm &) {
        EXPECT_EQ(FrmRelAutorizacoes->DblPaciente->Items(),
            (QStringList {QStringLiteral("ANA SOUZA"), QStringLiteral("D'ÁVILA PEDRO")}));
        return int(ui::mrClose);
    });
    FrmRelAutorizacoes->ShowModal();
    EXPECT_EQ(Dm->TbPacientes->IndexFieldNames(), QStringLiteral("nome"));

    FrmRelAutorizacoes->DblPaciente->SetText(QStringLiteral("D'ÁVILA PEDRO"));
    const Impresso r = imprime();
    EXPECT_EQ(r.linhas, 1);
    EXPECT_TRUE(r.texto.contains(QStringLiteral("D'ÁVILA PEDRO"))) << r.texto.toStdString();
    EXPECT_TRUE(r.texto.contains(QStringLiteral("Paciente: D'ÁVILA PEDRO")));
    EXPECT_FALSE(Dm->TbAutorizacoes->Filtered());
}

TEST_F(RelatorioTest, AFailureIsShownAndTheFilterIsStillDropped)
{
    // No start date: the filter text holds no date the table accepts.
    FrmRelAutorizacoes->EdDataInicial->Clear();
    FrmRelAutorizacoes->EdDataFinal->SetDate(QDate(2024, 1, 31));
    DialogScript script;
    script.Ok();
    ui::SetModalHook(QStringLiteral("report::TppPrintPreview"), [&](ui::TForm &) {
        ADD_FAILURE() << "no list for a failed filter";
        return int(ui::mrClose);
    });
    ui::SetModalHook(QStringLiteral("TFrmRelAutorizacoes"), [&](ui::TForm &) {
        FrmRelAutorizacoes->BtnImprimir->click();
        return int(ui::mrClose);
    });
    FrmRelAutorizacoes->ShowModal();
    ASSERT_EQ(script.Texts().size(), 1u);
    EXPECT_TRUE(script.Texts()[0].contains(QStringLiteral("Autorizacoes")))
        << script.Texts()[0].toStdString();
    EXPECT_FALSE(Dm->TbAutorizacoes->Filtered());
    EXPECT_EQ(Dm->TbAutorizacoes->Filter(), QString());
}
