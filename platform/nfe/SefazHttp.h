#pragma once
// The HTTPS POST of the tax-authority services: the signing certificate as
// TLS client certificate, the server's certificate verified against the
// system's trust store plus an optional CA file, finite time-outs.
#include <QByteArray>
#include <QString>

namespace nfe {

class TCertificado;

struct TSefazHttpOpcoes
{
    QString arquivoCA; // extra trusted CAs (PEM), added to the system's
    int connectTimeoutMs = 30000;
    int totalTimeoutMs = 90000;
};

struct TSefazHttpResposta
{
    long status = 0;
    QByteArray contentType;
    QByteArray body;
};

// POSTs `body`; the answer whatever its HTTP status. Throws ENFeException
// when there is no answer (connection, TLS, time-out).
TSefazHttpResposta PostSefaz(const QString &url, const QByteArray &body,
    const QByteArray &contentType, const TCertificado *certificado, const TSefazHttpOpcoes &opcoes);

} // namespace nfe
