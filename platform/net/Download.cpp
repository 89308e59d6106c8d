/*
 * Fetches an address with libcurl, either into a file or into memory as text. `transfer` does the
 * shared work: it checks the https-only rule and the certificate file, sets the transfer's options
 * and runs it, with `writeBody` feeding a `Sink`. It then turns the result into an `Outcome`
 * carrying a Portuguese reason. `DownloadToFile` points the sink at a `QSaveFile`, so the
 * destination changes only after the whole body has arrived. `GetText` points it at a buffer
 * capped at 16 MiB and decodes the buffer by the response's charset.
 */
#include "platform/net/Download.h"
#include "platform/net/ExtraCa.h"
#include "platform/net/Http.h"

#include "platform/sys/Windows1252.h"
#include "platform/sys/WriteError.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QUrl>

#include <cerrno>
#include <curl/curl.h>
#include <mutex>

namespace net {

namespace {

// Cap on a body kept in memory; `writeBody` aborts the transfer rather than let the buffer grow
// past it.
constexpr qint64 kMaxTextBytes = 16 * 1024 * 1024;

void globalInit()
{
    // `call_once` makes `curl_global_init` run once per process, even when several threads start
    // downloads together.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Callers set one target, `file` or `buffer`; the flags let `transfer` tell why libcurl stopped
// with a write error.
struct Sink
{
    QSaveFile *file = nullptr; // download to a file
    QByteArray *buffer = nullptr; // or into memory
    bool overflow = false;
    bool writeFailed = false;
    int writeError = 0; // errno of the failed write
};

// Returning anything other than `size * count` makes libcurl abort the transfer. With neither
// target set, the bytes are accepted and dropped.
size_t writeBody(char *data, size_t size, size_t count, void *userData)
{
    auto *sink = static_cast<Sink *>(userData);
    const size_t bytes = size * count;
    if (sink->file) {
        // Cleared so that an `errno` left by an earlier call is not reported as this write's
        // cause.
        errno = 0;
        if (sink->file->write(data, qint64(bytes)) != qint64(bytes)) {
            sink->writeError = errno;
            sink->writeFailed = true;
            return 0;
        }
    } else if (sink->buffer) {
        // Checked before appending. With 10 bytes of room left, a 20-byte chunk sets `overflow`
        // and nothing of it is kept.
        if (sink->buffer->size() + qint64(bytes) > kMaxTextBytes) {
            sink->overflow = true;
            return 0;
        }
        sink->buffer->append(data, qsizetype(bytes));
    }
    return bytes;
}

struct Outcome
{
    bool ok = false;
    QString error;
    QByteArray contentType;
};

// Errors from `CURLOPT_FAILONERROR` report only the HTTP status. For any other code, the text in
// the error buffer is preferred over libcurl's generic string for the technical line.
QString describe(CURLcode code, const char *detail, long status)
{
    if (code == CURLE_HTTP_RETURNED_ERROR)
        return QStringLiteral("o servidor respondeu com o código HTTP %1").arg(status);
    // The cause in Portuguese first, libcurl's words on the last line.
    const QString tecnico = QString::fromUtf8(detail && *detail ? detail : curl_easy_strerror(code));
    QString frase = SentenceFor(code);
    frase[0] = frase[0].toLower(); // it follows "Não foi possível baixar ...: "
    return frase + QStringLiteral(".\r\n") + TechnicalLine(tecnico.trimmed());
}

bool redirected(CURL *curl)
{
    long count = 0;
    curl_easy_getinfo(curl, CURLINFO_REDIRECT_COUNT, &count);
    return count > 0;
}

Outcome transfer(const QString &url, Sink &sink, const DownloadOptions &options)
{
    Outcome outcome;
    // Refused before any handle exists, so the early returns need no cleanup.
    if (options.httpsOnly && !IsHttpsAddress(url)) {
        outcome.error = QStringLiteral("só endereços https são aceitos");
        return outcome;
    }
    QByteArray caFile;
    if (!options.caFile.isEmpty()) {
        const QFileInfo info(options.caFile);
        if (!info.isFile() || !info.isReadable()) {
            outcome.error = QStringLiteral("arquivo de certificados confiáveis não encontrado: %1")
                                .arg(options.caFile);
            return outcome;
        }
        // Made absolute and in the file system's encoding. It stays alive until
        // `curl_easy_perform` because it is passed to `TrustExtraCa` by address.
        caFile = QFile::encodeName(info.absoluteFilePath());
    }
    globalInit();
    CURL *curl = curl_easy_init();
    if (!curl) {
        outcome.error = QStringLiteral("falha ao iniciar a biblioteca de comunicação");
        return outcome;
    }
    char errorBuffer[CURL_ERROR_SIZE] = {};
    const QByteArray address = url.trimmed().toUtf8();
    curl_easy_setopt(curl, CURLOPT_URL, address.constData());
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    // Keeps libcurl from using signals for its time-outs.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // The redirect list matches the request list. An https-only download redirected to http
    // therefore fails with `CURLE_UNSUPPORTED_PROTOCOL`, which the branch below explains.
    const char *protocols = options.httpsOnly ? "https" : "http,https";
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, protocols);
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, long(options.maxRedirects));
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    // Statuses of 400 and above end the transfer as `CURLE_HTTP_RETURNED_ERROR` before the body is
    // written.
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    // Zero or negative options fall back to 15 s to connect and 5 min for the whole transfer.
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS,
        long(options.connectTimeoutMs > 0 ? options.connectTimeoutMs : 15000));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS,
        long(options.totalTimeoutMs > 0 ? options.totalTimeoutMs : 300000));
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "Tramela");
    // An empty string accepts every encoding libcurl supports and decodes it, so `writeBody`
    // receives plain bytes.
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, writeBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    if (!caFile.isEmpty())
        TrustExtraCa(curl, &caFile);

    const CURLcode code = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    const char *type = nullptr;
    curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &type);
    if (type)
        outcome.contentType = type;
    if (code == CURLE_OK) {
        outcome.ok = true;
    } else if (sink.writeFailed) {
        outcome.error = sink.file
            ? sys::FileErrorText(*sink.file, sink.writeError, sys::FileUse::Write)
            : QStringLiteral("falha de gravação");
    } else if (sink.overflow) {
        outcome.error = QStringLiteral("a resposta excede o tamanho permitido");
    } else if (code == CURLE_UNSUPPORTED_PROTOCOL && options.httpsOnly && redirected(curl)) {
        // libcurl refused to follow: the address it was sent to is the
        // effective one.
        const char *to = nullptr;
        curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &to);
        outcome.error = QStringLiteral("o servidor redirecionou para um endereço que não é https%1; "
                                       "só endereços https são aceitos")
                            .arg(to && *to ? QStringLiteral(" (%1)").arg(QString::fromUtf8(to))
                                           : QString());
    } else {
        outcome.error = describe(code, errorBuffer, status);
    }
    // Runs after every `curl_easy_getinfo` call, because `type` and `to` point into memory owned
    // by the handle.
    curl_easy_cleanup(curl);
    return outcome;
}

} // namespace

bool IsHttpsAddress(const QString &url)
{
    return QUrl(url.trimmed()).scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
}

bool DownloadToFile(
    const QString &url, const QString &path, QString *error, const DownloadOptions &options)
{
    auto fail = [&](const QString &why) {
        if (error)
            *error = QStringLiteral("Não foi possível baixar \"%1\": %2").arg(url, why);
        return false;
    };
    if (path.trimmed().isEmpty())
        return fail(QStringLiteral("arquivo de destino não informado"));
    // The body goes to a temporary file beside the destination, which
    // replaces the destination only when everything arrived.
    QSaveFile file(path);
    // Without a fallback, a failure to create the temporary file fails `open` instead of writing
    // straight into the destination.
    file.setDirectWriteFallback(false);
    errno = 0;
    if (!file.open(QIODevice::WriteOnly))
        return fail(sys::FileErrorText(file, errno, sys::FileUse::Write));
    Sink sink;
    sink.file = &file;
    const Outcome outcome = transfer(url, sink, options);
    if (!outcome.ok) {
        file.cancelWriting(); // the temporary file goes with `file`
        return fail(outcome.error);
    }
    // The end of the body reaches the disk here: a flush that fails inside
    // commit() would not fail it.
    errno = 0;
    if (!file.flush() || !file.commit())
        return fail(sys::FileErrorText(file, errno, sys::FileUse::Write));
    return true;
}

QString GetText(const QString &url, bool *ok, QString *error, const DownloadOptions &options)
{
    QByteArray body;
    Sink sink;
    sink.buffer = &body;
    const Outcome outcome = transfer(url, sink, options);
    if (ok)
        *ok = outcome.ok;
    if (!outcome.ok) {
        if (error)
            *error = QStringLiteral("Não foi possível obter \"%1\": %2").arg(url, outcome.error);
        return QString();
    }
    if (error)
        error->clear();
    QByteArray charset = "UTF-8";
    // For "text/html; Charset=\"ISO-8859-1\"; x=y" the search runs on a lowercased copy of the
    // same length. That gives `"ISO-8859-1"; x=y`, which is cut at ';' and unquoted to ISO-8859-1,
    // then decoded as Latin-1.
    const int at = outcome.contentType.toLower().indexOf("charset=");
    if (at >= 0) {
        charset = outcome.contentType.mid(at + 8).trimmed();
        const int end = charset.indexOf(';');
        if (end >= 0)
            charset.truncate(end);
        charset = charset.trimmed();
        if (charset.startsWith('"') && charset.endsWith('"') && charset.size() >= 2)
            charset = charset.mid(1, charset.size() - 2);
    }
    const QByteArray lower = charset.toLower();
    if (lower == "windows-1252" || lower == "cp1252")
        return sys::FromWindows1252(body);
    if (lower.startsWith("iso-8859"))
        return QString::fromLatin1(body);
    // Other names go to Qt's decoders; a name Qt does not know falls back to UTF-8.
    QStringDecoder decoder(charset.constData());
    if (!decoder.isValid())
        return QString::fromUtf8(body);
    return decoder.decode(body);
}

} // namespace net
