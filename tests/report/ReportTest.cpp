// The banded report: a receipt in a stretching header memo printed to PDF
// and read back, its page, its font and its line breaks; the printers
// (missing, default, dialog, preview) through fake print queues and the
// system's; an image of the receipt for review.
#include "platform/report/Report.h"
#include "platform/report/Memo.h"
#include "platform/report/PrintDialog.h"
#include "platform/report/PrintPreview.h"
#include "tests/fakes/FakePrinters.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "tests/support/Fixtures.h"

using namespace report;
using testing_support::FakePrinters;

// GoogleTest uses this overload when a failing comparison prints a QString. The text is written in
// quotes so empty or blank lines in the compared lists stay visible in the message.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

// Hands the call to the support helper's RunTool and returns the text it gives back. When exitCode
// is given, it receives the tool's exit status. The PDF test asserts that status is 0 before
// reading the text.
QString run(const QString &program, const QStringList &args, int *exitCode = nullptr)
{
    return testing_support::RunTool(program, args, exitCode);
}

// The receipt layout: a 120 x 297 mm sheet, 0.25 mm margins, a dynamic
// header band holding one stretching memo in bold 8 point Courier New.
struct Receipt
{
    // The report under test. Every Receipt builds its own, so settings changed on one do not reach
    // another.
    TppReport report;
    // Kept so tests can fill its Lines and switch CharWrap after construction. The memo is created
    // on the header band, not on the report.
    TppMemo *memo;

    // All sizes are in millimetres because Units is set to them. The printable width is 120 - 2 ×
    // 0.25 = 119.5 mm, so the 119.327 mm memo fits inside it; the image test checks that no ink
    // passes 0.25 + 119.327 mm. The memo starts a little lower than the band (11.642 against
    // 11.906 mm) and is set to stretch, on a band whose print height is dynamic, so the 25-line
    // and 200-line texts are laid out whole.
    Receipt()
    {
        report.Units = utMillimeters;
        report.PrinterSetup.PaperName = QStringLiteral("Custom");
        report.PrinterSetup.PaperSize = 256;
        report.PrinterSetup.SetPaperWidth(120);
        report.PrinterSetup.SetPaperHeight(297);
        report.PrinterSetup.SetMargins(0.25);
        report.DeviceType = dtPrinter;
        report.HeaderBand()->PrintHeight = phDynamic;
        report.HeaderBand()->SetHeight(11.906);
        memo = new TppMemo(report.HeaderBand());
        memo->SetWidth(119.327);
        memo->SetHeight(11.642);
        QFont font(QStringLiteral("Courier New"));
        font.setPointSize(8);
        font.setBold(true);
        memo->Font = font;
        memo->Stretch = true;
        memo->Transparent = true;
    }
};

// Two copies of a receipt around the cut line, as the counter prints it.
const QStringList kCopia = {
    QStringLiteral("FARMÁCIA POPULAR DO BRASIL"),
    QStringLiteral("COMPROVANTE DE AUTORIZAÇÃO"),
    QStringLiteral("AUTORIZACAO: 1234567890123456789"),
    QStringLiteral("CPF: 123.456.789-09"),
    QStringLiteral("EAN            QTD  VL.MS   VL.PAC"),
    QStringLiteral("7891000100103    2  10,00     1,20"),
    QStringLiteral("7896025001046   10 123,45    12,34"),
    QStringLiteral("------------------------------------------------"),
    QStringLiteral("ASSINATURA: ____________________________________"),
};

// Builds one empty line, the nine lines of kCopia, four empty lines, the cut line, one more empty
// line and the second copy: 1 + 9 + 4 + 1 + 1 + 9 = 25 lines. Tests compare the printed lines, the
// PDF text and the preview job against this list. The image test uses its size, 25, to bound where
// ink must reach.
QStringList receiptLines()
{
    QStringList lines {QString()};
    lines += kCopia;
    lines += {QString(), QString(), QString(), QString(),
        QStringLiteral("-------------- CORTE AQUI --------------"), QString()};
    lines += kCopia;
    return lines;
}

// Strips trailing whitespace from each line, keeps leading blanks, and drops lines that are blank
// after trimming. For example "  A  " becomes "  A" and "   " is left out. Empty lines put no text
// into a PDF, so they take no part in the text comparison.
QStringList nonEmpty(const QStringList &lines)
{
    QStringList out;
    for (const QString &l : lines) {
        const QString t = QString(l).remove(QRegularExpression(QStringLiteral("\\s+$")));
        if (!t.trimmed().isEmpty())
            out.append(t);
    }
    return out;
}

// Modal hooks of one test end with it, even when it stops early.
struct HooksCleared
{
    // A failing ASSERT returns from the test body early, and this destructor still runs then. So a
    // hook installed by one test can never answer a dialog shown by a later test.
    ~HooksCleared() { ui::ClearModalHooks(); }
};

// Uses the folder named by TRAMELA_REVIEW_DIR, or a review folder under the current directory when
// that variable is unset or empty. mkpath creates any missing parents; its result is not checked
// here, so a folder that cannot be made shows up as the failing image save.
QString reviewDir()
{
    QString dir = qEnvironmentVariable("TRAMELA_REVIEW_DIR");
    if (dir.isEmpty())
        dir = QDir::current().filePath(QStringLiteral("review"));
    QDir().mkpath(dir);
    return dir;
}

// A word's horizontal extent in points, as read from the bbox output. The default -1 in both
// fields means the word was not found; the ASSERT_GT(right, 0) checks catch this before any
// distance is compared.
struct Box
{
    double left = -1;
    double right = -1;
};

// Where the first word `word` lies (in points) in the PDF's word boxes.
Box wordBox(const QString &bbox, const QString &word)
{
    // Matches one word element of the bbox output. It captures xMin and xMax, skips yMin and any
    // other attributes up to the closing bracket, and requires the element's text to be exactly
    // the word. The word is escaped, so the dot in VL.MS matches only a dot. Only the first match
    // in the text is used.
    const QRegularExpression re(
        QStringLiteral("xMin=\"([0-9.]+)\" yMin=\"[0-9.]+\" xMax=\"([0-9.]+)\"[^>]*>%1</word>")
            .arg(QRegularExpression::escape(word)));
    const auto m = re.match(bbox);
    if (!m.hasMatch())
        return {};
    return {m.captured(1).toDouble(), m.captured(2).toDouble()};
}

} // namespace

// SetText replaces what was there, so the "antes" added first must vanish in every case. The cases
// fix these rules: empty text gives no lines, and a final CRLF adds no empty line. An inner empty
// line is kept. CR alone and LF alone each end a line, and a lone CRLF gives exactly one empty
// line.
TEST(Lines, TextEndsEveryLineAndSplitsAtAnyLineBreak)
{
    struct Caso
    {
        QString text;
        QStringList lines;
    };
    const Caso casos[] = {
        {QString(), {}},
        {QStringLiteral("A"), {QStringLiteral("A")}},
        {QStringLiteral("A\r\nB\r\n"), {QStringLiteral("A"), QStringLiteral("B")}},
        {QStringLiteral("A\r\n\r\nB"), {QStringLiteral("A"), QString(), QStringLiteral("B")}},
        {QStringLiteral("A\nB\rC\r\n"),
            {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}},
        {QStringLiteral("\r\n"), {QString()}},
    };
    for (const Caso &c : casos) {
        TppLines lines;
        lines.Add(QStringLiteral("antes"));
        lines.SetText(c.text);
        EXPECT_EQ(lines.Strings(), c.lines) << c.text.toStdString();
    }

    // The reprint builds its two copies this way: the second starts on a
    // line of its own.
    TppLines lines;
    lines.SetText(QStringLiteral("A\r\nB"));
    lines.Add(QString());
    lines.Add(QStringLiteral("-- CORTE --"));
    // Text() ends every line with CRLF, including the last. The appended copy therefore starts on
    // a line of its own, not on the cut line.
    lines.SetText(lines.Text() + QStringLiteral("A\r\nB"));
    EXPECT_EQ(lines.Strings(),
        QStringList({QStringLiteral("A"), QStringLiteral("B"), QString(),
            QStringLiteral("-- CORTE --"), QStringLiteral("A"), QStringLiteral("B")}));
    // The trailing CRLF after the last B appears although the appended text had none, because
    // SetText split it into lines and Text() rebuilt it.
    EXPECT_EQ(lines.Text(), QStringLiteral("A\r\nB\r\n\r\n-- CORTE --\r\nA\r\nB\r\n"));
}

// Prints the receipt to a PDF, then reads the file back with the PDF text, font and info tools. It
// checks four things: the text line by line, the column positions, the embedded font, and the page
// count and size.
TEST(Report, ReceiptPdfHoldsEveryLineInOrderInABoldFixedPitchFontOnA120mmSheet)
{
    QTemporaryDir dir;
    Receipt r;
    for (const QString &line : receiptLines())
        r.memo->Lines.Add(line);
    // The sub folder does not exist in the fresh temporary directory, so Print must create it
    // before writing. The path checked afterwards is read back from PdfFileName, not rebuilt here.
    r.report.SetPdfFile(dir.filePath(QStringLiteral("sub/comprovante.pdf")));
    ASSERT_TRUE(r.report.Print());
    const QString pdf = r.report.PdfFileName;
    ASSERT_TRUE(QFileInfo::exists(pdf));

    int rc = -1;
    // -layout keeps each printed line on one text line together with its columns. The "-" argument
    // sends the text to standard output, which run returns.
    const QString text = run(
        QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")}, &rc);
    ASSERT_EQ(rc, 0) << text.toStdString();
    // Every line, in order, none broken (the text tool spaces columns
    // its own way: blanks are compared as one).
    QStringList expected;
    // simplified turns every run of blanks into one blank, on both sides of the comparison. That
    // way the receipt's own column spacing and the tool's spacing compare equal.
    for (const QString &line : nonEmpty(receiptLines()))
        expected.append(line.simplified());
    QStringList read;
    for (const QString &line : nonEmpty(text.split(QLatin1Char('\n'))))
        read.append(line.simplified());
    EXPECT_EQ(read, expected) << text.toStdString();
    // PrintedLines is the report's own list of laid-out lines. Unlike the PDF text, it keeps the
    // empty lines, so it must equal the full 25-line list.
    EXPECT_EQ(r.report.PrintedLines(), receiptLines());

    // Fixed pitch: what stands in the same column starts at the same place
    // whatever the letters, and 48 dashes are as wide as 48 other signs.
    const QString bbox = run(QStringLiteral("pdftotext"),
        {QStringLiteral("-bbox"), QStringLiteral("-f"), QStringLiteral("1"), pdf,
            QStringLiteral("-")});
    // In kCopia, VL.MS and 10,00 both take columns 20 to 24. For VL.MS: EAN plus 12 blanks makes
    // 15, then QTD and two blanks make 20. For 10,00: the 13-digit code, 4 blanks, the 2 and two
    // blanks also reach 20. In a fixed-pitch font their boxes must therefore match within 0.05 pt
    // at both ends.
    const Box header = wordBox(bbox, QStringLiteral("VL.MS"));
    const Box value = wordBox(bbox, QStringLiteral("10,00"));
    ASSERT_GT(header.right, 0) << bbox.toStdString();
    ASSERT_GT(value.right, 0) << bbox.toStdString();
    EXPECT_NEAR(header.left, value.left, 0.05);
    EXPECT_NEAR(header.right, value.right, 0.05);
    // The dash line has 48 signs. The signature label with its blank is 12 characters, and its 36
    // underscores make 48 as well. So the dashes must start where the label starts and end where
    // the underscores end. At 8 pt × 0.6 = 4.8 pt a character, the 48 dashes span about 230 pt,
    // with 0.2 pt of slack per character.
    const Box dashes = wordBox(bbox, QString(48, QLatin1Char('-')));
    const Box sign = wordBox(bbox, QStringLiteral("ASSINATURA:"));
    const Box blank = wordBox(bbox, QString(36, QLatin1Char('_')));
    EXPECT_NEAR(dashes.left, sign.left, 0.05);
    EXPECT_NEAR(dashes.right, blank.right, 0.05);
    // About 8 points of a fixed-pitch font: 0.6 em a character.
    EXPECT_NEAR((dashes.right - dashes.left) / 48, 8 * 0.6, 0.2);

    const QString fonts = run(QStringLiteral("pdffonts"), {pdf});
    // pdffonts lists the fonts embedded in the file. The pattern accepts a bold fixed-pitch face
    // under either of the two naming styles shown.
    EXPECT_TRUE(fonts.contains(QRegularExpression(QStringLiteral("Mono-Bold|Courier.*Bold"))))
        << fonts.toStdString();

    // One page, 120 x 297 mm.
    const QString info = run(QStringLiteral("pdfinfo"), {pdf});
    // \b after the 1 keeps 10 or 12 pages from passing as one.
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\b"))))
        << info.toStdString();
    const auto size
        = QRegularExpression(QStringLiteral("Page size:\\s+([0-9.]+) x ([0-9.]+) pts")).match(info);
    ASSERT_TRUE(size.hasMatch()) << info.toStdString();
    // 120 mm is 120 / 25.4 × 72 ≈ 340.16 pt, and 297 mm is ≈ 841.89 pt. The 1 pt tolerance allows
    // for rounding in the page box.
    EXPECT_NEAR(size.captured(1).toDouble(), 120 / 25.4 * 72, 1.0);
    EXPECT_NEAR(size.captured(2).toDouble(), 297 / 25.4 * 72, 1.0);
}

TEST(Report, LongLinesBreakOnlyAtBlanksAndLoseNothing)
{
    Receipt r;
    // About 70 characters of this font fit in the memo.
    const QString receiptWidth = QStringLiteral("X").repeated(48);
    // The four lines test different cases. 48 X's must fit on one line. The key is 100 digits with
    // no blank. The words make 12 × 8 − 1 = 95 characters, which must wrap into exactly two lines.
    // FIM marks the end. Together they give at least 5 printed lines.
    const QString key = QStringLiteral("1234567890").repeated(10);
    const QString words = QStringLiteral("PALAVRA ").repeated(12).trimmed();
    r.memo->Lines.SetStrings({receiptWidth, key, words, QStringLiteral("FIM")});

    const QStringList printed = r.report.PrintedLines();
    ASSERT_GE(printed.size(), 5) << printed.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(printed.at(0), receiptWidth);
    // One word wider than the memo is never split between characters.
    EXPECT_EQ(printed.at(1), key);
    // A line of words goes on at a blank on the next line.
    const QStringList wrapped = printed.mid(2, printed.size() - 3);
    EXPECT_EQ(wrapped.size(), 2) << wrapped.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(wrapped.join(QLatin1Char(' ')), words);
    // A break at a blank uses up the blank. No part may start or end with one, and joining the
    // parts with a single blank gives back the original text.
    for (const QString &part : wrapped)
        EXPECT_FALSE(part.startsWith(QLatin1Char(' ')) || part.endsWith(QLatin1Char(' ')));
    EXPECT_EQ(printed.last(), QStringLiteral("FIM"));

    // Breaking between characters is the memo's choice, not the default.
    r.memo->CharWrap = true;
    const QStringList broken = r.report.PrintedLines();
    EXPECT_GT(broken.size(), printed.size());
    EXPECT_EQ(broken.at(1) + broken.at(2), key);
}

// Two hundred zero-padded lines, LINHA 001 to LINHA 200, cannot fit on one 297 mm sheet. The
// report must carry them onto further pages in order, and the PDF must hold the same page count as
// PageCount.
TEST(Report, AReceiptLongerThanTheSheetGoesOnOverMorePagesWithNothingLost)
{
    QTemporaryDir dir;
    Receipt r;
    QStringList lines;
    for (int i = 1; i <= 200; ++i)
        lines.append(QStringLiteral("LINHA %1").arg(i, 3, 10, QLatin1Char('0')));
    r.memo->Lines.SetStrings(lines);
    // Each line fits the memo's width, so nothing wraps and the laid-out lines equal the input one
    // for one.
    EXPECT_EQ(r.report.PrintedLines(), lines);
    const int pages = r.report.PageCount();
    EXPECT_GE(pages, 2);

    const QString pdf = dir.filePath(QStringLiteral("longo.pdf"));
    r.report.PrintToPdf(pdf);
    const QString text
        = run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    // Splitting on both newline and form feed removes the page separators before comparing. The
    // text tool writes one form feed after each page, so the count of form feeds equals the number
    // of pages.
    EXPECT_EQ(nonEmpty(text.split(QRegularExpression(QStringLiteral("[\\n\\f]")))), lines);
    EXPECT_EQ(text.count(QLatin1Char('\f')), pages);
    const QString info = run(QStringLiteral("pdfinfo"), {pdf});
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+%1\\b").arg(pages))))
        << info.toStdString();
}

// Resolves the configured name against fake print queues that hold two printers, the first being
// the default. Each resolved print must make exactly one job, with the document name, one copy and
// the memo's line.
TEST(Report, PrinterIsFoundByNameOrAsTheDefaultElseAClearErrorNamesIt)
{
    FakePrinters printers({QStringLiteral("EPSON TM-T20"), QStringLiteral("Bematech MP-4200 TH")},
        QStringLiteral("EPSON TM-T20"));
    struct Caso
    {
        QString configured;
        QString printer; // empty: an error
        QString error;
    };
    const QString missing = QStringLiteral(
        "Impressora \"Elgin i9\" não encontrada. Verifique se ela está instalada neste "
        "computador e se o nome nas configurações está correto.");
    const QString noDefault = QStringLiteral(
        "Nenhuma impressora padrão está definida neste computador. Instale uma impressora ou "
        "indique o nome da impressora nas configurações.");
    // Default and an empty name both mean the default printer. A name matches regardless of letter
    // case and a trailing blank. An unknown name must give the missing-printer message and no job.
    const Caso casos[] = {
        {QStringLiteral("Default"), QStringLiteral("EPSON TM-T20"), {}},
        {QString(), QStringLiteral("EPSON TM-T20"), {}},
        {QStringLiteral("bematech mp-4200 th "), QStringLiteral("Bematech MP-4200 TH"), {}},
        {QStringLiteral("Elgin i9"), {}, missing},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.configured.toStdString());
        Receipt r;
        r.memo->Lines.SetStrings({QStringLiteral("LINHA")});
        r.report.ShowPrintDialog = false;
        r.report.PrinterSetup.PrinterName = c.configured;
        // One fake serves every case, so its job list is emptied before each case is counted.
        printers.jobs.clear();
        // If Print returns, the case must name a printer. If it throws, the message must equal the
        // case's error; that error is empty for cases that should print, so an unexpected throw
        // fails there.
        try {
            EXPECT_TRUE(r.report.Print());
            ASSERT_FALSE(c.printer.isEmpty()) << "printed on a missing printer";
            ASSERT_EQ(printers.jobs.size(), 1);
            EXPECT_EQ(printers.jobs[0].printer, c.printer);
            EXPECT_EQ(printers.jobs[0].copies, 1);
            EXPECT_EQ(printers.jobs[0].document, QStringLiteral("Report"));
            EXPECT_EQ(printers.jobs[0].lines, QStringList {QStringLiteral("LINHA")});
        } catch (const EReportError &e) {
            EXPECT_EQ(e.Message(), c.error);
            EXPECT_TRUE(printers.jobs.isEmpty());
        }
    }

    // No default printer at all.
    printers.defaultName.clear();
    // Both printers stay installed but none is the default. This Receipt sets no PrinterName, so
    // the default is needed, and its absence must raise the no-default message instead of a print.
    Receipt r;
    r.report.ShowPrintDialog = false;
    try {
        r.report.Print();
        FAIL() << "printed without a default printer";
    } catch (const EReportError &e) {
        EXPECT_EQ(e.Message(), noDefault);
    }
}

// No FakePrinters object exists in this test, so Print looks at the system's own queues. The
// message must quote the configured name back.
TEST(Report, SystemPrintersReportAMissingNamedPrinter)
{
    // The system's print queues: this name is installed nowhere.
    Receipt r;
    r.memo->Lines.SetStrings({QStringLiteral("LINHA")});
    r.report.ShowPrintDialog = false;
    r.report.PrinterSetup.PrinterName = QStringLiteral("Impressora Que Nao Existe 42");
    try {
        r.report.Print();
        FAIL() << "printed on a printer that does not exist";
    } catch (const EReportError &e) {
        EXPECT_EQ(e.Message(),
            QStringLiteral("Impressora \"Impressora Que Nao Existe 42\" não encontrada. Verifique "
                           "se ela está instalada neste computador e se o nome nas configurações "
                           "está correto."));
    }
}

// The configured printer is the second one installed, and the dialog must offer it first. The
// hooks then stand in for the operator in the modal dialog.
TEST(Report, PrintDialogChoosesPrinterAndCopiesOrCancelsWithoutPrinting)
{
    FakePrinters printers({QStringLiteral("EPSON TM-T20"), QStringLiteral("Bematech MP-4200 TH")},
        QStringLiteral("EPSON TM-T20"));
    Receipt r;
    r.memo->Lines.SetStrings({QStringLiteral("LINHA")});
    r.report.ShowPrintDialog = true;
    r.report.PrinterSetup.PrinterName = QStringLiteral("Bematech MP-4200 TH");

    HooksCleared hooks;
    QString offered;
    QStringList listed;
    // Records the printer offered and every printer listed, picks the first entry, asks for 2
    // copies and presses OK. The hook's own return value is mrNone; the OK click is what ends the
    // dialog.
    ui::SetModalHook(QStringLiteral("report::TppPrintDialog"), [&](ui::TForm &form) {
        auto &d = static_cast<TppPrintDialog &>(form);
        offered = d.PrinterName();
        for (int i = 0; i < d.cbImpressora->count(); ++i)
            listed << d.cbImpressora->itemText(i);
        d.cbImpressora->setCurrentIndex(0);
        d.edCopias->setValue(2);
        d.BtnOK->click();
        return int(ui::mrNone);
    });
    EXPECT_TRUE(r.report.Print());
    EXPECT_EQ(offered, QStringLiteral("Bematech MP-4200 TH"));
    EXPECT_EQ(listed, printers.names);
    ASSERT_EQ(printers.jobs.size(), 1);
    // Index 0 is the first of printers.names, so the job goes there with 2 copies, although the
    // other printer was configured.
    EXPECT_EQ(printers.jobs[0].printer, QStringLiteral("EPSON TM-T20"));
    EXPECT_EQ(printers.jobs[0].copies, 2);
    // The choice was for this print only.
    EXPECT_EQ(r.report.PrinterSetup.PrinterName, QStringLiteral("Bematech MP-4200 TH"));

    // A configured printer that is not installed: the default is offered.
    r.report.PrinterSetup.PrinterName = QStringLiteral("Elgin i9");
    // A hook for the same class replaces the earlier one. This one only notes the name offered and
    // cancels, so Print returns false and the job count stays at the earlier 1.
    ui::SetModalHook(QStringLiteral("report::TppPrintDialog"), [&](ui::TForm &form) {
        offered = static_cast<TppPrintDialog &>(form).PrinterName();
        return int(ui::mrCancel);
    });
    EXPECT_FALSE(r.report.Print());
    EXPECT_EQ(offered, QStringLiteral("EPSON TM-T20"));
    EXPECT_EQ(printers.jobs.size(), 1);

    // Nothing to choose from.
    printers.names.clear();
    // With no names and no default the dialog has nothing to list. Print must throw instead of
    // showing it.
    printers.defaultName.clear();
    try {
        r.report.Print();
        FAIL() << "a print dialog without printers";
    } catch (const EReportError &e) {
        EXPECT_EQ(e.Message(),
            QStringLiteral("Nenhuma impressora está instalada neste computador. Instale uma "
                           "impressora para imprimir."));
    }
}

// dtScreen sends Print to the preview, not the printer. The preview hook counts pages and presses
// the preview's print button; that goes through the print dialog, whose hook just returns mrOk.
// The 25 receipt lines fit on one sheet, and the job must carry all of them, empty ones included.
TEST(Report, PreviewShowsThePagesAndPrintsThroughTheDialog)
{
    FakePrinters printers({QStringLiteral("EPSON TM-T20")}, QStringLiteral("EPSON TM-T20"));
    Receipt r;
    r.memo->Lines.SetStrings(receiptLines());
    r.report.DeviceType = dtScreen;
    HooksCleared hooks;
    int pages = 0;
    ui::SetModalHook(
        QStringLiteral("report::TppPrintDialog"), [](ui::TForm &) { return int(ui::mrOk); });
    ui::SetModalHook(QStringLiteral("report::TppPrintPreview"), [&](ui::TForm &form) {
        auto &preview = static_cast<TppPrintPreview &>(form);
        pages = preview.PageCount();
        preview.BtnImprimir->click();
        return int(ui::mrClose);
    });
    EXPECT_TRUE(r.report.Print());
    EXPECT_EQ(pages, 1);
    ASSERT_EQ(printers.jobs.size(), 1);
    EXPECT_EQ(printers.jobs[0].printer, QStringLiteral("EPSON TM-T20"));
    EXPECT_EQ(printers.jobs[0].lines, receiptLines());
}

// The plain file named arquivo blocks the second case, because a folder would have to be created
// where a file already stands. The third case targets the temporary directory itself, which exists
// but is a folder and cannot be written as a file. The same Receipt serves all three cases;
// SetPdfFile only changes the target. Paths in the messages use the platform's separators.
TEST(Report, PdfThatCannotBeWrittenIsReported)
{
    QTemporaryDir dir;
    QFile blocker(dir.filePath(QStringLiteral("arquivo")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    Receipt r;
    r.memo->Lines.SetStrings({QStringLiteral("LINHA")});
    struct Caso
    {
        QString file;
        QString error;
    };
    const QString inside = dir.filePath(QStringLiteral("arquivo/recibo.pdf"));
    const Caso casos[] = {
        {QString(), QStringLiteral("Nenhum arquivo PDF foi indicado para o relatório.")},
        {inside,
            QStringLiteral("Não foi possível criar a pasta do arquivo PDF \"%1\".")
                .arg(QDir::toNativeSeparators(inside))},
        {dir.path(),
            QStringLiteral("Não foi possível gravar o arquivo PDF \"%1\".")
                .arg(QDir::toNativeSeparators(dir.path()))},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.file.toStdString());
        r.report.SetPdfFile(c.file);
        try {
            r.report.Print();
            FAIL() << "a PDF was reported written";
        } catch (const EReportError &e) {
            EXPECT_EQ(e.Message(), c.error);
        }
    }
}

// Renders page 0 as an image at 203 dpi. The sheet is then qRound(120 / 25.4 × 203) =
// qRound(959.06) = 959 pixels wide and qRound(297 / 25.4 × 203) = qRound(2373.66) = 2374 high.
TEST(Report, ReceiptPngForReview)
{
    Receipt r;
    r.memo->Lines.SetStrings(receiptLines());
    const int dpi = 203;
    const QImage image = r.report.PrintToImage(0, dpi);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.width(), qRound(120 / 25.4 * dpi));
    EXPECT_EQ(image.height(), qRound(297 / 25.4 * dpi));
    const QString png = QDir(reviewDir()).filePath(QStringLiteral("ComprovanteFP.png"));
    ASSERT_TRUE(image.save(png));

    // Ink only where the receipt is: within the memo's width, from the
    // second line (the first is empty) to somewhat past the last line.
    int inkTop = image.height();
    int inkBottom = -1;
    int inkRight = -1;
    // A pixel counts as ink when its gray level is below 128. The scan keeps the topmost, lowest
    // and rightmost ink pixel.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 128) {
                inkTop = qMin(inkTop, y);
                inkBottom = qMax(inkBottom, y);
                inkRight = qMax(inkRight, x);
            }
    // A line is 8 / 72 × 25.4 ≈ 2.82 mm. The first ink must lie below 0.25 + 0.9 × 2.82 ≈ 2.79 mm,
    // because line one is empty. The last ink must pass 25 × 2.82 × 0.95 ≈ 67.0 mm but stay before
    // 150 mm. No ink may lie right of the memo's edge at 119.577 mm.
    const double lineMM = 8 / 72.0 * 25.4; // at least the font size per line
    EXPECT_GT(inkTop * 25.4 / dpi, 0.25 + lineMM * 0.9);
    EXPECT_GT(inkBottom * 25.4 / dpi, receiptLines().size() * lineMM * 0.95);
    EXPECT_LT(inkBottom * 25.4 / dpi, 150.0);
    EXPECT_LT(inkRight * 25.4 / dpi, 0.25 + 119.327);
}
