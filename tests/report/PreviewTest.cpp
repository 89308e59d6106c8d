// The screen preview as the operator meets it: maximised on the screen's
// available area, whole pages with zoom (page width, 100 %, in and out),
// the page count, and a PDF saved with no printer installed.
#include "platform/db/ClientDataSet.h"
#include "platform/db/Currency.h"
#include "platform/report/DBPipeline.h"
#include "platform/report/PrintPreview.h"
#include "platform/report/Report.h"
#include "platform/report/Texts.h"
#include "platform/ui/DbDataSource.h"
#include "tests/fakes/FakePrinters.h"
#include "tests/report/ListaDeItens.h"
#include "tests/support/DialogScript.h"
#include "tests/support/Fixtures.h"
#include "tests/support/TelaDoFilho.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

using namespace report;
using testing_support::ProcessEvents;

namespace {

// The list on the screen, under its document name.
struct Lista : report_test::ListaDeItens
{
    explicit Lista(int linhas)
        : ListaDeItens(linhas, false)
    {
        report.PrinterSetup.DocumentName = QStringLiteral("Relatório de Itens");
        report.DeviceType = dtScreen;
    }
};

// What every preview shows when it opens and as the zoom buttons are
// pressed, checked against the screen it opens on.
void checkPreviewLayout(TppPrintPreview &p)
{
    ProcessEvents();
    const QRect area = p.screen()->availableGeometry();
    EXPECT_TRUE(p.isMaximized());
    EXPECT_TRUE(area.contains(p.frameGeometry())) << "the window goes off the screen";
    EXPECT_GE(p.width(), area.width() - 10);
    EXPECT_GE(p.height(), area.height() - 40);

    const int gap = TppPreviewPages::Gap();
    const QSize view = p.sbPaginas->viewport()->size();
    const int paginas = p.PageCount();
    ASSERT_GT(paginas, 2);

    // Whole page: one page fits in the view, both ways, and fills one of them.
    EXPECT_EQ(p.ZoomSetting(), zsWholePage);
    QSize page = p.Paginas->PageSize();
    EXPECT_LE(page.width() + 2 * gap, view.width());
    EXPECT_LE(page.height() + 2 * gap, view.height());
    EXPECT_TRUE(view.width() - (page.width() + 2 * gap) <= 2 || view.height() - (page.height() + 2 * gap) <= 2);
    EXPECT_FALSE(p.sbPaginas->horizontalScrollBar()->isVisible());
    EXPECT_EQ(p.lbZoom->text(), QStringLiteral("%1 %").arg(p.ZoomPercent()));
    EXPECT_EQ(p.lbPaginas->text(), QStringLiteral("Página 1 de %1").arg(paginas));
    EXPECT_EQ(p.Paginas->PageImage(0).size(), page) << "pages are drawn at the size shown";

    // Page width: the page as wide as the view.
    p.BtnLarguraPagina->click();
    ProcessEvents();
    page = p.Paginas->PageSize();
    EXPECT_LE(page.width() + 2 * gap, view.width());
    EXPECT_GE(page.width() + 2 * gap, view.width() - 2);
    EXPECT_FALSE(p.sbPaginas->horizontalScrollBar()->isVisible());

    // 100 %: A4 landscape at 96 dots per inch.
    p.Btn100->click();
    ProcessEvents();
    EXPECT_EQ(p.Paginas->PageSize(), QSize(1123, 794));
    EXPECT_EQ(p.lbZoom->text(), QStringLiteral("100 %"));
    p.BtnAmpliar->click();
    EXPECT_EQ(p.lbZoom->text(), QStringLiteral("125 %"));
    EXPECT_EQ(p.Paginas->PageSize(), QSize(1403, 992));
    p.BtnReduzir->click();
    p.BtnReduzir->click();
    EXPECT_EQ(p.lbZoom->text(), QStringLiteral("75 %"));
    EXPECT_EQ(p.Paginas->PageSize(), QSize(842, 595));
    for (int i = 0; i < 12; ++i)
        p.BtnReduzir->click();
    EXPECT_EQ(p.lbZoom->text(), QStringLiteral("10 %"));
    EXPECT_FALSE(p.BtnReduzir->isEnabled());

    // The page count follows the scrolling.
    p.BtnPaginaInteira->click();
    ProcessEvents();
    QScrollBar *bar = p.sbPaginas->verticalScrollBar();
    bar->setValue(bar->maximum());
    EXPECT_EQ(p.lbPaginas->text(), QStringLiteral("Página %1 de %1").arg(paginas));
    bar->setValue(p.Paginas->PageTop(1) - gap);
    EXPECT_EQ(p.lbPaginas->text(), QStringLiteral("Página 2 de %1").arg(paginas));
}

TEST(PreviewTest, OpensMaximisedWithWholePagesZoomAndThePageCount)
{
    Lista l(200);
    testing_support::ModalScript modal;
    bool shown = false;
    modal.When(QStringLiteral("report::TppPrintPreview"), [&](ui::TForm &form) {
        shown = true;
        checkPreviewLayout(static_cast<TppPrintPreview &>(form));
        return int(ui::mrClose);
    });
    EXPECT_TRUE(l.report.Print());
    EXPECT_TRUE(shown);
}

// The same on the screen of a small counter PC: this program again, on an
// offscreen screen of 1024 x 768.
TEST(PreviewTest, FitsA1024x768Screen)
{
    if (qEnvironmentVariableIsSet("TRAMELA_PREVIEW_1024")) {
        const QRect tela = QGuiApplication::primaryScreen()->geometry();
        ASSERT_EQ(tela.size(), QSize(1024, 768));
        Lista l(200);
        testing_support::ModalScript modal;
        bool shown = false;
        modal.When(QStringLiteral("report::TppPrintPreview"), [&](ui::TForm &form) {
            shown = true;
            auto &p = static_cast<TppPrintPreview &>(form);
            checkPreviewLayout(p);
            EXPECT_EQ(p.frameGeometry(), tela);
            return int(ui::mrClose);
        });
        EXPECT_TRUE(l.report.Print());
        EXPECT_TRUE(shown);
        return;
    }
    testing_support::RodaFilhoNaTela(1024, 768, QStringLiteral("TRAMELA_PREVIEW_1024"),
        QStringLiteral("PreviewTest.FitsA1024x768Screen"), 120000);
}

TEST(PreviewTest, SavesAPdfWithNoPrinterInstalled)
{
    testing_support::FakePrinters semImpressora; // none installed
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("itens.pdf"));
    Lista l(200);
    testing_support::DialogScript script;
    script.File(pdf).Ok();
    testing_support::ModalScript modal;
    int paginas = 0;
    modal.When(QStringLiteral("report::TppPrintPreview"), [&](ui::TForm &form) {
        auto &p = static_cast<TppPrintPreview &>(form);
        paginas = p.PageCount();
        p.BtnSalvarPDF->click();
        return int(ui::mrClose);
    });
    EXPECT_TRUE(l.report.Print());

    ASSERT_EQ(script.Shown().size(), 2u);
    const ui::FileRequest &pedido = script.Shown().at(0).file;
    EXPECT_TRUE(script.Shown().at(0).isFile);
    EXPECT_EQ(pedido.kind, ui::FileDialogKind::Save);
    EXPECT_EQ(pedido.caption, QStringLiteral("Salvar em PDF"));
    EXPECT_EQ(pedido.fileName, QStringLiteral("Relatório de Itens.pdf"));
    EXPECT_EQ(pedido.filter, QStringLiteral("Arquivo PDF (*.pdf)"));
    EXPECT_EQ(pedido.defaultExt, QStringLiteral("pdf"));
    EXPECT_EQ(script.Texts(), QStringList({QStringLiteral("Arquivo PDF gravado em ") + pdf}));

    // The text of the PDF, read back by poppler's pdftotext.
    QProcess texto;
    texto.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    ASSERT_TRUE(texto.waitForFinished(30000));
    const QString lido = QString::fromUtf8(texto.readAllStandardOutput());
    EXPECT_TRUE(lido.contains(QStringLiteral("ITEM 001"))) << lido.left(400).toStdString();
    EXPECT_TRUE(lido.contains(QStringLiteral("ITEM 200")));
    EXPECT_TRUE(lido.contains(QStringLiteral("Página %1 de %1").arg(paginas)));
    EXPECT_EQ(lido.count(QLatin1Char('\f')), paginas) << "one form feed per page";
}

// The keyboard alone drives the preview: Alt+I opens the print dialog, and
// each zoom button answers its own letter.
TEST(PreviewTest, EachButtonAnswersItsOwnAltLetter)
{
    testing_support::FakePrinters impressora({QStringLiteral("Balcão")}, QStringLiteral("Balcão"));
    Lista l(200);
    testing_support::ModalScript modal;
    int dialogos = 0;
    modal.When(QStringLiteral("report::TppPrintDialog"), [&](ui::TForm &) {
        ++dialogos;
        return int(ui::mrCancel);
    });
    modal.When(QStringLiteral("report::TppPrintPreview"), [&](ui::TForm &form) {
        auto &p = static_cast<TppPrintPreview &>(form);
        // A button's letter presses it visibly first: its click comes a
        // moment later, so each check waits for its result. The print
        // dialog takes the activation away: it is given back each time.
        const auto alt = [&p](Qt::Key tecla, const std::function<bool()> &feito) {
            p.activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(&p));
            QTest::keyClick(p.windowHandle(), tecla, Qt::AltModifier);
            return QTest::qWaitFor(feito, 5000);
        };
        EXPECT_TRUE(alt(Qt::Key_I, [&] { return dialogos == 1; })) << "Alt+I did not print";
        EXPECT_TRUE(alt(Qt::Key_1, [&] { return p.ZoomPercent() == 100; }));
        EXPECT_TRUE(alt(Qt::Key_A, [&] { return p.ZoomPercent() == 125; }));
        EXPECT_TRUE(alt(Qt::Key_R, [&] { return p.ZoomPercent() == 100; }));
        EXPECT_TRUE(alt(Qt::Key_G, [&] { return p.ZoomSetting() == zsWholePage; }));
        EXPECT_TRUE(alt(Qt::Key_L, [&] { return p.ZoomSetting() == zsPageWidth; }));
        EXPECT_TRUE(alt(Qt::Key_F, [&] { return !p.isVisible(); }));
        return int(ui::mrNone);
    });
    EXPECT_TRUE(l.report.Print());
    EXPECT_EQ(dialogos, 1);
}

TEST(PreviewTest, CancellingThePdfDialogWritesNothing)
{
    testing_support::FakePrinters semImpressora;
    Lista l(10);
    testing_support::DialogScript script;
    script.File(QString());
    testing_support::ModalScript modal;
    modal.When(QStringLiteral("report::TppPrintPreview"), [&](ui::TForm &form) {
        static_cast<TppPrintPreview &>(form).BtnSalvarPDF->click();
        return int(ui::mrClose);
    });
    EXPECT_TRUE(l.report.Print());
    EXPECT_EQ(script.Texts(), QStringList()) << "nothing reported written";
    ASSERT_EQ(script.Shown().size(), 1u);
    EXPECT_EQ(script.Shown().at(0).file.initialDir, QDir::currentPath());
    EXPECT_FALSE(QFile::exists(QDir::current().filePath(QStringLiteral("Relatório de Itens.pdf"))));
}

} // namespace
