/*
 * Converts values between callers and a data set's storage for field components, and implements
 * the field and index definitions. Every write goes through SetValue, which runs Coerce to turn
 * any QVariant into the field type's stored form: text cut to size, Currency, QDate, a 32-bit int
 * in range, or bool. Coerce throws EDatabaseError naming the field and the table when it cannot
 * convert. Reads go through Value and the As* getters; some getters first ask the data set for a
 * raw 64-bit integer and fall back to the QVariant. Display text is built separately, with the
 * Brazilian Portuguese locale and the field's edit mask.
 */
#include "platform/db/Field.h"

#include "platform/db/DataSet.h"

#include <QLocale>
#include <cmath>

namespace db {

namespace {

// QVariant conversions of money, so generic code (grids, toDouble) works.
const bool s_converters = [] {
    QMetaType::registerConverter<Currency, double>(&Currency::ToDouble);
    QMetaType::registerConverter<Currency, QString>(
        [](const Currency &c) { return c.ToString(4); });
    return true;
}();

// Keeps at most size UTF-16 units, or one fewer when the last kept unit is a high surrogate, so a
// surrogate pair is never split. With size 5 and a fifth unit that starts a pair, four units
// remain. A size of 0 or less means no limit.
QString CutToSize(const QString &text, int size)
{
    if (size <= 0 || text.size() <= size)
        return text;
    int n = size;
    if (text.at(n - 1).isHighSurrogate())
        --n;
    return text.left(n);
}

// True only for a QVariant that holds a Currency itself, not for one that merely converts to it.
bool IsMoney(const QVariant &value)
{
    return value.metaType() == QMetaType::fromType<Currency>();
}

} // namespace

// Any type without a name of its own, ftUnknown included, leaves the switch and gets the fallback
// text.
QString FieldTypeName(TFieldType type)
{
    switch (type) {
    case ftString:
        return QStringLiteral("texto");
    case ftMemo:
        return QStringLiteral("memorando");
    case ftInteger:
    case ftSmallint:
    case ftAutoInc:
        return QStringLiteral("número inteiro");
    case ftCurrency:
        return QStringLiteral("valor monetário");
    case ftDate:
        return QStringLiteral("data");
    case ftFloat:
        return QStringLiteral("número");
    case ftBoolean:
        return QStringLiteral("lógico");
    case ftDateTime:
        return QStringLiteral("data e hora");
    case ftUnknown:
        break;
    }
    return QStringLiteral("desconhecido");
}

// ---------------------------------------------------------------- index defs

QStringList TIndexDef::FieldList() const
{
    // Splits on ';', trims each name and drops the empty pieces, so "A; B;" gives A and B.
    QStringList out;
    for (const QString &f : Fields.split(QLatin1Char(';'))) {
        const QString t = f.trimmed();
        if (!t.isEmpty())
            out << t;
    }
    return out;
}

// With an empty name, the first index carrying ixPrimary is returned, whatever its own name is.
// Otherwise names are compared ignoring case.
int TIndexDefs::IndexOf(const QString &name) const
{
    for (int i = 0; i < m_items.size(); ++i) {
        if (name.isEmpty() ? (m_items[i].Options & ixPrimary) != 0
                           : m_items[i].Name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

// An index matches when its field list begins with every entry of fields. "A;B;C" serves [A, B]
// but not [B], and an index with fewer fields is skipped. An empty fields list matches the first
// index there is.
int TIndexDefs::FindForFields(const QStringList &fields) const
{
    for (int i = 0; i < m_items.size(); ++i) {
        const QStringList list = m_items[i].FieldList();
        if (list.size() < fields.size())
            continue;
        bool same = true;
        for (int k = 0; k < fields.size() && same; ++k)
            same = list[k].compare(fields[k], Qt::CaseInsensitive) == 0;
        if (same)
            return i;
    }
    return -1;
}

// ---------------------------------------------------------------- TField

TField::TField(TDataSet *dataSet, const QString &fieldName, TFieldType type, int size)
    : m_dataSet(dataSet)
    , m_fieldName(fieldName)
    , m_type(type)
    , m_size(size)
{
    (void)s_converters;
}

// A width set above zero wins. Otherwise a string's size is clamped to 4..60 (size 2 gives 4, size
// 100 gives 60), and the other types get fixed widths.
int TField::DisplayWidth() const
{
    if (m_displayWidth > 0)
        return m_displayWidth;
    switch (m_type) {
    case ftString:
        return qBound(4, m_size, 60);
    case ftMemo:
        return 30;
    case ftDate:
        return 10;
    case ftCurrency:
    case ftFloat:
        return 12;
    case ftDateTime:
        return 19;
    default:
        return 10;
    }
}

QVariant TField::Value() const
{
    return m_dataSet->fieldValue(this);
}

// Every SetAs* setter ends here, so input is coerced, and bad input throws, before the data set is
// touched.
void TField::SetValue(const QVariant &value)
{
    m_dataSet->setFieldValue(this, Coerce(value));
}

// Both an invalid QVariant and a valid null one count as empty.
bool TField::IsNull() const
{
    const QVariant v = Value();
    return !v.isValid() || v.isNull();
}

// Skips Coerce and writes an invalid QVariant, which is the null form.
void TField::Clear()
{
    m_dataSet->setFieldValue(this, QVariant());
}

// Null in gives null out for every type. An ftUnknown field stores the value unchanged.
QVariant TField::Coerce(const QVariant &value) const
{
    if (!value.isValid() || value.isNull())
        return QVariant();
    switch (m_type) {
    case ftString:
    case ftMemo:
        return coerceText(value);
    case ftInteger:
    case ftSmallint:
    case ftAutoInc:
        return coerceInteger(value);
    case ftCurrency:
        return coerceCurrency(value);
    case ftFloat:
        return coerceFloat(value);
    case ftDate:
        return coerceDate(value);
    case ftDateTime:
        return coerceDateTime(value);
    case ftBoolean:
        return coerceBoolean(value);
    case ftUnknown:
        break;
    }
    return value;
}

// The message carries the value's text, the field name, the type name from FieldTypeName and the
// table's display name.
void TField::rejectValue(const QVariant &value) const
{
    throw EDatabaseError(
        QStringLiteral("O valor \"%1\" não é válido para o campo %2 (%3) "
                       "da tabela %4.")
            .arg(value.toString(), m_fieldName, FieldTypeName(m_type), m_dataSet->DisplayName()));
}

// Money becomes text with two decimals and a date becomes dd/MM/yyyy; other values use toString.
// Only ftString is cut to Size, so memos keep every character. An empty result becomes null,
// including one produced by the conversion.
QVariant TField::coerceText(const QVariant &value) const
{
    QString s = IsMoney(value)               ? value.value<Currency>().ToString(2)
        : value.typeId() == QMetaType::QDate ? value.toDate().toString(QStringLiteral("dd/MM/yyyy"))
                                             : value.toString();
    if (m_type == ftString)
        s = CutToSize(s, m_size);
    if (s.isEmpty())
        return QVariant();
    return s;
}

// Money is rounded to no decimals, then its raw count is divided by Currency::Scale. Text must
// parse as a whole number after trimming: "12" passes, "12.0" is rejected, and blank text gives
// null. Doubles round half away from zero through llround (2.5 gives 3, -2.5 gives -3). Anything
// else must convert through toLongLong.
QVariant TField::coerceInteger(const QVariant &value) const
{
    qint64 n = 0;
    if (IsMoney(value)) {
        n = value.value<Currency>().Rounded(0).Raw() / Currency::Scale;
    } else if (value.typeId() == QMetaType::QString) {
        const QString s = value.toString().trimmed();
        if (s.isEmpty())
            return QVariant();
        bool ok = false;
        n = s.toLongLong(&ok);
        if (!ok)
            rejectValue(value);
    } else if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float) {
        n = qint64(std::llround(value.toDouble()));
    } else {
        bool ok = false;
        n = value.toLongLong(&ok);
        if (!ok)
            rejectValue(value);
    }
    // The range depends on the type: ftSmallint takes -32768..32767, while ftInteger and ftAutoInc
    // take the 32-bit range, so 40000 is refused by a smallint field. The check runs on the 64-bit
    // value before it is narrowed to int.
    const qint64 lo = m_type == ftSmallint ? -32768 : INT32_MIN;
    const qint64 hi = m_type == ftSmallint ? 32767 : INT32_MAX;
    if (n < lo || n > hi)
        throw EDatabaseError(
            QStringLiteral("O valor %1 está fora da faixa do campo %2 da tabela %3.")
                .arg(n)
                .arg(m_fieldName, m_dataSet->DisplayName()));
    return int(n);
}

// A Currency passes unchanged. Text is parsed by Currency::FromString, and blank text gives null.
// Other values go through double, where NaN and infinities are rejected.
QVariant TField::coerceCurrency(const QVariant &value) const
{
    if (IsMoney(value))
        return value;
    if (value.typeId() == QMetaType::QString) {
        if (value.toString().trimmed().isEmpty())
            return QVariant();
        bool ok = false;
        const Currency c = Currency::FromString(value.toString(), &ok);
        if (!ok)
            rejectValue(value);
        return QVariant::fromValue(c);
    }
    bool ok = false;
    const double d = value.toDouble(&ok);
    if (!ok || !std::isfinite(d))
        rejectValue(value);
    return QVariant::fromValue(Currency::FromDouble(d));
}

// Text accepts a comma as the decimal separator, so "1,5" becomes 1.5. Every comma is replaced,
// which turns "1.234,5" into "1.234.5", and that is rejected.
QVariant TField::coerceFloat(const QVariant &value) const
{
    if (IsMoney(value))
        return value.value<Currency>().ToDouble();
    if (value.typeId() == QMetaType::QString) {
        QString s = value.toString().trimmed();
        if (s.isEmpty())
            return QVariant();
        bool ok = false;
        const double d = s.replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
        if (!ok)
            rejectValue(value);
        return d;
    }
    bool ok = false;
    const double d = value.toDouble(&ok);
    if (!ok)
        rejectValue(value);
    return d;
}

// A date-time keeps only its date. Text is tried against four formats in order, day-first before
// ISO, and the first valid parse wins. Any other type, or text that matches no format, is
// rejected.
QVariant TField::coerceDate(const QVariant &value) const
{
    QDate d;
    if (value.typeId() == QMetaType::QDate)
        d = value.toDate();
    else if (value.typeId() == QMetaType::QDateTime)
        d = value.toDateTime().date();
    else if (value.typeId() == QMetaType::QString) {
        const QString s = value.toString().trimmed();
        if (s.isEmpty())
            return QVariant();
        for (const char *fmt : {"dd/MM/yyyy", "d/M/yyyy", "yyyy-MM-dd", "yyyy-M-d"}) {
            d = QDate::fromString(s, QLatin1String(fmt));
            if (d.isValid())
                break;
        }
    }
    if (!d.isValid())
        rejectValue(value);
    return d;
}

// A QDate becomes midnight of that day. Everything else relies on QVariant's own conversion to
// QDateTime, and an invalid result is rejected.
QVariant TField::coerceDateTime(const QVariant &value) const
{
    QDateTime t
        = value.typeId() == QMetaType::QDate ? value.toDate().startOfDay() : value.toDateTime();
    if (!t.isValid())
        rejectValue(value);
    return t;
}

// "S", "SIM", "TRUE" and "1" in any case are true; an empty text is null.
QVariant TField::coerceBoolean(const QVariant &value) const
{
    if (value.typeId() == QMetaType::QString) {
        const QString s = value.toString().trimmed().toUpper();
        if (s.isEmpty())
            return QVariant();
        return s == QLatin1String("S") || s == QLatin1String("TRUE") || s == QLatin1String("1")
            || s == QLatin1String("SIM");
    }
    // Non-text values follow QVariant::toBool, so a number is true when it is non-zero.
    return value.toBool();
}

QString TField::AsString() const
{
    const QVariant v = Value();
    // Null gives an empty string for every field type.
    if (!v.isValid() || v.isNull())
        return QString();
    switch (m_type) {
    case ftCurrency: {
        // As the run-time prints money and floats: shortest form, comma.
        QString t = v.value<Currency>().ToString(4);
        while (t.endsWith(QLatin1Char('0')))
            t.chop(1);
        if (t.endsWith(QLatin1Char('.')))
            t.chop(1);
        return t.replace(QLatin1Char('.'), QLatin1Char(','));
    }
    case ftDate:
        return v.toDate().toString(QStringLiteral("dd/MM/yyyy"));
    case ftDateTime:
        return v.toDateTime().toString(QStringLiteral("dd/MM/yyyy hh:mm:ss"));
    case ftBoolean:
        // Booleans read True or False here, unlike DisplayTextOf, which shows Sim or Não.
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case ftFloat:
        // Uses up to fifteen significant digits and a comma as the separator, so 0.1 prints as
        // 0,1.
        return QString::number(v.toDouble(), 'g', 15).replace(QLatin1Char('.'), QLatin1Char(','));
    default:
        return v.toString();
    }
}

void TField::SetAsString(const QString &value)
{
    SetValue(value);
}

int TField::AsInteger() const
{
    // Integer types first try the data set's raw 64-bit read, which avoids building a QVariant.
    // When rawInt64 answers false, the value path below is used. Null reads as 0 on both paths.
    qint64 raw = 0;
    bool null = false;
    if ((m_type == ftInteger || m_type == ftSmallint || m_type == ftAutoInc)
        && m_dataSet->rawInt64(this, &raw, &null))
        return null ? 0 : int(raw);
    const QVariant v = Value();
    if (!v.isValid() || v.isNull())
        return 0;
    if (m_type == ftCurrency)
        return int(v.value<Currency>().Rounded(0).Raw() / Currency::Scale);
    if (m_type == ftFloat)
        return int(std::llround(v.toDouble()));
    // A text field must hold a whole number after trimming, otherwise EDatabaseError is thrown.
    // Every other type falls back to toInt.
    if (m_type == ftString || m_type == ftMemo) {
        bool ok = false;
        const int n = v.toString().trimmed().toInt(&ok);
        if (!ok)
            throw EDatabaseError(QStringLiteral("O campo %1 da tabela %2 não contém um número "
                                                "inteiro válido: \"%3\".")
                                     .arg(m_fieldName, m_dataSet->DisplayName(), v.toString()));
        return n;
    }
    return v.toInt();
}

void TField::SetAsInteger(int value)
{
    SetValue(value);
}

::Currency TField::AsCurrency() const
{
    qint64 raw = 0;
    bool null = false;
    // A money field is read straight from storage as its raw count, and null gives a default
    // Currency.
    if (m_type == ftCurrency && m_dataSet->rawInt64(this, &raw, &null))
        return null ? ::Currency() : ::Currency::FromRaw(raw);
    return currencyOfValue();
}

// Apart from AsCurrency, whose read of a stored amount is the common case.
::Currency TField::currencyOfValue() const
{
    const QVariant v = Value();
    if (!v.isValid() || v.isNull())
        return {};
    if (v.metaType() == QMetaType::fromType<Currency>())
        return v.value<Currency>();
    // Text is parsed by FromString without checking whether it succeeded. Types other than money
    // and text pass through double.
    if (m_type == ftString || m_type == ftMemo)
        return Currency::FromString(v.toString());
    return Currency::FromDouble(v.toDouble());
}

void TField::SetAsCurrency(::Currency value)
{
    SetValue(QVariant::fromValue(value));
}

double TField::AsFloat() const
{
    const QVariant v = Value();
    if (!v.isValid() || v.isNull())
        return 0.0;
    if (v.metaType() == QMetaType::fromType<Currency>())
        return v.value<Currency>().ToDouble();
    if (m_type == ftString || m_type == ftMemo)
        return v.toString().trimmed().replace(QLatin1Char(','), QLatin1Char('.')).toDouble();
    return v.toDouble();
}

void TField::SetAsFloat(double value)
{
    SetValue(value);
}

QDate TField::AsDate() const
{
    qint64 raw = 0;
    bool null = false;
    // The raw read of a stored date is a Julian day number, which QDate::fromJulianDay turns back
    // into a date.
    if (m_type == ftDate && m_dataSet->rawInt64(this, &raw, &null))
        return null ? QDate() : QDate::fromJulianDay(raw);
    const QVariant v = Value();
    if (!v.isValid() || v.isNull())
        return {};
    if (m_type == ftDateTime)
        return v.toDateTime().date();
    // A text field must hold dd/MM/yyyy; anything else yields an invalid QDate.
    if (m_type == ftString)
        return QDate::fromString(v.toString(), QStringLiteral("dd/MM/yyyy"));
    return v.toDate();
}

void TField::SetAsDate(const QDate &value)
{
    // An invalid date is written as null.
    SetValue(value.isValid() ? QVariant(value) : QVariant());
}

QDateTime TField::AsDateTime() const
{
    const QVariant v = Value();
    if (!v.isValid() || v.isNull())
        return {};
    if (m_type == ftDate)
        return v.toDate().startOfDay();
    return v.toDateTime();
}

void TField::SetAsDateTime(const QDateTime &value)
{
    SetValue(value.isValid() ? QVariant(value) : QVariant());
}

bool TField::AsBoolean() const
{
    const QVariant v = Value();
    if (!v.isValid() || v.isNull())
        return false;
    // A text field is true only for "S" in either case. "SIM" or "1" stored in a text field read
    // as false here.
    if (m_type == ftString)
        return v.toString().compare(QLatin1String("S"), Qt::CaseInsensitive) == 0;
    return v.toBool();
}

void TField::SetAsBoolean(bool value)
{
    SetValue(value);
}

namespace {

// "999\.999\.999\-99;0;_" applied to stored characters (literals not kept).
QString ApplyMask(const QString &mask, const QString &text)
{
    // The second part of the mask decides what is stored. Anything but "0" means the stored text
    // already holds its literals, so the text is shown as it is.
    const QStringList parts = mask.split(QLatin1Char(';'));
    const QString pattern = parts.value(0);
    const bool keepsLiterals = parts.size() > 1 && parts[1].trimmed() != QLatin1String("0");
    if (keepsLiterals || pattern.isEmpty())
        return text;
    QString out;
    int k = 0;
    // Each placeholder among 09#LlAaCc takes the next stored character. A backslash makes the next
    // mask character a literal, the case markers <>! are skipped, and any other mask character is
    // a literal. Mask 999\.999 on stored 123456 gives 123.456; on 1234 it stops at the missing
    // fifth character and gives 123.4.
    for (int i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        if (c == QLatin1Char('\\') && i + 1 < pattern.size()) {
            out += pattern.at(++i);
        } else if (QStringLiteral("09#LlAaCc").contains(c)) {
            if (k >= text.size())
                break;
            out += text.at(k++);
        } else if (QStringLiteral("<>!").contains(c)) {
            continue;
        } else {
            out += c;
        }
    }
    // Stored text with more characters than the mask has placeholders is shown unchanged.
    if (k < text.size())
        return text; // does not fit the mask: show as stored
    return out;
}

} // namespace

QString TField::DisplayTextOf(const QVariant &value) const
{
    if (!value.isValid() || value.isNull())
        return QString();
    // The locale is built once and shared. pt_BR groups thousands with a point and uses a comma
    // for decimals.
    static const QLocale br(QLocale::Portuguese, QLocale::Brazil);
    switch (m_type) {
    case ftString:
        return m_editMask.isEmpty() ? value.toString() : ApplyMask(m_editMask, value.toString());
    case ftMemo:
        return value.toString();
    case ftCurrency:
        // Money always shows exactly two decimals, so 1234.5 gives 1.234,50.
        return br.toString(value.value<Currency>().ToDouble(), 'f', 2);
    case ftFloat:
        if (m_currencyDisplay)
            return br.toString(value.toDouble(), 'f', 2);
        // Plain floats show up to fifteen significant digits in the same locale.
        return br.toString(value.toDouble(), 'g', 15);
    case ftDate:
        return value.toDate().toString(QStringLiteral("dd/MM/yyyy"));
    case ftDateTime:
        return value.toDateTime().toString(QStringLiteral("dd/MM/yyyy hh:mm:ss"));
    case ftBoolean:
        return value.toBool() ? QStringLiteral("Sim") : QStringLiteral("Não");
    default:
        return value.toString();
    }
}

} // namespace db
