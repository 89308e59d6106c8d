#pragma once
// Remotable message classes and their registrations.
//
// A message class derives from TRemotable and is registered once with the
// class registry: its name, its namespace, a factory and its fields in wire
// order. The SOAP encoder and decoder walk those registrations, so the
// classes themselves stay plain data.
#include "platform/soap/XSDateTime.h"

#include <QString>

#include <functional>
#include <memory>
#include <typeindex>
#include <vector>

namespace soap {

class TRemotable
{
public:
    TRemotable() = default;
    virtual ~TRemotable() = default;
    TRemotable(const TRemotable &) = delete;
    TRemotable &operator=(const TRemotable &) = delete;
};

// An array of message objects. The elements are shared: assigning the array
// of one message to another shares the same objects (never copies), and the
// objects live as long as any message still holds them.
template <class T> using TRemotableArray = std::vector<std::shared_ptr<T>>;

enum class ValueKind { String, Double, Int, DateTime, Array };

struct ClassInfo;

struct PropertyInfo
{
    QString name;
    ValueKind kind = ValueKind::String;
    QString arrayTypeName; // arrays: the registered array type ("ArrayOfMedicamentoDTO")
    QString itemClassName; // arrays: the element class ("MedicamentoDTO")

    // Scalars: the value as its XML text (null text for a nil value), and
    // back. fromText throws sys::Exception when the text is no such value.
    std::function<QString(const TRemotable &)> toText;
    std::function<void(TRemotable &, const QString &)> fromText;
    std::function<void(TRemotable &)> setNil;
    // Arrays.
    std::function<std::vector<const TRemotable *>(const TRemotable &)> items;
    std::function<void(TRemotable &, std::vector<std::shared_ptr<TRemotable>>)> setItems;
};

struct ClassInfo
{
    QString name;
    QString nameSpace;
    std::type_index type = typeid(void);
    std::function<std::unique_ptr<TRemotable>()> create;
    std::vector<PropertyInfo> properties; // in wire order

    const PropertyInfo *Property(const QString &propertyName) const;
};

struct ArrayInfo
{
    QString name;
    QString nameSpace;
    QString itemClassName;
};

// The class registry (one per process). Registering a name again replaces
// the earlier registration, so a repeated start-up registration is harmless.
class TRemClassRegistry
{
public:
    void RegisterClass(ClassInfo info);
    void RegisterArray(ArrayInfo info);
    const ClassInfo *FindClass(const QString &name) const;
    const ClassInfo *FindClass(std::type_index type) const;
    const ArrayInfo *FindArray(const QString &name) const;
    // Registered names in registration order ("C:" classes, "A:" arrays).
    QStringList RegistrationOrder() const;

private:
    std::vector<ClassInfo> m_classes;
    std::vector<ArrayInfo> m_arrays;
    QStringList m_order;
};

TRemClassRegistry &RemClassRegistry();

// --- Remote interfaces -----------------------------------------------------

struct PartInfo
{
    QString name; // the message part ("in0")
    QString className; // its registered class
};

struct OperationInfo
{
    QString name;
    std::vector<PartInfo> parts;
    QString returnClassName;
};

struct InterfaceInfo
{
    QString name;
    QString guid;
    QString nameSpace;
    QString wsdlEncoding = QStringLiteral("UTF-8");
    QString soapAction; // default SOAPAction of every operation
    std::vector<OperationInfo> operations;

    const OperationInfo *Operation(const QString &operationName) const;
};

class TInvokableRegistry
{
public:
    void RegisterInterface(InterfaceInfo info);
    const InterfaceInfo *FindInterface(const QString &name) const;

private:
    std::vector<InterfaceInfo> m_interfaces;
};

TInvokableRegistry &InvRegistry();

// --- Building a class registration ------------------------------------------

// xsd:double text of every double a message carries: at most 15
// significant digits, no trailing zeros, a point as decimal mark ("0.3",
// "12.34", "2", "1e+20"); NaN and the infinities in their xsd spelling.
QString FormatDouble(double value);
QString FormatInt(int value);
// Throw sys::Exception naming the field when the text is no such number.
double ParseDouble(const QString &text, const QString &field);
int ParseInt(const QString &text, const QString &field);
std::unique_ptr<TXSDateTime> ParseDateTime(const QString &text, const QString &field);

// Registration of class C, field by field in wire order:
//   ClassBuilder<MedicamentoDTO>("MedicamentoDTO", ns)
//       .String("coCodigoBarra", &MedicamentoDTO::coCodigoBarra)
//       .Double("qtAutorizada", &MedicamentoDTO::qtAutorizada)
//       .Register();
template <class C> class ClassBuilder
{
public:
    ClassBuilder(const QString &name, const QString &nameSpace)
    {
        m_info.name = name;
        m_info.nameSpace = nameSpace;
        m_info.type = typeid(C);
        m_info.create = [] { return std::unique_ptr<TRemotable>(new C); };
    }

    // Takes over the fields of a registered base class (they come first).
    ClassBuilder &Inherit(const QString &baseName)
    {
        if (const ClassInfo *base = RemClassRegistry().FindClass(baseName))
            m_info.properties.insert(
                m_info.properties.end(), base->properties.begin(), base->properties.end());
        return *this;
    }

    template <class B> ClassBuilder &String(const QString &name, QString B::*member)
    {
        PropertyInfo p = scalar(name, ValueKind::String);
        p.toText = [member](const TRemotable &o) {
            const QString &v = cast(o).*member;
            return v.isNull() ? QString(QLatin1String("")) : v;
        };
        p.fromText = [member](TRemotable &o, const QString &t) { cast(o).*member = t; };
        p.setNil = [member](TRemotable &o) { (cast(o).*member).clear(); };
        return add(std::move(p));
    }

    template <class B> ClassBuilder &Double(const QString &name, double B::*member)
    {
        PropertyInfo p = scalar(name, ValueKind::Double);
        p.toText = [member](const TRemotable &o) { return FormatDouble(cast(o).*member); };
        p.fromText = [member, name](TRemotable &o, const QString &t) {
            cast(o).*member = ParseDouble(t, name);
        };
        p.setNil = [member](TRemotable &o) { cast(o).*member = 0; };
        return add(std::move(p));
    }

    template <class B> ClassBuilder &Int(const QString &name, int B::*member)
    {
        PropertyInfo p = scalar(name, ValueKind::Int);
        p.toText = [member](const TRemotable &o) { return FormatInt(cast(o).*member); };
        p.fromText = [member, name](
                         TRemotable &o, const QString &t) { cast(o).*member = ParseInt(t, name); };
        p.setNil = [member](TRemotable &o) { cast(o).*member = 0; };
        return add(std::move(p));
    }

    template <class B>
    ClassBuilder &DateTime(const QString &name, std::unique_ptr<TXSDateTime> B::*member)
    {
        PropertyInfo p = scalar(name, ValueKind::DateTime);
        p.toText = [member](const TRemotable &o) {
            const auto &v = cast(o).*member;
            return v ? v->NativeToXS() : QString();
        };
        p.fromText = [member, name](TRemotable &o, const QString &t) {
            cast(o).*member = ParseDateTime(t, name);
        };
        p.setNil = [member](TRemotable &o) { (cast(o).*member).reset(); };
        return add(std::move(p));
    }

    template <class B, class Item>
    ClassBuilder &Array(const QString &name, TRemotableArray<Item> B::*member,
        const QString &arrayTypeName, const QString &itemClassName)
    {
        PropertyInfo p;
        p.name = name;
        p.kind = ValueKind::Array;
        p.arrayTypeName = arrayTypeName;
        p.itemClassName = itemClassName;
        p.items = [member](const TRemotable &o) {
            std::vector<const TRemotable *> out;
            for (const auto &item : cast(o).*member)
                out.push_back(item.get());
            return out;
        };
        p.setItems = [member](TRemotable &o, std::vector<std::shared_ptr<TRemotable>> list) {
            TRemotableArray<Item> typed;
            typed.reserve(list.size());
            for (auto &item : list)
                typed.push_back(std::dynamic_pointer_cast<Item>(item));
            cast(o).*member = std::move(typed);
        };
        p.setNil = [member](TRemotable &o) { (cast(o).*member).clear(); };
        return add(std::move(p));
    }

    void Register() { RemClassRegistry().RegisterClass(std::move(m_info)); }

private:
    static C &cast(TRemotable &o) { return static_cast<C &>(o); }
    static const C &cast(const TRemotable &o) { return static_cast<const C &>(o); }
    static PropertyInfo scalar(const QString &name, ValueKind kind)
    {
        PropertyInfo p;
        p.name = name;
        p.kind = kind;
        return p;
    }
    ClassBuilder &add(PropertyInfo p)
    {
        m_info.properties.push_back(std::move(p));
        return *this;
    }

    ClassInfo m_info;
};

} // namespace soap
