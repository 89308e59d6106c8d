/*
 * Serves HTTPS on the loopback interface in the role of the tax authority's NF-e web services.
 * Every POST goes through handle: describe reads the transport (path, content type, SOAP action,
 * client certificate), and readEnvelope and its helpers check the envelope, the message namespace,
 * the schema, each key's check digit and each signature. The request is recorded before an answer
 * is chosen from the scripted Answer mode. Authorised notes are kept by key for protocol queries,
 * and asynchronous batches are kept by receipt number until queried, processed by ProcessPending
 * or forgotten. The test thread and the server thread share State, so its mutable script fields
 * are used under its mutex.
 */
#include "tests/fakes/FakeSefaz.h"

#include "tests/fakes/LoopbackServer.h"

#include "platform/nfe/Assinatura.h"
#include "platform/nfe/NFeTypes.h"
#include "platform/nfe/XmlElemento.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <httplib.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlschemas.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <zlib.h>

#include <chrono>
#include <mutex>
#include <sys/socket.h>
#include <thread>

namespace testing_support {

namespace {

// The SOAP 1.2 envelope namespace, required on the request's root and used in every answer.
const char *kSoap12 = "http://www.w3.org/2003/05/soap-envelope";
const char *kNFe = "http://www.portalfiscal.inf.br/nfe";

QString str(const xmlChar *text)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(text));
}

// Skips text and comment children, so whitespace between tags does not count; a null node yields
// nullptr.
xmlNodePtr firstElement(xmlNodePtr node)
{
    for (xmlNodePtr c = node ? node->children : nullptr; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE)
            return c;
    return nullptr;
}

// Looks only at direct children and compares local names, so the namespace of a match is not
// checked.
QList<xmlNodePtr> elements(xmlNodePtr node, const char *name)
{
    QList<xmlNodePtr> out;
    for (xmlNodePtr c = node ? node->children : nullptr; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE && xmlStrcmp(c->name, BAD_CAST name) == 0)
            out << c;
    return out;
}

QString nsOf(xmlNodePtr node)
{
    return node && node->ns ? str(node->ns->href) : QString();
}

// Returns the whole text content of the first direct child with that name, nested text included;
// an absent child or a null node gives an empty string.
QString text(xmlNodePtr node, const char *name)
{
    for (xmlNodePtr c = node ? node->children : nullptr; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE && xmlStrcmp(c->name, BAD_CAST name) == 0) {
            xmlChar *t = xmlNodeGetContent(c);
            const QString s = str(t);
            xmlFree(t);
            return s;
        }
    return QString();
}

// libxml structured-error callback: ctx is the QStringList that validate passes, and trimming
// drops the newline that ends libxml's messages.
void collect(void *ctx, xmlErrorPtr error)
{
    if (error && error->message)
        static_cast<QStringList *>(ctx)->append(QString::fromUtf8(error->message).trimmed());
}

// An empty result means the document passed. Each early failure (missing schema, schema that does
// not compile, payload that does not parse) gives a single message instead. The schema is compiled
// anew on every call.
QStringList validate(const QByteArray &xml, const QString &schemaFile)
{
    if (!QFile::exists(schemaFile))
        return {QStringLiteral("schema %1 not found").arg(schemaFile)};
    QStringList errors;
    const QByteArray path = QFile::encodeName(schemaFile);
    xmlSchemaParserCtxtPtr pctx = xmlSchemaNewParserCtxt(path.constData());
    xmlSchemaPtr schema = xmlSchemaParse(pctx);
    xmlSchemaFreeParserCtxt(pctx);
    if (!schema)
        return {QStringLiteral("schema %1 did not compile").arg(schemaFile)};
    // XML_PARSE_NONET keeps the parser from fetching anything over the network.
    xmlDocPtr doc = xmlReadMemory(xml.constData(), xml.size(), nullptr, "UTF-8", XML_PARSE_NONET);
    if (!doc) {
        xmlSchemaFree(schema);
        return {QStringLiteral("payload is not XML")};
    }
    xmlSchemaValidCtxtPtr vctx = xmlSchemaNewValidCtxt(schema);
    xmlSchemaSetValidStructuredErrors(vctx, collect, &errors);
    // A failed validation that reported no message still yields one entry, so an empty list always
    // means valid.
    if (xmlSchemaValidateDoc(vctx, doc) != 0 && errors.isEmpty())
        errors << QStringLiteral("invalid");
    xmlSchemaFreeValidCtxt(vctx);
    xmlFreeDoc(doc);
    xmlSchemaFree(schema);
    return errors;
}

// Mod-11 check digit of an access key, written again here so that the fake
// does not trust the component's own routine.
bool keyDigitOk(const QString &key)
{
    // The first 43 characters must be digits, weighted 2 to 9 from the right and then again from
    // 2. A remainder of 0 or 1 asks for digit 0 and any other remainder r for 11 - r, so a
    // remainder of 5 needs a final 6. A non-digit last character has digitValue -1 and never
    // matches.
    if (key.size() != 44)
        return false;
    int sum = 0, weight = 2;
    for (int i = 42; i >= 0; --i) {
        if (!key.at(i).isDigit())
            return false;
        sum += key.at(i).digitValue() * weight;
        weight = weight == 9 ? 2 : weight + 1;
    }
    const int rest = sum % 11;
    return (rest < 2 ? 0 : 11 - rest) == key.at(43).digitValue();
}

QByteArray gunzip(const QByteArray &data)
{
    z_stream z = {};
    // Window bits 15 + 32 let zlib detect a gzip or zlib header by itself.
    if (inflateInit2(&z, 15 + 32) != Z_OK)
        return QByteArray();
    QByteArray out;
    char buffer[16384];
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    z.avail_in = uInt(data.size());
    int rc = Z_OK;
    // Each pass empties the 16 KiB buffer into out; the loop stops on the first code other than
    // Z_OK.
    while (rc == Z_OK) {
        z.next_out = reinterpret_cast<Bytef *>(buffer);
        z.avail_out = sizeof buffer;
        rc = inflate(&z, Z_NO_FLUSH);
        out.append(buffer, int(sizeof buffer - z.avail_out));
    }
    inflateEnd(&z);
    // Only a complete stream counts: truncated or corrupt data gives an empty array, which then
    // fails to parse as XML.
    return rc == Z_STREAM_END ? out : QByteArray();
}

// What the fake keeps of one note in a batch: the key taken from its Id, the signature's digest
// value and its environment, all echoed into its protocol.
struct Note
{
    QString key;
    QString digest;
    QString tpAmb;
};

// A note the fake authorised: what the protocol query answers with.
// A note the authority decided on and keeps: authorised or denied.
struct Authorised
{
    QByteArray protNFe;
    int status = 100;
};

// A batch taken for later processing.
struct Batch
{
    QList<Note> notes;
    QString versao;
};

const char *kSoapType = "application/soap+xml; charset=utf-8";

// What a request's payload asks for, as far as the answer needs it.
struct Asked
{
    // These defaults hold only when the payload is never reached; readPayload overwrites versao,
    // leaving it empty when the attribute is missing.
    QString versao = QStringLiteral("4.00");
    QString tpAmb = QStringLiteral("2");
    QString nRec; // receipt query
    QString key; // key query
    QList<Note> notes; // authorisation batch
    // The namespace of nfeDadosMsg, reused as the namespace of nfeResultMsg in the answer.
    QString wsdlNs;
};

} // namespace

// Everything the server thread and the test share. The fields from mutex down are read and written
// only while the mutex is held; schemaFolder is set before serving starts.
struct FakeSefaz::State
{
    std::unique_ptr<httplib::SSLServer> server;
    std::thread thread;
    int port = 0;
    QString schemaFolder;

    mutable std::mutex mutex;
    Answer answer = Answer::Authorize;
    int rejectStatus = 704;
    QString rejectReason = QStringLiteral("Rejeição: NFC-e com Data-Hora de emissão atrasada");
    // The same nProt is given to every note authorised until SetProtocol changes it.
    QString protocol = QStringLiteral("143250000000042");
    QList<FakeSefazRequest> requests;
    std::function<void(const FakeSefazRequest &)> onRequest;
    QHash<QString, Batch> pending; // nRec -> its batch
    QHash<QString, QByteArray> processed; // nRec -> the protocols of its result
    // Receipt queries seen per nRec, so the first one can answer that the batch is in processing.
    QHash<QString, int> polls;
    QHash<QString, Authorised> authorised; // key -> its protocol
    int keyLag = 0; // key queries still to answer 217

    // Wraps a result in nfeResultMsg under the request's own message namespace.
    QByteArray envelope(const QString &ns, const QByteArray &ret) const
    {
        return "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope xmlns:soap=\""
            + QByteArray(kSoap12)
            + "\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
              "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\"><soap:Body><nfeResultMsg xmlns=\""
            + ns.toUtf8() + "\">" + ret + "</nfeResultMsg></soap:Body></soap:Envelope>";
    }

    // Any status other than 150 and 302 gets the plain authorised text.
    static QString motivoDecisao(int status)
    {
        if (status == 150)
            return QStringLiteral("Autorizado o uso da NF-e, autorização fora de prazo");
        if (status == 302)
            return QStringLiteral("Uso Denegado: Irregularidade fiscal do destinatário");
        return QStringLiteral("Autorizado o uso da NF-e");
    }

    // The protocols of `notes`; notes given a protocol (authorised, or
    // denied with status 302) are kept for the query.
    QByteArray protocols(
        const QList<Note> &notes, const QString &versao, bool authorize, int status = 100)
    {
        QByteArray out;
        // One receipt time is used for the whole batch.
        const QString now = nfe::DateTimeTZ(QDateTime::currentDateTime());
        for (const Note &n : notes) {
            QByteArray prot = "<protNFe versao=\"" + versao.toUtf8() + "\"><infProt><tpAmb>"
                + n.tpAmb.toUtf8() + "</tpAmb><verAplic>FAKE-SEFAZ-1.0</verAplic><chNFe>"
                + n.key.toUtf8() + "</chNFe><dhRecbto>" + now.toUtf8() + "</dhRecbto>";
            // Authorised or denied notes get nProt and the given status; rejected ones get only
            // digVal, rejectStatus and the escaped rejectReason.
            if (authorize)
                prot += "<nProt>" + protocol.toUtf8() + "</nProt><digVal>" + n.digest.toUtf8()
                    + "</digVal><cStat>" + QByteArray::number(status) + "</cStat><xMotivo>"
                    + motivoDecisao(status).toUtf8() + "</xMotivo>";
            else
                prot += "<digVal>" + n.digest.toUtf8() + "</digVal><cStat>"
                    + QByteArray::number(rejectStatus) + "</cStat><xMotivo>"
                    + rejectReason.toHtmlEscaped().toUtf8() + "</xMotivo>";
            prot += "</infProt></protNFe>";
            // Only decided notes are kept, replacing any earlier protocol for the same key;
            // rejected notes stay unknown to key queries, which answer them 217.
            if (authorize)
                authorised.insert(n.key, Authorised {prot, status});
            out += prot;
        }
        return out;
    }

    // Opens a result element without closing it: each caller appends its children and the closing
    // tag. The reason is escaped, so & becomes &amp;.
    QByteArray retHead(const char *element, const QString &versao, const QString &tpAmb, int cStat,
        const QString &xMotivo) const
    {
        return "<" + QByteArray(element) + " xmlns=\"" + QByteArray(kNFe) + "\" versao=\""
            + versao.toUtf8() + "\"><tpAmb>" + tpAmb.toUtf8()
            + "</tpAmb><verAplic>FAKE-SEFAZ-1.0</verAplic><cStat>" + QByteArray::number(cStat)
            + "</cStat><xMotivo>" + xMotivo.toHtmlEscaped().toUtf8()
            + "</xMotivo><cUF>43</cUF><dhRecbto>"
            + nfe::DateTimeTZ(QDateTime::currentDateTime()).toUtf8() + "</dhRecbto>";
    }

    void handle(const httplib::Request &req, httplib::Response &res)
    {
        // Parsing and checking happen before the lock is taken, so a slow validation does not
        // block the test thread.
        FakeSefazRequest r = describe(req);
        Asked asked;
        readEnvelope(r, asked);

        std::lock_guard<std::mutex> lock(mutex);
        requests << r;
        // The hook runs with the mutex held, so it must not call FakeSefaz methods that lock it.
        if (onRequest)
            onRequest(r);
        const bool valid = r.problems.isEmpty();
        // Every answer defaults to HTTP 200; only faults and dropped connections change it.
        res.status = 200;
        // Scripted failures are checked before the request's validity, so invalid requests get
        // them too.
        if (answerScriptedFailure(req, res, r, asked))
            return;
        if (r.operation == QLatin1String("consultaProtocolo"))
            answerKeyQuery(res, asked, valid);
        else if (r.operation == QLatin1String("retAutorizacao"))
            answerReceiptQuery(res, asked, valid);
        else
            answerBatch(req, res, asked, valid);
    }

    // What the transport tells: path, content type and SOAP action, the
    // client certificate, and which service was called.
    static FakeSefazRequest describe(const httplib::Request &req)
    {
        FakeSefazRequest r;
        r.path = QString::fromStdString(req.path);
        r.contentType = QString::fromStdString(req.get_header_value("Content-Type"));
        r.body = QByteArray::fromStdString(req.body);
        // The action comes from the Content-Type parameter: for application/soap+xml; action="X"
        // it is X, and otherwise it is empty.
        const auto action
            = QRegularExpression(QStringLiteral("action=\"([^\"]*)\"")).match(r.contentType);
        r.action = action.hasMatch() ? action.captured(1) : QString();
        if (req.ssl) {
            // The get1 variant adds a reference, which X509_free releases below.
            if (X509 *peer = SSL_get1_peer_certificate(req.ssl)) {
                r.clientCertificate = true;
                char buffer[512] = {};
                X509_NAME_oneline(X509_get_subject_name(peer), buffer, sizeof buffer);
                r.clientSubject = QString::fromUtf8(buffer);
                X509_free(peer);
            }
        }
        if (!r.clientCertificate)
            r.problems << QStringLiteral("no client certificate");
        // RetAutorizacao is matched first; any path matching neither word is treated as an
        // authorisation.
        if (r.path.contains(QLatin1String("RetAutorizacao"), Qt::CaseInsensitive))
            r.operation = QStringLiteral("retAutorizacao");
        else if (r.path.contains(QLatin1String("Consulta"), Qt::CaseInsensitive))
            r.operation = QStringLiteral("consultaProtocolo");
        else
            r.operation = QStringLiteral("autorizacao");
        if (!r.contentType.startsWith(QLatin1String("application/soap+xml")))
            r.problems << QStringLiteral("content type is not SOAP 1.2: ") + r.contentType;
        return r;
    }

    void readEnvelope(FakeSefazRequest &r, Asked &asked) const
    {
        xmlDocPtr doc = xmlReadMemory(r.body.constData(), r.body.size(), nullptr, "UTF-8",
            XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
        xmlNodePtr root = doc ? xmlDocGetRootElement(doc) : nullptr;
        // The root must be an Envelope in the SOAP 1.2 namespace; a missing Body leaves
        // readMessage a null node, reported as no nfeDadosMsg.
        if (!root || xmlStrcmp(root->name, BAD_CAST "Envelope")
            || nsOf(root) != QLatin1String(kSoap12))
            r.problems << QStringLiteral("not a SOAP 1.2 envelope");
        else
            readMessage(firstElement(elements(root, "Body").value(0)), r, asked);
        if (doc)
            xmlFreeDoc(doc);
    }

    // A message namespace ending in 4 expects /nfeConsultaNF and any other one /nfeConsultaNF2;
    // readMessage adds the Zip suffix.
    static QString expectedMethod(const QString &operation, const QString &wsdlNs)
    {
        if (operation == QLatin1String("consultaProtocolo"))
            return wsdlNs.endsWith(QLatin1String("4")) ? QStringLiteral("/nfeConsultaNF")
                                                       : QStringLiteral("/nfeConsultaNF2");
        return operation == QLatin1String("autorizacao") ? QStringLiteral("/nfeAutorizacaoLote")
                                                         : QStringLiteral("/nfeRetAutorizacaoLote");
    }

    // The payload of a compressed message: base64 of gzip of the XML.
    static xmlDocPtr inflateMessage(xmlNodePtr msg)
    {
        // Decodes the base64, inflates it and parses the result; any failing step ends in a null
        // document.
        xmlChar *content = xmlNodeGetContent(msg);
        const QByteArray unzipped
            = gunzip(QByteArray::fromBase64(QByteArray(reinterpret_cast<const char *>(content))));
        xmlFree(content);
        return xmlReadMemory(unzipped.constData(), unzipped.size(), nullptr, "UTF-8",
            XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    }

    // The nfeDadosMsg (or nfeDadosMsgZip) element: its namespace must match
    // the SOAP action, and it carries the payload.
    void readMessage(xmlNodePtr msg, FakeSefazRequest &r, Asked &asked) const
    {
        const bool zipped = msg && !xmlStrcmp(msg->name, BAD_CAST "nfeDadosMsgZip");
        if (!msg || (xmlStrcmp(msg->name, BAD_CAST "nfeDadosMsg") && !zipped))
            r.problems << QStringLiteral("no nfeDadosMsg in the body");
        // The checks go on even without a message, so one bad request can list several problems: a
        // wrong namespace and action as well as an empty nfeDadosMsg.
        asked.wsdlNs = nsOf(msg);
        QString method = expectedMethod(r.operation, asked.wsdlNs);
        xmlDocPtr zipDoc = nullptr;
        if (zipped) {
            method += QStringLiteral("Zip");
            zipDoc = inflateMessage(msg);
            if (!zipDoc)
                r.problems << QStringLiteral("compressed message does not inflate to XML");
        }
        if (!asked.wsdlNs.startsWith(QLatin1String("http://www.portalfiscal.inf.br/nfe/wsdl/")))
            r.problems << QStringLiteral("wrong message namespace: ") + asked.wsdlNs;
        // The action must be the namespace followed by the method, for example the namespace plus
        // /nfeAutorizacaoLoteZip for a compressed batch.
        if (r.action != asked.wsdlNs + method)
            r.problems << QStringLiteral("wrong SOAP action: ") + r.action;
        xmlNodePtr payload
            = zipped ? (zipDoc ? xmlDocGetRootElement(zipDoc) : nullptr) : firstElement(msg);
        if (!payload)
            r.problems << QStringLiteral("empty nfeDadosMsg");
        else
            readPayload(payload, r, asked);
        if (zipDoc)
            xmlFreeDoc(zipDoc);
    }

    // The payload is checked against its schema, then read by its kind.
    void readPayload(xmlNodePtr payload, FakeSefazRequest &r, Asked &asked) const
    {
        xmlChar *v = xmlGetProp(payload, BAD_CAST "versao");
        asked.versao = v ? str(v) : QString();
        xmlFree(v);
        const QByteArray xml = nfe::ElementoIsoladoXML(payload);
        const QString element = str(payload->name);
        // The schema file comes from the root name and version: enviNFe with versao 4.00 reads
        // enviNFe_v4.00.xsd from schemaFolder, while a missing versao looks for enviNFe_v.xsd and
        // fails as not found.
        const QString schema
            = QDir(schemaFolder).filePath(QStringLiteral("%1_v%2.xsd").arg(element, asked.versao));
        // Schema errors are recorded but do not stop reading, so the keys are still collected.
        for (const QString &e : validate(xml, schema))
            r.problems << QStringLiteral("schema: ") + e;
        if (element == QLatin1String("enviNFe")) {
            readBatch(payload, r, asked);
        } else if (element == QLatin1String("consReciNFe")) {
            asked.nRec = text(payload, "nRec");
            asked.tpAmb = text(payload, "tpAmb");
        } else if (element == QLatin1String("consSitNFe")) {
            asked.key = text(payload, "chNFe");
            asked.tpAmb = text(payload, "tpAmb");
            r.chaves << asked.key;
        } else {
            r.problems << QStringLiteral("unexpected payload ") + element;
        }
    }

    // The notes of an authorisation batch, each with its key check digit
    // and its signature verified.
    static void readBatch(xmlNodePtr payload, FakeSefazRequest &r, Asked &asked)
    {
        r.idLote = text(payload, "idLote");
        for (xmlNodePtr nfeNode : elements(payload, "NFe")) {
            xmlNodePtr inf = elements(nfeNode, "infNFe").value(0);
            xmlChar *id = inf ? xmlGetProp(inf, BAD_CAST "Id") : nullptr;
            const QString idText = id ? str(id) : QString();
            xmlFree(id);
            Note note;
            // The key is the Id without its first three characters; a missing infNFe or Id leaves
            // it empty, which fails the check digit.
            note.key = idText.mid(3);
            note.tpAmb = text(elements(inf, "ide").value(0), "tpAmb");
            // The tpAmb of the last note becomes the environment in the answer head.
            asked.tpAmb = note.tpAmb;
            r.chaves << note.key;
            if (!keyDigitOk(note.key))
                r.problems << QStringLiteral("bad key check digit: ") + note.key;
            const QByteArray nfeXml = nfe::ElementoIsoladoXML(nfeNode);
            QString error;
            // The signature is checked on the NFe element alone, against its Id.
            if (!nfe::VerificarAssinaturaXML(nfeXml, idText, &error))
                r.problems << QStringLiteral("signature: ") + error;
            note.digest = nfe::DigestValueXML(nfeXml);
            asked.notes << note;
        }
    }

    void reply(httplib::Response &res, const QString &wsdlNs, const QByteArray &ret) const
    {
        res.set_content(envelope(wsdlNs, ret).toStdString(), kSoapType);
    }

    // The request was read; the connection goes down before any answer is
    // written.
    static void dropConnection(const httplib::Request &req, httplib::Response &res)
    {
        // Shutting the socket makes the client see the connection close with no response; without
        // TLS only the 500 status is set.
        if (req.ssl)
            ::shutdown(SSL_get_fd(req.ssl), SHUT_RDWR);
        res.status = 500;
    }

    // Receipt queries are lost after an asynchronous batch.
    bool receiptQueriesLost() const
    {
        return answer == Answer::AsyncThenDrop || answer == Answer::AsyncThenDropAll
            || answer == Answer::AsyncDeniedThenDropAll;
    }

    // Key queries are lost too.
    bool keyQueriesLost() const
    {
        return answer == Answer::AsyncThenDropAll || answer == Answer::AsyncDeniedThenDropAll;
    }

    // The failures a test asked for, whatever the request: a SOAP fault, a
    // page that is not SOAP, a dropped connection. True when one answered.
    bool answerScriptedFailure(const httplib::Request &req, httplib::Response &res,
        const FakeSefazRequest &r, const Asked &asked)
    {
        if (answer == Answer::Fault) {
            res.status = 500;
            res.set_content(
                std::string(
                    "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope xmlns:soap=\"")
                    + kSoap12
                    + "\"><soap:Body><soap:Fault><soap:Code><soap:Value>soap:Receiver</soap:Value>"
                      "</soap:Code><soap:Reason><soap:Text xml:lang=\"pt\">Servidor da SEFAZ em "
                      "manutencao</soap:Text></soap:Reason></soap:Fault></soap:Body></"
                      "soap:Envelope>",
                kSoapType);
            return true;
        }
        if (answer == Answer::Garbage) {
            // HTTP 200 with a cut-off HTML page, a body that cannot be read as SOAP.
            res.set_content("<html><body>Erro interno", "text/html");
            return true;
        }
        if (answer == Answer::DropAll) {
            dropConnection(req, res);
            return true;
        }
        if (answer == Answer::AuthorizeThenDropAll) {
            // The notes are authorised and kept before the drop, so a later key query that does
            // get answered finds them.
            if (r.operation == QLatin1String("autorizacao"))
                protocols(asked.notes, asked.versao, true);
            dropConnection(req, res);
            return true;
        }
        // In the asynchronous drop modes batches are still received; only the queries named here
        // are dropped.
        if ((receiptQueriesLost() && r.operation == QLatin1String("retAutorizacao"))
            || (keyQueriesLost() && r.operation == QLatin1String("consultaProtocolo"))) {
            dropConnection(req, res);
            return true;
        }
        return false;
    }

    // The situation of one note, asked by its access key.
    void answerKeyQuery(httplib::Response &res, const Asked &asked, bool valid)
    {
        auto found = authorised.constFind(asked.key);
        // The lag is spent only by valid queries: after LagKeyQueries(2) the first two valid
        // queries answer 217 even for a known key, and the third finds it.
        if (valid && keyLag > 0) {
            --keyLag;
            found = authorised.constEnd();
        }
        QByteArray ret;
        // Answer order: a schema failure gives 225, an unknown key 217, and otherwise the stored
        // status with its protNFe.
        if (!valid)
            ret = retHead("retConsSitNFe", asked.versao, asked.tpAmb, 225,
                      QStringLiteral("Rejeição: Falha no Schema XML"))
                + "<chNFe>" + asked.key.toUtf8() + "</chNFe></retConsSitNFe>";
        else if (found == authorised.constEnd())
            ret = retHead("retConsSitNFe", asked.versao, asked.tpAmb, 217,
                      QStringLiteral("Rejeição: NF-e não consta na base de dados da SEFAZ"))
                + "<chNFe>" + asked.key.toUtf8() + "</chNFe></retConsSitNFe>";
        else
            ret = retHead("retConsSitNFe", asked.versao, asked.tpAmb, found->status,
                      motivoDecisao(found->status))
                + "<chNFe>" + asked.key.toUtf8() + "</chNFe>" + found->protNFe + "</retConsSitNFe>";
        reply(res, asked.wsdlNs, ret);
    }

    // The answer while a batch is still pending: status 105 with no protocols.
    QByteArray inProcessing(const Asked &asked) const
    {
        return retHead("retConsReciNFe", asked.versao, asked.tpAmb, 105,
                   QStringLiteral("Lote em processamento"))
            + "</retConsReciNFe>";
    }

    QByteArray processedBatch(const Asked &asked, const QByteArray &protocolos) const
    {
        return retHead("retConsReciNFe", asked.versao, asked.tpAmb, 104,
                   QStringLiteral("Lote processado"))
            + protocolos + "</retConsReciNFe>";
    }

    // The result of an asynchronous batch, asked by its receipt: still in
    // processing on the first query (on every query until ProcessPending,
    // for AsyncNeverDone), decided on the next.
    void answerReceiptQuery(httplib::Response &res, const Asked &asked, bool valid)
    {
        QByteArray ret;
        if (!valid)
            ret = retHead("retConsReciNFe", asked.versao, asked.tpAmb, 225,
                      QStringLiteral("Rejeição: Falha no Schema XML"))
                + "</retConsReciNFe>";
        else if (processed.contains(asked.nRec))
            ret = processedBatch(asked, processed.value(asked.nRec));
        else if (!pending.contains(asked.nRec))
            ret = retHead("retConsReciNFe", asked.versao, asked.tpAmb, 106,
                      QStringLiteral("Lote não localizado"))
                + "</retConsReciNFe>";
        else if (answer == Answer::AsyncNeverDone || ++polls[asked.nRec] == 1)
            ret = inProcessing(asked);
        else
            ret = processedBatch(
                asked, protocols(pending.value(asked.nRec).notes, asked.versao, true));
        reply(res, asked.wsdlNs, ret);
    }

    // An asynchronous batch is only received: it gets a receipt to query.
    QByteArray receiveForLater(const Asked &asked)
    {
        // In the drop modes the notes are decided at receipt, denied with 302 under
        // AsyncDeniedThenDropAll, so a decision exists even though the receipt queries are
        // dropped.
        if (receiptQueriesLost())
            protocols(asked.notes, asked.versao, true,
                answer == Answer::AsyncDeniedThenDropAll ? 302 : 100);
        // requests already holds this request, so the third request of the run gets
        // 431000000000003.
        const QString nRec
            = QStringLiteral("431000000%1").arg(requests.size(), 6, 10, QLatin1Char('0'));
        // The batch stays pending even after it is decided; receipt queries keep finding it until
        // ForgetPending.
        pending.insert(nRec, Batch {asked.notes, asked.versao});
        return retHead("retEnviNFe", asked.versao, asked.tpAmb, 103,
                   QStringLiteral("Lote recebido com sucesso"))
            + "<infRec><nRec>" + nRec.toUtf8() + "</nRec><tMed>1</tMed></infRec></retEnviNFe>";
    }

    // A batch of notes to authorise: refused whole, received for later,
    // dropped, or decided at once.
    void answerBatch(
        const httplib::Request &req, httplib::Response &res, const Asked &asked, bool valid)
    {
        QByteArray ret;
        // Cases in order: an invalid batch gets 225, RefuseBatch rejects the whole batch with no
        // protocols, the asynchronous modes give a receipt, the drop modes close the connection,
        // and any other mode decides at once.
        if (!valid) {
            ret = retHead("retEnviNFe", asked.versao, asked.tpAmb, 225,
                      QStringLiteral("Rejeição: Falha no Schema XML do lote de NFe"))
                + "</retEnviNFe>";
        } else if (answer == Answer::RefuseBatch) {
            ret = retHead("retEnviNFe", asked.versao, asked.tpAmb, rejectStatus, rejectReason)
                + "</retEnviNFe>";
        } else if (answer == Answer::Async || receiptQueriesLost()
            || answer == Answer::AsyncNeverDone) {
            ret = receiveForLater(asked);
        } else if (answer == Answer::Drop || answer == Answer::AuthorizeThenDrop) {
            if (answer == Answer::AuthorizeThenDrop)
                protocols(asked.notes, asked.versao, true);
            dropConnection(req, res);
            return;
        } else {
            ret = retHead("retEnviNFe", asked.versao, asked.tpAmb, 104,
                      QStringLiteral("Lote processado"))
                + protocols(asked.notes, asked.versao,
                    answer == Answer::Authorize || answer == Answer::AuthorizeLate,
                    answer == Answer::AuthorizeLate ? 150 : 100)
                + "</retEnviNFe>";
        }
        reply(res, asked.wsdlNs, ret);
    }
};

FakeSefaz::FakeSefaz(const QString &serverCertPem, const QString &serverKeyPem,
    const QString &clientCaPem, const QString &schemaFolder)
    : m_state(std::make_shared<State>())
{
    // xmlsec is set up before any request can reach the signature checks.
    nfe::InicializarXmlSec();
    m_state->schemaFolder = schemaFolder;
    const QByteArray cert = QFile::encodeName(serverCertPem);
    const QByteArray key = QFile::encodeName(serverKeyPem);
    const QByteArray ca = QFile::encodeName(clientCaPem);
    // The CA file is what client certificates are verified against.
    m_state->server
        = std::make_unique<httplib::SSLServer>(cert.constData(), key.constData(), ca.constData());
    // A server that could not load its files is never started: port stays 0 and IsRunning is
    // false.
    if (!m_state->server->is_valid())
        return;
    // The handler holds a raw pointer to State; m_state keeps it alive until the destructor has
    // stopped serving.
    State *s = m_state.get();
    m_state->server->Post(
        ".*", [s](const httplib::Request &req, httplib::Response &res) { s->handle(req, res); });
    m_state->port = ServeOnLoopback(*s->server, s->thread);
}

FakeSefaz::~FakeSefaz()
{
    if (m_state->server)
        StopServing(*m_state->server, m_state->thread);
}

bool FakeSefaz::IsRunning() const
{
    return m_state->server && m_state->server->is_running();
}

QString FakeSefaz::BaseUrl() const
{
    return QStringLiteral("https://127.0.0.1:%1").arg(m_state->port);
}

// Setters lock because the handler reads the same fields on the server thread.
void FakeSefaz::SetAnswer(Answer answer)
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->answer = answer;
}

void FakeSefaz::OnRequest(std::function<void(const FakeSefazRequest &)> hook)
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->onRequest = std::move(hook);
}

void FakeSefaz::SetRejection(int cStat, const QString &xMotivo)
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->rejectStatus = cStat;
    m_state->rejectReason = xMotivo;
}

void FakeSefaz::SetProtocol(const QString &nProt)
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->protocol = nProt;
}

void FakeSefaz::ProcessPending(bool authorize)
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    // Each pending batch not yet processed is decided now, and earlier results are kept. With
    // authorize false the notes are rejected with rejectStatus and stay unknown to key queries.
    for (auto it = m_state->pending.constBegin(); it != m_state->pending.constEnd(); ++it)
        if (!m_state->processed.contains(it.key()))
            m_state->processed.insert(
                it.key(), m_state->protocols(it->notes, it->versao, authorize));
}

void FakeSefaz::ForgetPending()
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    // Afterwards receipt queries answer 106, while notes already authorised are still found by
    // key.
    m_state->pending.clear();
    m_state->processed.clear();
}

void FakeSefaz::LagKeyQueries(int count)
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    // Replaces any remaining lag rather than adding to it.
    m_state->keyLag = count;
}

QList<FakeSefazRequest> FakeSefaz::Requests() const
{
    // A copy is returned so that the test reads it without holding the lock.
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->requests;
}

int FakeSefaz::Count() const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return int(m_state->requests.size());
}

} // namespace testing_support
