#include "platform/soap/Remotable.h"

#include "platform/sys/Exception.h"

#include <QStringList>

#include <charconv>
#include <cmath>
#include <limits>

namespace soap {

const PropertyInfo *ClassInfo::Property(const QString &propertyName) const
{
    for (const PropertyInfo &p : properties)
        if (p.name == propertyName)
            return &p;
    return nullptr;
}

void TRemClassRegistry::RegisterClass(ClassInfo info)
{
    for (ClassInfo &c : m_classes) {
        if (c.name == info.name) {
            c = std::move(info);
            return;
        }
    }
    m_order.append(QStringLiteral("C:") + info.name);
    m_classes.push_back(std::move(info));
}

void TRemClassRegistry::RegisterArray(ArrayInfo info)
{
    for (ArrayInfo &a : m_arrays) {
        if (a.name == info.name) {
            a = std::move(info);
            return;
        }
    }
    m_order.append(QStringLiteral("A:") + info.name);
    m_arrays.push_back(std::move(info));
}

const ClassInfo *TRemClassRegistry::FindClass(const QString &name) const
{
    for (const ClassInfo &c : m_classes)
        if (c.name == name)
            return &c;
    return nullptr;
}

const ClassInfo *TRemClassRegistry::FindClass(std::type_index type) const
{
    for (const ClassInfo &c : m_classes)
        if (c.type == type)
            return &c;
    return nullptr;
}

const ArrayInfo *TRemClassRegistry::FindArray(const QString &name) const
{
    for (const ArrayInfo &a : m_arrays)
        if (a.name == name)
            return &a;
    return nullptr;
}

QStringList TRemClassRegistry::RegistrationOrder() const
{
    return m_order;
}

TRemClassRegistry &RemClassRegistry()
{
    static TRemClassRegistry registry;
    return registry;
}

const OperationInfo *InterfaceInfo::Operation(const QString &operationName) const
{
    for (const OperationInfo &o : operations)
        if (o.name == operationName)
            return &o;
    return nullptr;
}

void TInvokableRegistry::RegisterInterface(InterfaceInfo info)
{
    for (InterfaceInfo &i : m_interfaces) {
        if (i.name == info.name) {
            i = std::move(info);
            return;
        }
    }
    m_interfaces.push_back(std::move(info));
}

const InterfaceInfo *TInvokableRegistry::FindInterface(const QString &name) const
{
    for (const InterfaceInfo &i : m_interfaces)
        if (i.name == name)
            return &i;
    return nullptr;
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
    // Shortest text that reads back as the same double: 12.5, not 12.5000000001.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return QString::fromLatin1(buffer, int(result.ptr - buffer));
}

QString FormatInt(int value)
{
    return QString::number(value);
}

namespace {
[[noreturn]] void invalidValue(const QString &kind, const QString &text, const QString &field)
{
    throw sys::Exception(QStringLiteral("Resposta do serviço com %1 inválido no campo %2: \"%3\".")
                             .arg(kind, field, text.left(60)));
}
} // namespace

double ParseDouble(const QString &text, const QString &field)
{
    const QString t = text.trimmed();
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
    if (*begin == '+')
        ++begin;
    for (const char *p = begin; *p; ++p)
        if (!((*p >= '0' && *p <= '9') || *p == '.' || *p == 'e' || *p == 'E' || *p == '-'
                || *p == '+'))
            invalidValue(QStringLiteral("número"), text, field);
    double value = 0;
    const char *end = bytes.constData() + bytes.size();
    const auto result = std::from_chars(begin, end, value);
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
    const int value = t.toInt(&ok, 10);
    if (!ok)
        invalidValue(QStringLiteral("número inteiro"), text, field);
    return value;
}

std::unique_ptr<TXSDateTime> ParseDateTime(const QString &text, const QString &field)
{
    if (text.trimmed().isEmpty())
        return nullptr;
    auto value = TXSDateTime::FromXS(text);
    if (!value)
        invalidValue(QStringLiteral("data e hora"), text, field);
    return value;
}

} // namespace soap
