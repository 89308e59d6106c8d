// A banded report over the rows of a data set: one detail band per row in
// the data set's order and filter, alternating band colours, the page
// number with the page count on every page, the summary's sums after the
// last row, the data set back on its row; the preview counts every page
// but draws only those seen.
#include "platform/db/ClientDataSet.h"
#include "platform/db/Currency.h"
#include "platform/report/DBPipeline.h"
#include "platform/report/DisplayFormat.h"
#include "platform/report/PrintPreview.h"
#include "platform/report/Report.h"
#include "platform/report/Texts.h"
#include "platform/ui/DbDataSource.h"
#include "tests/report/ListaDeItens.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace report;

inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

// The list with the value of each row, in alternating band colours, and
// the values' sum in a summary.
struct Lista : report_test::ListaDeItens
{
    TppDBCalc *total = nullptr;

    explicit Lista(int linhas)
        : ListaDeItens(linhas, true)
    {
        report.DetailBand()->AlternateColor = QColor(0xC0, 0xC0, 0xC0);
        auto *valor = new TppDBText(report.DetailBand());
        valor->DataField = QStringLiteral("Valor");
        valor->DisplayFormat = QStringLiteral("#,0.00");
        valor->Alignment = taRightJustify;
        valor->SetLeft(50);
        valor->SetWidth(30);
        valor->SetHeight(5);
        report.SummaryBand()->SetHeight(6);
        total = new TppDBCalc(report.SummaryBand());
        total->DataField = QStringLiteral("Valor");
        total->DisplayFormat = QStringLiteral("R$ #,0.00;-#,0.00");
        total->SetWidth(60);
        total->SetHeight(5);
    }
};

} // namespace

TEST(DisplayFormat, NumbersInTheClassicFormatLanguageWithBrazilianSeparators)
{
    struct Caso
    {
        const char *formato;
        double valor;
        const char *texto;
    };
    const Caso casos[] = {
        {"R$ #,0.00;-#,0.00", 1234.5, "R$ 1.234,50"},
        {"R$ #,0.00;-#,0.00", -1234.5, "-1.234,50"},
        {"R$ #,0.00;-#,0.00", 0, "R$ 0,00"},
        {"R$ #,0.00;-#,0.00", 1234567.891, "R$ 1.234.567,89"},
        {"#,0.00", 0.005, "0,01"},
        {"#,0.00", -2, "-2,00"},
        {"0.##", 2.5, "2,5"},
        {"000", 7, "007"},
        {"#,0.00;(#,0.00);zero", 0, "zero"},
        {"R$ ,0.00;-R$ ,0.00", 1234.5, "R$ 1.234,50"},
        {"R$ ,0.00;-R$ ,0.00", -0.5, "-R$ 0,50"},
        {"R$ ,0.00;-R$ ,0.00", 12, "R$ 12,00"},
    };
    for (const Caso &c : casos)
        EXPECT_EQ(FormatFloat(QString::fromUtf8(c.formato), c.valor), QString::fromUtf8(c.texto))
            << c.formato << " " << c.valor;
}

TEST(DataReport, EveryRowOncePageCountOnEveryPageSumsAfterTheLastRow)
{
    Lista l(120);
    l.dados.Locate(QStringLiteral("Nome"), QStringLiteral("ITEM 050"));
    const QStringList linhas = l.report.PrintedLines();
    const int paginas = l.report.PageCount();
    // 210 mm less margins and a 10 mm header: 37 rows a page.
    EXPECT_EQ(paginas, 4);
    QStringList itens;
    QStringList rodapes;
    for (const QString &s : linhas) {
        if (s.startsWith(QLatin1String("ITEM ")))
            itens << s;
        if (s.startsWith(QStringLiteral("Página ")))
            rodapes << s;
    }
    ASSERT_EQ(itens.size(), 120);
    EXPECT_EQ(itens.first(), QStringLiteral("ITEM 001"));
    EXPECT_EQ(itens.last(), QStringLiteral("ITEM 120"));
    EXPECT_EQ(rodapes,
        (QStringList {"Página 1 de 4", "Página 2 de 4", "Página 3 de 4", "Página 4 de 4"}));
    // 1.25 * (1 + ... + 120) = 9075
    EXPECT_EQ(linhas.last(), QStringLiteral("R$ 9.075,00"));
    EXPECT_EQ(linhas.at(linhas.indexOf(QStringLiteral("ITEM 002")) + 1), QStringLiteral("2,50"));
    // The data set is back on its row, its controls enabled.
    EXPECT_EQ(l.dados.FieldByName(QStringLiteral("Nome"))->AsString(), QStringLiteral("ITEM 050"));
    EXPECT_FALSE(l.dados.ControlsDisabled());

    // The data set closed and made again (its fields made anew): the same.
    l.dados.Close();
    l.dados.CreateDataSet();
    l.preenche(120);
    EXPECT_EQ(l.report.PrintedLines(), linhas);

    // Under a filter only the rows it keeps; one pass prints no count.
    l.dados.SetFilter(QStringLiteral("Nome >= 'ITEM 111'"));
    l.dados.SetFiltered(true);
    l.report.PassSetting = psOnePass;
    const QStringList filtradas = l.report.PrintedLines();
    EXPECT_EQ(filtradas.count(QStringLiteral("Página 1")), 1);
    EXPECT_EQ(filtradas.filter(QRegularExpression(QStringLiteral("^ITEM "))).size(), 10);
    EXPECT_EQ(filtradas.last(), QStringLiteral("R$ 1.443,75"));
}

TEST(DataReport, ASummaryWithNoRoomLeftPrintsWholeOnTheNextPage)
{
    // 37 rows fill a page and leave 2.3 mm, too little for the 6 mm summary.
    struct Caso
    {
        int linhas;
        int paginas;
        const char *total;
    };
    const Caso casos[] = {
        {36, 1, "R$ 832,50"},
        {37, 2, "R$ 878,75"},
        {74, 3, "R$ 3.468,75"},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.linhas);
        Lista l(c.linhas);
        const QStringList linhas = l.report.PrintedLines();
        EXPECT_EQ(l.report.PageCount(), c.paginas);
        EXPECT_EQ(linhas.last(), QString::fromUtf8(c.total));
        EXPECT_EQ(linhas.count(QStringLiteral("Página %1 de %1").arg(c.paginas)), 1);
    }
}

TEST(DataReport, AlternateRowsArePaintedSilverAndTheOthersClear)
{
    Lista l(3);
    const QImage page = l.report.PrintToImage(0, 96);
    // Left margin 6.35 mm; header 10 mm: rows start 16.35 mm down, 5 mm each.
    const auto corEm = [&](double mmY) {
        return QColor(page.pixel(qRound(100 * 96 / 25.4), qRound(mmY * 96 / 25.4)));
    };
    EXPECT_EQ(corEm(16.35 + 2.5), QColor(Qt::white));
    EXPECT_EQ(corEm(16.35 + 7.5), QColor(0xC0, 0xC0, 0xC0));
    EXPECT_EQ(corEm(16.35 + 12.5), QColor(Qt::white));
}

TEST(DataReport, PreviewCountsEveryPageButDrawsOnlyThoseAsked)
{
    Lista l(2000);
    TppPreviewPages paginas(&l.report);
    EXPECT_EQ(paginas.PageCount(), 55);
    EXPECT_EQ(paginas.PagesDrawn(), 0);
    const QImage ultima = paginas.PageImage(54);
    EXPECT_FALSE(ultima.isNull());
    EXPECT_EQ(paginas.PagesDrawn(), 1);
    paginas.PageImage(54);
    EXPECT_EQ(paginas.PagesDrawn(), 1);
}
