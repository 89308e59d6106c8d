/*
 * Makes RSA keys and X.509 certificates for tests with OpenSSL and exports them as PEM text, PEM
 * files or a password-protected PKCS#12 bundle. make builds both self-signed CAs and leaves signed
 * by such a CA, choosing the extensions by role. Each TestKeyCert owns its key and certificate and
 * frees them when the last shared pointer to it goes.
 */
#include "tests/fakes/TestPki.h"

#include <QFile>
#include <QRandomGenerator>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace testing_support {

namespace {

// Takes ownership of the memory BIO and frees it after copying its contents.
QByteArray bioText(BIO *bio)
{
    char *data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    QByteArray out(data, int(length));
    BIO_free(bio);
    return out;
}

void addExtension(X509 *cert, X509 *issuer, int nid, const char *value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    // A value OpenSSL cannot parse adds no extension and reports nothing.
    X509_EXTENSION *ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (ext) {
        X509_add_ext(cert, ext, -1);
        X509_EXTENSION_free(ext);
    }
}

void setTime(ASN1_TIME *field, const QDateTime &when)
{
    ASN1_TIME_set(field, time_t(when.toSecsSinceEpoch()));
}

TestKeyCertPtr make(const TestKeyCert *ca, const TestCertOptions &o, bool isCA)
{
    EVP_PKEY *key = EVP_RSA_gen(2048);
    X509 *cert = X509_new();
    // Version field 2 means X.509 v3, which the extensions below need.
    X509_set_version(cert, 2);
    // A zero option picks a random serial: a draw of 1 gives 1 × 4096 + 17 = 4113.
    const qint64 serial = o.serial
        ? o.serial
        : qint64(QRandomGenerator::global()->bounded(1, 0x7fffffff)) * 4096 + 17;
    BIGNUM *bn = BN_new();
    BN_set_word(bn, static_cast<BN_ULONG>(serial));
    BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert));
    BN_free(bn);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Without explicit dates the certificate is valid from one day before now to 365 days after.
    setTime(X509_getm_notBefore(cert), o.notBefore.isValid() ? o.notBefore : now.addDays(-1));
    setTime(X509_getm_notAfter(cert), o.notAfter.isValid() ? o.notAfter : now.addDays(365));
    X509_set_pubkey(cert, key);
    X509_NAME *name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(
        name, "C", MBSTRING_UTF8, reinterpret_cast<const unsigned char *>("BR"), -1, -1, 0);
    const QByteArray org = o.organization.toUtf8();
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8,
        reinterpret_cast<const unsigned char *>(org.constData()), -1, -1, 0);
    const QByteArray cn = o.commonName.toUtf8();
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
        reinterpret_cast<const unsigned char *>(cn.constData()), -1, -1, 0);
    // With no CA, the certificate is its own issuer and is signed with its own key.
    X509 *issuer = ca ? ca->cert : cert;
    X509_set_issuer_name(cert, X509_get_subject_name(issuer));
    if (isCA) {
        addExtension(cert, issuer, NID_basic_constraints, "critical,CA:TRUE");
        addExtension(cert, issuer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        addExtension(cert, issuer, NID_basic_constraints, "critical,CA:FALSE");
        addExtension(cert, issuer, NID_key_usage,
            "critical,digitalSignature,keyEncipherment,nonRepudiation");
        addExtension(cert, issuer, NID_ext_key_usage,
            o.server ? "serverAuth" : "clientAuth,emailProtection");
        if (o.server)
            addExtension(cert, issuer, NID_subject_alt_name,
                o.altNames.isEmpty() ? "IP:127.0.0.1,DNS:localhost" : o.altNames.toUtf8().constData());
    }
    addExtension(cert, issuer, NID_subject_key_identifier, "hash");
    X509_sign(cert, ca ? ca->key : key, EVP_sha256());
    return std::make_shared<TestKeyCert>(key, cert);
}

} // namespace

// Owns both OpenSSL objects and frees them together.
TestKeyCert::~TestKeyCert()
{
    EVP_PKEY_free(key);
    X509_free(cert);
}

// Uppercase hex of the serial: 4113 gives "1011".
QString TestKeyCert::SerialHex() const
{
    BIGNUM *bn = ASN1_INTEGER_to_BN(X509_get0_serialNumber(cert), nullptr);
    char *hex = BN_bn2hex(bn);
    const QString text = QString::fromLatin1(hex).toUpper();
    OPENSSL_free(hex);
    BN_free(bn);
    return text;
}

QByteArray TestKeyCert::CertPem() const
{
    BIO *bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, cert);
    return bioText(bio);
}

QByteArray TestKeyCert::KeyPem() const
{
    BIO *bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
    return bioText(bio);
}

bool TestKeyCert::WriteCertPem(const QString &path) const
{
    return WriteFile(path, CertPem());
}
bool TestKeyCert::WriteKeyPem(const QString &path) const
{
    return WriteFile(path, KeyPem());
}

TestKeyCertPtr MakeTestCA(const QString &commonName)
{
    TestCertOptions o;
    o.commonName = commonName;
    o.notAfter = QDateTime::currentDateTimeUtc().addYears(5);
    return make(nullptr, o, true);
}

TestKeyCertPtr MakeTestCert(const TestKeyCert &ca, const TestCertOptions &options)
{
    return make(&ca, options, false);
}

QByteArray MakePkcs12(const TestKeyCert &leaf, const TestKeyCert *ca, const QString &password,
    const QString &friendlyName)
{
    STACK_OF(X509) *chain = nullptr;
    if (ca) {
        chain = sk_X509_new_null();
        // The extra reference lets sk_X509_pop_free release the chain without freeing the CA's own
        // certificate.
        X509_up_ref(ca->cert);
        sk_X509_push(chain, ca->cert);
    }
    const QByteArray pass = password.toUtf8();
    const QByteArray name = friendlyName.toUtf8();
    // An empty friendlyName adds no name attribute. Key and certificates are encrypted with
    // AES-256-CBC, with 2048 iterations for both the key derivation and the MAC.
    PKCS12 *p12 = PKCS12_create(pass.constData(), name.isEmpty() ? nullptr : name.constData(),
        leaf.key, leaf.cert, chain, NID_aes_256_cbc, NID_aes_256_cbc, 2048, 2048, 0);
    if (chain)
        sk_X509_pop_free(chain, X509_free);
    // Returns an empty array when the bundle cannot be built.
    if (!p12)
        return QByteArray();
    unsigned char *der = nullptr;
    const int length = i2d_PKCS12(p12, &der);
    QByteArray out(reinterpret_cast<const char *>(der), length);
    OPENSSL_free(der);
    PKCS12_free(p12);
    return out;
}

bool WriteFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    // True only when the file opens and every byte is written.
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

} // namespace testing_support
