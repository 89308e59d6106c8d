/*
 * Signs XML documents and checks their signatures, using xmlsec on top of libxml2 and OpenSSL.
 * Every public function first calls InicializarXmlSec. Both signing and checking then read the
 * text with parse and register Id attributes with addIds, so that "#id" references resolve.
 * Failures carry the first xmlsec error caught by errorCallback in a per-thread string, which each
 * operation clears when it starts. Signing appends a signature template to the root element and
 * gives xmlsec a key built from the TCertificado's private key and certificate. It then signs and
 * returns the root element through dumpRoot. DigestValueXML works on the raw text, without parsing
 * it.
 */
#include "platform/nfe/Assinatura.h"

#include "platform/nfe/CertStore.h"
#include "platform/nfe/NFeTypes.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <mutex>
#include <xmlsec/base64.h>
#include <xmlsec/crypto.h>
#include <xmlsec/errors.h>
#include <xmlsec/openssl/evp.h>
#include <xmlsec/openssl/x509.h>
#include <xmlsec/templates.h>
#include <xmlsec/xmldsig.h>
#include <xmlsec/xmlsec.h>
#include <xmlsec/xmltree.h>

namespace nfe {

namespace {

// One buffer per thread, so signatures made on different threads do not mix up their error
// details.
thread_local QString lastXmlSecError;

// Keeps only the first message reported since the buffer was last cleared; later messages from the
// same operation are dropped.
void errorCallback(const char *file, int line, const char *func, const char *errorObject,
    const char *errorSubject, int reason, const char *msg)
{
    Q_UNUSED(file)
    Q_UNUSED(line)
    Q_UNUSED(func)
    Q_UNUSED(errorObject)
    Q_UNUSED(reason)
    if (lastXmlSecError.isEmpty())
        lastXmlSecError = QStringLiteral("%1: %2").arg(
            QString::fromUtf8(errorSubject ? errorSubject : ""), QString::fromUtf8(msg ? msg : ""));
}

// Frees the parsed document on every way out, including the exceptions thrown by fail.
struct DocGuard
{
    xmlDocPtr doc = nullptr;
    ~DocGuard()
    {
        if (doc)
            xmlFreeDoc(doc);
    }
};

// Null on malformed input. XML_PARSE_NONET stops the parser from fetching external resources, and
// parser messages are not printed.
xmlDocPtr parse(const QByteArray &xml)
{
    return xmlReadMemory(xml.constData(), xml.size(), nullptr, "UTF-8",
        XML_PARSE_NONET | XML_PARSE_NOWARNING | XML_PARSE_NOERROR);
}

// No DTD declares which attributes are IDs, so every attribute named "Id" under the root is
// registered as one. Without this, neither xmlGetID nor the "#id" reference URI would find the
// element.
void addIds(xmlDocPtr doc)
{
    static const xmlChar *ids[] = {BAD_CAST "Id", nullptr};
    xmlSecAddIDs(doc, xmlDocGetRootElement(doc), ids);
}

// Serialises only the root element, with no indentation (format 0) and no XML declaration, so the
// signed bytes go out exactly as canonicalised.
QByteArray dumpRoot(xmlDocPtr doc)
{
    xmlBufferPtr buffer = xmlBufferCreate();
    xmlNodeDump(buffer, doc, xmlDocGetRootElement(doc), 0, 0);
    const QByteArray out(
        reinterpret_cast<const char *>(xmlBufferContent(buffer)), xmlBufferLength(buffer));
    xmlBufferFree(buffer);
    return out;
}

// Builds the message from the step that failed plus any xmlsec detail in parentheses. It clears
// the detail so the next call starts empty.
[[noreturn]] void fail(const QString &what)
{
    QString detail = lastXmlSecError;
    lastXmlSecError.clear();
    throw ENFeException(
        QStringLiteral("Falha ao assinar o XML: %1%2")
            .arg(what,
                detail.isEmpty() ? QString() : QStringLiteral(" (") + detail + QLatin1Char(')')));
}

} // namespace

// Loads the OpenSSL providers before xmlsec's crypto initialisation, then starts the parser,
// xmlsec core, version check and crypto layers in that order. If the lambda throws, call_once does
// not count the run as done, so a later call tries again.
void InicializarXmlSec()
{
    static std::once_flag once;
    std::call_once(once, [] {
        CarregarProvedoresOpenSSL();
        xmlInitParser();
        if (xmlSecInit() < 0 || xmlSecCheckVersion() != 1 || xmlSecCryptoAppInit(nullptr) < 0
            || xmlSecCryptoInit() < 0)
            throw ENFeException(
                QStringLiteral("Não foi possível iniciar a biblioteca de assinatura XML."));
        // One line for every base64 value: the authorities' parsers and the
        // signature itself do not expect line breaks inside the values.
        xmlSecBase64SetDefaultLineSize(1 << 20);
        // No line feeds between the signature's elements or around its values
        // either: the authorities refuse formatting characters between tags.
        xmlSecSetDefaultLineFeed(BAD_CAST "");
        xmlSecErrorsSetCallback(errorCallback);
    });
}

QByteArray AssinarXML(const QByteArray &xml, const QString &id, const TCertificado &certificado)
{
    InicializarXmlSec();
    // Drops any detail left over from an earlier failure on this thread.
    lastXmlSecError.clear();
    DocGuard guard;
    guard.doc = parse(xml);
    if (!guard.doc)
        fail(QStringLiteral("o documento não é um XML válido"));
    xmlDocPtr doc = guard.doc;
    addIds(doc);
    const QByteArray idUtf8 = id.toUtf8();
    // Checks that the Id exists before a reference to it is built, giving a precise message
    // instead of a failure later, at signing time.
    if (!xmlGetID(doc, BAD_CAST idUtf8.constData()))
        fail(QStringLiteral("elemento com Id \"%1\" não encontrado").arg(id));

    xmlNodePtr sign = xmlSecTmplSignatureCreate(
        doc, xmlSecTransformInclC14NId, xmlSecTransformRsaSha1Id, nullptr);
    if (!sign)
        fail(QStringLiteral("modelo da assinatura"));
    // The signature becomes the root element's last child, which makes it an enveloped signature.
    xmlAddChild(xmlDocGetRootElement(doc), sign);
    const QByteArray uri = '#' + idUtf8;
    xmlNodePtr ref = xmlSecTmplSignatureAddReference(
        sign, xmlSecTransformSha1Id, nullptr, BAD_CAST uri.constData(), nullptr);
    // The enveloped transform removes the Signature element from what is digested, and inclusive
    // C14N then canonicalises the referenced element.
    if (!ref || !xmlSecTmplReferenceAddTransform(ref, xmlSecTransformEnvelopedId)
        || !xmlSecTmplReferenceAddTransform(ref, xmlSecTransformInclC14NId))
        fail(QStringLiteral("referência da assinatura"));
    // Adds an empty X509Certificate slot, which xmlsec fills from the key's certificate when it
    // signs.
    xmlNodePtr keyInfo = xmlSecTmplSignatureEnsureKeyInfo(sign, nullptr);
    xmlNodePtr x509 = keyInfo ? xmlSecTmplKeyInfoAddX509Data(keyInfo) : nullptr;
    if (!x509 || !xmlSecTmplX509DataAddCertificate(x509))
        fail(QStringLiteral("dados do certificado na assinatura"));

    // The key carries only the signer's certificate: KeyInfo holds exactly
    // one X509Certificate, as the layout's schema requires.
    EVP_PKEY_up_ref(certificado.Chave());
    // Adopting takes over one reference to the key, so the up_ref above gives it its own reference
    // and TCertificado keeps its own. If adoption fails, the extra reference is dropped by hand.
    xmlSecKeyDataPtr keyValue = xmlSecOpenSSLEvpKeyAdopt(certificado.Chave());
    if (!keyValue) {
        EVP_PKEY_free(certificado.Chave());
        fail(QStringLiteral("chave privada do certificado"));
    }
    xmlSecKeyPtr key = xmlSecKeyCreate();
    if (!key || xmlSecKeySetValue(key, keyValue) < 0) {
        xmlSecKeyDataDestroy(keyValue);
        if (key)
            xmlSecKeyDestroy(key);
        fail(QStringLiteral("chave privada do certificado"));
    }
    xmlSecKeyDataPtr x509Data = xmlSecKeyDataCreate(xmlSecOpenSSLKeyDataX509Id);
    // Each adopt call takes ownership of the certificate it is given, so two separate copies are
    // made: one names the key's own certificate, the other goes into the list that is written out.
    X509 *forKey = X509_dup(certificado.Certificado());
    X509 *forList = X509_dup(certificado.Certificado());
    if (!x509Data || xmlSecOpenSSLKeyDataX509AdoptKeyCert(x509Data, forKey) < 0
        || xmlSecOpenSSLKeyDataX509AdoptCert(x509Data, forList) < 0
        || xmlSecKeyAdoptData(key, x509Data) < 0) {
        xmlSecKeyDestroy(key);
        fail(QStringLiteral("certificado do assinante"));
    }

    xmlSecDSigCtxPtr ctx = xmlSecDSigCtxCreate(nullptr);
    if (!ctx) {
        xmlSecKeyDestroy(key);
        fail(QStringLiteral("contexto da assinatura"));
    }
    ctx->signKey = key; // owned by the context from here on
    const int rc = xmlSecDSigCtxSign(ctx, sign);
    // Destroying the context also frees the key it owns, and this happens before rc is checked, so
    // it is freed on failure too.
    xmlSecDSigCtxDestroy(ctx);
    if (rc < 0)
        fail(QStringLiteral("assinatura RSA-SHA1"));
    return dumpRoot(doc);
}

bool VerificarAssinaturaXML(const QByteArray &xml, const QString &id, QString *erro)
{
    InicializarXmlSec();
    lastXmlSecError.clear();
    // Builds the reason, with any xmlsec detail appended, clears the detail and returns false, so
    // every failure path ends with one return.
    auto failed = [&](const QString &why) {
        if (erro)
            *erro = why
                + (lastXmlSecError.isEmpty()
                        ? QString()
                        : QStringLiteral(" (") + lastXmlSecError + QLatin1Char(')'));
        lastXmlSecError.clear();
        return false;
    };
    DocGuard guard;
    guard.doc = parse(xml);
    if (!guard.doc)
        return failed(QStringLiteral("XML mal formado"));
    addIds(guard.doc);
    // The first Signature element anywhere under the root is the one checked.
    xmlNodePtr sign
        = xmlSecFindNode(xmlDocGetRootElement(guard.doc), xmlSecNodeSignature, xmlSecDSigNs);
    if (!sign)
        return failed(QStringLiteral("assinatura não encontrada"));
    if (!id.isEmpty()) {
        xmlNodePtr ref = xmlSecFindNode(sign, xmlSecNodeReference, xmlSecDSigNs);
        xmlChar *uri = ref ? xmlGetProp(ref, BAD_CAST "URI") : nullptr;
        const QString got
            = uri ? QString::fromUtf8(reinterpret_cast<const char *>(uri)) : QString();
        xmlFree(uri);
        // Requires an exact match: for id "X1" the first Reference must have URI "#X1". A missing
        // Reference or URI compares as empty and fails.
        if (got != QLatin1Char('#') + id)
            return failed(
                QStringLiteral("a assinatura referencia \"%1\" e não \"#%2\"").arg(got, id));
    }
    xmlSecKeysMngrPtr manager = xmlSecKeysMngrCreate();
    if (!manager || xmlSecCryptoAppDefaultKeysMngrInit(manager) < 0) {
        if (manager)
            xmlSecKeysMngrDestroy(manager);
        return failed(QStringLiteral("gerenciador de chaves"));
    }
    xmlSecDSigCtxPtr ctx = xmlSecDSigCtxCreate(manager);
    // The certificate found in KeyInfo is used to check the signature without validating its
    // chain.
    ctx->keyInfoReadCtx.flags |= XMLSEC_KEYINFO_FLAGS_X509DATA_DONT_VERIFY_CERTS;
    const int rc = xmlSecDSigCtxVerify(ctx, sign);
    // rc >= 0 only means verification ran to the end. A digest or signature mismatch still leaves
    // rc >= 0, with a status other than succeeded.
    const bool ok = rc >= 0 && ctx->status == xmlSecDSigStatusSucceeded;
    xmlSecDSigCtxDestroy(ctx);
    xmlSecKeysMngrDestroy(manager);
    if (!ok)
        return failed(QStringLiteral("assinatura inválida"));
    if (erro)
        erro->clear();
    return true;
}

// Reads the first unprefixed DigestValue as text, without parsing; a prefixed "<ds:DigestValue>"
// is not found. 13 is the length of "<DigestValue>", so "<DigestValue> ab= </DigestValue>" gives
// "ab=".
QString DigestValueXML(const QByteArray &xml)
{
    const int start = xml.indexOf("<DigestValue>");
    if (start < 0)
        return QString();
    const int end = xml.indexOf("</DigestValue>", start);
    if (end < 0)
        return QString();
    return QString::fromLatin1(xml.mid(start + 13, end - start - 13)).trimmed();
}

} // namespace nfe
