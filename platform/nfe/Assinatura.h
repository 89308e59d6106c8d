#pragma once
// XML digital signature of the documents sent to the tax authority:
// enveloped XMLDSig, RSA-SHA1, inclusive C14N, the signer's certificate in
// KeyInfo; the signature becomes the last child of the document's root
// element and references the element whose Id is given.
#include <QByteArray>
#include <QString>

namespace nfe {

class TCertificado;

// Initialises libxml2 and xmlsec (OpenSSL) once per process.
void InicializarXmlSec();

// Signs `xml` (a document whose root holds the element with Id `id`) and
// returns the root element serialised without reformatting and without
// an XML declaration. Throws ENFeException on failure.
QByteArray AssinarXML(const QByteArray &xml, const QString &id, const TCertificado &certificado);

// Checks the first signature of `xml` against the certificate in its own
// KeyInfo (the certificate's chain is not checked) and that it references
// the element of Id `id` when one is given. `erro` receives the reason of
// a failure.
bool VerificarAssinaturaXML(
    const QByteArray &xml, const QString &id = QString(), QString *erro = nullptr);

// DigestValue of the first signature of `xml`, empty when there is none.
QString DigestValueXML(const QByteArray &xml);

} // namespace nfe
