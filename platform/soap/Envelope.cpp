/*
 * Builds SOAP requests with href/id multi-references on libxml2 trees, and reads the answers back.
 * EncodeRequest creates the envelope. Encoder then writes each argument as an href accessor, and
 * writes each referenced object as its own body element, using the registered class and property
 * descriptions. ThrowIfFault and DecodeResponse parse the answer with network access and DTDs
 * refused, and turn a Fault element into ESOAPFault. DecodeResponse then hands the return value to
 * Decoder, which follows href/id links and fills objects through the same descriptions. Decoder
 * bounds depth, reference chains and total work, so an answer built to loop or multiply ends in
 * ESOAPError.
 */
#include "platform/soap/Envelope.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <QHash>

#include <deque>
#include <map>
#include <mutex>
#include <unordered_set>

namespace soap {

namespace {

// libxml2 takes strings as unsigned xmlChar; this cast reuses the same bytes without copying.
const xmlChar *X(const char *text)
{
    return reinterpret_cast<const xmlChar *>(text);
}

void initXml()
{
    // call_once runs the parser initialisation once, even when several threads encode or decode at
    // the same time.
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

// Freeing the document frees every node in it, on any exit path, thrown errors included.
struct DocFree
{
    void operator()(xmlDoc *d) const { xmlFreeDoc(d); }
};
using DocPtr = std::unique_ptr<xmlDoc, DocFree>;

// XML 1.0 cannot carry most control characters, not even escaped; a text
// holding one (the station fingerprint is whatever a tool printed) would make
// the whole request unreadable to the service, so they are left out.
QByteArray xmlText(const QString &text)
{
    bool clean = true;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // Refused: C0 controls other than tab, line feed and carriage return, plus U+FFFE and
        // U+FFFF.
        if ((u < 0x20 && u != 0x9 && u != 0xA && u != 0xD) || u == 0xFFFE || u == 0xFFFF) {
            clean = false;
            break;
        }
    }
    if (clean)
        return text.toUtf8();
    QList<uint> codes = text.toUcs4();
    codes.removeIf([](uint u) {
        return (u < 0x20 && u != 0x9 && u != 0xA && u != 0xD) || u == 0xFFFE || u == 0xFFFF;
    });
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(codes.constData()), codes.size())
        .toUtf8();
}

// Arrays get an empty name here, because writeArray types them as SOAP-ENC:Array instead.
QString xsdTypeOf(ValueKind kind)
{
    switch (kind) {
    case ValueKind::String:
        return QStringLiteral("string");
    case ValueKind::Double:
        return QStringLiteral("double");
    case ValueKind::Int:
        return QStringLiteral("int");
    case ValueKind::DateTime:
        return QStringLiteral("dateTime");
    case ValueKind::Array:
        break;
    }
    return {};
}

class Encoder
{
public:
    Encoder(xmlNodePtr envelope, xmlNodePtr body)
        : m_envelope(envelope)
        , m_body(body)
    {
        // These are the namespaces EncodeRequest already declared on the envelope, used to qualify
        // the nil, type, root and arrayType attributes.
        m_env = xmlSearchNsByHref(envelope->doc, envelope, X(kEnvelopeNs));
        m_enc = xmlSearchNsByHref(envelope->doc, envelope, X(kEncodingNs));
        m_xsd = xmlSearchNsByHref(envelope->doc, envelope, X(kXsdNs));
        m_xsi = xmlSearchNsByHref(envelope->doc, envelope, X(kXsiNs));
    }

    // Prefix of a namespace, declared on the envelope the first time.
    xmlNsPtr ns(const QString &uri)
    {
        // Only the envelope is searched and extended. Each namespace is therefore declared once
        // there, with prefixes NS1, NS2 and so on in order of first use.
        const QByteArray u = uri.toUtf8();
        if (xmlNsPtr found = xmlSearchNsByHref(m_envelope->doc, m_envelope, X(u.constData())))
            return found;
        const QByteArray prefix = "NS" + QByteArray::number(++m_prefixes);
        return xmlNewNs(m_envelope, X(u.constData()), X(prefix.constData()));
    }

    // Accessors are unqualified (libxml2 would give a child created without
    // a namespace its parent's).
    static xmlNodePtr plainChild(
        xmlNodePtr parent, const QByteArray &name, const QByteArray *text = nullptr)
    {
        // Created with a null namespace and only then attached, so the accessor stays unqualified.
        xmlNodePtr node = xmlNewDocNode(parent->doc, nullptr, X(name.constData()), nullptr);
        xmlAddChild(parent, node);
        if (text)
            xmlAddChild(
                node, xmlNewDocTextLen(parent->doc, X(text->constData()), int(text->size())));
        return node;
    }

    QByteArray qname(const QString &uri, const QString &local)
    {
        return QByteArray(reinterpret_cast<const char *>(ns(uri)->prefix)) + ':' + local.toUtf8();
    }

    // An accessor element that refers to a multi-reference element.
    void reference(xmlNodePtr parent, const QByteArray &name, const TRemotable *value)
    {
        xmlNodePtr accessor = plainChild(parent, name);
        if (!value) {
            xmlNewNsProp(accessor, m_xsi, X("nil"), X("true"));
            return;
        }
        // Ids count up from id1 across the whole request. The accessor gets href="#idN", and the
        // object is queued to be written later as a body child with id="idN".
        const QByteArray id = "id" + QByteArray::number(++m_ids);
        xmlNewProp(accessor, X("href"), X(("#" + id).constData()));
        m_pending.push_back({value, id});
    }

    void flush()
    {
        // Writing an object can queue more objects (array items), and the loop handles them until
        // none is left. Each reference gets its own id, so an object referred to twice is written
        // twice.
        while (!m_pending.empty()) {
            const auto [value, id] = m_pending.front();
            m_pending.pop_front();
            writeObject(*value, id);
        }
    }

private:
    void writeObject(const TRemotable &value, const QByteArray &id)
    {
        // The lookup uses the object's dynamic type, so a subclass needs its own registration.
        const ClassInfo *cls = RemClassRegistry().FindClass(std::type_index(typeid(value)));
        if (!cls)
            throw ESOAPError(QStringLiteral("Classe de mensagem não registrada: %1")
                                 .arg(QString::fromLatin1(typeid(value).name())));
        xmlNodePtr el
            = xmlNewChild(m_body, ns(cls->nameSpace), X(cls->name.toUtf8().constData()), nullptr);
        xmlNewProp(el, X("id"), X(id.constData()));
        // root="0" marks the element as a reference target rather than the call element.
        xmlNewNsProp(el, m_enc, X("root"), X("0"));
        xmlNewNsProp(el, m_xsi, X("type"), X(qname(cls->nameSpace, cls->name).constData()));
        for (const PropertyInfo &p : cls->properties) {
            const QByteArray name = p.name.toUtf8();
            if (p.kind == ValueKind::Array) {
                writeArray(el, name, p, p.items(value));
                continue;
            }
            const QString text = p.toText(value);
            // A null QString means no value and is written as nil. An empty, non-null string
            // becomes an empty element.
            if (text.isNull()) {
                xmlNodePtr child = plainChild(el, name);
                xmlNewNsProp(child, m_xsi, X("nil"), X("true"));
                continue;
            }
            const QByteArray utf8 = xmlText(text);
            xmlNodePtr child = plainChild(el, name, &utf8);
            // For example, an Int property holding 42 becomes <name xsi:type="xsd:int">42</name>.
            const QByteArray type = "xsd:" + xsdTypeOf(p.kind).toUtf8();
            xmlNewNsProp(child, m_xsi, X("type"), X(type.constData()));
        }
    }

    void writeArray(xmlNodePtr parent, const QByteArray &name, const PropertyInfo &p,
        const std::vector<const TRemotable *> &items)
    {
        const ClassInfo *itemClass = RemClassRegistry().FindClass(p.itemClassName);
        const QString itemNs = itemClass ? itemClass->nameSpace : QString();
        xmlNodePtr array = plainChild(parent, name);
        xmlNewNsProp(array, m_xsi, X("type"), X("SOAP-ENC:Array"));
        // For example, three items of class Foo give arrayType "NSn:Foo[3]", and each item becomes
        // an <item href="#idK"/> accessor.
        const QByteArray arrayType = qname(itemNs, p.itemClassName) + '['
            + QByteArray::number(qulonglong(items.size())) + ']';
        xmlNewNsProp(array, m_enc, X("arrayType"), X(arrayType.constData()));
        for (const TRemotable *item : items)
            reference(array, "item", item);
    }

    xmlNodePtr m_envelope;
    xmlNodePtr m_body;
    xmlNsPtr m_env = nullptr, m_enc = nullptr, m_xsd = nullptr, m_xsi = nullptr;
    int m_prefixes = 0;
    int m_ids = 0;
    std::deque<std::pair<const TRemotable *, QByteArray>> m_pending;
};

// --- Reading ----------------------------------------------------------------

// Every namespace version of XML Schema instance attributes is accepted
// (1999 used "null" where later versions use "nil").
bool isXsiNamespace(const xmlChar *href)
{
    if (!href)
        return false;
    const QByteArray h(reinterpret_cast<const char *>(href));
    return h == kXsiNs || h == "http://www.w3.org/2000/10/XMLSchema-instance"
        || h == "http://www.w3.org/1999/XMLSchema-instance";
}

QString nodeText(xmlNodePtr node)
{
    // Concatenates the text of all descendants. The buffer belongs to the caller and is released
    // with xmlFree.
    xmlChar *content = xmlNodeGetContent(node);
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(content));
    xmlFree(content);
    return text;
}

QByteArray localName(xmlNodePtr node)
{
    return QByteArray(reinterpret_cast<const char *>(node->name));
}

QByteArray plainAttribute(xmlNodePtr node, const char *name)
{
    // Only an attribute without a namespace is read. Absent gives a null array; present but empty
    // gives an empty, non-null one.
    xmlChar *value = xmlGetNoNsProp(node, X(name));
    if (!value)
        return {};
    QByteArray text(reinterpret_cast<const char *>(value));
    xmlFree(value);
    return text.isNull() ? QByteArray("") : text;
}

bool hasPlainAttribute(xmlNodePtr node, const char *name)
{
    return xmlHasNsProp(node, X(name), nullptr) != nullptr;
}

bool isNil(xmlNodePtr node)
{
    // Accepts nil or null under any accepted schema-instance namespace. The trimmed value must be
    // "true" or "1", so nil="false" counts as a real value.
    for (xmlAttrPtr a = node->properties; a; a = a->next) {
        if (!a->ns || !isXsiNamespace(a->ns->href))
            continue;
        const QByteArray name(reinterpret_cast<const char *>(a->name));
        if (name != "nil" && name != "null")
            continue;
        xmlChar *value = xmlNodeListGetString(node->doc, a->children, 1);
        const QByteArray v = QByteArray(reinterpret_cast<const char *>(value)).trimmed();
        xmlFree(value);
        return v == "true" || v == "1";
    }
    return false;
}

xmlNodePtr firstElement(xmlNodePtr parent)
{
    // Text, comments and whitespace between elements are skipped; a null parent gives null.
    for (xmlNodePtr c = parent ? parent->children : nullptr; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE)
            return c;
    return nullptr;
}

xmlNodePtr nextElement(xmlNodePtr node)
{
    for (xmlNodePtr c = node->next; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE)
            return c;
    return nullptr;
}

xmlNodePtr childNamed(xmlNodePtr parent, const char *name)
{
    // Matches the local name only, so any prefix or namespace is accepted.
    for (xmlNodePtr c = firstElement(parent); c; c = nextElement(c))
        if (localName(c) == name)
            return c;
    return nullptr;
}

[[noreturn]] void invalid(const QString &detail)
{
    throw ESOAPError(QStringLiteral("Resposta inválida do serviço: %1").arg(detail));
}

DocPtr parse(const QByteArray &xml, QString *error)
{
    initXml();
    if (xml.trimmed().isEmpty()) {
        *error = QStringLiteral("resposta vazia.");
        return nullptr;
    }
    // A context is used so that the error message and line can be read from it after the parse.
    xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
    if (!ctxt) {
        *error = QStringLiteral("sem memória para ler a resposta.");
        return nullptr;
    }
    // NONET forbids fetching anything over the network. NOERROR and NOWARNING stop libxml2 from
    // printing, while the last error stays in the context.
    DocPtr doc(xmlCtxtReadMemory(ctxt, xml.constData(), int(qMin<qsizetype>(xml.size(), INT_MAX)),
        "answer.xml", nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    // A document may come back even after errors, so wellFormed is checked as well.
    if (!doc || !ctxt->wellFormed) {
        const QString detail = ctxt->lastError.message
            ? QString::fromUtf8(ctxt->lastError.message).trimmed()
            : QStringLiteral("XML mal formado");
        *error = QStringLiteral("XML mal formado (linha %1): %2")
                     .arg(ctxt->lastError.line)
                     .arg(detail);
        xmlFreeParserCtxt(ctxt);
        return nullptr;
    }
    xmlFreeParserCtxt(ctxt);
    // A SOAP message must not carry a document type declaration; refusing it
    // also keeps entity tricks out of the reader.
    if (doc->intSubset || doc->extSubset) {
        *error = QStringLiteral("declaração de tipo de documento (DTD) não aceita.");
        return nullptr;
    }
    return doc;
}

xmlNodePtr envelopeBody(xmlDocPtr doc)
{
    // Only local names are checked, so the envelope may carry any prefix or namespace.
    xmlNodePtr root = xmlDocGetRootElement(doc);
    if (!root || localName(root) != "Envelope")
        return nullptr;
    return childNamed(root, "Body");
}

[[noreturn]] void throwFault(xmlNodePtr fault)
{
    QString text, code, actor;
    // SOAP 1.1 child names are read first; the SOAP 1.2 ones fill only what is still empty.
    if (xmlNodePtr s = childNamed(fault, "faultstring"))
        text = nodeText(s).trimmed();
    if (xmlNodePtr c = childNamed(fault, "faultcode"))
        code = nodeText(c).trimmed();
    if (xmlNodePtr a = childNamed(fault, "faultactor"))
        actor = nodeText(a).trimmed();
    // SOAP 1.2 spelling of the same.
    if (text.isEmpty())
        if (xmlNodePtr reason = childNamed(fault, "Reason"))
            text = nodeText(childNamed(reason, "Text") ? childNamed(reason, "Text") : reason)
                       .trimmed();
    if (code.isEmpty())
        if (xmlNodePtr c = childNamed(fault, "Code"))
            code = nodeText(childNamed(c, "Value") ? childNamed(c, "Value") : c).trimmed();
    // For example, a fault with only faultcode "Server" gets the generic text followed by
    // "(Server)".
    if (text.isEmpty())
        text = code.isEmpty()
            ? QStringLiteral("O serviço informou uma falha sem descrição.")
            : QStringLiteral("O serviço informou uma falha sem descrição (%1).").arg(code);
    throw ESOAPFault(text, code, actor);
}

class Decoder
{
public:
    // Ids are indexed up front over the whole document, so an href may point to an element before
    // or after it.
    explicit Decoder(xmlNodePtr root) { collectIds(root); }

    // The element an accessor stands for (following href), or null for nil.
    xmlNodePtr resolve(xmlNodePtr accessor)
    {
        // Each hop checks nil first, then stops at the first element without href. Only local
        // "#id" links are followed. A chain still unresolved after 32 hops is refused.
        xmlNodePtr node = accessor;
        for (int hop = 0; hop < 32; ++hop) {
            if (isNil(node))
                return nullptr;
            if (!hasPlainAttribute(node, "href"))
                return node;
            const QByteArray href = plainAttribute(node, "href").trimmed();
            if (!href.startsWith('#'))
                invalid(QStringLiteral("referência externa não suportada (%1).")
                            .arg(QString::fromUtf8(href.left(60))));
            const auto it = m_ids.find(href.mid(1));
            if (it == m_ids.end())
                invalid(QStringLiteral("referência %1 sem elemento correspondente.")
                            .arg(QString::fromUtf8(href.left(60))));
            node = it.value();
        }
        invalid(QStringLiteral("cadeia de referências longa demais."));
    }

    std::unique_ptr<TRemotable> object(xmlNodePtr node, const ClassInfo &cls, int depth)
    {
        // enter refuses an element already being decoded higher on the same path, which stops an
        // object that contains itself.
        enter(node, depth);
        std::unique_ptr<TRemotable> obj = cls.create();
        for (xmlNodePtr child = firstElement(node); child; child = nextElement(child)) {
            spend();
            // Children are matched to properties by local name. Unknown children are skipped but
            // have already been charged to the budget.
            const PropertyInfo *p = cls.Property(QString::fromUtf8(localName(child)));
            if (!p)
                continue; // a field this program does not know (a newer service)
            xmlNodePtr target = resolve(child);
            if (!target) {
                // A nil child, or one whose reference chain ends in nil, sets the property to nil
                // instead of leaving its default.
                p->setNil(*obj);
            } else if (p->kind == ValueKind::Array) {
                // Depth grows by one for the array and one for each item. The limit of 16
                // therefore lets objects sit at depths 0, 2, …, 16, with up to eight nested arrays
                // below the returned object.
                p->setItems(*obj, array(target, *p, depth + 1));
            } else {
                p->fromText(*obj, scalarText(target));
            }
        }
        leave(node);
        return obj;
    }

private:
    std::vector<std::shared_ptr<TRemotable>> array(
        xmlNodePtr node, const PropertyInfo &p, int depth)
    {
        // The item class is checked before enter, so an unregistered class fails even for an empty
        // array.
        const ClassInfo *itemClass = RemClassRegistry().FindClass(p.itemClassName);
        if (!itemClass)
            throw ESOAPError(
                QStringLiteral("Classe de mensagem não registrada: %1").arg(p.itemClassName));
        enter(node, depth);
        std::vector<std::shared_ptr<TRemotable>> items;
        for (xmlNodePtr child = firstElement(node); child; child = nextElement(child)) {
            spend();
            // A nil element names no item: the callers walk real items only.
            if (xmlNodePtr target = resolve(child))
                items.push_back(object(target, *itemClass, depth + 1));
        }
        leave(node);
        return items;
    }

    // A simple value is the text directly inside its element; nested
    // elements are no part of it.
    QString scalarText(xmlNodePtr node)
    {
        QString text;
        for (xmlNodePtr c = node->children; c; c = c->next) {
            if (c->type != XML_TEXT_NODE && c->type != XML_CDATA_SECTION_NODE)
                continue;
            const QString part = QString::fromUtf8(reinterpret_cast<const char *>(c->content));
            // Long text costs more; for example, a 5000-character part spends 1 + 4 = 5 units.
            spend(1 + part.size() / 1024);
            text += part;
        }
        return text;
    }

    void collectIds(xmlNodePtr root)
    {
        // Uses an explicit stack instead of recursion, so deep nesting cannot exhaust the call
        // stack.
        std::vector<xmlNodePtr> stack {root};
        while (!stack.empty()) {
            xmlNodePtr n = stack.back();
            stack.pop_back();
            if (hasPlainAttribute(n, "id")) {
                const QByteArray id = plainAttribute(n, "id").trimmed();
                // With a duplicated id, the first element this walk meets wins.
                if (!m_ids.contains(id))
                    m_ids.insert(id, n);
            }
            for (xmlNodePtr c = firstElement(n); c; c = nextElement(c))
                stack.push_back(c);
        }
    }

    // Guards against answers built to loop or to multiply: an element that
    // refers back to itself, deep nesting, or references fanning out.
    void enter(xmlNodePtr node, int depth)
    {
        if (depth > 16)
            invalid(QStringLiteral("aninhamento profundo demais."));
        // leave removes elements again, so m_path holds only the current path. A shared object
        // reached from two siblings is decoded twice, not refused.
        if (!m_path.insert(node).second)
            invalid(QStringLiteral("referência circular."));
    }
    void leave(xmlNodePtr node) { m_path.erase(node); }
    // The budget covers the whole answer. Each visited element costs one unit, so many references
    // to one large object use it up.
    void spend(long units = 1)
    {
        m_budget -= units;
        if (m_budget < 0)
            invalid(QStringLiteral("resposta grande demais."));
    }

    QHash<QByteArray, xmlNodePtr> m_ids;
    std::unordered_set<xmlNodePtr> m_path;
    long m_budget = 2000000;
};

} // namespace

QByteArray EncodeRequest(const InterfaceInfo &intf, const OperationInfo &operation,
    const std::vector<Argument> &arguments)
{
    initXml();
    // Every node belongs to this document, so DocPtr frees them all, also when Encoder throws for
    // an unregistered class.
    DocPtr doc(xmlNewDoc(X("1.0")));
    xmlNodePtr envelope = xmlNewDocNode(doc.get(), nullptr, X("Envelope"), nullptr);
    xmlDocSetRootElement(doc.get(), envelope);
    xmlNsPtr env = xmlNewNs(envelope, X(kEnvelopeNs), X("SOAP-ENV"));
    xmlSetNs(envelope, env);
    xmlNewNs(envelope, X(kXsdNs), X("xsd"));
    xmlNewNs(envelope, X(kXsiNs), X("xsi"));
    xmlNewNs(envelope, X(kEncodingNs), X("SOAP-ENC"));
    xmlNodePtr body = xmlNewChild(envelope, env, X("Body"), nullptr);
    xmlNewNsProp(body, env, X("encodingStyle"), X(kEncodingNs));

    Encoder encoder(envelope, body);
    // The call element is qualified with the interface namespace. flush later appends the
    // referenced objects after it in the body.
    xmlNodePtr call = xmlNewChild(
        body, encoder.ns(intf.nameSpace), X(operation.name.toUtf8().constData()), nullptr);
    for (const Argument &a : arguments)
        encoder.reference(call, a.partName.toUtf8(), a.value);
    encoder.flush();

    xmlChar *buffer = nullptr;
    int size = 0;
    // Format 0 adds no indentation, so no whitespace enters text values.
    xmlDocDumpFormatMemoryEnc(doc.get(), &buffer, &size, "UTF-8", 0);
    QByteArray out(reinterpret_cast<const char *>(buffer), size);
    xmlFree(buffer);
    return out;
}

// An answer that cannot be parsed, or is not an envelope, returns quietly; only a Fault element
// throws.
void ThrowIfFault(const QByteArray &xml)
{
    QString error;
    DocPtr doc = parse(xml, &error);
    if (!doc)
        return;
    if (xmlNodePtr body = envelopeBody(doc.get()))
        if (xmlNodePtr fault = childNamed(body, "Fault"))
            throwFault(fault);
}

std::unique_ptr<TRemotable> DecodeResponse(const QByteArray &xml, const ClassInfo &returnClass)
{
    QString error;
    DocPtr doc = parse(xml, &error);
    if (!doc)
        invalid(error);
    xmlNodePtr body = envelopeBody(doc.get());
    if (!body)
        invalid(QStringLiteral("não é um envelope SOAP."));
    // The fault check comes before anything else, so a Fault wins over other body content.
    if (xmlNodePtr fault = childNamed(body, "Fault"))
        throwFault(fault);

    // The call's answer element is the body's first element that is not a
    // multi-reference target.
    xmlNodePtr response = nullptr;
    // For example, a body holding <Foo id="id1"> and then <GetResponse> skips Foo and picks
    // GetResponse.
    for (xmlNodePtr c = firstElement(body); c && !response; c = nextElement(c))
        if (!hasPlainAttribute(c, "id"))
            response = c;
    if (!response)
        invalid(QStringLiteral("envelope sem resposta da operação."));
    // Only the first child of the answer element is read as the return value.
    xmlNodePtr accessor = firstElement(response);
    if (!accessor)
        invalid(QStringLiteral("resposta da operação sem valor de retorno."));

    Decoder decoder(xmlDocGetRootElement(doc.get()));
    xmlNodePtr value = decoder.resolve(accessor);
    if (!value)
        invalid(QStringLiteral("valor de retorno nulo."));
    // Depth counting starts at 0 with the returned object.
    return decoder.object(value, returnClass, 0);
}

} // namespace soap
