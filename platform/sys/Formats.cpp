/*
 * Formats a date and time by walking a format text one step at a time: a quote copies literal
 * text, a run of one of the letters d, m, y, h, n, s, z or t gives a field, "am/pm" gives the half
 * of the day, and any other character is copied. Some runs expand into another format (the short
 * date, the long time, a long date pattern), which is formatted again one depth deeper. The short
 * date and long time formats live in two process-wide statics that the setters replace for every
 * later call. Weekday and month names come from the Brazilian Portuguese locale.
 */
#include "platform/sys/Formats.h"

#include <QLocale>

namespace sys {

namespace {

QString &shortDate()
{
    // Returned by reference, so SetShortDateFormat's assignment is what every later call sees.
    static QString f = QStringLiteral("dd/mm/yyyy");
    return f;
}

QString &longTime()
{
    static QString f = QStringLiteral("hh:nn:ss");
    return f;
}

const QLocale &brazil()
{
    static const QLocale l(QLocale::Portuguese, QLocale::Brazil);
    return l;
}

QString pad(int value, int width)
{
    // Pads with zeros up to `width` but never cuts: pad(7, 2) is "07", pad(2024, 2) stays "2024".
    return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0'));
}

int countRun(const QString &f, int i, QChar c)
{
    int n = 0;
    // Compares lowercased, so "Dd" is a run of two 'd'; in "dd/mm/yyyy" from 0 the run is 2.
    while (i + n < f.size() && f.at(i + n).toLower() == c)
        ++n;
    return n;
}

void append(QString &out, const QString &format, const QDateTime &v, int depth);

// A quoted literal, copied without its quotes; one left open runs to the
// end of the format.
void appendQuoted(QString &out, const QString &f, int &i)
{
    const QChar c = f.at(i);
    // For `"de" x` at 0 the closing quote is at 3, so "de" is copied and `i` moves to 4.
    const int end = f.indexOf(c, i + 1);
    const int stop = end < 0 ? f.size() : end;
    out += f.mid(i + 1, stop - i - 1);
    i = end < 0 ? f.size() : end + 1;
}

// A run of `n` "d": the day, the weekday's name, or a whole date.
void appendDay(QString &out, int n, const QDateTime &v, int depth)
{
    const QDate d = v.date();
    switch (n) {
    case 1:
        out += QString::number(d.day());
        break;
    case 2:
        out += pad(d.day(), 2);
        break;
    case 3:
        out += brazil().dayName(d.dayOfWeek(), QLocale::ShortFormat);
        break;
    case 4:
        out += brazil().dayName(d.dayOfWeek(), QLocale::LongFormat);
        break;
    case 5:
        // Five "d" give the short date, six or more a long date pattern; both nest one depth
        // deeper.
        append(out, ShortDateFormat(), v, depth + 1);
        break;
    default:
        append(out, QStringLiteral("dddd, d \"de\" mmmm \"de\" yyyy"), v, depth + 1);
        break;
    }
}

// A run of `n` "m": the minutes right after an hour, the month otherwise.
void appendMonth(QString &out, int n, const QDateTime &v, bool afterHour)
{
    const QDate d = v.date();
    const QTime t = v.time();
    // In "hh:mm" the ':' keeps the hour's influence, so "mm" gives minutes; "mmm" after an hour is
    // still the month name.
    if (afterHour && n <= 2) {
        out += n == 1 ? QString::number(t.minute()) : pad(t.minute(), 2);
        return;
    }
    switch (n) {
    case 1:
        out += QString::number(d.month());
        break;
    case 2:
        out += pad(d.month(), 2);
        break;
    case 3:
        out += brazil().monthName(d.month(), QLocale::ShortFormat);
        break;
    default:
        out += brazil().monthName(d.month(), QLocale::LongFormat);
        break;
    }
}

// A run of `n` "h": on a 12-hour clock when the format has an am/pm
// anywhere.
void appendHour(QString &out, const QString &f, int n, const QTime &t)
{
    int hour = t.hour();
    // The am/pm test looks only at the format being walked: with it, hour 0 shows as 12 and 13 as
    // 1.
    if (f.indexOf(QLatin1String("am/pm"), 0, Qt::CaseInsensitive) >= 0) {
        hour %= 12;
        if (hour == 0)
            hour = 12;
    }
    out += n == 1 ? QString::number(hour) : pad(hour, 2);
}

bool isRunLetter(QChar lc)
{
    return lc == QLatin1Char('d') || lc == QLatin1Char('m') || lc == QLatin1Char('y')
        || lc == QLatin1Char('h') || lc == QLatin1Char('n') || lc == QLatin1Char('s')
        || lc == QLatin1Char('z') || lc == QLatin1Char('t');
}

// A run of `n` of the letter `lc` (one isRunLetter takes) of format `f`.
void appendRun(
    QString &out, const QString &f, QChar lc, int n, const QDateTime &v, bool afterHour, int depth)
{
    const QTime t = v.time();
    switch (lc.unicode()) {
    case u'd':
        appendDay(out, n, v, depth);
        break;
    case u'm':
        appendMonth(out, n, v, afterHour);
        break;
    case u'y':
        // For 2024, "yy" gives "24" and "yyy" or longer gives "2024".
        out += n <= 2 ? pad(v.date().year() % 100, 2) : pad(v.date().year(), 4);
        break;
    case u'h':
        appendHour(out, f, n, t);
        break;
    case u'n':
    case u's': {
        const int value = lc == QLatin1Char('n') ? t.minute() : t.second();
        out += n == 1 ? QString::number(value) : pad(value, 2);
        break;
    }
    case u'z':
        out += n >= 3 ? pad(t.msec(), 3) : QString::number(t.msec());
        break;
    default: // 't'
        // One "t" is "hh:nn"; two or more use the long time format.
        append(out, n == 1 ? QStringLiteral("hh:nn") : LongTimeFormat(), v, depth + 1);
        break;
    }
}

void appendOne(
    QString &out, const QString &f, int &i, const QDateTime &v, bool &lastWasHour, int depth)
{
    const QChar c = f.at(i);
    const QChar lc = c.toLower();
    // Quotes are tested before the run letters, so letters inside quotes come out as text.
    if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
        appendQuoted(out, f, i);
        return;
    }
    if (isRunLetter(lc)) {
        const int n = countRun(f, i, lc);
        i += n;
        // Only an hour makes a following "m" the minutes.
        const bool afterHour = lastWasHour;
        lastWasHour = lc == QLatin1Char('h');
        appendRun(out, f, lc, n, v, afterHour, depth);
        return;
    }
    // From depth 4 on, a 'c' is copied as a plain character.
    if (lc == QLatin1Char('c') && depth < 4) {
        ++i;
        out += DateTimeToStr(v);
        lastWasHour = false;
        return;
    }
    if (f.mid(i, 5).compare(QLatin1String("am/pm"), Qt::CaseInsensitive) == 0) {
        out += v.time().hour() < 12 ? QStringLiteral("am") : QStringLiteral("pm");
        i += 5;
        return;
    }
    // Separators and any other character are copied; they do not end an
    // hour's influence on a following "m".
    out += c;
    ++i;
}

void append(QString &out, const QString &format, const QDateTime &v, int depth)
{
    // Bounds the nesting of "ddddd", "dddddd" and "t": a format reached past depth 4 adds nothing.
    if (depth > 4)
        return;
    bool lastWasHour = false;
    int i = 0;
    while (i < format.size())
        appendOne(out, format, i, v, lastWasHour, depth);
}

} // namespace

QString ShortDateFormat()
{
    return shortDate();
}
void SetShortDateFormat(const QString &format)
{
    shortDate() = format;
}
QString LongTimeFormat()
{
    return longTime();
}
void SetLongTimeFormat(const QString &format)
{
    longTime() = format;
}

QString FormatDateTime(const QString &format, const QDateTime &value)
{
    if (format.isEmpty() || format == QLatin1String("c") || format == QLatin1String("C"))
        return DateTimeToStr(value);
    QString out;
    append(out, format, value, 0);
    return out;
}

QString DateTimeToStr(const QDateTime &value)
{
    QString out;
    append(out, ShortDateFormat(), value, 1);
    const QTime t = value.time();
    // Milliseconds are not looked at: 00:00:00.500 prints the date alone.
    if (t.hour() != 0 || t.minute() != 0 || t.second() != 0) {
        out += QLatin1Char(' ');
        append(out, LongTimeFormat(), value, 1);
    }
    return out;
}

QString DateToStr(const QDate &value)
{
    QString out;
    // At midnight, so any time field the short date format holds reads zero.
    append(out, ShortDateFormat(), QDateTime(value, QTime(0, 0)), 1);
    return out;
}

} // namespace sys
