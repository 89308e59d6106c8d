// Money typed or read as text keeps four decimals: the fifth rounds half
// away from zero and the ones after it are dropped; shown texts keep the
// decimals asked for. Digits follow every cut, so a cut one place off shows.
#include "platform/db/Currency.h"

#include <gtest/gtest.h>

TEST(CurrencyText, TextKeepsFourDecimalsRoundingOnTheFifth)
{
    const struct
    {
        const char *texto;
        qint64 raw;
    } casos[] = {
        {"1,23454", 12345},
        {"1,23455", 12346},
        {"1,234549999", 12345}, // only the fifth decimal rounds
        {"1.234,56789", 12345679},
        {"0,99995", 10000},
        {"-1,23455", -12346},
        {"12.3456", 123456},
        {"7", 70000},
    };
    for (const auto &c : casos) {
        bool ok = false;
        EXPECT_EQ(Currency::FromString(QString::fromLatin1(c.texto), &ok).Raw(), c.raw) << c.texto;
        EXPECT_TRUE(ok) << c.texto;
    }
}

TEST(CurrencyText, ShownTextKeepsTheDecimalsAsked)
{
    const Currency v = Currency::FromRaw(123456789); // 12345.6789
    const struct
    {
        int casas;
        const char *texto;
    } casos[] = {
        {4, "12345.6789"},
        {3, "12345.679"},
        {2, "12345.68"},
        {1, "12345.7"},
        {0, "12346"},
    };
    for (const auto &c : casos)
        EXPECT_EQ(v.ToString(c.casas).toStdString(), c.texto) << c.casas;
    EXPECT_EQ(Currency::FromRaw(-123451).ToString(3, QLatin1Char(',')).toStdString(), "-12,345");
}
