/*
 * Writes a data set's rows as delimited text: fields joined by the delimiter, each row ended by CR
 * LF, and a text quoted when it holds the delimiter, a quote, CR or LF. ExportDataSet chooses the
 * fields and walks the rows. ValueWriter turns each value into bytes in a Buffer, and the Buffer
 * hands 1 MiB blocks to a QSaveFile, which replaces the target only at commit. DelphiFormat
 * compiles the date and time patterns once. Values come straight from the cursor's SQLite
 * statement when there is one, else from the fields. On any failure the partial file is dropped
 * and the data set's position is restored.
 */
#include "platform/db/Export.h"

#include "platform/db/Cursor.h"
#include "platform/db/DataSet.h"
#include "platform/db/Sql.h"
#include "platform/sys/WriteError.h"

#include <QDir>
#include <QLocale>
#include <QSaveFile>
#include <cerrno>
#include <charconv>
#include <functional>
#include <vector>
#include <cstring>

namespace db {

namespace {

// A Delphi-style format compiled once into pieces.
class DelphiFormat
{
public:
    explicit DelphiFormat(const QString &format) { compile(format); }

    // Appends each piece in order. Example: "h:nn am/pm" at 14:05 compiles to Hour1, ":", Minute2,
    // " ", AmPmLower; the hour becomes 14 % 12 = 2, giving "2:05 pm".
    QString Apply(const QDateTime &value) const
    {
        // Month and day names are always Brazilian Portuguese, whatever the system locale.
        static const QLocale br(QLocale::Portuguese, QLocale::Brazil);
        QString out;
        const QDate d = value.date();
        const QTime t = value.time();
        for (const Piece &p : m_pieces) {
            switch (p.kind) {
            case Literal:
                out += p.text;
                break;
            case Year4:
                out += QString::number(d.year()).rightJustified(4, QLatin1Char('0'));
                break;
            case Year2:
                // Only the last two digits are kept, zero-padded, so year 5 gives "05".
                out += QString::number(d.year() % 100).rightJustified(2, QLatin1Char('0'));
                break;
            case MonthName:
                out += br.monthName(d.month(), QLocale::LongFormat);
                break;
            case MonthShort:
                out += br.monthName(d.month(), QLocale::ShortFormat);
                break;
            case Month2:
                out += QString::number(d.month()).rightJustified(2, QLatin1Char('0'));
                break;
            case Month1:
                out += QString::number(d.month());
                break;
            case DayName:
                out += br.dayName(d.dayOfWeek(), QLocale::LongFormat);
                break;
            case DayShort:
                out += br.dayName(d.dayOfWeek(), QLocale::ShortFormat);
                break;
            case Day2:
                out += QString::number(d.day()).rightJustified(2, QLatin1Char('0'));
                break;
            case Day1:
                out += QString::number(d.day());
                break;
            case Hour2:
            case Hour1: {
                int h = t.hour();
                // m_twelveHour is set if any AM/PM piece appears anywhere in the pattern, even
                // after the hour; hours 0 and 12 both show as 12.
                if (m_twelveHour) {
                    h %= 12;
                    if (h == 0)
                        h = 12;
                }
                out += p.kind == Hour2 ? QString::number(h).rightJustified(2, QLatin1Char('0'))
                                       : QString::number(h);
                break;
            }
            case Minute2:
                out += QString::number(t.minute()).rightJustified(2, QLatin1Char('0'));
                break;
            case Minute1:
                out += QString::number(t.minute());
                break;
            case Second2:
                out += QString::number(t.second()).rightJustified(2, QLatin1Char('0'));
                break;
            case Second1:
                out += QString::number(t.second());
                break;
            case Milli3:
                out += QString::number(t.msec()).rightJustified(3, QLatin1Char('0'));
                break;
            case Milli1:
                out += QString::number(t.msec());
                break;
            case AmPm:
                out += t.hour() < 12 ? QStringLiteral("AM") : QStringLiteral("PM");
                break;
            case AmPmLower:
                out += t.hour() < 12 ? QStringLiteral("am") : QStringLiteral("pm");
                break;
            case AP:
                out += t.hour() < 12 ? QStringLiteral("a") : QStringLiteral("p");
                break;
            }
        }
        return out;
    }

private:
    enum Kind {
        Literal,
        Year4,
        Year2,
        MonthName,
        MonthShort,
        Month2,
        Month1,
        DayName,
        DayShort,
        Day2,
        Day1,
        Hour2,
        Hour1,
        Minute2,
        Minute1,
        Second2,
        Second1,
        Milli3,
        Milli1,
        AmPm,
        AmPmLower,
        AP
    };
    // text is used only by Literal pieces.
    struct Piece
    {
        Kind kind;
        QString text;
    };

    void literal(const QString &s)
    {
        // Adjacent literal characters are merged into one piece, so Apply appends one string
        // instead of many.
        if (!m_pieces.empty() && m_pieces.back().kind == Literal)
            m_pieces.back().text += s;
        else
            m_pieces.push_back({Literal, s});
    }

    void compile(const QString &f)
    {
        // Compares the next strlen(w) characters ignoring case; near the end, mid returns fewer
        // characters and the match fails.
        const auto at = [&](int i, const char *w) {
            return f.mid(i, int(qstrlen(w))).compare(QLatin1String(w), Qt::CaseInsensitive) == 0;
        };
        // Counts the run of the same letter ignoring case; it is at least 1, because the caller
        // already saw c at i.
        const auto run = [&](int i, QChar c) {
            int n = 0;
            while (i + n < f.size() && f.at(i + n).toLower() == c)
                ++n;
            return n;
        };
        // "m" right after an hour (separators between allowed) is minutes.
        bool afterHour = false;
        int i = 0;
        while (i < f.size()) {
            const QChar c = f.at(i).toLower();
            // Quoted text is copied without its quotes, and case is kept; a quote with no closing
            // partner takes the rest of the pattern.
            if (f.at(i) == QLatin1Char('\'') || f.at(i) == QLatin1Char('"')) {
                const QChar q = f.at(i);
                const int end = int(f.indexOf(q, i + 1));
                literal(f.mid(i + 1, (end < 0 ? int(f.size()) : end) - i - 1));
                i = end < 0 ? int(f.size()) : end + 1;
                continue;
            }
            Kind kind = Literal;
            int n = 1;
            // The AM/PM forms are tried before the single letters; an 'a' that starts none of them
            // falls through as a literal.
            if (at(i, "ampm")) {
                kind = AmPm;
                n = 4;
            } else if (at(i, "am/pm")) {
                // The case of the first letter chooses "AM"/"PM" or "am"/"pm"; "ampm" is always
                // upper case and "a/p" always lower.
                kind = f.at(i).isUpper() ? AmPm : AmPmLower;
                n = 5;
            } else if (at(i, "a/p")) {
                kind = AP;
                n = 3;
            } else if (c == QLatin1Char('y')) {
                n = run(i, c);
                // "y" and "yy" give two digits; three or more give four.
                kind = n <= 2 ? Year2 : Year4;
            } else if (c == QLatin1Char('m')) {
                n = run(i, c);
                // Example: in "hh:mm dd/mm" the first "mm" is minutes; the second is a month,
                // because "dd" cleared afterHour. "mmm" after an hour is still a short month name.
                if (afterHour && n <= 2)
                    kind = n == 2 ? Minute2 : Minute1;
                else
                    kind = n >= 4 ? MonthName : n == 3 ? MonthShort : n == 2 ? Month2 : Month1;
            } else if (c == QLatin1Char('d')) {
                n = run(i, c);
                kind = n >= 4 ? DayName : n == 3 ? DayShort : n == 2 ? Day2 : Day1;
            } else if (c == QLatin1Char('h')) {
                n = run(i, c);
                // Three or more h's still give a two-digit hour.
                kind = n >= 2 ? Hour2 : Hour1;
            } else if (c == QLatin1Char('n')) {
                n = run(i, c);
                kind = n >= 2 ? Minute2 : Minute1;
            } else if (c == QLatin1Char('s')) {
                n = run(i, c);
                kind = n >= 2 ? Second2 : Second1;
            } else if (c == QLatin1Char('z')) {
                n = run(i, c);
                kind = n >= 3 ? Milli3 : Milli1;
            }
            // Any other character, separators included, is kept as it is.
            if (kind == Literal) {
                literal(f.at(i));
            } else {
                if (kind == AmPm || kind == AmPmLower || kind == AP)
                    m_twelveHour = true;
                m_pieces.push_back({kind, {}});
                // Only tokens change afterHour; literals leave it as it was, so "hh : mm" still
                // reads minutes.
                afterHour = kind == Hour1 || kind == Hour2;
            }
            i += n;
        }
    }

    std::vector<Piece> m_pieces;
    bool m_twelveHour = false;
};

} // namespace

// Compiles the pattern on each call; ValueWriter keeps its compiled formats across rows instead.
QString FormatDelphiDateTime(const QString &format, const QDateTime &value)
{
    return DelphiFormat(format).Apply(value);
}

namespace {

// The export's lines gathered in a plain block of memory and handed to the
// file a block at a time (QByteArray's appends cost more than the values).
class Buffer
{
public:
    // The block is allocated once at full Capacity; m_size counts the filled bytes.
    explicit Buffer(std::function<void(const char *, qsizetype)> write)
        : m_write(std::move(write))
        , m_data(Capacity)
    { }

    void append(const char *p, qsizetype n)
    {
        // A piece that does not fit sends the block out first to keep byte order. A piece larger
        // than the whole block then goes straight to the writer.
        if (m_size + n > Capacity) {
            Flush();
            if (n > Capacity) {
                m_write(p, n);
                return;
            }
        }
        std::memcpy(m_data.data() + m_size, p, size_t(n));
        m_size += n;
    }
    Buffer &operator+=(char c)
    {
        // A full block is handed on before the byte is stored, so m_size never exceeds Capacity.
        if (m_size == Capacity)
            Flush();
        m_data[size_t(m_size++)] = c;
        return *this;
    }
    Buffer &operator+=(const QByteArray &b)
    {
        append(b.constData(), b.size());
        return *this;
    }
    Buffer &operator+=(const char *text)
    {
        append(text, qsizetype(std::strlen(text)));
        return *this;
    }
    // Room for `n` bytes (at most Capacity) written straight into the
    // block; `Used` then counts them.
    char *Room(qsizetype n)
    {
        // Flushing leaves at least n free bytes while n <= Capacity. The caller may write at most
        // n bytes, then must report the count with Used, or the bytes count as unwritten.
        if (m_size + n > Capacity)
            Flush();
        return m_data.data() + m_size;
    }
    void Used(qsizetype n) { m_size += n; }
    // 1 MiB.
    static constexpr qsizetype Capacity = qsizetype(1) << 20;
    void Flush()
    {
        if (m_size > 0)
            m_write(m_data.data(), m_size);
        m_size = 0;
    }

private:
    std::function<void(const char *, qsizetype)> m_write;
    std::vector<char> m_data;
    qsizetype m_size = 0;
};

// Writes one field value as export text into `out`.
class ValueWriter
{
public:
    // The delimiter and decimal separator are turned into UTF-8 once; a delimiter of one byte
    // enables the single-pass path in Text.
    ValueWriter(const TExportOptions &options)
        : m_date(options.DateFormat)
        , m_time(options.TimeFormat)
        , m_delimiter(QString(options.Delimiter).toUtf8())
        , m_decimal(QString(options.DecimalSeparator).toUtf8())
        , m_oneByteDelimiter(m_delimiter.size() == 1 ? m_delimiter[0] : '\0')
    { }

    void Delimiter(Buffer &out) const
    {
        if (m_oneByteDelimiter)
            out += m_oneByteDelimiter;
        else
            out += m_delimiter;
    }

    // Quoting doubles each inner quote. Example with ';': a"b becomes "a""b", and x;y becomes
    // "x;y".
    void Text(Buffer &out, const char *p, qsizetype n) const
    {
        // The short texts of a row cost more in calls than in bytes: a
        // text is copied and looked at in one pass, and the rare one that
        // needs quotes is written again over the copy.
        if (m_oneByteDelimiter && n <= Buffer::Capacity) {
            // The bytes are copied while being checked. If anything special turns up, Used is
            // never called, so the quoted form below is written from the same position, over the
            // copy.
            char *at = out.Room(n);
            const char d = m_oneByteDelimiter;
            unsigned special = 0;
            for (qsizetype i = 0; i < n; ++i) {
                const char c = p[i];
                at[i] = c;
                special |= unsigned(c == d) | unsigned(c == '"') | unsigned(c == '\n')
                    | unsigned(c == '\r');
            }
            if (!special) {
                out.Used(n);
                return;
            }
        } else if (!QByteArrayView(p, n).contains(m_delimiter) && !memchr(p, '"', size_t(n))
            && !memchr(p, '\n', size_t(n)) && !memchr(p, '\r', size_t(n))) {
            out.append(p, n);
            return;
        }
        out += '"';
        for (qsizetype i = 0; i < n; ++i) {
            if (p[i] == '"')
                out += '"';
            out += p[i];
        }
        out += '"';
    }

    void Integer(Buffer &out, qint64 v) const
    {
        // 24 bytes hold any qint64 in decimal, the sign included.
        char *at = out.Room(24);
        out.Used(std::to_chars(at, at + 24, v).ptr - at);
    }

    // Money with at least two decimals: 12.30, 0.0025. Written straight
    // into the block (sign, units, separator of at most a character's
    // four bytes, four decimals).
    void Money(Buffer &out, qint64 raw) const
    {
        // 32 bytes cover a sign, up to 19 digits, a separator of up to four bytes and four
        // decimals.
        char *at = out.Room(32);
        char *p = at;
        if (raw < 0) {
            *p++ = '-';
            raw = -raw;
        }
        // With four decimal places, raw 123000 gives units 12 and frac 3000; the digits 3,0,0,0
        // are trimmed to "30", so the result is 12.30.
        p = std::to_chars(p, at + 21, raw / Currency::Scale).ptr;
        std::memcpy(p, m_decimal.constData(), size_t(m_decimal.size()));
        p += m_decimal.size();
        const int frac = int(raw % Currency::Scale);
        p[0] = char('0' + frac / 1000);
        p[1] = char('0' + frac / 100 % 10);
        p[2] = char('0' + frac / 10 % 10);
        p[3] = char('0' + frac % 10);
        int n = 4;
        // Trailing zeros are dropped, but never below two decimals: 0.0025 keeps all four.
        while (n > 2 && p[n - 1] == '0')
            --n;
        out.Used(p + n - at);
    }

    void Float(Buffer &out, double v) const
    {
        // Uses 15 significant digits; 'g' may choose exponent form. Only the '.' is swapped for
        // the separator.
        QByteArray t = QByteArray::number(v, 'g', 15);
        if (m_decimal != ".")
            t.replace('.', m_decimal);
        out += t;
    }

    void Date(Buffer &out, qint64 julian)
    {
        // Rows in date order repeat dates: the last few are kept formatted.
        auto it = m_dates.constFind(julian);
        // The cache is keyed by Julian day. Past 4096 entries it is emptied all at once, not
        // trimmed.
        if (it == m_dates.constEnd()) {
            if (m_dates.size() > 4096)
                m_dates.clear();
            it = m_dates.insert(julian,
                m_date.Apply(QDateTime(QDate::fromJulianDay(julian), QTime(0, 0))).toUtf8());
        }
        out += it.value();
    }

    void DateTime(Buffer &out, const QDateTime &v) const
    {
        // Date-times are not cached: date pattern, a space, then time pattern.
        out += (m_date.Apply(v) + QLatin1Char(' ') + m_time.Apply(v)).toUtf8();
    }

    void Variant(Buffer &out, TFieldType type, const QVariant &v)
    {
        // A null value writes nothing, which leaves an empty field between delimiters.
        if (!v.isValid() || v.isNull())
            return;
        switch (type) {
        case ftString:
        case ftMemo: {
            const QByteArray u = v.toString().toUtf8();
            Text(out, u.constData(), u.size());
            break;
        }
        case ftCurrency:
            Money(out, v.value<Currency>().Raw());
            break;
        case ftFloat:
            Float(out, v.toDouble());
            break;
        case ftDate:
            Date(out, v.toDate().toJulianDay());
            break;
        case ftDateTime:
            DateTime(out, v.toDateTime());
            break;
        case ftBoolean:
            out += v.toBool() ? "True" : "False";
            break;
        // Every other type is written as an integer through toLongLong.
        default:
            Integer(out, v.toLongLong());
            break;
        }
    }

    // Straight from the statement the cursor stands on.
    void Column(Buffer &out, TFieldType type, sqlite3_stmt *st, int col)
    {
        if (type == ftString || type == ftMemo) {
            // A missing text comes as a null pointer: one call less for
            // each text of each row.
            if (const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(st, col)))
                Text(out, text, sqlite3_column_bytes(st, col));
            return;
        }
        // Integer storage of a currency, integer or date column takes the direct path; for a date
        // the stored integer is read as a Julian day. Any other storage falls back to FromStorage
        // and Variant.
        const int ct = sqlite3_column_type(st, col);
        if (ct == SQLITE_NULL)
            return;
        switch (type) {
        case ftCurrency:
            if (ct == SQLITE_INTEGER) {
                Money(out, sqlite3_column_int64(st, col));
                return;
            }
            break;
        case ftInteger:
        case ftSmallint:
        case ftAutoInc:
            if (ct == SQLITE_INTEGER) {
                Integer(out, sqlite3_column_int64(st, col));
                return;
            }
            break;
        case ftDate:
            if (ct == SQLITE_INTEGER) {
                Date(out, sqlite3_column_int64(st, col));
                return;
            }
            break;
        default:
            break;
        }
        Variant(out, type, detail::FromStorage(type, st, col));
    }

private:
    DelphiFormat m_date;
    DelphiFormat m_time;
    QByteArray m_delimiter;
    QByteArray m_decimal;
    char m_oneByteDelimiter; // '\0' when the delimiter takes more bytes
    QHash<qint64, QByteArray> m_dates;
};

} // namespace

void ExportDataSet(TDataSet &dataSet, const QString &fileName, const TExportOptions &options)
{
    // A data set opened here is closed again by finish.
    const bool wasActive = dataSet.Active();
    if (!wasActive)
        dataSet.Open();
    QList<TField *> fields;
    // An empty field list exports every field in data-set order; otherwise the named fields, in
    // the order given.
    if (options.Fields.isEmpty())
        fields = dataSet.Fields();
    else
        for (const QString &name : options.Fields)
            fields << dataSet.FieldByName(name);

    ValueWriter writer(options);
    // QSaveFile writes elsewhere and replaces the target only at commit, so a failed export leaves
    // any earlier file as it was.
    QSaveFile out(fileName);
    // The cause from the system's error, taken right after the failing call
    // (a full disk says "disco cheio").
    const auto ioFail = [&](int error) {
        throw sys::EInOutError(
            QStringLiteral("Não foi possível gravar o arquivo de exportação \"%1\": %2.")
                .arg(QDir::toNativeSeparators(fileName),
                    sys::FileErrorText(out, error, sys::FileUse::Write)));
    };

    // Returns to the saved row only if its bookmark is still valid, then re-enables controls; the
    // success and failure paths both call it.
    const auto finish = [&](const TBookmark &mark) {
        if (mark.IsValid() && dataSet.BookmarkValid(mark))
            dataSet.GotoBookmark(mark);
        dataSet.EnableControls();
        if (!wasActive)
            dataSet.Close();
    };
    // Controls are disabled before the cursor moves, and the bookmark is taken before First, so
    // the row the user was on can be restored.
    dataSet.DisableControls();
    const TBookmark mark = dataSet.GetBookmark();
    try {
        // errno is cleared before each call, so a failure that sets no errno reports 0 instead of
        // an older error.
        errno = 0;
        if (!out.open(QIODevice::WriteOnly))
            ioFail(errno);
        // The writer throws through ioFail; the exception leaves append or Flush and reaches the
        // catch below.
        Buffer buffer([&](const char *data, qsizetype size) {
            errno = 0;
            if (out.write(data, size) != size)
                ioFail(errno);
        });
        // Header names follow the same quoting rule as values.
        if (options.WithHeaders) {
            for (int i = 0; i < fields.size(); ++i) {
                if (i > 0)
                    writer.Delimiter(buffer);
                const QByteArray name = fields[i]->FieldName().toUtf8();
                writer.Text(buffer, name.constData(), name.size());
            }
            buffer += "\r\n";
        }
        // Each field's type and column, looked up once.
        struct Column
        {
            TField *field;
            TFieldType type;
            int column;
        };
        std::vector<Column> columns;
        for (TField *f : fields)
            columns.push_back({f, f->DataType(), f->Index() + 1});
        dataSet.First();
        while (!dataSet.Eof()) {
            // The statement is fetched for each row; without one, values are read through each
            // field's Value.
            sqlite3_stmt *st = dataSet.m_cursor ? dataSet.m_cursor->RowStatement() : nullptr;
            for (size_t i = 0; i < columns.size(); ++i) {
                if (i > 0)
                    writer.Delimiter(buffer);
                const Column &c = columns[i];
                if (st)
                    writer.Column(buffer, c.type, st, c.column);
                else
                    writer.Variant(buffer, c.type, c.field->Value());
            }
            // Every row, the last one included, ends with CR LF.
            buffer.append("\r\n", 2);
            dataSet.Next();
        }
        // Hands the last partial block to the file before flush and commit.
        buffer.Flush();
        // The last rows reach the disk here: a flush that fails inside
        // commit() would not fail it.
        errno = 0;
        if (!out.flush() || !out.commit())
            ioFail(errno);
    } catch (...) {
        // Drops the partial file, then restores the data set before rethrowing.
        out.cancelWriting();
        finish(mark);
        throw;
    }
    finish(mark);
}

} // namespace db
