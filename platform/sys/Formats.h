#pragma once
// Program-wide date and time formats, written in the classic format
// language ("dd/mm/yyyy", "hh:nn:ss": m is the month, or the minutes right
// after an hour; n the minutes; "/" and ":" the date and time separators;
// quoted text is copied as it is).
#include <QDate>
#include <QDateTime>
#include <QString>

namespace sys {

// The short date format in force; "dd/mm/yyyy" unless changed.
QString ShortDateFormat();
void SetShortDateFormat(const QString &format);

// The long time format in force; "hh:nn:ss" unless changed.
QString LongTimeFormat();
void SetLongTimeFormat(const QString &format);

// Formats with the given format. An empty format (or "c") means the short
// date, a blank and the long time, the time left out when it is 00:00:00.
QString FormatDateTime(const QString &format, const QDateTime &value);

// The empty format: "05/03/2024 14:07:09", or "05/03/2024" at midnight.
QString DateTimeToStr(const QDateTime &value);
// The date in the short date format.
QString DateToStr(const QDate &value);

} // namespace sys
