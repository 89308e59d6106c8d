// xsd:dateTime: the prescription date keeps its clock fields and carries the
// service's offset whatever the machine's zone; answers' texts are read or
// refused.
#include "platform/soap/XSDateTime.h"

#include <gtest/gtest.h>

#include <ctime>

namespace {

// Runs the test body with the process in another time zone.
class ZoneGuard
{
public:
    // Saves TZ and whether it was set at all, then switches it. tzset makes the C library time
    // functions pick up the new zone.
    explicit ZoneGuard(const char *zone)
        : m_old(qgetenv("TZ"))
        , m_had(qEnvironmentVariableIsSet("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    // Puts TZ back, or unsets it when it was unset before, and calls tzset again so later tests
    // see the original zone.
    ~ZoneGuard()
    {
        if (m_had)
            qputenv("TZ", m_old);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    QByteArray m_old;
    bool m_had;
};

} // namespace

// With the offset set explicitly to -3 hours, the text and the clock fields must be the same in
// every zone, including the half-hour zones.
TEST(XSDateTime, ServiceOffsetWhateverTheMachineZone)
{
    for (const char *zone : {"UTC", "Asia/Kolkata", "America/Sao_Paulo", "America/St_Johns"}) {
        SCOPED_TRACE(zone);
        ZoneGuard guard(zone);
        soap::TXSDateTime d;
        d.SetAsDateTime(QDateTime(QDate(2024, 3, 15), QTime(0, 0)));
        d.SetHourOffset(-3);
        EXPECT_EQ(d.NativeToXS(), "2024-03-15T00:00:00-03:00");
        EXPECT_EQ(d.AsDateTime(), QDateTime(QDate(2024, 3, 15), QTime(0, 0)));
        EXPECT_EQ(d.HourOffset(), -3);
        EXPECT_EQ(d.MinuteOffset(), 0);
    }
    ZoneGuard guard("Asia/Kolkata");
    soap::TXSDateTime local;
    local.SetAsDateTime(QDateTime(QDate(2024, 3, 15), QTime(8, 30, 0, 250)));
    // With no offset set, the machine's offset is written: +05:30 in this zone. Milliseconds are
    // written as three digits.
    EXPECT_EQ(local.NativeToXS(), "2024-03-15T08:30:00.250+05:30"); // the machine's own offset
}

TEST(XSDateTime, ReadsAnswerTextsAndRefusesOthers)
{
    struct Case
    {
        const char *text;
        QDateTime clock;
        int offset;
        bool hasOffset;
    };
    const QList<Case> valid {
        {"2024-03-15T10:20:30-03:00", QDateTime(QDate(2024, 3, 15), QTime(10, 20, 30)), -180, true},
        {"2024-03-15T10:20:30.123456Z", QDateTime(QDate(2024, 3, 15), QTime(10, 20, 30, 123)), 0,
            true},
        {" 2024-03-15T10:20:30+05:45 ", QDateTime(QDate(2024, 3, 15), QTime(10, 20, 30)), 345,
            true},
        {"2024-03-15T10:20:30", QDateTime(QDate(2024, 3, 15), QTime(10, 20, 30)), 0, false},
        {"2024-03-15", QDateTime(QDate(2024, 3, 15), QTime(0, 0)), 0, false},
        {"2024-12-31T24:00:00", QDateTime(QDate(2025, 1, 1), QTime(0, 0)), 0, false},
    };
    for (const Case &c : valid) {
        SCOPED_TRACE(c.text);
        auto d = soap::TXSDateTime::FromXS(QString::fromLatin1(c.text));
        ASSERT_TRUE(d);
        EXPECT_EQ(d->AsDateTime(), c.clock);
        EXPECT_EQ(d->HasOffset(), c.hasOffset);
        if (c.hasOffset) {
            EXPECT_EQ(d->OffsetMinutes(), c.offset);
        }
    }
    // Refused texts: empty, another date format, a day the month lacks, hour 25, missing seconds,
    // an offset beyond 14 hours, and an offset without minutes.
    for (const char *text : {"", "15/03/2024", "2024-02-30T00:00:00", "2024-03-15T25:00:00",
             "2024-03-15T10:20", "2024-03-15T10:20:30-15:00", "2024-03-15T10:20:30+3"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(soap::TXSDateTime::FromXS(QString::fromLatin1(text)));
    }
}
