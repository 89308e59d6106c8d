#pragma once
// Certificates made by the tests themselves (OpenSSL): a CA, TLS server
// certificates for 127.0.0.1 and e-CNPJ-like signing certificates, written
// as PEM files or PKCS#12 containers.
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <memory>

typedef struct evp_pkey_st EVP_PKEY;
typedef struct x509_st X509;

namespace testing_support {

struct TestKeyCert
{
    TestKeyCert(EVP_PKEY *k, X509 *c)
        : key(k)
        , cert(c)
    { }
    ~TestKeyCert();
    TestKeyCert(const TestKeyCert &) = delete;
    TestKeyCert &operator=(const TestKeyCert &) = delete;

    EVP_PKEY *key;
    X509 *cert;

    // Serial number as upper-case hex without separators.
    QString SerialHex() const;
    QByteArray CertPem() const;
    QByteArray KeyPem() const;
    // Writes the certificate (and key) as PEM files; false on failure.
    bool WriteCertPem(const QString &path) const;
    bool WriteKeyPem(const QString &path) const;
};

using TestKeyCertPtr = std::shared_ptr<TestKeyCert>;

struct TestCertOptions
{
    QString commonName;
    QString organization = QStringLiteral("Tramela Testes");
    qint64 serial = 0; // 0: random
    QDateTime notBefore; // default: one day ago
    QDateTime notAfter; // default: one year ahead
    bool server = false; // TLS server for 127.0.0.1/localhost
    // The server's names instead of "IP:127.0.0.1,DNS:localhost" (a
    // certificate for another host). Only with `server`.
    QString altNames;
};

// A self-signed CA.
TestKeyCertPtr MakeTestCA(const QString &commonName);
// A certificate issued by `ca` (client/signing unless options.server).
TestKeyCertPtr MakeTestCert(const TestKeyCert &ca, const TestCertOptions &options);
// A PKCS#12 container with the key, the certificate and (optionally) the
// CA, protected by `password` with the current algorithms (AES).
QByteArray MakePkcs12(const TestKeyCert &leaf, const TestKeyCert *ca, const QString &password,
    const QString &friendlyName = QString());
bool WriteFile(const QString &path, const QByteArray &data);

} // namespace testing_support
