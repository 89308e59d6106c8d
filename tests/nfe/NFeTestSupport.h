#pragma once
// Shared pieces of the NFC-e tests: a test PKI made once per run (CA,
// signing certificate of the pharmacy, TLS certificate of the fake
// authority), a program folder holding the certificate store, and a note
// of two items filled the way the counter window fills it.
#include "platform/nfe/DANFCe.h"
#include "platform/nfe/NFe.h"
#include "tests/fakes/TestPki.h"
#include "tests/support/Fixtures.h"

#include <QString>
#include <memory>

namespace nfetest {

inline const QString kSenha = QStringLiteral("senha-do-certificado");
inline const QString kCSC = QStringLiteral("0123456789ABCDEF0123456789ABCDEF0123");

// The official schemas, where tools/setup.sh unpacks them: the build
// folder's Schemas (with v4.00 and v3.10 inside).
QString SchemasDir();

struct Pki
{
    testing_support::TestKeyCertPtr ca;
    testing_support::TestKeyCertPtr signer; // e-CNPJ of the pharmacy
    testing_support::TestKeyCertPtr server; // 127.0.0.1
    QString dir; // PEM files: ca.pem, server.pem, server-key.pem, signer.pem, signer-key.pem
    QString caPem() const;
    QString serverPem() const;
    QString serverKeyPem() const;
};
// Made once per test program (key generation is slow).
const Pki &TestPki();

// A temporary program folder whose "Certificados" holds the signer's
// PKCS#12 file (password kSenha).
class Station
{
public:
    Station();
    QString Path() const { return m_folder.Path(); }
    QString File(const QString &name) const;
    QString Certificados() const;

private:
    testing_support::TempProgramFolder m_folder;
};

// The component set up as the counter's note build sets it up.
struct Component
{
    explicit Component(const Station &station, nfe::TpcnVersaoDF versao = nfe::ve400);
    nfe::TNFe nfe;
    nfe::TDANFCe danfe;
};

// Adds note number `nNF` with two items (9,80 and 12,34; the second
// without name, NCM and CEST) for the consumer "MARIA DA SILVA".
nfe::TNotaFiscal &AddSampleNote(nfe::TNFe &component, int nNF = 42);

QByteArray ReadFile(const QString &path);

} // namespace nfetest
