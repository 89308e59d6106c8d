// The consultation window on a few stored rows: name search and order,
// filter, printed list read back from a PDF, export read back line by line,
// receipt reprint on a fake printer, the image list from the button and
// the double-click or the messages instead, and the main window's openers.
#include "authorisation/ConsAut.h"
#include "authorisation/RelAutorizacoes.h"
#include "imagearchive/ConsImg.h"
#include "platform/report/PrintDialog.h"
#include "platform/report/PrintPreview.h"
#include "platform/report/Report.h"
#include "platform/ui/DbGrid.h"
#include "platform/ui/Edit.h"
#include "platform/ui/FilterDialog.h"
#include "shell/Principal.h"
#include "tests/authorisation/ConsultaFixture.h"
#include "tests/fakes/FakePrinters.h"

#include <QApplication>
#include <QFile>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace consulta_test;

namespace {

// The current folder of the process for one test.
struct PastaAtual
{
    // Members are initialised before the constructor body runs, so the folder in force before
    // setCurrent is the one recorded here; the destructor puts it back so later tests do not run
    // inside the temporary folder.
    QString antes = QDir::currentPath();
    explicit PastaAtual(const QString &pasta) { QDir::setCurrent(pasta); }
    ~PastaAtual() { QDir::setCurrent(antes); }
};

// A missing or unopenable file gives an empty string rather than a failure, so callers that use
// contains or split simply fail their expectations on an absent file.
QString le(const QString &arquivo)
{
    QFile f(arquivo);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readAll());
}

// Runs `acao` inside the consultation window shown modally.
template <class F> void naConsulta(F acao)
{
    ui::SetModalHook(QStringLiteral("TFrmConsAut"), [&](ui::TForm &) {
        acao();
        return int(ui::mrClose);
    });
    FrmConsAut->ShowModal();
    // Without this reset, a later ShowModal of the same window in the same test would run the old
    // lambda, whose captured acao no longer exists.
    ui::SetModalHook(QStringLiteral("TFrmConsAut"), nullptr);
}

} // namespace

TEST_F(ConsultaTest, NameSearchGoesToTheFirstNameAndReopeningRestoresDateOrderOnTheNewestRow)
{
    // The first opening shows date order on the newest row, D'ÁVILA PEDRO on 1 Feb, with the name
    // edit empty.
    naConsulta([&] {
        EXPECT_EQ(Dm->TbAutorizacoes->IndexFieldNames(), QStringLiteral("Data_Autorizacao"));
        EXPECT_EQ(nomeAtual(), QStringLiteral("D'ÁVILA PEDRO"));
        EXPECT_EQ(FrmConsAut->EdNome->Text(), QString());
        FrmConsAut->EdNome->SetText(QStringLiteral("sil"));
        // Lower-case input reads back in capitals, so the search below matches the stored
        // upper-case names.
        EXPECT_EQ(FrmConsAut->EdNome->Text(), QStringLiteral("SIL"));
        // Leaving the edit switches the index to Nome_Paciente and lands on the first name that
        // begins with the text; SILVA JOSE sorts before SILVEIRA MARIA.
        FrmConsAut->EdNomeExit();
        EXPECT_EQ(Dm->TbAutorizacoes->IndexFieldNames(), QStringLiteral("Nome_Paciente"));
        EXPECT_EQ(nomeAtual(), QStringLiteral("SILVA JOSE"));
        // In name order the grid's second line follows.
        EXPECT_EQ(FrmConsAut->JvDBGrid1->CellText(1, 2), QStringLiteral("BRUNO LIMA"));
        // No name begins so: the row stays.
        FrmConsAut->EdNome->SetText(QStringLiteral("ZZZ"));
        FrmConsAut->EdNomeExit();
        EXPECT_EQ(nomeAtual(), QStringLiteral("SILVA JOSE"));
        // An empty edit does nothing.
        FrmConsAut->EdNome->SetText(QString());
        FrmConsAut->EdNomeExit();
        EXPECT_EQ(nomeAtual(), QStringLiteral("SILVA JOSE"));
    });
    // A second opening puts back date order, the newest row and an empty edit, whatever index and
    // row the previous opening left.
    naConsulta([&] {
        EXPECT_EQ(Dm->TbAutorizacoes->IndexFieldNames(), QStringLiteral("Data_Autorizacao"));
        EXPECT_EQ(nomeAtual(), QStringLiteral("D'ÁVILA PEDRO"));
        EXPECT_EQ(FrmConsAut->EdNome->Text(), QString());
    });
}

TEST_F(ConsultaTest, GridShowsTheColumnsInOrder)
{
    const QStringList campos = {"Nro_Autorizacao", "CPF_Paciente", "Nome_Paciente",
        "Data_Autorizacao", "Tipo", "Cupom_Fiscal", "EAN", "Medicamento", "Qtd_Autorizada",
        "Valor_Apresentacao", "Valor_MS", "Valor_Paciente", "Valor_Estorno_MS", "CPF_Vendedor",
        "Nome_Vendedor", "Chave", "Protocolo"};
    ui::TDBGrid *g = FrmConsAut->JvDBGrid1;
    // The count is asserted first, so the loop never indexes past the grid's columns.
    ASSERT_EQ(g->ColumnCount(), campos.size());
    for (int i = 0; i < campos.size(); ++i)
        EXPECT_EQ(g->ColumnFieldName(i), campos[i]);
    // Columns 15 and 16 carry titles that differ from their field names, Chave and Protocolo.
    EXPECT_EQ(g->ColumnTitle(15), QStringLiteral("Chave NFC-e"));
    EXPECT_EQ(g->ColumnTitle(16), QStringLiteral("Nº Protocolo NFC-e"));
    EXPECT_EQ(FrmConsAut->Caption(),
        QStringLiteral("Consultar Autorizações e Escanear Receitas da Farmácia Popular"));
}

TEST_F(ConsultaTest, ListRowsAlternateSilverAndClearFromTheFirstRow)
{
    // Page 0 is rendered at 150 dpi, so millimetres become pixels by multiplying by 150/25.4.
    const QImage page = FrmConsAut->ppReport1->PrintToImage(0, 150);
    // Rows start below the 6.35 mm margin and the 27 mm header, 4 mm each;
    // sampled in the gap after the first column, where no text is drawn.
    const auto corDaLinha = [&](int linha) {
        const double x = 6.35 + 21.6;
        const double y = 6.35 + 27 + 4 * linha + 2;
        // Row 0 samples x = 27.95 mm, which is 165 px, and y = 35.35 mm, which rounds from 208.8
        // to 209 px.
        return QColor(page.pixel(qRound(x * 150 / 25.4), qRound(y * 150 / 25.4)));
    };
    const QColor prata(0xC0, 0xC0, 0xC0);
    const QColor claro(Qt::white);
    // The first row is silver, and the colours then alternate.
    const QColor esperadas[] = {prata, claro, prata, claro, prata};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(corDaLinha(i), esperadas[i]) << "row " << i;
}

TEST_F(ConsultaTest, FilterNarrowsGridListAndImageButtonAndIsGoneAfterClose)
{
    // Fake printers let the print path run without a real device; script.Ok answers the single
    // message expected later.
    FakePrinters printers;
    const QString pdf = folder.File(QStringLiteral("lista.pdf"));
    DialogScript script;
    script.Ok();
    naConsulta([&] {
        ui::TwwFilterDialog *f = FrmConsAut->wwFilterDialog1;
        // SIL matches SILVA JOSE and SILVEIRA MARIA only, which is why two grid rows are expected.
        ui::TwwFieldCriteria c = f->Criteria(QStringLiteral("Nome_Paciente"));
        c.Value = QStringLiteral("SIL");
        f->SetCriteria(c);
        f->ApplyFilter();
        EXPECT_TRUE(Dm->TbAutorizacoes->Filtered());
        EXPECT_EQ(FrmConsAut->JvDBGrid1->RowCount(), 2);

        int paginas = 0;
        // The PDF is written from inside the preview hook, while the report is still prepared for
        // the preview; the hook also records the page count and checks that the preview opens
        // maximised.
        ui::SetModalHook(QStringLiteral("report::TppPrintPreview"), [&](ui::TForm &form) {
            auto &p = static_cast<report::TppPrintPreview &>(form);
            paginas = p.PageCount();
            EXPECT_TRUE(p.windowState() & Qt::WindowMaximized);
            FrmConsAut->ppReport1->PrintToPdf(pdf);
            return int(ui::mrClose);
        });
        FrmConsAut->BitBtn2->click();
        EXPECT_EQ(paginas, 1);
        // Printing must leave the table's controls enabled again, or the grid would stop following
        // the data.
        EXPECT_FALSE(Dm->TbAutorizacoes->ControlsDisabled());

        // The current row of the filtered table is a reversal (31 Jan).
        Dm->TbAutorizacoes->Last();
        FrmConsAut->btn_Imagens_Receitas->click();
    });
    // Closing the window drops the filter, and all five rows are visible again.
    EXPECT_FALSE(Dm->TbAutorizacoes->Filtered());
    EXPECT_EQ(Dm->TbAutorizacoes->Filter(), QString());
    EXPECT_EQ(Dm->TbAutorizacoes->RecordCount(), 5);
    ASSERT_EQ(script.Texts().size(), 1);
    EXPECT_EQ(script.Texts()[0],
        QStringLiteral("Selecione uma \"Autorização\" para escanear a receita!"));

    // pdftotext with -layout writes the page text to standard output when the output file is "-".
    const QString texto = RunTool(
        QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    EXPECT_TRUE(texto.contains(QStringLiteral("SILVA JOSE"))) << texto.toStdString();
    EXPECT_TRUE(texto.contains(QStringLiteral("SILVEIRA MARIA")));
    EXPECT_FALSE(texto.contains(QStringLiteral("ANA SOUZA")));
    EXPECT_TRUE(texto.contains(QStringLiteral("Período:")));
    EXPECT_TRUE(texto.contains(QStringLiteral("123.456.789-09")));
    EXPECT_TRUE(texto.contains(QStringLiteral("Página 1 de 1")));
    // The list uses Brazilian formatting; 10 + 10 presented by the two filtered rows gives R$
    // 20,00.
    EXPECT_TRUE(texto.contains(QStringLiteral("R$ 20,00"))); // 10 + 10 presented
    // The reversed share 9.8765 is shown rounded to two decimals, R$ 9,88.
    EXPECT_TRUE(texto.contains(QStringLiteral("R$ 9,88"))); // the reversed share, 9.8765
}

TEST_F(ConsultaTest, ExportWritesEveryRowWithTheGivenParametersAndCancelWritesNothing)
{
    PastaAtual pasta(folder.Path());
    const QString arquivo = QDir(folder.Path()).filePath(QStringLiteral("Autorizacoes.txt"));
    // An existing file is replaced without a question.
    {
        QFile velho(arquivo);
        ASSERT_TRUE(velho.open(QIODevice::WriteOnly));
        velho.write("antigo\r\n");
    }
    DialogScript script;
    // The script answers the save dialog with this path and then acknowledges the success message.
    script.File(arquivo).Ok();
    Dm->TbAutorizacoes->SetIndexFieldNames(QStringLiteral("Data_Autorizacao"));
    FrmConsAut->BitBtn3->click();

    // Two dialogs are expected: the save dialog, then the message.
    ASSERT_EQ(script.Shown().size(), 2u);
    const ui::FileRequest &r = script.Shown()[0].file;
    EXPECT_EQ(r.kind, ui::FileDialogKind::Save);
    EXPECT_EQ(r.caption, QStringLiteral("Gravar Arquivo de Exportação"));
    EXPECT_EQ(QDir(r.initialDir).canonicalPath(), QDir(folder.Path()).canonicalPath());
    EXPECT_EQ(r.fileName, QStringLiteral("Autorizacoes.txt"));
    EXPECT_EQ(r.filter, QStringLiteral("Arquivo Texto (*.txt)"));
    EXPECT_EQ(r.defaultExt, QStringLiteral("txt"));
    // No overwrite question is asked, so the old "antigo" content is replaced silently.
    EXPECT_FALSE(r.confirmOverwrite);
    EXPECT_EQ(script.Texts()[0], QStringLiteral("Arquivo gravado com sucesso em ") + arquivo);

    // Lines end in CRLF; SkipEmptyParts drops the empty piece after the final line break.
    const QStringList linhas = le(arquivo).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(linhas.size(), 5);
    // Date order: BRUNO first; every field in definition order, no header.
    const QStringList bruno = linhas[0].split(QLatin1Char('|'));
    // Each row has 24 fields joined by '|', with no header line.
    ASSERT_EQ(bruno.size(), 24);
    EXPECT_EQ(bruno[0], QStringLiteral("001.002.003.004.005"));
    EXPECT_EQ(bruno[2], QStringLiteral("11122233396"));
    EXPECT_EQ(bruno[3], QStringLiteral("BRUNO LIMA"));
    // Dates are written as yyyyMMdd.
    EXPECT_EQ(bruno[4], QStringLiteral("20240104"));
    EXPECT_EQ(bruno[5], QStringLiteral("Autorização"));
    EXPECT_EQ(bruno[8], QStringLiteral("30"));
    EXPECT_EQ(bruno[9], QStringLiteral("7.00"));
    EXPECT_EQ(bruno[12], QString()); // no reversal
    // 20240102 is BRUNO's 4 Jan date less the two days the fixture stores as Data_Prescricao.
    EXPECT_EQ(bruno[16], QStringLiteral("20240102"));
    const QStringList ana = linhas[2].split(QLatin1Char('|'));
    EXPECT_EQ(ana[3], QStringLiteral("ANA SOUZA"));
    EXPECT_EQ(ana[9], QStringLiteral("1234.50"));
    EXPECT_EQ(ana[10], QStringLiteral("1111.05"));
    const QStringList silveira = linhas[3].split(QLatin1Char('|'));
    // The export keeps all four stored digits, where the printed list rounds to 9,88.
    EXPECT_EQ(silveira[12], QStringLiteral("9.8765")); // every stored digit

    script.Clear();
    script.File(QString()).Ok();
    QFile::remove(arquivo);
    FrmConsAut->BitBtn3->click();
    EXPECT_EQ(script.Texts(), QStringList {QStringLiteral("Exportação não foi realizada.")});
    EXPECT_FALSE(QFile::exists(arquivo));
}

TEST_F(ConsultaTest, ExportFailureIsReportedAndTheWindowGoesOn)
{
    // A directory named like the export file makes the write fail.
    const QString pasta = folder.File(QStringLiteral("pasta.txt"));
    ASSERT_TRUE(QDir().mkpath(pasta));
    DialogScript script;
    script.File(pasta).Ok();
    FrmConsAut->BitBtn3->click();
    ASSERT_EQ(script.Texts().size(), 1);
    EXPECT_TRUE(script.Texts()[0].startsWith(
        QStringLiteral("Ocorreu um Erro na exportação do arquivo. Erro : ")))
        << script.Texts()[0].toStdString();
    // A length beyond the fixed prefix shows that some error text was appended after it.
    EXPECT_GT(script.Texts()[0].size(), 52);
}

TEST_F(ConsultaTest, ReprintPrintsTwoCopiesAroundTheCutLineAfterThePrintDialog)
{
    // The config row names "Cupom" as the receipt printer, and the print dialog must offer it
    // instead of the system default "Laser".
    Dm->TbConfig->Append();
    Dm->TbConfig->FieldByName(QStringLiteral("CNPJ_Farmacia"))
        ->SetAsString(QStringLiteral("11222333000181"));
    Dm->TbConfigIMPRESSORA_CUPOM->SetAsString(QStringLiteral("Cupom"));
    Dm->TbConfig->Post();
    Dm->TbComprovantes_FP->Open();
    vaiPara(QStringLiteral("ANA SOUZA"));
    Dm->TbComprovantes_FP->Append();
    Dm->TbComprovantes_FPNro_Autorizacao->SetAsString(QStringLiteral("001.002.003.004.002"));
    // A stored receipt of two CRLF-separated lines, printed once above the cut line and once below
    // it.
    Dm->TbComprovantes_FPComprovante->SetAsString(QStringLiteral("LINHA A\r\nLINHA B"));
    Dm->TbComprovantes_FP->Post();

    FakePrinters printers(
        {QStringLiteral("Laser"), QStringLiteral("Cupom")}, QStringLiteral("Laser"));
    QString oferecida;
    ui::SetModalHook(QStringLiteral("report::TppPrintDialog"), [&](ui::TForm &form) {
        oferecida = static_cast<report::TppPrintDialog &>(form).PrinterName();
        return int(ui::mrOk);
    });
    FrmConsAut->BtnImprimirComprovanteFP->click();
    ASSERT_EQ(printers.jobs.size(), 1);
    EXPECT_EQ(oferecida, QStringLiteral("Cupom"));
    EXPECT_EQ(printers.jobs[0].printer, QStringLiteral("Cupom"));
    // The two copies are separated by blank lines and a cut line, and each copy is followed by
    // blank lines.
    const QStringList esperadas = {"LINHA A", "LINHA B", "", "", "", "",
        "-------------- CORTE AQUI --------------", "", "", "LINHA A", "LINHA B", "", ""};
    EXPECT_EQ(printers.jobs[0].lines, esperadas);

    // A row without a stored receipt prints the empty lines and the cut.
    vaiPara(QStringLiteral("SILVA JOSE"));
    FrmConsAut->BtnImprimirComprovanteFP->click();
    ASSERT_EQ(printers.jobs.size(), 2);
    // With no stored receipt, only the blank lines and the cut are printed.
    EXPECT_EQ(printers.jobs[1].lines,
        (QStringList {"", "", "", "", "-------------- CORTE AQUI --------------", "", "", "", ""}));

    // A jammed printer: shown and logged.
    vaiPara(QStringLiteral("ANA SOUZA"));
    // Setting a failure makes the next print job fail with this text.
    printers.failure = QStringLiteral("Impressora sem papel.");
    DialogScript script;
    script.Ok();
    FrmConsAut->BtnImprimirComprovanteFP->click();
    EXPECT_EQ(script.Texts(),
        QStringList {
            QStringLiteral("Ocorreu um erro na Impressão do Comprovante. Erro: Impressora sem "
                           "papel.")});
    // The failure is also appended to tramela.log in the program folder, after " -> ".
    EXPECT_TRUE(le(folder.File(QStringLiteral("tramela.log")))
                    .contains(QStringLiteral(" -> Impressora sem papel.")));

    // A log that cannot be written still lets the operator know.
    ASSERT_TRUE(QFile::remove(folder.File(QStringLiteral("tramela.log"))));
    // A directory in place of the log file makes logging fail; the message box must still appear.
    ASSERT_TRUE(QDir(folder.Path()).mkdir(QStringLiteral("tramela.log")));
    script.Clear();
    script.Ok();
    FrmConsAut->BtnImprimirComprovanteFP->click();
    EXPECT_EQ(script.Texts(),
        QStringList {
            QStringLiteral("Ocorreu um erro na Impressão do Comprovante. Erro: Impressora sem "
                           "papel.")});
}

TEST_F(ConsultaTest, DoubleClickAndImageButtonOpenTheImageListOrTellWhy)
{
    // An authorisation: the image list of its number, by button and by
    // double-click.
    QStringList listas;
    // Each opening of the image list records the number handed to it and the current patient.
    ui::SetModalHook(QStringLiteral("TFrmConsImg"), [&](ui::TForm &) {
        EXPECT_TRUE(Dm->TbImagens->Active());
        listas << FrmConsImg->xNro_Autorizacao_Img + QLatin1Char(' ') + nomeAtual();
        return int(ui::mrClose);
    });
    vaiPara(QStringLiteral("SILVA JOSE"));
    FrmConsAut->btn_Imagens_Receitas->click();
    vaiPara(QStringLiteral("ANA SOUZA"));
    // Emitting the signal runs the window's double-click handler directly, without a real mouse
    // click.
    emit FrmConsAut->JvDBGrid1->DblClick();
    EXPECT_EQ(listas,
        (QStringList {QStringLiteral("001.002.003.004.001 SILVA JOSE"),
            QStringLiteral("001.002.003.004.002 ANA SOUZA")}));

    // A reversal: the double-click tells to choose an authorisation, the
    // button the same in its own words.
    vaiPara(QStringLiteral("SILVEIRA MARIA"));
    {
        DialogScript script;
        // Two acknowledgements are queued, one for each message.
        script.Ok().Ok();
        emit FrmConsAut->JvDBGrid1->DblClick();
        FrmConsAut->btn_Imagens_Receitas->click();
        EXPECT_EQ(script.Texts(),
            (QStringList {QStringLiteral("Você clicou num \"Estorno\", para escanear a receita\n"
                                         "\rSelecione uma \"Autorização\""),
                QStringLiteral("Selecione uma \"Autorização\" para escanear a receita!")}));
    }
    // Any other type: the message of the image button.
    vaiPara(QStringLiteral("BRUNO LIMA"));
    // Changing the type to a value that is neither an authorisation nor a reversal gives the image
    // button's message.
    Dm->TbAutorizacoes->Edit();
    Dm->TbAutorizacoesTipo->SetAsString(QStringLiteral("Outro"));
    Dm->TbAutorizacoes->Post();
    DialogScript script;
    script.Ok();
    emit FrmConsAut->JvDBGrid1->DblClick();
    EXPECT_EQ(script.Texts(),
        QStringList {QStringLiteral("Selecione uma \"Autorização\" para escanear a receita!")});
    // Neither the reversal nor the "Outro" row opened the image list.
    EXPECT_EQ(listas.size(), 2);
}

TEST_F(ConsultaTest, MenuItemAndToolButtonOpenTheWindows)
{
    int consultas = 0;
    int relatorios = 0;
    ui::SetModalHook(QStringLiteral("TFrmConsAut"), [&](ui::TForm &) {
        ++consultas;
        return int(ui::mrClose);
    });
    ui::SetModalHook(QStringLiteral("TFrmRelAutorizacoes"), [&](ui::TForm &) {
        ++relatorios;
        return int(ui::mrClose);
    });
    ASSERT_TRUE(FrmPrincipal->ConsultaAutorizaes1->isEnabled());
    ASSERT_TRUE(FrmPrincipal->ToolButton7->isEnabled());
    ASSERT_TRUE(FrmPrincipal->Autorizaes1->isEnabled());
    // The menu item and the tool button each open the consultation, giving 2; Autorizaes1 opens
    // the report, giving 1.
    FrmPrincipal->ConsultaAutorizaes1->trigger();
    FrmPrincipal->ToolButton7->click();
    FrmPrincipal->Autorizaes1->trigger();
    EXPECT_EQ(consultas, 2);
    EXPECT_EQ(relatorios, 1);
}

TEST_F(ConsultaTest, EnterInTheGridMovesOnWithoutOpeningTheImageList)
{
    // Any opening of the image list fails the test.
    ui::SetModalHook(QStringLiteral("TFrmConsImg"), [&](ui::TForm &) {
        ADD_FAILURE() << "Enter opened the image list";
        return int(ui::mrClose);
    });
    naConsulta([&] {
        vaiPara(QStringLiteral("SILVA JOSE"));
        // The window is activated and events are processed so that the grid really holds focus
        // before the key is sent.
        FrmConsAut->activateWindow();
        FrmConsAut->JvDBGrid1->setFocus();
        ProcessEvents();
        ASSERT_EQ(QApplication::focusWidget(), FrmConsAut->JvDBGrid1);
        QTest::keyClick(FrmConsAut->JvDBGrid1, Qt::Key_Return);
        ProcessEvents();
        // Enter moves focus on to the next control and leaves the row unchanged.
        EXPECT_NE(QApplication::focusWidget(), FrmConsAut->JvDBGrid1);
        EXPECT_EQ(nomeAtual(), QStringLiteral("SILVA JOSE"));
    });
}

// Pictures for review: the consultation window on its rows, the report
// window, and the first page of the printed list.
TEST_F(ConsultaTest, WindowsPng)
{
    naConsulta([&] {
        FrmConsAut->resize(1024, 700);
        const QString png = SaveWindowPng(FrmConsAut, QStringLiteral("TFrmConsAut"));
        EXPECT_TRUE(QFile::exists(png)) << png.toStdString();
        EXPECT_EQ(FrmConsAut->JvDBGrid1->RowCount(), 5);
    });
    ui::SetModalHook(QStringLiteral("TFrmRelAutorizacoes"), [&](ui::TForm &) {
        const QString png
            = SaveWindowPng(FrmRelAutorizacoes, QStringLiteral("TFrmRelAutorizacoes"));
        EXPECT_TRUE(QFile::exists(png)) << png.toStdString();
        return int(ui::mrClose);
    });
    FrmRelAutorizacoes->ShowModal();
    const QImage pagina = FrmConsAut->ppReport1->PrintToImage(0, 150);
    // Pictures go to TRAMELA_REVIEW_DIR, or to "review" under the current folder when it is unset.
    QString dir = qEnvironmentVariable("TRAMELA_REVIEW_DIR");
    if (dir.isEmpty())
        dir = QDir::current().filePath(QStringLiteral("review"));
    QDir().mkpath(dir);
    const QString arquivo = QDir(dir).filePath(QStringLiteral("ListaAutorizacoes.png"));
    ASSERT_TRUE(pagina.save(arquivo));
    // A4 landscape at 150 dpi.
    EXPECT_EQ(pagina.width(), qRound(297 * 150 / 25.4));
    EXPECT_EQ(pagina.height(), qRound(210 * 150 / 25.4));
}

TEST_F(ConsultaTest, TotalsWithNoRoomLeftOnTheLastPageOfRowsPrintOnTheNextPage)
{
    // 40 rows fill the first page of the list; the totals go on to a second.
    db::TTable *t = Dm->TbAutorizacoes;
    // Together with the fixture's five rows, this makes 40 rows.
    for (int i = 0; i < 35; ++i) {
        t->Append();
        t->FieldByName("Nro_Autorizacao")->SetAsString(QStringLiteral("002.%1").arg(i));
        t->FieldByName("Nome_Paciente")->SetAsString(QStringLiteral("PACIENTE %1").arg(i));
        t->FieldByName("Data_Autorizacao")->SetAsDate(QDate(2024, 3, 1));
        t->FieldByName("Tipo")->SetAsString(QStringLiteral("Autorização"));
        t->FieldByName("Valor_Apresentacao")->SetAsCurrency(Currency::FromDouble(100));
        t->Post();
    }
    const QString pdf = folder.File(QStringLiteral("lista.pdf"));
    int paginas = 0;
    ui::SetModalHook(QStringLiteral("report::TppPrintPreview"), [&](ui::TForm &form) {
        paginas = static_cast<report::TppPrintPreview &>(form).PageCount();
        FrmConsAut->ppReport1->PrintToPdf(pdf);
        return int(ui::mrClose);
    });
    naConsulta([&] { FrmConsAut->BitBtn2->click(); });
    EXPECT_EQ(paginas, 2);
    const QString ultima = RunTool(QStringLiteral("pdftotext"),
        {QStringLiteral("-layout"), QStringLiteral("-f"), QStringLiteral("2"), pdf,
            QStringLiteral("-")});
    EXPECT_TRUE(ultima.contains(QStringLiteral("TOTAIS:"))) << ultima.toStdString();
    // The fixture's presented values sum to 10 + 1234.5 + 10 + 50 + 7 = 1311.50, and the 35 added
    // rows add 3500.
    EXPECT_TRUE(ultima.contains(QStringLiteral("R$ 4.811,50"))); // 1311.50 + 35 * 100
    // The added rows have no MS value, so the MS total stays at the fixture's 9 + 1111.05 + 9 + 45
    // + 6 = 1180.05.
    EXPECT_TRUE(ultima.contains(QStringLiteral("R$ 1.180,05")));
    EXPECT_TRUE(ultima.contains(QStringLiteral("R$ 9,88")));
    EXPECT_TRUE(ultima.contains(QStringLiteral("Página 2 de 2")));
    // The second page holds only the totals and none of the added rows.
    EXPECT_FALSE(ultima.contains(QStringLiteral("PACIENTE")));
}
