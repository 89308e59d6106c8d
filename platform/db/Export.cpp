#include "platform/db/Export.h"

#include "platform/db/DataSet.h"

#include <QDir>
#include <QLocale>
#include <QSaveFile>

namespace db {

namespace {

// A Delphi-style format compiled once into pieces.
class DelphiFormat
{
public:
    explicit DelphiFormat(const QString &format) { compile(format); }

    QString Apply(const QDateTime &value) const
    {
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
    struct Piece
    {
        Kind kind;
        QString text;
    };

    void literal(const QString &s)
    {
        if (!m_pieces.empty() && m_pieces.back().kind == Literal)
            m_pieces.back().text += s;
        else
            m_pieces.push_back({Literal, s});
    }

    void compile(const QString &f)
    {
        const auto at = [&](int i, const char *w) {
            return f.mid(i, int(qstrlen(w))).compare(QLatin1String(w), Qt::CaseInsensitive) == 0;
        };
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
            if (f.at(i) == QLatin1Char('\'') || f.at(i) == QLatin1Char('"')) {
                const QChar q = f.at(i);
                const int end = int(f.indexOf(q, i + 1));
                literal(f.mid(i + 1, (end < 0 ? int(f.size()) : end) - i - 1));
                i = end < 0 ? int(f.size()) : end + 1;
                continue;
            }
            Kind kind = Literal;
            int n = 1;
            if (at(i, "ampm")) {
                kind = AmPm;
                n = 4;
            } else if (at(i, "am/pm")) {
                kind = f.at(i).isUpper() ? AmPm : AmPmLower;
                n = 5;
            } else if (at(i, "a/p")) {
                kind = AP;
                n = 3;
            } else if (c == QLatin1Char('y')) {
                n = run(i, c);
                kind = n <= 2 ? Year2 : Year4;
            } else if (c == QLatin1Char('m')) {
                n = run(i, c);
                if (afterHour && n <= 2)
                    kind = n == 2 ? Minute2 : Minute1;
                else
                    kind = n >= 4 ? MonthName : n == 3 ? MonthShort : n == 2 ? Month2 : Month1;
            } else if (c == QLatin1Char('d')) {
                n = run(i, c);
                kind = n >= 4 ? DayName : n == 3 ? DayShort : n == 2 ? Day2 : Day1;
            } else if (c == QLatin1Char('h')) {
                n = run(i, c);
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
            if (kind == Literal) {
                literal(f.at(i));
            } else {
                if (kind == AmPm || kind == AmPmLower || kind == AP)
                    m_twelveHour = true;
                m_pieces.push_back({kind, {}});
                afterHour = kind == Hour1 || kind == Hour2;
            }
            i += n;
        }
    }

    std::vector<Piece> m_pieces;
    bool m_twelveHour = false;
};

QString MoneyText(const Currency &c, QChar decimal)
{
    QString t = c.ToString(4);
    while (t.endsWith(QLatin1Char('0')) && t.size() - t.indexOf(QLatin1Char('.')) > 3)
        t.chop(1);
    if (decimal != QLatin1Char('.'))
        t.replace(QLatin1Char('.'), decimal);
    return t;
}

} // namespace

QString FormatDelphiDateTime(const QString &format, const QDateTime &value)
{
    return DelphiFormat(format).Apply(value);
}

void ExportDataSet(TDataSet &dataSet, const QString &fileName, const TExportOptions &options)
{
    const bool wasActive = dataSet.Active();
    if (!wasActive)
        dataSet.Open();
    QList<TField *> fields;
    if (options.Fields.isEmpty())
        fields = dataSet.Fields();
    else
        for (const QString &name : options.Fields)
            fields << dataSet.FieldByName(name);

    const DelphiFormat dateFormat(options.DateFormat);
    const DelphiFormat timeFormat(options.TimeFormat);
    const QString delimiter(options.Delimiter);
    const QChar dec = options.DecimalSeparator;

    QSaveFile out(fileName);
    const auto ioFail = [&](const QString &reason) {
        throw sys::EInOutError(
            QStringLiteral("Não foi possível gravar o arquivo de exportação \"%1\": %2.")
                .arg(QDir::toNativeSeparators(fileName), reason));
    };
    if (!out.open(QIODevice::WriteOnly))
        ioFail(out.errorString());

    const auto quoted = [&](const QString &s) {
        if (s.contains(options.Delimiter) || s.contains(QLatin1Char('"'))
            || s.contains(QLatin1Char('\n')) || s.contains(QLatin1Char('\r'))) {
            QString q = s;
            q.replace(QLatin1Char('"'), QLatin1String("\"\""));
            return QLatin1Char('"') + q + QLatin1Char('"');
        }
        return s;
    };

    QByteArray buffer;
    buffer.reserve(1 << 20);
    const auto flush = [&] {
        if (out.write(buffer) != buffer.size())
            ioFail(out.errorString());
        buffer.clear();
    };

    if (options.WithHeaders) {
        QStringList names;
        for (TField *f : fields)
            names << quoted(f->FieldName());
        buffer += names.join(delimiter).toUtf8() + "\r\n";
    }

    dataSet.DisableControls();
    const TBookmark mark = dataSet.GetBookmark();
    try {
        QString line;
        dataSet.First();
        while (!dataSet.Eof()) {
            line.clear();
            for (int i = 0; i < fields.size(); ++i) {
                if (i > 0)
                    line += delimiter;
                TField *f = fields[i];
                const QVariant v = f->Value();
                if (!v.isValid() || v.isNull())
                    continue;
                switch (f->DataType()) {
                case ftString:
                case ftMemo:
                    line += quoted(v.toString());
                    break;
                case ftCurrency:
                    line += MoneyText(v.value<Currency>(), dec);
                    break;
                case ftFloat: {
                    QString t = QString::number(v.toDouble(), 'g', 15);
                    if (dec != QLatin1Char('.'))
                        t.replace(QLatin1Char('.'), dec);
                    line += t;
                    break;
                }
                case ftDate:
                    line += dateFormat.Apply(QDateTime(v.toDate(), QTime(0, 0)));
                    break;
                case ftDateTime: {
                    const QDateTime dt = v.toDateTime();
                    line += dateFormat.Apply(dt) + QLatin1Char(' ') + timeFormat.Apply(dt);
                    break;
                }
                case ftBoolean:
                    line += v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
                    break;
                default:
                    line += QString::number(v.toLongLong());
                    break;
                }
            }
            buffer += line.toUtf8();
            buffer += "\r\n";
            if (buffer.size() > (1 << 20) - 4096)
                flush();
            dataSet.Next();
        }
        flush();
        if (!out.commit())
            ioFail(out.errorString());
    } catch (...) {
        out.cancelWriting();
        if (mark.IsValid() && dataSet.BookmarkValid(mark))
            dataSet.GotoBookmark(mark);
        dataSet.EnableControls();
        if (!wasActive)
            dataSet.Close();
        throw;
    }
    if (mark.IsValid() && dataSet.BookmarkValid(mark))
        dataSet.GotoBookmark(mark);
    dataSet.EnableControls();
    if (!wasActive)
        dataSet.Close();
}

} // namespace db
