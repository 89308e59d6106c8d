// The image lists: their filter, what they hand the scanner, the document
// list's remembered row, right-click delete and clipboard, and the close.
#include "platform/sys/Desktop.h"
#include "platform/ui/DbGrid.h"
#include "tests/imagearchive/ImagensFixture.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QTest>

using namespace imagens_teste;

namespace {

// What a scanner window held when it opened, copied by Scanner, and how many times it opened; par2
// starts at -1 so a scanner that never opened cannot match an expected sequence of 0.
struct Entregue
{
    QString par1;
    int par2 = -1;
    QString par3;
    int vezes = 0;
};

// Helpers that show a list modally, catch the scanner it opens and read its grid.
class ListasTest : public ImagensTest
{
protected:
    // The scanner's hook: records what the list handed it and closes it
    // (the source choice, when it scans, is cancelled).
    void Scanner(ModalScript &modal, const QString &classe, Entregue &e)
    {
        modal.When(QStringLiteral("scan::TSaneSourceDialog"),
            [](ui::TForm &) { return int(ui::mrCancel); });
        // e is captured by reference, so it must live until the ShowModal that fires this hook has
        // returned; each caller keeps it on its stack for the whole test.
        modal.When(classe, [&e](ui::TForm &f) {
            auto &s = static_cast<TScannerImagens &>(f);
            e.par1 = s.xPar1;
            e.par2 = s.xPar2;
            e.par3 = s.xPar3;
            ++e.vezes;
            return int(ui::mrCancel);
        });
    }

    // Shows a list modally; `enquanto` runs while it shows.
    void Mostra(
        TConsImgBase *lista, ModalScript &modal, std::function<void(TConsImgBase &)> enquanto)
    {
        // Keyed by the list's own class name, so one helper serves FrmConsImg and FrmConsImgDoc
        // alike; enquanto is captured by value.
        modal.When(QString::fromLatin1(lista->metaObject()->className()), [enquanto](ui::TForm &f) {
            enquanto(static_cast<TConsImgBase &>(f));
            return int(ui::mrNone);
        });
        // Returns once enquanto, or something it sets off, closes the list.
        lista->ShowModal();
    }

    // One string per grid row, column 0 and column 1 joined by '|', for example kAut followed by
    // "|1".
    static QStringList Grade(ui::TDBGrid *g)
    {
        QStringList linhas;
        for (int r = 0; r < g->RowCount(); ++r)
            linhas << g->CellText(r, 0) + QLatin1Char('|') + g->CellText(r, 1);
        return linhas;
    }
};

} // namespace

// Four images over three keys; only the two under kAut may show in the list.
TEST_F(ListasTest, PrescriptionListShowsTheCurrentAuthorisationsImages)
{
    const QString outra = QStringLiteral("999.888.777.666.555");
    Autorizacao(outra);
    Autorizacao(kAut);
    Imagem(kAut, 1);
    Imagem(kAut, 2);
    Imagem(outra, 1);
    Imagem(kCpf, 1);
    DialogScript script;
    ModalScript modal;
    Mostra(FrmConsImg, modal, [&](TConsImgBase &l) {
        EXPECT_EQ(l.Caption(), QStringLiteral("Consulta Imagens de Autorizações"));
        // The list filters the image table on the current authorisation's key.
        EXPECT_EQ(
            Dm->TbImagens->Filter(), QStringLiteral("(Nro_Autorizacao_Img='123.456.789.012.345')"));
        EXPECT_EQ(Grade(l.dbgImagens),
            (QStringList {kAut + QStringLiteral("|1"), kAut + QStringLiteral("|2")}));
        EXPECT_EQ(l.dbgImagens->ColumnTitle(0), QStringLiteral("Nº Autorização"));
        EXPECT_EQ(l.dbgImagens->ColumnTitle(1), QStringLiteral("Sequência"));
        EXPECT_EQ(l.dbgImagens->ColumnTitle(2), QStringLiteral("Caminho Imagem (Path)"));
        // Escape alone closes the list.
        QTest::keyClick(&l, Qt::Key_Escape);
        EXPECT_FALSE(l.isVisible());
    });
    // Closed without the separate scanning program (none on this platform):
    // no question, and the filter is gone.
    EXPECT_EQ(sys::FindTopLevelWindow(QStringLiteral("VekScanner")), 0u);
    EXPECT_FALSE(Dm->TbImagens->Filtered());
    EXPECT_TRUE(script.Texts().isEmpty());
    // After closing, the list stands at this fixed position.
    EXPECT_EQ(FrmConsImg->pos(), QPoint(226, 200));
}

// Each case fills the archive, sets a current row and xSequencia_Img, opens the scanner one way,
// then checks what the scanner got and what xSequencia_Img became.
TEST_F(ListasTest, WhatTheListHandsTheScanner)
{
    struct Caso
    {
        const char *nome;
        bool documento;
        QList<int> imagens; // filed sequences of the key (file present)
        int semArquivo; // a row whose file is missing (0: none)
        QString acao; // "botao", "duplo", "enter"
        int linha; // grid row made current first
        int sequenciaAntes; // xSequencia_Img before
        Entregue esperado;
        int sequenciaDepois;
    };
    // Worked case "missing file: scan with the remembered sequence": no filed images, one row of
    // sequence 3 with no file, row 0 current and xSequencia_Img 7; the button hands the scanner
    // kAut, 7 and kChamar, and 7 stays.
    const Caso casos[] = {
        {"no image: new scan with 0", false, {}, 0, QStringLiteral("botao"), -1, 0,
            {kAut, 0, kChamar}, 0},
        {"row with file: view it", false, {1, 2}, 0, QStringLiteral("botao"), 1, 0,
            {kAut, 2, QString()}, 0},
        {"double click takes the row's sequence", false, {1, 2}, 0, QStringLiteral("duplo"), 1, 0,
            {kAut, 2, QString()}, 2},
        {"Enter keeps xSequencia_Img", false, {1}, 0, QStringLiteral("enter"), 0, 5,
            {kAut, 1, QString()}, 5},
        {"missing file: scan with the remembered sequence", false, {}, 3, QStringLiteral("botao"),
            0, 7, {kAut, 7, kChamar}, 7},
        {"missing file, double click: that row", false, {}, 3, QStringLiteral("duplo"), 0, 7,
            {kAut, 3, kChamar}, 3},
        {"document, no image: sequence 1", true, {}, 0, QStringLiteral("botao"), -1, 0,
            {kCpf, 1, kChamar}, 1},
        {"double click on an empty grid: no row, sequence 0", false, {}, 0,
            QStringLiteral("duplo"), -1, 4, {kAut, 0, kChamar}, 0},
        {"document, double click on an empty grid: 0 becomes 1", true, {}, 0,
            QStringLiteral("duplo"), -1, 4, {kCpf, 1, kChamar}, 1},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        SoAutorizacao(kAut);
        const QString chave = c.documento ? kCpf : kAut;
        for (int s : c.imagens)
            Imagem(chave, s);
        if (c.semArquivo)
            Imagem(chave, c.semArquivo, false);
        // FrmConsImgDoc is cast to the base so both lists go through the same code; its CPF is set
        // on every pass, whichever list the case uses.
        TConsImgBase *lista = c.documento ? static_cast<TConsImgBase *>(FrmConsImgDoc) : FrmConsImg;
        FrmConsImgDoc->xNro_CPF_Img = kCpf;
        lista->xSequencia_Img = c.sequenciaAntes;
        DialogScript script;
        // Two No answers are scripted only when the scanner is handed the very sequence whose file
        // is missing; in the "remembered sequence" case it gets 7, not 3, and no question is
        // scripted.
        if (c.semArquivo && c.esperado.par2 == c.semArquivo)
            script.No().No(); // the scanner finds the file missing
        ModalScript modal;
        Entregue e;
        Scanner(modal,
            c.documento ? QStringLiteral("TfrmPrincipalScannerDoc")
                        : QStringLiteral("TfrmPrincipalScanner"),
            e);
        Mostra(lista, modal, [&](TConsImgBase &l) {
            if (c.linha >= 0)
                Dm->TbImagens->SetRecNo(c.linha + 1);
            if (c.acao == QStringLiteral("botao"))
                l.btn_Imagens_Receitas->click();
            else if (c.acao == QStringLiteral("duplo"))
                l.dbgImagensDblClick();
            else
                QTest::keyClick(l.dbgImagens, Qt::Key_Return);
            // Closing inside the callback ends ShowModal, so the checks below run on a closed
            // list.
            l.Close();
        });
        // Each case opens the scanner exactly once.
        EXPECT_EQ(e.vezes, 1);
        EXPECT_EQ(e.par1, c.esperado.par1);
        EXPECT_EQ(e.par2, c.esperado.par2);
        EXPECT_EQ(e.par3, c.esperado.par3);
        EXPECT_EQ(lista->xSequencia_Img, c.sequenciaDepois);
    }
}

TEST_F(ListasTest, DocumentListNewScanTakesItsCpfWithOrWithoutAuthorisations)
{
    FrmConsImgDoc->xNro_CPF_Img = kCpf;
    // The first pass runs with the authorisation table empty, the second with one authorisation
    // present.
    for (const bool semAutorizacoes : {true, false}) {
        Dm->TbAutorizacoes->EmptyTable();
        if (!semAutorizacoes)
            Autorizacao(kAut);
        DialogScript script;
        ModalScript modal;
        Entregue e;
        Scanner(modal, QStringLiteral("TfrmPrincipalScannerDoc"), e);
        Mostra(FrmConsImgDoc, modal, [&](TConsImgBase &l) {
            l.btn_Imagens_Receitas->click();
            l.Close();
        });
        // In both passes the scanner gets the CPF and kChamar; the sequence is not checked here.
        EXPECT_EQ(e.par1, kCpf);
        EXPECT_EQ(e.par3, kChamar);
    }
}

// Three document images and one authorisation image; the document list must show only the three.
TEST_F(ListasTest, DocumentListReturnsToItsRowAfterTheScanner)
{
    FrmConsImgDoc->xNro_CPF_Img = kCpf;
    Imagem(kCpf, 1);
    Imagem(kCpf, 2);
    Imagem(kCpf, 3);
    Imagem(kAut, 1);
    DialogScript script;
    ModalScript modal;
    Entregue e;
    Scanner(modal, QStringLiteral("TfrmPrincipalScannerDoc"), e);
    int sequenciaDepois = 0;
    Mostra(FrmConsImgDoc, modal, [&](TConsImgBase &l) {
        // Record 2 holds sequence 2, the row the list must come back to.
        Dm->TbImagens->SetRecNo(2);
        l.btn_Imagens_Receitas->click();
        // Read after the scanner has closed but while the list still shows.
        sequenciaDepois = Dm->tbImagensSequencia_Img->AsInteger();
        // The document list filters the same Nro_Autorizacao_Img column, with the CPF key as its
        // value.
        EXPECT_EQ(
            Dm->TbImagens->Filter(), QStringLiteral("(Nro_Autorizacao_Img='123.456.789-01')"));
        EXPECT_EQ(l.dbgImagens->RowCount(), 3);
        l.Close();
    });
    EXPECT_EQ(e.par2, 2);
    EXPECT_EQ(sequenciaDepois, 2);
}

TEST_F(ListasTest, DocumentListRightClickDeletesRowAndFile)
{
    FrmConsImgDoc->xNro_CPF_Img = kCpf;
    const QString rel1 = Imagem(kCpf, 1);
    const QString rel2 = Imagem(kCpf, 2);
    Imagem(kCpf, 3, false); // file already gone
    DialogScript script;
    // One answer per right click, in order: No, then Yes, then Yes.
    script.No().Yes().Yes();
    ModalScript modal;
    Mostra(FrmConsImgDoc, modal, [&](TConsImgBase &l) {
        auto clique = [&] {
            // The click lands at (5, 5) in the viewport, yet the outcome shows it acts on the
            // record made current by SetRecNo(2) just before.
            QTest::mouseClick(
                l.dbgImagens->viewport(), Qt::RightButton, Qt::NoModifier, QPoint(5, 5));
        };
        Dm->TbImagens->SetRecNo(2);
        clique(); // No: nothing
        EXPECT_EQ(l.dbgImagens->RowCount(), 3);
        Dm->TbImagens->SetRecNo(2);
        clique(); // Yes: row 2 and its file
        EXPECT_EQ(l.dbgImagens->RowCount(), 2);
        // After sequence 2 is gone the rows are 1 and 3, so record 2 is now sequence 3, the one
        // without a file.
        Dm->TbImagens->SetRecNo(2);
        clique(); // Yes on the row whose file is gone
        EXPECT_EQ(l.dbgImagens->RowCount(), 1);
        l.Close();
    });
    // Only the first question's text is compared; three texts in all means each click asked once.
    EXPECT_EQ(script.Texts().value(0),
        QStringLiteral("Excluir o Endereço desta Imagem da Tabela de Imagens e Também Excluir a "
                       "Imagem Física da Pasta?"));
    EXPECT_EQ(script.Texts().size(), 3);
    // Sequence 1 was never deleted, so its file must remain.
    EXPECT_TRUE(QFileInfo::exists(imagens::CaminhoLocal(rel1)));
    EXPECT_FALSE(QFileInfo::exists(imagens::CaminhoLocal(rel2)));
    // Only sequence 1 is left in the image table.
    EXPECT_EQ(Linhas(), QStringList {kCpf + QStringLiteral("|1|") + rel1});
}

// A patient whose CPF field holds the bare digits of kCpf; moving to another row of the document
// list puts those digits, not the formatted key, on the clipboard in place of "antes".
TEST_F(ListasTest, DocumentListPutsThePatientsCpfOnTheClipboard)
{
    db::TTable *p = Dm->TbPacientes;
    p->Append();
    Dm->TbPacientesCPF->SetValue(QStringLiteral("12345678901"));
    p->FieldByName(QStringLiteral("Nome"))->SetValue(QStringLiteral("MARIA"));
    p->Post();
    FrmConsImgDoc->xNro_CPF_Img = kCpf;
    Imagem(kCpf, 1);
    Imagem(kCpf, 2);
    QGuiApplication::clipboard()->setText(QStringLiteral("antes"));
    DialogScript script;
    ModalScript modal;
    Mostra(FrmConsImgDoc, modal, [&](TConsImgBase &l) {
        Dm->TbImagens->SetRecNo(2);
        // Lets the row change be handled before the list closes.
        ProcessEvents();
        l.Close();
    });
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("12345678901"));
}

// The scanner redisplays the open list as soon as the row is filed: the
// list is painted with the new row before the success alert comes up (the
// alert is what first lets the event loop run again).
TEST_F(ListasTest, ScannerFilingRefreshesTheOpenList)
{
    Autorizacao(kAut);
    Imagem(kAut, 1);
    DialogScript script;
    script.Yes(); // add
    ModalScript modal;
    HooksDeEscaneamento(modal);
    // The scanner hook feeds a 50 by 50 grey page straight into TwainAcquire; with the one Yes
    // scripted, the grid afterwards holds sequence 2 too.
    modal.When(QStringLiteral("TfrmPrincipalScanner"), [](ui::TForm &f) {
        QImage page(50, 50, QImage::Format_Grayscale8);
        page.fill(40);
        bool cancel = false;
        static_cast<TScannerImagens &>(f).TwainAcquire(nullptr, 0, page, cancel);
        return int(ui::mrNone);
    });

    // Every paint of the list's grid: how many rows it had, and whether
    // the alert was up.
    struct Pinturas : QObject
    {
        ui::TDBGrid *grade = nullptr;
        QStringList vistas;
        // Only records; returning false lets every paint go ahead.
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (e->type() == QEvent::Paint)
                vistas << QStringLiteral("%1 linha(s)%2")
                              .arg(grade->RowCount())
                              .arg(frmAlerta ? QStringLiteral(", alerta") : QString());
            return false;
        }
    } pinturas;
    pinturas.grade = FrmConsImg->dbgImagens;
    // The grid's rows are painted in its viewport, so the filter goes there.
    FrmConsImg->dbgImagens->viewport()->installEventFilter(&pinturas);

    QStringList grade;
    Mostra(FrmConsImg, modal, [&](TConsImgBase &l) {
        ProcessEvents(); // the list painted as it opens
        EXPECT_EQ(pinturas.vistas.value(0), QStringLiteral("1 linha(s)"));
        // Cleared so only the paints after the click are judged.
        pinturas.vistas.clear();
        l.btn_Imagens_Receitas->click();
        grade = Grade(l.dbgImagens);
        l.Close();
    });
    // Removed so later paints of the grid are not recorded into a local about to go away.
    FrmConsImg->dbgImagens->viewport()->removeEventFilter(&pinturas);
    ASSERT_EQ(alertas.size(), 1);
    // The first paint after the click must already show two rows and carry no alert mark.
    EXPECT_EQ(pinturas.vistas.value(0), QStringLiteral("2 linha(s)"))
        << pinturas.vistas.join(QStringLiteral("; ")).toStdString();
    EXPECT_EQ(grade, (QStringList {kAut + QStringLiteral("|1"), kAut + QStringLiteral("|2")}));
}

// Every column title of both lists shows whole, the document list's
// five-character "Sequência" included.
TEST_F(ListasTest, ColumnTitlesShowWhole)
{
    Autorizacao(kAut);
    Imagem(kAut, 1);
    // Both lists are checked, the document list included.
    for (TConsImgBase *lista :
        {static_cast<TConsImgBase *>(FrmConsImg), static_cast<TConsImgBase *>(FrmConsImgDoc)}) {
        SCOPED_TRACE(lista->objectName().toStdString());
        ModalScript modal;
        QStringList titulos;
        Mostra(lista, modal, [&](TConsImgBase &l) {
            ProcessEvents();
            QHeaderView *cabecalho = l.dbgImagens->horizontalHeader();
            for (int c = 0; c < l.dbgImagens->ColumnCount(); ++c) {
                const QString titulo = l.dbgImagens->ColumnTitle(c);
                titulos << titulo;
                QStyleOptionHeader opcao;
                opcao.initFrom(cabecalho);
                opcao.text = titulo;
                opcao.fontMetrics = cabecalho->fontMetrics();
                // The width the style asks for to draw this title whole, margins included.
                const int precisa
                    = cabecalho->style()
                          ->sizeFromContents(QStyle::CT_HeaderSection, &opcao, QSize(), cabecalho)
                          .width();
                EXPECT_GE(cabecalho->sectionSize(c), precisa) << titulo.toStdString();
                // What the header paints: the title, not cut.
                EXPECT_EQ(cabecalho->fontMetrics().elidedText(titulo, Qt::ElideRight,
                              cabecalho->sectionSize(c)
                                  - 2 * cabecalho->style()->pixelMetric(QStyle::PM_HeaderMargin)),
                    titulo);
            }
            l.Close();
        });
        // The second column of both lists is titled "Sequência".
        EXPECT_EQ(titulos.value(1), QStringLiteral("Sequência"));
    }
}
