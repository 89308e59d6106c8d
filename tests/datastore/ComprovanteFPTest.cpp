// The data module's receipt report: its design settings, and a receipt
// filled into its memo printed on its 120 mm sheet.
#include "tests/datastore/DadosTestSupport.h"

#include "platform/report/Memo.h"
#include "platform/report/Report.h"
#include "tests/fakes/FakePrinters.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace dados_teste;

TEST_F(DadosTest, ReceiptReportIsTheLastComponentWithItsDesignSettings)
{
    TDm *d = Inicia();
    ASSERT_NE(d->ppReportComprovanteFP, nullptr);
    ASSERT_NE(d->pmLinha, nullptr);
    // The report has to come after every table, data source and field in the component list, so
    // the list's last entry is checked both by its name and by the object it holds.
    EXPECT_EQ(d->Components().last().name, QStringLiteral("ppReportComprovanteFP"));
    EXPECT_EQ(d->Components().last().object, d->ppReportComprovanteFP);

    const report::TppReport &r = *d->ppReportComprovanteFP;
    EXPECT_EQ(r.objectName(), QStringLiteral("ppReportComprovanteFP"));
    EXPECT_EQ(r.Units, report::utMillimeters);
    EXPECT_EQ(r.PrinterSetup.PaperName, QStringLiteral("Custom"));
    EXPECT_EQ(r.PrinterSetup.PaperSize, 256);
    // Sizes are in thousandths of a millimetre: 120000 by 297000 is the 120 by 297 mm sheet that
    // the next test measures in the PDF, so each margin of 250 below is 0.25 mm.
    EXPECT_EQ(r.PrinterSetup.mmPaperWidth, 120000);
    EXPECT_EQ(r.PrinterSetup.mmPaperHeight, 297000);
    for (int margem : {r.PrinterSetup.mmMarginTop, r.PrinterSetup.mmMarginBottom,
             r.PrinterSetup.mmMarginLeft, r.PrinterSetup.mmMarginRight})
        EXPECT_EQ(margem, 250);
    EXPECT_EQ(r.PrinterSetup.PrinterName, QStringLiteral("Default"));
    EXPECT_EQ(r.PrinterSetup.BinName, QStringLiteral("Default"));
    EXPECT_EQ(r.PrinterSetup.DocumentName, QStringLiteral("Report"));
    EXPECT_FALSE(r.PrinterSetup.SaveDeviceSettings);
    EXPECT_EQ(r.DeviceType, report::dtPrinter);
    EXPECT_EQ(r.HeaderBand()->objectName(), QStringLiteral("ppHeaderBand1"));
    EXPECT_EQ(r.HeaderBand()->PrintHeight, report::phDynamic);
    // The memo sits at top 0 with a height of 11642, inside this 11906-high header band; the
    // detail and footer bands have no height of their own.
    EXPECT_EQ(r.HeaderBand()->mmHeight, 11906);
    EXPECT_EQ(r.DetailBand()->mmHeight, 0);
    EXPECT_EQ(r.FooterBand()->mmHeight, 0);

    const report::TppMemo &m = *d->pmLinha;
    EXPECT_EQ(m.objectName(), QStringLiteral("pmLinha"));
    EXPECT_EQ(m.Band(), r.HeaderBand());
    EXPECT_EQ(m.mmLeft, 0);
    EXPECT_EQ(m.mmTop, 0);
    // At 119327 the memo is just narrower than the 120000-wide sheet.
    EXPECT_EQ(m.mmWidth, 119327);
    EXPECT_EQ(m.mmHeight, 11642);
    EXPECT_EQ(m.Font.family(), QStringLiteral("Courier New"));
    EXPECT_EQ(m.Font.pointSize(), 8);
    EXPECT_TRUE(m.Font.bold());
    EXPECT_EQ(m.FontColor, QColor(Qt::black));
    EXPECT_TRUE(m.Stretch);
    EXPECT_TRUE(m.Transparent);
    EXPECT_FALSE(m.CharWrap);
    // At design time the memo holds no text; the receipt's lines are put in before each print.
    EXPECT_EQ(m.Lines.Count(), 0);
}

TEST_F(DadosTest, ReceiptFilledIntoTheMemoPrintsOnTheNamedPrinterAndOnA120mmPdf)
{
    TDm *d = Inicia();
    QTemporaryDir pasta;
    // The fake knows one printer, and each print appears in its jobs list with the printer used,
    // the lines, the page count and a PDF file.
    testing_support::FakePrinters impressoras(
        {QStringLiteral("EPSON TM-T20")}, QString(), pasta.path());
    // The blank strings and the accented word stay in: the job's lines must equal this list
    // exactly, blanks and order included.
    const QStringList linhas
        = {QString(), QStringLiteral("FARMÁCIA POPULAR"), QStringLiteral("AUTORIZACAO 123"),
            QString(), QStringLiteral("-------------- CORTE AQUI --------------"), QString(),
            QStringLiteral("FARMÁCIA POPULAR"), QStringLiteral("AUTORIZACAO 123")};
    d->pmLinha->Lines.Clear();
    for (const QString &l : linhas)
        d->pmLinha->Lines.Add(l);
    d->ppReportComprovanteFP->DeviceType = report::dtPrinter;
    // With no dialog, Print goes straight to the printer named in the setup.
    d->ppReportComprovanteFP->ShowPrintDialog = false;
    // The name is written in lower case, yet the job below must land on the fake's only printer,
    // so the name is matched regardless of case.
    d->ppReportComprovanteFP->PrinterSetup.PrinterName = QStringLiteral("epson tm-t20");
    ASSERT_TRUE(d->ppReportComprovanteFP->Print());

    ASSERT_EQ(impressoras.jobs.size(), 1);
    EXPECT_EQ(impressoras.jobs[0].printer, QStringLiteral("EPSON TM-T20"));
    EXPECT_EQ(impressoras.jobs[0].lines, linhas);
    EXPECT_EQ(impressoras.jobs[0].pages, 1);

    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {impressoras.jobs[0].pdf});
    // pdfinfo gets 30 seconds to finish; its output carries the page size in points.
    ASSERT_TRUE(info.waitForFinished(30000));
    const QString saida = QString::fromUtf8(info.readAllStandardOutput());
    const auto tamanho
        = QRegularExpression(QStringLiteral("Page size:\\s+([0-9.]+) x ([0-9.]+) pts"))
              .match(saida);
    ASSERT_TRUE(tamanho.hasMatch()) << saida.toStdString();
    // Points are millimetres / 25.4 * 72: 120 mm gives about 340.16 pt and 297 mm about 841.89 pt,
    // each allowed one point either way.
    EXPECT_NEAR(tamanho.captured(1).toDouble(), 120 / 25.4 * 72, 1.0);
    EXPECT_NEAR(tamanho.captured(2).toDouble(), 297 / 25.4 * 72, 1.0);
}
