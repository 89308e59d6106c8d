/*
 * Converts between xsd:dateTime text and a date, a time and a UTC offset in minutes. Every way of
 * setting the offset clamps it to fourteen hours either way and marks it present. When no offset
 * is present, NativeToXS and ToUtc use the local zone's offset at that date and time. FromXS
 * validates the text and builds a new object, or returns null for text it rejects.
 */
#include "platform/soap/XSDateTime.h"

#include <QRegularExpression>
#include <QTimeZone>

namespace soap {

void TXSDateTime::SetAsDateTime(const QDateTime &value)
{
    m_date = value.date();
    // A null time becomes midnight, and the stored offset is the local zone's offset at that
    // moment, or zero when that local time does not exist.
    m_time = value.time().isValid() ? value.time() : QTime(0, 0);
    const QDateTime local(m_date, m_time, Qt::LocalTime);
    m_offsetMinutes = local.isValid() ? local.offsetFromUtc() / 60 : 0;
    m_hasOffset = true;
}

void TXSDateTime::SetHourOffset(int hours)
{
    SetOffsetMinutes(hours * 60);
}

void TXSDateTime::SetMinuteOffset(int minutes)
{
    const int hours = HourOffset();
    // The minutes take the sign of the hour part, or of the whole offset when that part is zero:
    // with an hour part of -3, SetMinuteOffset(30) stores -210, that is -03:30.
    const int sign = hours < 0 || (hours == 0 && m_offsetMinutes < 0) ? -1 : 1;
    SetOffsetMinutes(hours * 60 + sign * qAbs(minutes));
}

void TXSDateTime::SetOffsetMinutes(int minutes)
{
    // xsd:dateTime allows offsets up to 14 hours either way.
    m_offsetMinutes = qBound(-14 * 60, minutes, 14 * 60);
    m_hasOffset = true;
}

QDateTime TXSDateTime::ToUtc() const
{
    if (!m_hasOffset)
        return QDateTime(m_date, m_time, Qt::LocalTime).toUTC();
    // The fixed-offset zone takes seconds, hence the factor 60.
    return QDateTime(m_date, m_time, QTimeZone(m_offsetMinutes * 60)).toUTC();
}

QString TXSDateTime::NativeToXS() const
{
    // Milliseconds are written only when they are non-zero, so 10:05:00.000 goes out as
    // "10:05:00".
    QString text = m_date.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char('T')
        + m_time.toString(
            m_time.msec() ? QStringLiteral("HH:mm:ss.zzz") : QStringLiteral("HH:mm:ss"));
    int offset = m_offsetMinutes;
    if (!m_hasOffset) {
        const QDateTime local(m_date, m_time, Qt::LocalTime);
        offset = local.isValid() ? local.offsetFromUtc() / 60 : 0;
    }
    const QChar sign = offset < 0 ? QLatin1Char('-') : QLatin1Char('+');
    offset = qAbs(offset);
    // Example: -210 minutes gives sign '-', then 210/60 = 3 and 210%60 = 30, so the text ends in
    // "-03:30".
    return text + sign
        + QStringLiteral("%1:%2")
              .arg(offset / 60, 2, 10, QLatin1Char('0'))
              .arg(offset % 60, 2, 10, QLatin1Char('0'));
}

std::unique_ptr<TXSDateTime> TXSDateTime::FromXS(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral(
        R"(^(\d{4})-(\d{2})-(\d{2})(?:T(\d{2}):(\d{2}):(\d{2})(?:\.(\d+))?)?(Z|[+-]\d{2}:\d{2})?$)"));
    const QRegularExpressionMatch m = pattern.match(text.trimmed());
    if (!m.hasMatch())
        return nullptr;
    // In a date-only text the time captures are empty and toInt of an empty string is zero, so the
    // time becomes midnight.
    QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    int hour = m.captured(4).toInt(), minute = m.captured(5).toInt(),
        second = m.captured(6).toInt();
    const QString fraction = m.captured(7);
    // The fraction is cut or padded to three digits: ".5" gives 500 ms and ".123456" gives 123 ms.
    const int msec
        = fraction.isEmpty() ? 0 : fraction.left(3).leftJustified(3, QLatin1Char('0')).toInt();
    if (!date.isValid())
        return nullptr;
    if (hour == 24 && minute == 0 && second == 0 && msec == 0) {
        // "24:00:00" is the first moment of the next day.
        hour = 0;
        date = date.addDays(1);
    }
    const QTime time(hour, minute, second, msec);
    if (!time.isValid())
        return nullptr;
    auto result = std::make_unique<TXSDateTime>();
    result->m_date = date;
    result->m_time = time;
    const QString zone = m.captured(8);
    // "Z" sets a zero offset; with no zone at all, no offset is set here.
    if (zone == QLatin1String("Z")) {
        result->SetOffsetMinutes(0);
    } else if (!zone.isEmpty()) {
        const int hours = zone.mid(1, 2).toInt(), minutes = zone.mid(4, 2).toInt();
        // Hours up to 14 pass this check, so "+14:30" is accepted and then clamped to 840 minutes
        // by SetOffsetMinutes.
        if (hours > 14 || minutes > 59)
            return nullptr;
        result->SetOffsetMinutes(
            (zone.at(0) == QLatin1Char('-') ? -1 : 1) * (hours * 60 + minutes));
    }
    return result;
}

} // namespace soap
