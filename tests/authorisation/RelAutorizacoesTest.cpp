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

#include <QFontMetricsF>
#include <QImage>
#include <QPushButton>
#include <QRegularExpression>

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

namespace {

struct Palavra
{
    QString texto;
    double esquerda, topo, direita; // points, as pdftotext places the word
};

// The words of a PDF's first page with their boxes, read by pdftotext.
QList<Palavra> palavras(const QString &pdf)
{
    const QString html = RunTool(QStringLiteral("pdftotext"),
        {QStringLiteral("-bbox"), QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
            QStringLiteral("1"), pdf, QStringLiteral("-")});
    static const QRegularExpression palavra(
        QStringLiteral("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" "
                       "yMax=\"[0-9.]+\">([^<]*)</word>"));
    QList<Palavra> lista;
    for (auto m = palavra.globalMatch(html); m.hasNext();) {
        const auto p = m.next();
        lista.append({p.captured(4), p.captured(1).toDouble(), p.captured(2).toDouble(),
            p.captured(3).toDouble()});
    }
    return lista;
}

} // namespace

TEST_F(RelatorioTest, ColumnTitlesAreWholeAndStandApart)
{
    FrmRelAutorizacoes->EdDataInicial->SetDate(QDate(2024, 1, 1));
    FrmRelAutorizacoes->EdDataFinal->SetDate(QDate(2024, 2, 29));
    FrmRelAutorizacoes->RdTipo->SetItemIndex(2);
    imprime();
    const QList<Palavra> todas = palavras(folder.File(QStringLiteral("relatorio.pdf")));

    // The line of the titles, left to right.
    const auto medicamento = std::find_if(todas.begin(), todas.end(),
        [](const Palavra &p) { return p.texto == QStringLiteral("Medicamento"); });
    ASSERT_NE(medicamento, todas.end());
    const double linha = medicamento->topo;
    QList<Palavra> titulo;
    for (const Palavra &p : todas)
        if (qAbs(p.topo - linha) < 1)
            titulo.append(p);
    std::sort(titulo.begin(), titulo.end(),
        [](const Palavra &a, const Palavra &b) { return a.esquerda < b.esquerda; });

    const QStringList titulos = {QStringLiteral("Nº Autorização"), QStringLiteral("CPF"),
        QStringLiteral("Paciente"), QStringLiteral("Data"), QStringLiteral("Tipo"),
        QStringLiteral("Cupom"), QStringLiteral("EAN"), QStringLiteral("Medicamento"),
        QStringLiteral("Qtde."), QStringLiteral("Vlr.Apres."), QStringLiteral("Vlr.MS"),
        QStringLiteral("Vlr.Pac."), QStringLiteral("Vlr.Est."), QStringLiteral("Médico"),
        QStringLiteral("Vendedor"), QStringLiteral("Chave NFC-e")};
    // Each title's words in order, whole; between two titles at least 2 mm
    // of paper (a word space of the titles' type is about 0.6 mm).
    const double minimo = 2 / 25.4 * 72;
    int i = 0;
    double fimAnterior = -1;
    QString anterior;
    for (const QString &t : titulos) {
        SCOPED_TRACE(t.toStdString());
        const QStringList partes = t.split(QLatin1Char(' '));
        ASSERT_LE(i + partes.size(), titulo.size());
        QStringList lidas;
        for (int k = 0; k < partes.size(); ++k)
            lidas << titulo.at(i + k).texto;
        ASSERT_EQ(lidas, partes);
        if (fimAnterior >= 0) {
            EXPECT_GE(titulo.at(i).esquerda - fimAnterior, minimo)
                << anterior.toStdString() << " | " << t.toStdString();
        }
        fimAnterior = titulo.at(i + partes.size() - 1).direita;
        anterior = t;
        i += int(partes.size());
    }
    EXPECT_EQ(i, titulo.size());
}

TEST_F(RelatorioTest, TitlesAndWholeValuesFitTheirColumnsAtEachResolution)
{
    // An NFC-e key on one row: the longest value of the list.
    vaiPara(QStringLiteral("ANA SOUZA"));
    Dm->TbAutorizacoes->Edit();
    Dm->TbAutorizacoes->FieldByName(QStringLiteral("Chave"))
        ->SetAsString(QStringLiteral("35240111222333000181650010000012341000012345"));
    Dm->TbAutorizacoes->Post();

    // Values that must never be cut: number, CPF, date, type, coupon, EAN,
    // key; and the sixteen titles. Names may be cut at their column's end.
    static const QRegularExpression inteiro(QStringLiteral(
        "^(\\d{3}(\\.\\d{3}){4}|\\d{3}\\.\\d{3}\\.\\d{3}-\\d{2}|\\d{2}/\\d{2}/\\d{4}|"
        "Autorização|Estorno|\\d{6}|\\d{13}|\\d{44}|Nº "
        "Autorização|CPF|Paciente|Data|Tipo|Cupom|EAN|"
        "Medicamento|Qtde\\.|Vlr\\.Apres\\.|Vlr\\.MS|Vlr\\.Pac\\.|Vlr\\.Est\\.|Médico|Vendedor|"
        "Chave NFC-e)$"));
    // The preview's, a coarse and two fine printers' resolutions.
    for (const int dpi : {96, 150, 300, 600}) {
        SCOPED_TRACE(dpi);
        QImage aparelho(8, 8, QImage::Format_RGB32);
        aparelho.setDotsPerMeterX(qRound(dpi / 0.0254));
        aparelho.setDotsPerMeterY(qRound(dpi / 0.0254));
        const QList<report::TppPage> paginas = FrmRelAutorizacoes->ppReport1->Layout(&aparelho);
        ASSERT_EQ(paginas.size(), 1);
        int medidos = 0;
        for (const report::TppItem &item : paginas.first().items) {
            if (!item.IsText() || !inteiro.match(item.text).hasMatch())
                continue;
            ++medidos;
            // Items are placed in thousandths of a millimetre.
            const double texto
                = QFontMetricsF(item.font, &aparelho).horizontalAdvance(item.text) / dpi * 25.4;
            EXPECT_LE(texto, item.rect.width() / 1000) << item.text.toStdString();
        }
        // Sixteen titles; six whole values on each of the five rows; one key.
        EXPECT_EQ(medidos, 16 + 5 * 6 + 1);
    }
}
