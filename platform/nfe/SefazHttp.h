#pragma once
// The HTTPS POST of the tax-authority services: the signing certificate as
// TLS client certificate, the server's certificate verified against the
// system's trust store plus an optional CA file, finite time-outs.
#include "platform/nfe/NFeTypes.h"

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

// No answer to a request. When the request had been written before the
// connection failed or timed out, the service may have acted on it: the
// outcome is unknown and only a query can tell.
class ESefazSemResposta : public ENFeException
{
public:
    ESefazSemResposta(const QString &message, bool requisicaoEnviada)
        : ENFeException(message)
        , m_enviada(requisicaoEnviada)
    { }
    bool RequisicaoEnviada() const { return m_enviada; }

private:
    bool m_enviada;
};

// POSTs `body`; the answer whatever its HTTP status. Throws
// ESefazSemResposta when there is no answer (connection, TLS, time-out)
// and ENFeException when the request cannot be made.
TSefazHttpResposta PostSefaz(const QString &url, const QByteArray &body,
    const QByteArray &contentType, const TCertificado *certificado, const TSefazHttpOpcoes &opcoes);

} // namespace nfe
