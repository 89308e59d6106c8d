/*
 * Fake SOAP authorization service for tests: an httplib server on the loopback interface takes
 * every POST, decodes its body with libxml2 into a FakeRequest, records it, and answers with the
 * next FakeReply programmed for that operation. Requests are read as SoapNode trees that follow
 * multiRef href references, and answers are built from FakeObject field lists by AnswerWriter,
 * either inline or as multiRef elements. One mutex in the shared State guards the recorded
 * requests, the programmed replies, the answer style and the hang flags. Replies must be
 * programmed before the client calls; an operation with no reply left gets a SOAP fault.
 */
#include "tests/fakes/FakeAuthService.h"

#include "tests/fakes/LoopbackServer.h"
#include <httplib.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <QHash>

#include <charconv>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

namespace testing_support {

namespace {

// SOAP 1.1 envelope namespace: DecodeRequest accepts Envelope and Body only in it, and every
// envelope written binds soapenv to it.
const char *const kEnvNs = "http://schemas.xmlsoap.org/soap/envelope/";
// SOAP encoding namespace, used for arrays, for multiRef encodingStyle and when reading arrayType
// from requests.
const char *const kEncNs = "http://schemas.xmlsoap.org/soap/encoding/";
// XML Schema instance namespace, under which type and nil attributes are both read and written.
const char *const kXsiNs = "http://www.w3.org/2001/XMLSchema-instance";
const char *const kXsdNs = "http://www.w3.org/2001/XMLSchema";

// X and S only convert between char and libxml's unsigned xmlChar; S reads the bytes as UTF-8.
const xmlChar *X(const char *t)
{
    return reinterpret_cast<const xmlChar *>(t);
}
QString S(const xmlChar *t)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(t));
}

// Supplies the DTO type name for an answer that has none; an unknown operation yields an empty
// name, so the xsi:type written is just "ns1:".
QString returnTypeOf(const QString &operation)
{
    static const QHash<QString, QString> types {
        {QStringLiteral("executarSolicitacao"), QStringLiteral("AutorizacaoDTO")},
        {QStringLiteral("confirmarAutorizacao"), QStringLiteral("ConfirmacaoAutorizacaoDTO")},
        {QStringLiteral("confirmarRecebimento"), QStringLiteral("ConfirmacaoRecebimentoDTO")},
        {QStringLiteral("pesquisarAutorizacoes"), QStringLiteral("RetornoPesquisaDTO")},
        {QStringLiteral("executarEstorno"), QStringLiteral("ConfirmacaoEstornoDTO")},
    };
    return types.value(operation);
}

// Carriage returns become &#13; because an XML parser would otherwise normalize a literal CR to a
// line feed, so "\r\n" in a field would not survive the round trip.
QString escape(const QString &text)
{
    QString out = text.toHtmlEscaped(); // & < > "
    out.replace(QLatin1Char('\r'), QStringLiteral("&#13;"));
    return out;
}

// std::to_chars writes the shortest text that reads back to the same double, so 2.0 gives "2",
// turned here into "2.0", and 4.5 stays "4.5". Texts with an exponent ("1e+20"), "nan" or "inf"
// are left untouched.
QString formatDouble(double v)
{
    char buffer[64];
    // to_chars writes no terminator; r.ptr marks the end of the written text.
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, v);
    QString text = QString::fromLatin1(buffer, int(r.ptr - buffer));
    // Java writes doubles with a point: 2.0, not 2.
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e'))
        && !text.contains(QLatin1Char('n')) && !text.contains(QLatin1Char('i')))
        text += QStringLiteral(".0");
    return text;
}

// --- Answer writing ---------------------------------------------------------

class AnswerWriter
{
public:
    // One writer per envelope: in MultiRef style it numbers objects id0, id1, … and queues them,
    // so the same writer must produce both the accessors and the multiRefs.
    AnswerWriter(FakeAuthService::Style style)
        : m_style(style)
    { }

    // Writes each field as a child element in the order it was added; plain strings are typed
    // soapenc:string in MultiRef style and xsd:string inline.
    QString fieldsOf(const FakeObject &o)
    {
        QString out;
        const bool axis = m_style == FakeAuthService::Style::MultiRef;
        const QString stringType
            = axis ? QStringLiteral("soapenc:string") : QStringLiteral("xsd:string");
        for (const FakeObject::Field &f : o.fields) {
            switch (f.kind) {
            case FakeObject::Field::Text:
                out += QStringLiteral("<%1 xsi:type=\"%2\">%3</%1>")
                           .arg(f.name, stringType, escape(f.text));
                break;
            case FakeObject::Field::Double:
                out += QStringLiteral("<%1 xsi:type=\"xsd:double\">%2</%1>")
                           .arg(f.name, escape(f.text));
                break;
            case FakeObject::Field::Int:
                out += QStringLiteral("<%1 xsi:type=\"xsd:int\">%2</%1>")
                           .arg(f.name, escape(f.text));
                break;
            case FakeObject::Field::Nil:
                out += QStringLiteral("<%1 xsi:type=\"%2\" xsi:nil=\"true\"/>")
                           .arg(f.name, stringType);
                break;
            // The array header carries type and count, e.g. two MedicamentoDTO items give
            // ns1:MedicamentoDTO[2]. Items without a typeName take the array's itemType. In
            // MultiRef style each item accessor repeats the field name and is an href; inline it
            // is an "item" element.
            case FakeObject::Field::Array: {
                out += QStringLiteral(
                    "<%1 soapenc:arrayType=\"ns1:%2[%3]\" xsi:type=\"soapenc:Array\">")
                           .arg(f.name, f.itemType)
                           .arg(f.items.size());
                for (const FakeObject &item : f.items) {
                    FakeObject typed = item;
                    if (typed.typeName.isEmpty())
                        typed.typeName = f.itemType;
                    out += value(axis ? f.name : QStringLiteral("item"), typed);
                }
                out += QStringLiteral("</%1>").arg(f.name);
                break;
            }
            }
        }
        return out;
    }

    // An accessor for an object: a reference to a multiRef element, or the
    // object written in place.
    QString value(const QString &accessor, const FakeObject &o)
    {
        // MultiRef style: the object is queued under the next id and only an empty element with
        // href="#idN" is returned; its content is written later by multiRefs.
        if (m_style == FakeAuthService::Style::MultiRef) {
            const QString id = QStringLiteral("id%1").arg(m_next++);
            m_pending.append({id, o});
            return QStringLiteral("<%1 href=\"#%2\"/>").arg(accessor, id);
        }
        // Inline style: the object's fields are written right here, recursively through fieldsOf.
        return QStringLiteral("<%1 xsi:type=\"ns1:%2\">%3</%1>")
            .arg(accessor, o.typeName, fieldsOf(o));
    }

    // Indexed loop, not range-for, because writing one pending object's fields can queue more (its
    // array items), which are then written later in this same loop. E.g. an answer id0 holding two
    // items queues id1 and id2 while id0 is written. The entry is copied because appending may
    // reallocate the list.
    QString multiRefs()
    {
        QString out;
        for (int i = 0; i < m_pending.size(); ++i) {
            const auto [id, o] = m_pending.at(i); // fieldsOf may append more
            const QString fields = fieldsOf(o);
            out += QStringLiteral("<multiRef id=\"%1\" soapenc:root=\"0\" "
                                  "soapenv:encodingStyle=\"%2\" xsi:type=\"ns1:%3\">%4</multiRef>")
                       .arg(id, QLatin1String(kEncNs), o.typeName, fields);
        }
        return out;
    }

private:
    // Chooses between href references with trailing multiRef elements and fully nested elements.
    FakeAuthService::Style m_style;
    // Next multiRef number; ids are unique within one envelope only.
    int m_next = 0;
    // Objects whose accessors were written but whose multiRef elements are still to come.
    QList<QPair<QString, FakeObject>> m_pending;
};

// --- Request reading --------------------------------------------------------

xmlNodePtr firstElement(xmlNodePtr parent)
{
    // Skips text and comment nodes; a null parent yields null.
    for (xmlNodePtr c = parent ? parent->children : nullptr; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE)
            return c;
    return nullptr;
}

xmlNodePtr nextElement(xmlNodePtr n)
{
    // n must not be null.
    for (xmlNodePtr c = n->next; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE)
            return c;
    return nullptr;
}

// With ns, only an attribute in that namespace URI matches; without it, only an unqualified one. A
// missing attribute and an empty one both give an empty string.
QString attr(xmlNodePtr n, const char *name, const char *ns = nullptr)
{
    xmlChar *v = ns ? xmlGetNsProp(n, X(name), X(ns)) : xmlGetNoNsProp(n, X(name));
    if (!v)
        return {};
    QString s = S(v);
    xmlFree(v);
    return s;
}

// Namespace URI of a "prefix:local" text as seen from element n.
QString qnameNs(xmlNodePtr n, const QString &qname)
{
    // With no colon the prefix is empty and the default namespace in scope is looked up. E.g.
    // "ns1:AutorizacaoDTO" resolves to the URI bound to ns1 at n; an unbound prefix yields an
    // empty string.
    const int colon = qname.indexOf(QLatin1Char(':'));
    const QByteArray prefix = colon < 0 ? QByteArray() : qname.left(colon).toUtf8();
    xmlNsPtr ns = xmlSearchNs(n->doc, n, prefix.isEmpty() ? nullptr : X(prefix.constData()));
    return ns ? S(ns->href) : QString();
}

// Resolves href="#id" references against the id attributes of the Body's direct children, the
// place multiRef elements live.
class RequestReader
{
public:
    explicit RequestReader(xmlNodePtr body)
        : m_body(body)
    {
        // Only direct children of Body are indexed; with a duplicate id the later element replaces
        // the earlier one.
        for (xmlNodePtr c = firstElement(body); c; c = nextElement(c)) {
            const QString id = attr(c, "id");
            if (!id.isEmpty())
                m_ids.insert(id, c);
        }
    }

    // The accessor supplies name and namespace; with an href, type, nil, text and children all
    // come from the referenced element instead.
    SoapNode node(xmlNodePtr accessor, int depth)
    {
        SoapNode out;
        out.name = S(accessor->name);
        out.nameNs = accessor->ns ? S(accessor->ns->href) : QString();
        xmlNodePtr target = accessor;
        const QString href = attr(accessor, "href");
        if (!href.isEmpty()) {
            out.byReference = true;
            // mid(1) drops the leading '#'.
            target = m_ids.value(href.mid(1));
            if (!target)
                return out; // dangling reference: name only
            // Records whether the referenced element sits directly under Body, as multiRefs
            // should.
            out.referenceInBody = target->parent == m_body;
            out.referencedElement = S(target->name);
        }
        const QString nil = attr(target, "nil", kXsiNs);
        // Accepts both XML Schema boolean spellings of true.
        out.nil = nil == QLatin1String("true") || nil == QLatin1String("1");
        out.xsiType = attr(target, "type", kXsiNs);
        if (!out.xsiType.isEmpty()) {
            out.xsiTypeNs = qnameNs(target, out.xsiType);
            // Text after the first colon; with no colon indexOf gives -1, so the whole text is
            // kept.
            out.xsiTypeLocal = out.xsiType.mid(out.xsiType.indexOf(QLatin1Char(':')) + 1);
        }
        out.arrayType = attr(target, "arrayType", kEncNs);
        if (!out.arrayType.isEmpty())
            out.arrayTypeNs = qnameNs(target, out.arrayType);
        // Collects only direct text and CDATA children, so an element with child elements also
        // carries the whitespace between them.
        for (xmlNodePtr c = target->children; c; c = c->next)
            if (c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE)
                out.text += S(c->content);
        // Recursion stops eight levels below the part, and m_path holds the elements on the
        // current path, so a reference cycle such as a multiRef pointing to itself ends with a
        // childless node. Erasing afterwards lets one multiRef referenced from two siblings be
        // expanded both times.
        if (depth < 8 && !m_path.count(target)) {
            m_path.insert(target);
            for (xmlNodePtr c = firstElement(target); c; c = nextElement(c))
                out.children.append(node(c, depth + 1));
            m_path.erase(target);
        }
        return out;
    }

private:
    xmlNodePtr m_body;
    QHash<QString, xmlNodePtr> m_ids;
    std::set<xmlNodePtr> m_path;
};

} // namespace

// --- SoapNode ---------------------------------------------------------------

const SoapNode *SoapNode::Child(const QString &childName) const
{
    // First child with that name only; the pointer stays valid while children is not changed.
    for (const SoapNode &c : children)
        if (c.name == childName)
            return &c;
    return nullptr;
}

// A missing child and an empty one both yield an empty string.
QString SoapNode::Text(const QString &childName) const
{
    const SoapNode *c = Child(childName);
    return c ? c->text : QString();
}

QStringList SoapNode::ChildNames() const
{
    QStringList names;
    for (const SoapNode &c : children)
        names.append(c.name);
    return names;
}

// --- FakeObject -------------------------------------------------------------

FakeObject &FakeObject::Set(const QString &field, const QString &value)
{
    // Every setter appends: setting a field twice writes two elements rather than replacing the
    // first.
    return SetRaw(field, value, Field::Text);
}

FakeObject &FakeObject::Set(const QString &field, double value)
{
    // Doubles go through formatDouble, so 1 is written as "1.0".
    return SetRaw(field, formatDouble(value), Field::Double);
}

FakeObject &FakeObject::SetInt(const QString &field, int value)
{
    return SetRaw(field, QString::number(value), Field::Int);
}

FakeObject &FakeObject::SetNil(const QString &field)
{
    return SetRaw(field, {}, Field::Nil);
}

FakeObject &FakeObject::SetRaw(const QString &field, const QString &text, Field::Kind kind)
{
    Field f;
    f.kind = kind;
    f.name = field;
    f.text = text;
    fields.append(f);
    return *this;
}

// Item objects are moved into the field and written as a SOAP array.
FakeObject &FakeObject::SetItems(
    const QString &field, QList<FakeObject> items, const QString &itemType)
{
    Field f;
    f.kind = Field::Array;
    f.name = field;
    f.items = std::move(items);
    f.itemType = itemType;
    fields.append(f);
    return *this;
}

// Each builder fixes the field order, which is also the order the elements are written in.
FakeObject FakeMedicamentoAutorizado(
    const QString &ean, double qtAutorizada, double vlMS, double vlPaciente, const QString &status)
{
    return FakeObject(QStringLiteral("MedicamentoDTO"))
        .Set(QStringLiteral("coCodigoBarra"), ean)
        .Set(QStringLiteral("inAutorizacaoMedicamento"), status)
        .Set(QStringLiteral("qtAutorizada"), qtAutorizada)
        .Set(QStringLiteral("vlPrecoSubsidiadoMS"), vlMS)
        .Set(QStringLiteral("vlPrecoSubsidiadoPaciente"), vlPaciente);
}

FakeObject FakeMedicamentoEstornado(const QString &ean, double qtEstornada, const QString &status)
{
    return FakeObject(QStringLiteral("MedicamentoDTO"))
        .Set(QStringLiteral("coCodigoBarra"), ean)
        .Set(QStringLiteral("inAutorizacaoEstorno"), status)
        .Set(QStringLiteral("qtEstornada"), qtEstornada);
}

FakeObject FakeAutorizacao(const QString &status, const QString &mensagem,
    const QString &nuAutorizacao, const QList<FakeObject> &itens)
{
    // coSolicitacaoFarmacia and noPessoa are always written as nil.
    return FakeObject(QStringLiteral("AutorizacaoDTO"))
        .SetItems(QStringLiteral("arrMedicamentoDTO"), itens)
        .SetNil(QStringLiteral("coSolicitacaoFarmacia"))
        .Set(QStringLiteral("descMensagemErro"), mensagem)
        .Set(QStringLiteral("inAutorizacaoSolicitacao"), status)
        .SetNil(QStringLiteral("noPessoa"))
        .Set(QStringLiteral("nuAutorizacao"), nuAutorizacao);
}

FakeObject FakeConfirmacaoAutorizacao(
    const QString &nuAutorizacao, const QString &nuCupomFiscal, const QList<FakeObject> &itens)
{
    // statusConfirmacao is the same fixed text whatever the arguments are.
    return FakeObject(QStringLiteral("ConfirmacaoAutorizacaoDTO"))
        .SetItems(QStringLiteral("arrMedicamentoDTO"), itens)
        .Set(QStringLiteral("nuAutorizacao"), nuAutorizacao)
        .Set(QStringLiteral("nuCupomFiscal"), nuCupomFiscal)
        .Set(QStringLiteral("statusConfirmacao"), QStringLiteral("00C"));
}

FakeObject FakeConfirmacaoRecebimento(const QString &codigoRetorno,
    const QString &statusRecebimento, const QString &nuAutorizacao, const QString &cupomVinculado,
    const QList<FakeObject> &itens)
{
    return FakeObject(QStringLiteral("ConfirmacaoRecebimentoDTO"))
        .SetItems(QStringLiteral("arrMedicamentoDTO"), itens)
        .Set(QStringLiteral("codigoRetorno"), codigoRetorno)
        .Set(QStringLiteral("cupomVinculado"), cupomVinculado)
        .Set(QStringLiteral("nuAutorizacao"), nuAutorizacao)
        .Set(QStringLiteral("statusRecebimento"), statusRecebimento);
}

FakeObject FakeConfirmacaoEstorno(const QString &situacao, const QString &mensagem,
    const QString &nuEstorno, const QList<FakeObject> &itens)
{
    return FakeObject(QStringLiteral("ConfirmacaoEstornoDTO"))
        .SetItems(QStringLiteral("arrMedicamentoDTO"), itens)
        .Set(QStringLiteral("descMensagemErro"), mensagem)
        .Set(QStringLiteral("inSituacaoEstorno"), situacao)
        .Set(QStringLiteral("nuEstorno"), nuEstorno);
}

// --- FakeReply --------------------------------------------------------------

FakeReply::FakeReply(FakeObject answer)
    : m_kind(Kind::Answer)
    , m_answer(std::move(answer))
{ }

// Each factory fills only the members its kind uses; respond reads the rest by kind.
FakeReply FakeReply::Fault(const QString &faultString, const QString &faultCode)
{
    FakeReply r;
    r.m_kind = Kind::Fault;
    r.m_faultString = faultString;
    r.m_faultCode = faultCode;
    return r;
}

// HttpStatus and Raw are sent alike: given status, body and content type, with no SOAP wrapping.
FakeReply FakeReply::HttpStatus(int status, const QByteArray &body, const QByteArray &contentType)
{
    FakeReply r;
    r.m_kind = Kind::HttpStatus;
    r.m_status = status;
    r.m_body = body;
    r.m_contentType = contentType;
    return r;
}

FakeReply FakeReply::Drop()
{
    FakeReply r;
    r.m_kind = Kind::Drop;
    return r;
}

FakeReply FakeReply::Hang()
{
    FakeReply r;
    r.m_kind = Kind::Hang;
    return r;
}

FakeReply FakeReply::Raw(const QByteArray &body, int status, const QByteArray &contentType)
{
    FakeReply r;
    r.m_kind = Kind::Raw;
    r.m_status = status;
    r.m_body = body;
    r.m_contentType = contentType;
    return r;
}

// The handler runs at answer time with the decoded request and returns the reply actually sent.
FakeReply FakeReply::Handler(std::function<FakeReply(const FakeRequest &)> handler)
{
    FakeReply r;
    r.m_kind = Kind::Handler;
    r.m_handler = std::move(handler);
    return r;
}

// --- Envelopes --------------------------------------------------------------

QByteArray FakeAuthService::AnswerEnvelope(
    const QString &operation, const QString &ns, const FakeObject &answer, Style style)
{
    // The answer is copied so a missing typeName can be filled from the operation without touching
    // the caller's object.
    FakeObject typed = answer;
    if (typed.typeName.isEmpty())
        typed.typeName = returnTypeOf(operation);
    AnswerWriter writer(style);
    QString body;
    // MultiRef style: the accessor is named "<operation>Return", encodingStyle sits on the
    // Response element, and the multiRef elements follow it as Body siblings. value must run
    // before multiRefs so the queue is filled.
    if (style == Style::MultiRef) {
        const QString ret = writer.value(operation + QStringLiteral("Return"), typed);
        body = QStringLiteral("<ns1:%1Response soapenv:encodingStyle=\"%2\">%3</ns1:%1Response>")
                   .arg(operation, QLatin1String(kEncNs), ret)
            + writer.multiRefs();
    } else {
        // Inline style: a "return" element holds the whole object, and encodingStyle is set on
        // Body instead.
        body = QStringLiteral("<ns1:%1Response>%2</ns1:%1Response>")
                   .arg(operation, writer.value(QStringLiteral("return"), typed));
    }
    // ns1 is bound to the request's operation namespace, so the response echoes whatever namespace
    // the client used.
    const QString envelope
        = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                         "<soapenv:Envelope xmlns:soapenv=\"%1\" xmlns:xsd=\"%2\" xmlns:xsi=\"%3\" "
                         "xmlns:soapenc=\"%4\" xmlns:ns1=\"%5\">"
                         "<soapenv:Body%6>%7</soapenv:Body></soapenv:Envelope>")
              .arg(QLatin1String(kEnvNs), QLatin1String(kXsdNs), QLatin1String(kXsiNs),
                  QLatin1String(kEncNs), escape(ns),
                  style == Style::Inline
                      ? QStringLiteral(" soapenv:encodingStyle=\"%1\"").arg(QLatin1String(kEncNs))
                      : QString(),
                  body);
    return envelope.toUtf8();
}

// Fault codes and strings are escaped.
QByteArray FakeAuthService::FaultEnvelope(const QString &faultString, const QString &faultCode)
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                          "<soapenv:Envelope xmlns:soapenv=\"%1\"><soapenv:Body><soapenv:Fault>"
                          "<faultcode>%2</faultcode><faultstring>%3</faultstring>"
                          "<detail/></soapenv:Fault></soapenv:Body></soapenv:Envelope>")
        .arg(QLatin1String(kEnvNs), escape(faultCode), escape(faultString))
        .toUtf8();
}

// On each failure step decodeError is set and the partly filled request returned; the caller turns
// it into a client fault. Parsing never goes to the network and prints no libxml2 errors.
FakeRequest FakeAuthService::DecodeRequest(const QByteArray &xml)
{
    FakeRequest r;
    r.rawXml = xml;
    xmlDocPtr doc = xmlReadMemory(xml.constData(), int(xml.size()), "request.xml", nullptr,
        XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (!doc) {
        r.decodeError = QStringLiteral("XML mal formado");
        return r;
    }
    xmlNodePtr root = xmlDocGetRootElement(doc);
    xmlNodePtr body = nullptr;
    // The root must be Envelope in the SOAP 1.1 namespace; the first Body child in that namespace
    // is taken.
    if (root && S(root->name) == QLatin1String("Envelope") && root->ns
        && S(root->ns->href) == QLatin1String(kEnvNs))
        for (xmlNodePtr c = firstElement(root); c && !body; c = nextElement(c))
            if (S(c->name) == QLatin1String("Body") && c->ns
                && S(c->ns->href) == QLatin1String(kEnvNs))
                body = c;
    if (!body) {
        r.decodeError = QStringLiteral("não é um envelope SOAP 1.1");
        xmlFreeDoc(doc);
        return r;
    }
    xmlNodePtr call = nullptr;
    // The operation element is the first Body child without an id, so multiRef elements are
    // skipped even if they come first.
    for (xmlNodePtr c = firstElement(body); c && !call; c = nextElement(c))
        if (attr(c, "id").isEmpty())
            call = c;
    if (!call) {
        r.decodeError = QStringLiteral("sem elemento de operação");
        xmlFreeDoc(doc);
        return r;
    }
    r.operation = S(call->name);
    r.operationNs = call->ns ? S(call->ns->href) : QString();
    // encodingStyle is searched from the call element up through its ancestors; the nearest one
    // wins, and the walk ends at the document node.
    for (xmlNodePtr n = call; n && n->type == XML_ELEMENT_NODE; n = n->parent) {
        const QString style = attr(n, "encodingStyle", kEnvNs);
        if (!style.isEmpty()) {
            r.encodingStyle = style;
            break;
        }
    }
    // Every child of the call becomes a part in order; in0 and in1 are also kept apart, a repeated
    // name overwriting the earlier one.
    RequestReader reader(body);
    for (xmlNodePtr c = firstElement(call); c; c = nextElement(c)) {
        SoapNode part = reader.node(c, 0);
        if (part.name == QLatin1String("in0"))
            r.in0 = part;
        else if (part.name == QLatin1String("in1"))
            r.in1 = part;
        r.parts.append(part);
    }
    // SoapNode holds QString copies of the document's data, so freeing it leaves the decoded
    // request intact.
    xmlFreeDoc(doc);
    return r;
}

// --- The server -------------------------------------------------------------

struct FakeAuthService::State
{
    // Shared through shared_ptr; the request handler holds a raw pointer to it.
    httplib::Server server;
    std::thread thread;
    int port = 0;
    // Guards requests, replies, style, releaseHung and stopping.
    mutable std::mutex mutex;
    std::condition_variable released;
    bool releaseHung = false;
    bool stopping = false;
    Style style = Style::MultiRef;
    QList<FakeRequest> requests;
    RepliesByOperation<FakeReply> replies;

    // Called with the mutex held; an operation with no reply left gets a fault naming it.
    FakeReply next(const QString &operation)
    {
        if (std::optional<FakeReply> reply = replies.Next(operation))
            return *reply;
        return FakeReply::Fault(
            QStringLiteral("Nenhuma resposta programada para a operação %1.").arg(operation));
    }

    void respond(
        FakeReply reply, const FakeRequest &request, Style answerStyle, httplib::Response &res)
    {
        // A handler may return another handler; after eight resolutions a remaining Handler is
        // answered as a bare 500.
        for (int guard = 0; reply.m_kind == FakeReply::Kind::Handler && guard < 8; ++guard)
            reply = reply.m_handler(request);
        switch (reply.m_kind) {
        case FakeReply::Kind::Answer:
            res.status = 200;
            res.set_content(
                AnswerEnvelope(request.operation, request.operationNs, reply.m_answer, answerStyle)
                    .toStdString(),
                "text/xml; charset=utf-8");
            break;
        case FakeReply::Kind::Fault:
            // SOAP 1.1 sends faults with HTTP status 500.
            res.status = 500;
            res.set_content(FaultEnvelope(reply.m_faultString, reply.m_faultCode).toStdString(),
                "text/xml; charset=utf-8");
            break;
        case FakeReply::Kind::HttpStatus:
        case FakeReply::Kind::Raw:
            res.status = reply.m_status;
            res.set_content(reply.m_body.toStdString(), reply.m_contentType.toStdString());
            break;
        case FakeReply::Kind::Drop:
            DropConnection(res, "text/xml; charset=utf-8");
            break;
        // Blocks this server thread until ReleaseHung or the destructor, then answers 503.
        // releaseHung is never reset, so later Hang replies return at once.
        case FakeReply::Kind::Hang: {
            std::unique_lock lock(mutex);
            released.wait(lock, [this] { return releaseHung || stopping; });
            res.status = 503;
            break;
        }
        case FakeReply::Kind::Handler:
            res.status = 500;
            break;
        }
    }
};

FakeAuthService::FakeAuthService()
    : m_state(std::make_shared<State>())
{
    State *s = m_state.get();
    // Registered for every path. Decoding and respond run outside the lock; only recording the
    // request and taking a reply are locked. respond must not run under the lock, because Hang
    // locks the same non-recursive mutex.
    s->server.Post(".*", [s](const httplib::Request &req, httplib::Response &res) {
        FakeRequest request = DecodeRequest(QByteArray::fromStdString(req.body));
        request.path = QString::fromStdString(req.path);
        request.soapAction = req.has_header("SOAPAction")
            ? QByteArray::fromStdString(req.get_header_value("SOAPAction"))
            : QByteArray();
        request.contentType = QByteArray::fromStdString(req.get_header_value("Content-Type"));
        std::optional<FakeReply> reply;
        Style style;
        {
            std::lock_guard lock(s->mutex);
            s->requests.append(request);
            style = s->style;
            // A request that failed to decode consumes no programmed reply and is answered as a
            // client fault.
            if (!request.decodeError.isEmpty())
                reply = FakeReply::Fault(
                    QStringLiteral("Requisição inválida: ") + request.decodeError,
                    QStringLiteral("soapenv:Client"));
            else
                reply = s->next(request.operation);
        }
        s->respond(*reply, request, style, res);
    });
    // The port returned by ServeOnLoopback is what Port and Url report.
    s->port = ServeOnLoopback(s->server, s->thread);
}

// stopping is set under the lock and waiters woken before the server stops, so handlers stuck in
// Hang finish first.
FakeAuthService::~FakeAuthService()
{
    {
        std::lock_guard lock(m_state->mutex);
        m_state->stopping = true;
    }
    m_state->released.notify_all();
    StopServing(m_state->server, m_state->thread);
}

int FakeAuthService::Port() const
{
    return m_state->port;
}

// The server answers any path; the path the client used is kept in each request's path.
QString FakeAuthService::Url() const
{
    return QStringLiteral(
        "http://127.0.0.1:%1/farmaciapopular-autorizador/services/ServicoSolicitacaoWS")
        .arg(m_state->port);
}

// Programming replies locks the mutex, so it may happen while the server is handling calls.
void FakeAuthService::On(const QString &operation, FakeReply reply)
{
    std::lock_guard lock(m_state->mutex);
    m_state->replies.On(operation, std::move(reply));
}

void FakeAuthService::Then(const QString &operation, FakeReply reply)
{
    std::lock_guard lock(m_state->mutex);
    m_state->replies.Then(operation, std::move(reply));
}

void FakeAuthService::FailTimes(const QString &operation, int times)
{
    // Queues faults numbered from 1; zero or a negative count queues nothing.
    for (int i = 1; i <= times; ++i)
        Then(operation, FakeReply::Fault(QStringLiteral("Falha simulada %1").arg(i)));
}

// Queues the same failure reply times times.
void FakeAuthService::FailTimes(const QString &operation, int times, const FakeReply &failure)
{
    for (int i = 0; i < times; ++i)
        Then(operation, failure);
}

void FakeAuthService::SetStyle(Style style)
{
    std::lock_guard lock(m_state->mutex);
    m_state->style = style;
}

// Returns a copy taken under the lock, so callers may iterate while the server keeps recording.
QList<FakeRequest> FakeAuthService::Requests() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->requests;
}

// Filters a snapshot; Count counts that same snapshot.
QList<FakeRequest> FakeAuthService::Requests(const QString &operation) const
{
    QList<FakeRequest> out;
    for (const FakeRequest &r : Requests())
        if (r.operation == operation)
            out.append(r);
    return out;
}

int FakeAuthService::Count(const QString &operation) const
{
    return int(Requests(operation).size());
}

// A default FakeRequest when nothing has been received.
FakeRequest FakeAuthService::LastRequest() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->requests.isEmpty() ? FakeRequest() : m_state->requests.last();
}

void FakeAuthService::ClearRequests()
{
    std::lock_guard lock(m_state->mutex);
    m_state->requests.clear();
}

// Releases every current and future Hang reply; it cannot be undone.
void FakeAuthService::ReleaseHung()
{
    {
        std::lock_guard lock(m_state->mutex);
        m_state->releaseHung = true;
    }
    m_state->released.notify_all();
}

} // namespace testing_support
