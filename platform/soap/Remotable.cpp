/*
 * Keeps the process-wide class and interface registries and the text conversions of scalar message
 * fields. Both registries are vectors searched by name in order, and registering a name again
 * overwrites its entry in place; the class registry also records each new name once for
 * RegistrationOrder. The format and parse functions back the toText and fromText callbacks that
 * ClassBuilder stores per field, and parse failures become sys::Exception naming the field.
 */
#include "platform/soap/Remotable.h"

#include "platform/sys/Exception.h"

#include <QStringList>

#include <charconv>
#include <cmath>
#include <limits>

namespace soap {

namespace {

// The registries keep one entry per name, in registration order.
template <class Info> const Info *named(const std::vector<Info> &entries, const QString &name)
{
    // Linear search in which the first entry with the name wins; replaceOrAppend keeps names
    // unique, so there is at most one.
    for (const Info &e : entries)
        if (e.name == name)
            return &e;
    return nullptr;
}

// Replaces the entry of the same name, or appends; true when appended.
template <class Info> bool replaceOrAppend(std::vector<Info> &entries, Info info)
{
    for (Info &e : entries) {
        if (e.name == info.name) {
            // Overwriting in place keeps the entry at its original position, so registering again
            // never reorders the vector.
            e = std::move(info);
            return false;
        }
    }
    entries.push_back(std::move(info));
    return true;
}

} // namespace

const PropertyInfo *ClassInfo::Property(const QString &propertyName) const
{
    return named(properties, propertyName);
}

void TRemClassRegistry::RegisterClass(ClassInfo info)
{
    const QString name = info.name;
    // m_order grows only on the first registration of a name, so a class registered twice is
    // listed once, at its first place.
    if (replaceOrAppend(m_classes, std::move(info)))
        m_order.append(QStringLiteral("C:") + name);
}

void TRemClassRegistry::RegisterArray(ArrayInfo info)
{
    const QString name = info.name;
    if (replaceOrAppend(m_arrays, std::move(info)))
        m_order.append(QStringLiteral("A:") + name);
}

const ClassInfo *TRemClassRegistry::FindClass(const QString &name) const
{
    return named(m_classes, name);
}

const ClassInfo *TRemClassRegistry::FindClass(std::type_index type) const
{
    // Matches the type ClassBuilder stored with typeid(C); when several names are registered for
    // one C++ type, the earliest registered is returned.
    for (const ClassInfo &c : m_classes)
        if (c.type == type)
            return &c;
    return nullptr;
}

const ArrayInfo *TRemClassRegistry::FindArray(const QString &name) const
{
    return named(m_arrays, name);
}

QStringList TRemClassRegistry::RegistrationOrder() const
{
    return m_order;
}

TRemClassRegistry &RemClassRegistry()
{
    // A function-local static is constructed on its first call, so registrations made from other
    // static initializers find it ready.
    static TRemClassRegistry registry;
    return registry;
}

const OperationInfo *InterfaceInfo::Operation(const QString &operationName) const
{
    return named(operations, operationName);
}

void TInvokableRegistry::RegisterInterface(InterfaceInfo info)
{
    replaceOrAppend(m_interfaces, std::move(info));
}

const InterfaceInfo *TInvokableRegistry::FindInterface(const QString &name) const
{
    return named(m_interfaces, name);
}

TInvokableRegistry &InvRegistry()
{
    static TInvokableRegistry registry;
    return registry;
}

QString FormatDouble(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NaN");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    // At most 15 significant digits, trailing zeros dropped: the shortest
    // text that reads back to the value when the value has such a text, and
    // the sum of two amounts goes out as the amount the operator saw
    // (0.1 + 0.2 as "0.3", not "0.30000000000000004"). to_chars ignores the
    // process locale, so the decimal mark is always a point.
    char buffer[64];
    // Precision 15 in general format: 12.340 gives "12.34" and 1e20 gives "1e+20".
    const auto result = std::to_chars(
        buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
    return QString::fromLatin1(buffer, int(result.ptr - buffer));
}

QString FormatInt(int value)
{
    return QString::number(value);
}

namespace {
[[noreturn]] void invalidValue(const QString &kind, const QString &text, const QString &field)
{
    // At most the first 60 characters of the offending text appear in the message.
    throw sys::Exception(QStringLiteral("Resposta do serviço com %1 inválido no campo %2: \"%3\".")
                             .arg(kind, field, text.left(60)));
}
} // namespace

double ParseDouble(const QString &text, const QString &field)
{
    const QString t = text.trimmed();
    // Blank text reads as zero rather than as an error.
    if (t.isEmpty())
        return 0;
    if (t == QLatin1String("NaN"))
        return std::numeric_limits<double>::quiet_NaN();
    if (t == QLatin1String("INF") || t == QLatin1String("+INF"))
        return std::numeric_limits<double>::infinity();
    if (t == QLatin1String("-INF"))
        return -std::numeric_limits<double>::infinity();
    // xsd:double lexical form only: digits, one point, an exponent; no
    // thousands separators, no locale, no hexadecimal.
    const QByteArray bytes = t.toLatin1();
    const char *begin = bytes.constData();
    // from_chars accepts a leading minus but not a plus, so a single plus is skipped before
    // parsing.
    if (*begin == '+')
        ++begin;
    // This check rejects text that from_chars would otherwise take, such as "inf" or "nan" in
    // spellings other than the xsd ones handled above.
    for (const char *p = begin; *p; ++p)
        if (!((*p >= '0' && *p <= '9') || *p == '.' || *p == 'e' || *p == 'E' || *p == '-'
                || *p == '+'))
            invalidValue(QStringLiteral("número"), text, field);
    double value = 0;
    const char *end = bytes.constData() + bytes.size();
    const auto result = std::from_chars(begin, end, value);
    // Trailing characters and range errors both fail: "1.5.2" stops at the second point, and
    // "1e999" is out of range.
    if (result.ec != std::errc() || result.ptr != end)
        invalidValue(QStringLiteral("número"), text, field);
    return value;
}

int ParseInt(const QString &text, const QString &field)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return 0;
    bool ok = false;
    // toInt fails on any non-digit, such as "12.0", and on values outside int, such as
    // "3000000000".
    const int value = t.toInt(&ok, 10);
    if (!ok)
        invalidValue(QStringLiteral("número inteiro"), text, field);
    return value;
}

std::unique_ptr<TXSDateTime> ParseDateTime(const QString &text, const QString &field)
{
    // Blank text yields a null pointer, the same state setNil leaves in a date field.
    if (text.trimmed().isEmpty())
        return nullptr;
    auto value = TXSDateTime::FromXS(text);
    if (!value)
        invalidValue(QStringLiteral("data e hora"), text, field);
    return value;
}

} // namespace soap
