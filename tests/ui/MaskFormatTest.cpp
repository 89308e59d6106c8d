// The edit-mask language: how plain text and shown text correspond.
#include "platform/ui/MaskFormat.h"

#include <gtest/gtest.h>

namespace {

using ui::MaskFormat;

TEST(MaskFormatTest, ParsesTheThreeFields)
{
    const MaskFormat cpf(QStringLiteral("999\\.999\\.999\\-99;0;_"));
    EXPECT_FALSE(cpf.SaveLiterals());
    EXPECT_EQ(cpf.Blank(), QLatin1Char('_'));
    EXPECT_EQ(cpf.Length(), 14);
    EXPECT_EQ(cpf.EmptyEditText(), QStringLiteral("___.___.___-__"));

    const MaskFormat cel(QStringLiteral("!\\(99\\)9999-9999;1;_"));
    EXPECT_TRUE(cel.SaveLiterals());
    EXPECT_TRUE(cel.ReverseDir());
    EXPECT_EQ(cel.EmptyEditText(), QStringLiteral("(__)____-____"));

    const MaskFormat defaults(QStringLiteral("00/00"));
    EXPECT_TRUE(defaults.SaveLiterals()) << "literals are kept unless the second field is 0";
    EXPECT_EQ(defaults.Blank(), QLatin1Char('_'));

    const MaskFormat blank(QStringLiteral("999;0; "));
    EXPECT_EQ(blank.Blank(), QLatin1Char(' '));
    EXPECT_TRUE(MaskFormat(QString()).IsEmpty());
}

TEST(MaskFormatTest, ZeroIsARequiredDigitAndNineAnOptionalOne)
{
    const MaskFormat m(QStringLiteral("09;0;_"));
    EXPECT_TRUE(m.At(0).required);
    EXPECT_FALSE(m.At(1).required);
    EXPECT_TRUE(m.IsComplete(QStringLiteral("1_")));
    EXPECT_FALSE(m.IsComplete(QStringLiteral("_1")));
    EXPECT_EQ(m.Accept(0, QLatin1Char('7')), QLatin1Char('7'));
    EXPECT_TRUE(m.Accept(1, QLatin1Char('a')).isNull());
}

TEST(MaskFormatTest, CharacterClassesAndCase)
{
    const MaskFormat m(QStringLiteral(">L<l>A<aCc#\\0"));
    EXPECT_EQ(m.Accept(0, QLatin1Char('x')), QLatin1Char('X'));
    EXPECT_TRUE(m.Accept(0, QLatin1Char('1')).isNull());
    EXPECT_EQ(m.Accept(1, QLatin1Char('Y')), QLatin1Char('y'));
    EXPECT_EQ(m.Accept(2, QLatin1Char('5')), QLatin1Char('5'));
    EXPECT_EQ(m.Accept(2, QChar(0xE7)), QChar(0xC7)) << "ç is a letter, upper-cased";
    EXPECT_TRUE(m.Accept(3, QLatin1Char('-')).isNull());
    EXPECT_EQ(m.Accept(4, QLatin1Char('-')), QLatin1Char('-'));
    EXPECT_EQ(m.Accept(6, QLatin1Char('+')), QLatin1Char('+'));
    EXPECT_TRUE(m.IsLiteral(7));
    EXPECT_EQ(m.At(7).literal, QLatin1Char('0'));
}

TEST(MaskFormatTest, TheEmptyEndStartsAfterTheLastFilledPosition)
{
    const struct
    {
        const char *mask;
        const char *shown;
        int emptyEnd;
    } cases[] = {
        {"999\\.999\\.999\\-99;0;_", "___.___.___-__", 0},
        {"999\\.999\\.999\\-99;0;_", "123.4__.___-__", 5},
        {"999\\.999\\.999\\-99;0;_", "123.456.___-__", 8},
        {"999\\.999\\.999\\-99;0;_", "123.___.789-__", 12},
        {"999\\.999\\.999\\-99;0;_", "123.___.789-09", -1},
        {"!\\(99\\)9999-9999;1;_", "(__)____-____", 1},
        {"!\\(99\\)9999-9999;1;_", "(  )    -    ", 1},
        {"!\\(99\\)9999-9999;1;_", "(51)9988-____", 9},
        {"!99999;0;_", "___12", -1},
        {"999;0;_", "", 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MaskFormat(QString::fromLatin1(c.mask)).EmptyEnd(QString::fromLatin1(c.shown)),
            c.emptyEnd)
            << c.mask << " " << c.shown;
}

struct Case
{
    const char *mask;
    const char *text; // plain text given
    const char *shown; // edit text it gives
    const char *readBack; // plain text read back
};

class MaskTextTest : public ::testing::TestWithParam<Case>
{
};

TEST_P(MaskTextTest, TextAndShownTextCorrespond)
{
    const Case c = GetParam();
    const MaskFormat m(QString::fromUtf8(c.mask));
    const QString shown = m.EditTextFromText(QString::fromUtf8(c.text));
    EXPECT_EQ(shown, QString::fromUtf8(c.shown));
    EXPECT_EQ(m.TextFromEditText(shown), QString::fromUtf8(c.readBack));
}

INSTANTIATE_TEST_SUITE_P(Masks, MaskTextTest,
    ::testing::Values(
        // CPF: only the 11 digits are the text.
        Case {"999\\.999\\.999\\-99;0;_", "12345678909", "123.456.789-09", "12345678909"},
        Case {"999\\.999\\.999\\-99;0;_", "", "___.___.___-__", ""},
        Case {"999\\.999\\.999\\-99;0;_", "123", "123.___.___-__", "123"},
        // Prescription key with 0 (required) digits, the dots shown not kept.
        Case {"000\\.000\\.000\\.000\\.000;0;_", "123456789012", "123.456.789.012.___",
            "123456789012"},
        // Literals kept: unfilled positions read back as blanks, full length.
        Case {"999\\.999\\.999\\.999\\.999;1;_", "", "___.___.___.___.___", "   .   .   .   .   "},
        Case {"999\\.999\\.999\\.999\\.999;1;_", "123.456", "123.456.___.___.___",
            "123.456.   .   .   "},
        // Mobile masks: the empty picture and a full number.
        Case {"!\\(99\\)99999-9999;1;_", "(  )     -    ", "(  )     -    ", "(  )     -    "},
        Case {"!\\(99\\)99999-9999;1;_", "(11)98765-4321", "(11)98765-4321", "(11)98765-4321"},
        // A number too short for its mask is cut into the groups, last one short.
        Case {"!\\(99\\)99999-9999;1;_", "(51)98765-432", "(51)98765-432_", "(51)98765-432 "},
        Case {"!\\(99\\)0000-0000;1;_", "", "(__)____-____", "(  )    -    "},
        // "!" aligns a short plain text to the right.
        Case {"!99999;0;_", "12", "___12", "12"},
        // Case conversion applies to a set text too.
        Case {">LL;0;_", "sp", "SP", "SP"},
        // A plain text longer than its mask keeps only as many characters as
        // the mask has inputs: digits beyond them are cut away, not shifted in.
        Case {"999\\.999\\.999\\-99;0;_", "12345678909876", "123.456.789-09", "12345678909"},
        Case {"000\\.000\\.000\\.000\\.000;0;_", "123456789012345678", "123.456.789.012.345",
            "123456789012345"},
        Case {"99\\.999\\-999;0;_", "12345678901", "12.345-678", "12345678"},
        Case {"9999999999999;0;_", "78912345678904321", "7891234567890", "7891234567890"},
        Case {"!\\(99\\)99999-9999;1;_", "(11)98765-43219", "(11)98765-4321", "(11)98765-4321"},
        // No mask: the text as it is.
        Case {"", "livre", "livre", "livre"}));

} // namespace
