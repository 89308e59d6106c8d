#pragma once
// xsd:dateTime value of the SOAP messages: a clock date and time plus the
// offset from UTC that is written beside it. The clock fields are never
// converted when the offset changes: a prescription date typed at the
// counter keeps its day and hour and is sent with the offset the service
// expects.
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

#include <memory>

namespace soap {

class TXSDateTime
{
public:
    TXSDateTime() = default;

    // The clock value as written (no zone conversion).
    QDateTime AsDateTime() const { return QDateTime(m_date, m_time); }
    // Takes the clock fields of `value`; the offset becomes the machine's
    // offset from UTC at that moment, until set otherwise.
    void SetAsDateTime(const QDateTime &value);

    // Offset from UTC. Setting the hours sets the whole offset to that many
    // hours, so -3 gives "-03:00" whatever the machine's zone; the minutes,
    // set afterwards, take the sign of the hours.
    int HourOffset() const { return m_offsetMinutes / 60; }
    int MinuteOffset() const { return m_offsetMinutes % 60; }
    void SetHourOffset(int hours);
    void SetMinuteOffset(int minutes);
    int OffsetMinutes() const { return m_offsetMinutes; }
    void SetOffsetMinutes(int minutes);
    bool HasOffset() const { return m_hasOffset; }

    // The same moment in UTC (a value without an offset is taken as local).
    QDateTime ToUtc() const;

    // xsd:dateTime text: "2024-03-15T10:20:30-03:00", with ".zzz" when the
    // milliseconds are not zero.
    QString NativeToXS() const;
    // Reads an xsd:dateTime (a plain xsd:date is taken at midnight). Returns
    // nothing when the text is not one.
    static std::unique_ptr<TXSDateTime> FromXS(const QString &text);

private:
    QDate m_date;
    QTime m_time {0, 0};
    int m_offsetMinutes = 0;
    bool m_hasOffset = false;
};

} // namespace soap
