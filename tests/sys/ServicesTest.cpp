// Desktop open seam, TMP, installation settings and the date formats.
#include "platform/sys/Environment.h"
#include "platform/sys/Formats.h"
#include "platform/sys/Installation.h"
#include "platform/sys/Shell.h"
#include "tests/support/Fixtures.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

TEST(ShellOpenTest, ATestCanRecordWhatWouldBeOpened)
{
    QStringList opened;
    // The handler records each target, and its return value becomes ShellOpen's result, so only
    // the https target reports success.
    sys::SetShellOpenHandler([&](const QString &t) {
        opened << t;
        return t.startsWith("https");
    });
    EXPECT_TRUE(sys::ShellOpen(QStringLiteral("https://exemplo.com.br/farmacia")));
    EXPECT_FALSE(sys::ShellOpen(QStringLiteral("Manual Tramela.pdf")));
    // Clearing the handler with an empty function ends the recording; the targets caught before it
    // stay in the list.
    sys::SetShellOpenHandler({});
    EXPECT_EQ(opened, QStringList({"https://exemplo.com.br/farmacia", "Manual Tramela.pdf"}));
    EXPECT_FALSE(sys::ShellOpen(QString())) << "an empty target opens nothing";
}

TEST(EnvironmentTest, TempFolderIsTmpExactlyAsSet)
{
    // Both the value and whether TMP was set are saved, so a TMP that was absent before the test
    // is left absent rather than set to an empty value.
    const QByteArray old = qgetenv("TMP");
    const bool had = qEnvironmentVariableIsSet("TMP");
    qputenv("TMP", "/var/tmp/pasta com espaço/");
    // The spaces, the accented letter and the trailing slash all come back untouched.
    EXPECT_EQ(sys::TempFolder(), QStringLiteral("/var/tmp/pasta com espaço/"));
    qunsetenv("TMP");
    // With TMP unset the result is an empty string, not some other folder.
    EXPECT_EQ(sys::TempFolder(), QString());
    if (had)
        qputenv("TMP", old);
}

TEST(InstallationTest, MissingFileOrKeyGivesTheCallersDefault)
{
    testing_support::TempProgramFolder folder;
    EXPECT_EQ(sys::Installation().FileName(), folder.File("tramela.ini"));
    EXPECT_EQ(sys::Installation().ReadString("Servicos", "Gateway", "sms.exemplo"), "sms.exemplo");
    EXPECT_EQ(sys::Installation().ReadInteger("Servicos", "Porta", 443), 443);

    QFile f(folder.File("tramela.ini"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The file holds a lower-case key, a value that is no number, a line of stray bytes with no
    // equals sign and an unclosed section header; none of these keeps the readable entry from
    // being found.
    f.write("[Servicos]\ngateway = https://sms.local\nPorta=oops\n\x01\x02 lixo sem igual\n[");
    f.close();
    // Section and key match whatever their case: servicos finds [Servicos] and Gateway finds
    // gateway.
    EXPECT_EQ(sys::Installation().ReadString("servicos", "Gateway", "x"), "https://sms.local");
    // A value that does not parse as a number gives the caller's default, just as a missing key
    // does.
    EXPECT_EQ(sys::Installation().ReadInteger("Servicos", "Porta", 443), 443);
    EXPECT_TRUE(sys::Installation().ReadBool("Servicos", "Ativo", true));
}

TEST(FormatsTest, EmptyFormatIsShortDateThenLongTimeUnlessMidnight)
{
    ASSERT_EQ(sys::ShortDateFormat(), "dd/mm/yyyy");
    const QDateTime afternoon(QDate(2024, 3, 5), QTime(14, 7, 9));
    // Half a second past midnight is still shown as a bare date, so the milliseconds do not count
    // against midnight.
    const QDateTime midnight(QDate(2024, 3, 5), QTime(0, 0, 0, 500));
    EXPECT_EQ(sys::DateTimeToStr(afternoon), "05/03/2024 14:07:09");
    EXPECT_EQ(sys::DateTimeToStr(midnight), "05/03/2024");
    EXPECT_EQ(sys::FormatDateTime(QString(), afternoon), "05/03/2024 14:07:09");

    // The short date format is shared state, so it is set back afterwards for the tests that
    // follow.
    sys::SetShortDateFormat("d/m/yy");
    EXPECT_EQ(sys::DateTimeToStr(afternoon), "5/3/24 14:07:09");
    sys::SetShortDateFormat("dd/mm/yyyy");
}

TEST(FormatsTest, FormatLanguage)
{
    const QDateTime v(QDate(2024, 5, 9), QTime(8, 4, 3, 7));
    const struct
    {
        const char *format;
        const char *expected;
    } cases[] = {
        {"yyyy_mm", "2024_05"},
        {"hh:mm", "08:04"}, // m right after an hour is the minute
        {"hh:nn:ss.zzz", "08:04:03.007"},
        {"d/m/yyyy h:n", "9/5/2024 8:4"},
        {"dd \"de\" mmmm", "09 de maio"},
        {"ddd", "qui."},
        {"'mm' mm", "mm 05"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(
            sys::FormatDateTime(QString::fromUtf8(c.format), v), QString::fromUtf8(c.expected))
            << c.format;
}

} // namespace
