#pragma once
// Blocking HTTP(S) POST and GET on libcurl, for the web-service clients.
//
// The server's certificate is always verified (system trust store plus an
// optional extra CA file) and its host name checked: the requests carry the
// pharmacy's and the seller's passwords. Every request has a finite connect
// time-out and a finite total time-out, so a server that accepts and never
// answers cannot hang the counter.
#include "platform/sys/Exception.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

namespace net {

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

struct PostOptions
{
    // Time allowed to establish the connection (TCP and TLS), milliseconds.
    int connectTimeoutMs = 30000;
    // Time allowed for the whole exchange, connection included, milliseconds.
    int totalTimeoutMs = 120000;
    // Extra PEM file of trusted CA certificates, added to the system's trust
    // store (not replacing it). Empty: the system's store alone.
    QString caFile;
    // Largest answer body accepted; a bigger one fails the request.
    qint64 maxResponseBytes = 16 * 1024 * 1024;
};

struct HttpResponse
{
    long status = 0; // HTTP status code of the final answer
    QByteArray reasonPhrase; // text after the status code ("Internal Server Error")
    QByteArray contentType; // value of the Content-Type header, as sent
    QByteArray body; // the answer's body, undecoded bytes
    HeaderList headers; // every header of the final answer, in order
};

// A transport failure: no connection, name not resolved, time-out, TLS or
// certificate failure, connection dropped, answer too big. The message is a
// Portuguese sentence for the operator followed by the transport's detail.
class ENetError : public sys::Exception
{
public:
    ENetError(QString message, int code, bool requestSent = true)
        : sys::Exception(std::move(message))
        , m_code(code)
        , m_requestSent(requestSent)
    { }
    // libcurl's result code (CURLcode), for tests and logs.
    int Code() const noexcept { return m_code; }
    bool IsTimeout() const noexcept;
    // False only when the request surely never reached the server (no
    // connection or secure channel was made, nothing was sent): only then
    // can the server not have acted on it.
    bool RequestSent() const noexcept { return m_requestSent; }

private:
    int m_code;
    bool m_requestSent;
};

// The Portuguese sentence for a transport failure (libcurl's CURLcode):
// "Não foi possível localizar o servidor", "... conectar ao servidor", "O
// servidor não respondeu no tempo limite", "O certificado do servidor não é
// confiável", ...
QString SentenceFor(int curlCode);
// The last line of a failure message: the transport's own (English) words.
QString TechnicalLine(const QString &detail);

// POSTs `body` to `url` (http or https only) with the given headers and
// returns the answer whatever its HTTP status: callers decide what a 500 with
// a SOAP fault means. Redirects are not followed. Throws ENetError on a
// transport failure.
HttpResponse Post(const QString &url, const QByteArray &body, const HeaderList &headers,
    const PostOptions &options = {});

// GET of `url` with the same guarantees as Post (verified TLS, finite
// time-outs, no redirects followed, any HTTP status returned). Throws
// ENetError on a transport failure.
HttpResponse Get(
    const QString &url, const HeaderList &headers = {}, const PostOptions &options = {});

} // namespace net
