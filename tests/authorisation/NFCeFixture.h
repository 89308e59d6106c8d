#pragma once
// What an NFC-e sale needs besides the counter: the official schemas, and a
// CA with the pharmacy's signing certificate (a PKCS#12 container) and the
// tax authority's TLS certificate, made once per test program because key
// generation is slow.
#include "tests/fakes/TestPki.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>
#include <cstdlib>

namespace nfce_test {

using namespace testing_support;

// Puts the files of a folder (not its subfolders) into another.
inline void copiaPasta(const QString &de, const QString &para)
{
    QDir().mkpath(para);
    // Links, not copies: a copy syncs every one of the package's files to disk,
    // which makes each sale test wait seconds on the disk for nothing.
    for (const QFileInfo &f : QDir(de).entryInfoList(QDir::Files))
        QFile::link(f.absoluteFilePath(), QDir(para).filePath(f.fileName()));
}

inline const QString kSenhaCertificado = QStringLiteral("senha do e-CNPJ");

// The official schemas of one layout version ("v4.00", "v3.10"), where
// tools/setup.sh unpacks them.
inline QString schemas(const char *versao)
{
    return QStringLiteral(TRAMELA_BINARY_DIR "/Schemas/") + QLatin1String(versao);
}

struct Pki
{
    QTemporaryDir dir;
    TestKeyCertPtr ca, signer, server;
    QString caPem, serverPem, serverKeyPem;
    QByteArray pfx;
};

inline const Pki &pki()
{
    static Pki *p = [] {
        auto *k = new Pki;
        k->ca = MakeTestCA(QStringLiteral("AC Tramela Testes Balcao"));
        TestCertOptions signer;
        signer.commonName = QStringLiteral("FARMACIA TESTE LTDA:11222333000181");
        signer.serial = 0x5A17E0C3;
        k->signer = MakeTestCert(*k->ca, signer);
        TestCertOptions server;
        server.commonName = QStringLiteral("127.0.0.1");
        server.server = true;
        k->server = MakeTestCert(*k->ca, server);
        k->caPem = k->dir.filePath(QStringLiteral("ca.pem"));
        k->serverPem = k->dir.filePath(QStringLiteral("server.pem"));
        k->serverKeyPem = k->dir.filePath(QStringLiteral("server-key.pem"));
        k->ca->WriteCertPem(k->caPem);
        k->server->WriteCertPem(k->serverPem);
        k->server->WriteKeyPem(k->serverKeyPem);
        k->pfx = MakePkcs12(*k->signer, k->ca.get(), kSenhaCertificado);
        // Never destroyed (other statics may still use it), so its folder
        // is removed at exit instead.
        std::atexit([] { p->dir.remove(); });
        return k;
    }();
    return *p;
}

} // namespace nfce_test
