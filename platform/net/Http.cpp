/*
 * Carries out the blocking POST and GET requests. Both public entry points go through perform,
 * which builds one libcurl easy handle per request and points two callbacks at one shared Transfer
 * record. onBody collects the answer's body up to a size cap, and onHeader keeps only the final
 * answer's reason phrase and headers. perform then returns the filled HttpResponse, or throws
 * ENetError. The error's message is the Portuguese sentence from SentenceFor, followed by
 * libcurl's own words through TechnicalLine. libcurl's global set-up runs once per process, before
 * the first handle is made.
 */
#include "platform/net/Http.h"
#include "platform/net/ExtraCa.h"

#include <QFile>
#include <QFileInfo>

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace net {

namespace {

// curl_global_init must not run at the same time on two threads; call_once runs it exactly once,
// even when the first requests start together.
void globalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// State shared by both callbacks of one transfer. perform reads tooBig afterwards to tell a size
// abort from other write failures.
struct Transfer
{
    HttpResponse response;
    qint64 maxBytes = 0;
    bool tooBig = false;
};

// Appends each chunk while the body stays within maxBytes. With the 16 MiB default, a chunk that
// would take the body past that size is refused whole, and any non-empty chunk is refused when
// maxBytes is 0. Returning a count other than n makes libcurl stop the transfer with an error.
size_t onBody(char *data, size_t size, size_t count, void *userData)
{
    auto *t = static_cast<Transfer *>(userData);
    const size_t n = size * count;
    if (t->response.body.size() + qint64(n) > t->maxBytes) {
        t->tooBig = true;
        return 0; // aborts the transfer
    }
    t->response.body.append(data, qsizetype(n));
    return n;
}

// Splits each header line on its first colon, so a line without a name (colon at 0) or without a
// colon, such as the blank line that ends the headers, is ignored.
size_t onHeader(char *data, size_t size, size_t count, void *userData)
{
    auto *t = static_cast<Transfer *>(userData);
    const size_t n = size * count;
    const QByteArray line = QByteArray(data, qsizetype(n)).trimmed();
    if (line.startsWith("HTTP/")) {
        // A new status line (after "100 Continue", say): the earlier
        // headers belonged to an interim answer.
        t->response.headers.clear();
        // Reason phrase is whatever follows the second blank. For "HTTP/1.1 404 Not Found" that is
        // "Not Found"; for "HTTP/2 200", which has no second blank, it stays empty.
        const int firstBlank = line.indexOf(' ');
        const int secondBlank = firstBlank < 0 ? -1 : line.indexOf(' ', firstBlank + 1);
        t->response.reasonPhrase = secondBlank < 0 ? QByteArray() : line.mid(secondBlank + 1);
    } else if (const int colon = line.indexOf(':'); colon > 0) {
        t->response.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    return n;
}

} // namespace

// Groups libcurl's result codes into the few causes the operator can act on. Any code not listed
// gets the general communication-failure sentence.
QString SentenceFor(int curlCode)
{
    const auto code = CURLcode(curlCode);
    switch (code) {
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
        return QStringLiteral("Endereço do servidor inválido");
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return QStringLiteral("Não foi possível localizar o servidor");
    case CURLE_COULDNT_CONNECT:
        return QStringLiteral("Não foi possível conectar ao servidor");
    case CURLE_OPERATION_TIMEDOUT:
        return QStringLiteral("O servidor não respondeu no tempo limite");
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        return QStringLiteral("O certificado do servidor não é confiável");
    case CURLE_SSL_CONNECT_ERROR:
        return QStringLiteral("Falha ao estabelecer a conexão segura com o servidor");
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
        return QStringLiteral("A conexão com o servidor foi interrompida");
    default:
        return QStringLiteral("Falha na comunicação com o servidor");
    }
}

QString TechnicalLine(const QString &detail)
{
    return QStringLiteral("Detalhe técnico: ") + detail;
}

namespace {

struct CurlDeleter
{
    void operator()(CURL *c) const { curl_easy_cleanup(c); }
};
struct SlistDeleter
{
    void operator()(curl_slist *l) const { curl_slist_free_all(l); }
};

} // namespace

// libcurl reports both the connect time-out and the total time-out with this one code, so both
// count as a time-out.
bool ENetError::IsTimeout() const noexcept
{
    return m_code == CURLE_OPERATION_TIMEDOUT;
}

namespace {

// One request: a POST of `*body`, or a GET when `body` is null.
HttpResponse perform(const QString &url, const QByteArray *body, const HeaderList &headers,
    const PostOptions &options)
{
    // Caught before any handle or connection exists, so the error says the request was never sent.
    if (url.trimmed().isEmpty())
        throw ENetError(
            QStringLiteral("Endereço do servidor não informado."), CURLE_URL_MALFORMAT, false);
    // Kept in this scope because TrustExtraCa needs the path to outlive the transfer, which ends
    // inside this function.
    QByteArray caFile;
    if (!options.caFile.isEmpty()) {
        const QFileInfo info(options.caFile);
        // Checked up front so that a missing or unreadable file is named to the operator, rather
        // than turning into libcurl's generic certificate failure.
        if (!info.isFile() || !info.isReadable())
            throw ENetError(QStringLiteral("Arquivo de certificados confiáveis não encontrado: %1")
                                .arg(options.caFile),
                CURLE_SSL_CACERT_BADFILE, false);
        caFile = QFile::encodeName(info.absoluteFilePath());
    }

    globalInit();
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl)
        throw ENetError(
            QStringLiteral("Falha na comunicação com o servidor: libcurl indisponível."),
            CURLE_FAILED_INIT, false);
    CURL *c = curl.get();

    const QByteArray urlBytes = url.trimmed().toUtf8();
    // libcurl writes its detailed message here only on failure. The buffer must stay alive through
    // curl_easy_perform; if it is still empty afterwards, curl_easy_strerror supplies the text.
    char errorText[CURL_ERROR_SIZE] = {};
    Transfer transfer;
    transfer.maxBytes = options.maxResponseBytes;

    curl_slist *list = nullptr;
    for (const auto &[name, value] : headers)
        list = curl_slist_append(list, (name + ": " + value).constData());
    // No "Expect: 100-continue" round trip: some servers never answer it.
    list = curl_slist_append(list, "Expect:");
    // Owns the header list, so it is freed on both the return path and every throw.
    std::unique_ptr<curl_slist, SlistDeleter> headerList(list);

    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(c, CURLOPT_URL, urlBytes.constData());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    // A 3xx answer is returned to the caller as it is, Location header included.
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    // Keeps libcurl from using signals for its time-outs, which is required when several threads
    // make requests.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    // Requests to the local machine never go through a proxy taken from the environment.
    curl_easy_setopt(c, CURLOPT_NOPROXY, "127.0.0.1,localhost,::1");
    if (body) {
        curl_easy_setopt(c, CURLOPT_POST, 1L);
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, body->constData());
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body->size()));
    } else {
        curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    }
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headerList.get());
    // Values of 0 or below are raised to 1 ms, because libcurl reads 0 as "use the default" for
    // the connect time-out and as "no limit" for the total time-out.
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, long(qMax(1, options.connectTimeoutMs)));
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, long(qMax(1, options.totalTimeoutMs)));
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &transfer);
    if (!caFile.isEmpty())
        TrustExtraCa(c, &caFile);

    const CURLcode result = curl_easy_perform(c);
    if (result != CURLE_OK) {
        // Whether the server may have the request: not when not a byte of
        // its body went out (no connection or secure channel was made).
        curl_off_t uploaded = 0;
        curl_easy_getinfo(c, CURLINFO_SIZE_UPLOAD_T, &uploaded);
        // A GET has no body to measure, so it is always reported as possibly sent. A POST counts
        // as sent once any byte of it was uploaded.
        const bool sent = uploaded > 0 || !body;
        QString detail;
        // Checked first because the abort in onBody surfaces as a plain write error, which would
        // give the operator the wrong cause.
        if (transfer.tooBig)
            throw ENetError(
                QStringLiteral("A resposta do servidor excede o tamanho aceito (%1 bytes) (%2).")
                    .arg(options.maxResponseBytes)
                    .arg(url),
                result, sent);
        detail = QString::fromUtf8(errorText).trimmed();
        if (detail.isEmpty())
            detail = QString::fromUtf8(curl_easy_strerror(result));
        // The operator reads the cause in Portuguese; libcurl's own words
        // stay on the last line for support.
        throw ENetError(
            QStringLiteral("%1 (%2).\r\n%3").arg(SentenceFor(result), url, TechnicalLine(detail)),
            result, sent);
    }

    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    transfer.response.status = status;
    char *contentType = nullptr;
    // The pointer belongs to the handle, so its text is copied into the response before the handle
    // is cleaned up on return.
    if (curl_easy_getinfo(c, CURLINFO_CONTENT_TYPE, &contentType) == CURLE_OK && contentType)
        transfer.response.contentType = contentType;
    return std::move(transfer.response);
}

} // namespace

HttpResponse Post(const QString &url, const QByteArray &body, const HeaderList &headers,
    const PostOptions &options)
{
    return perform(url, &body, headers, options);
}

HttpResponse Get(const QString &url, const HeaderList &headers, const PostOptions &options)
{
    return perform(url, nullptr, headers, options);
}

} // namespace net
