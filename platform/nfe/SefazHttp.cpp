/*
 * Sends one HTTPS POST per call through a fresh libcurl easy handle and returns the status,
 * content type and body. A Transfer record is shared by pointer with three callbacks: writeBody
 * collects the body, and readHeader keeps the Content-Type. The third, setupSsl, is run by libcurl
 * while it prepares the TLS context and adds the optional CA file and the client certificate, key
 * and chain. After the transfer, failures become ESefazSemResposta, which records whether any
 * request bytes were uploaded, so callers can tell a request never sent from one whose outcome is
 * unknown.
 */
#include "platform/nfe/SefazHttp.h"

#include "platform/nfe/CertStore.h"
#include "platform/nfe/NFeTypes.h"

#include <QFile>
#include <curl/curl.h>
#include <mutex>
#include <openssl/err.h>
#include <openssl/ssl.h>

namespace nfe {

namespace {

// Holds the per-request state handed to the callbacks; it lives on PostSefaz's stack for the whole
// of curl_easy_perform, and cert is not owned.
struct Transfer
{
    const TCertificado *cert = nullptr;
    QByteArray caFile;
    QByteArray body;
    QByteArray contentType;
    // Set by setupSsl when it rejects the TLS setup; PostSefaz reports it in preference to
    // libcurl's generic message.
    QString sslSetupError;
};

size_t writeBody(char *data, size_t size, size_t count, void *user)
{
    auto *t = static_cast<Transfer *>(user);
    // Caps the body at 32 MiB. Returning fewer bytes than offered makes libcurl fail with a write
    // error, which PostSefaz reports through its default branch.
    constexpr qsizetype kMax = 32 * 1024 * 1024;
    if (t->body.size() + qsizetype(size * count) > kMax)
        return 0; // too big: abort the transfer
    t->body.append(data, qsizetype(size * count));
    return size * count;
}

size_t readHeader(char *data, size_t size, size_t count, void *user)
{
    auto *t = static_cast<Transfer *>(user);
    // Called once per header line; the match ignores case, and 13 is the length of
    // "content-type:". A later Content-Type line overwrites an earlier one.
    const QByteArray line = QByteArray(data, qsizetype(size * count)).trimmed();
    if (line.toLower().startsWith("content-type:"))
        t->contentType = line.mid(13).trimmed();
    return size * count;
}

CURLcode setupSsl(CURL *, void *sslctx, void *user)
{
    auto *t = static_cast<Transfer *>(user);
    auto *ctx = static_cast<SSL_CTX *>(sslctx);
    // X509_STORE_load_file adds the file's certificates to the context's store, so they are
    // trusted alongside those libcurl already set up.
    if (!t->caFile.isEmpty()
        && X509_STORE_load_file(SSL_CTX_get_cert_store(ctx), t->caFile.constData()) != 1) {
        t->sslSetupError = QStringLiteral("arquivo de autoridades certificadoras \"%1\" ilegível")
                               .arg(QString::fromLocal8Bit(t->caFile));
        // Clearing the OpenSSL error queue keeps this failure from surfacing in later OpenSSL
        // calls on the thread; the returned code makes libcurl abort before the handshake.
        ERR_clear_error();
        return CURLE_SSL_CACERT_BADFILE;
    }
    if (t->cert) {
        // check_private_key confirms that the key matches the certificate before any connection is
        // attempted.
        if (SSL_CTX_use_certificate(ctx, t->cert->Certificado()) != 1
            || SSL_CTX_use_PrivateKey(ctx, t->cert->Chave()) != 1
            || SSL_CTX_check_private_key(ctx) != 1) {
            t->sslSetupError
                = QStringLiteral("certificado digital não aceito como certificado cliente");
            ERR_clear_error();
            return CURLE_SSL_CERTPROBLEM;
        }
        if (STACK_OF(X509) *chain = t->cert->Cadeia())
            for (int i = 0; i < sk_X509_num(chain); ++i) {
                X509 *ca = sk_X509_value(chain, i);
                // add_extra_chain_cert takes ownership on success, so an extra reference is taken
                // first; on failure that reference is released to keep the count balanced.
                X509_up_ref(ca);
                if (SSL_CTX_add_extra_chain_cert(ctx, ca) != 1)
                    X509_free(ca);
            }
    }
    return CURLE_OK;
}

} // namespace

TSefazHttpResposta PostSefaz(const QString &url, const QByteArray &body,
    const QByteArray &contentType, const TCertificado *certificado, const TSefazHttpOpcoes &opcoes)
{
    // call_once runs curl_global_init once per process, even when first calls come in
    // concurrently.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    CarregarProvedoresOpenSSL();

    // A missing CA file fails here as a plain ENFeException; a file that is present but unreadable
    // fails later in setupSsl as a TLS error with enviada false.
    if (!opcoes.arquivoCA.isEmpty() && !QFile::exists(opcoes.arquivoCA))
        throw ENFeException(
            QStringLiteral("Arquivo de autoridades certificadoras da SEFAZ não encontrado: \"%1\".")
                .arg(opcoes.arquivoCA));

    Transfer t;
    t.cert = certificado;
    // The path is kept in the file system's 8-bit form, which setupSsl hands to OpenSSL.
    t.caFile = QFile::encodeName(opcoes.arquivoCA);
    CURL *curl = curl_easy_init();
    if (!curl)
        throw ENFeException(QStringLiteral("Não foi possível iniciar a comunicação com a SEFAZ."));
    const QByteArray urlUtf8 = url.toUtf8();
    curl_slist *headers = nullptr;
    headers = curl_slist_append(headers, ("Content-Type: " + contentType).constData());
    // An empty Expect header stops libcurl from waiting for a 100 Continue before it sends the
    // body.
    headers = curl_slist_append(headers, "Expect:");
    char errorBuffer[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl, CURLOPT_URL, urlUtf8.constData());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    // POSTFIELDS does not copy the data, so body must stay alive until curl_easy_perform returns;
    // it does, being a parameter of this call.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.constData());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, writeBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, readHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    // NOSIGNAL keeps libcurl from using signals for its time-outs, which is needed when transfers
    // run on threads other than the main one.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(opcoes.connectTimeoutMs));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, long(opcoes.totalTimeoutMs));
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, setupSsl);
    curl_easy_setopt(curl, CURLOPT_SSL_CTX_DATA, &t);
    const CURLcode rc = curl_easy_perform(curl);
    // status stays 0 when no response arrived; uploaded counts the request bytes libcurl sent and
    // decides RequisicaoEnviada below.
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_off_t uploaded = 0;
    curl_easy_getinfo(curl, CURLINFO_SIZE_UPLOAD_T, &uploaded);
    // The header list and the handle are freed before any throw below, so neither leaks on
    // failure.
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);

    if (rc != CURLE_OK) {
        // The message comes from setupSsl first, then from libcurl's error buffer, then from the
        // generic text for rc.
        QString detail
            = t.sslSetupError.isEmpty() ? QString::fromUtf8(errorBuffer) : t.sslSetupError;
        if (detail.isEmpty())
            detail = QString::fromUtf8(curl_easy_strerror(rc));
        QString what;
        // A request that never left (no connection, no secure channel)
        // cannot have been acted on.
        bool enviada = uploaded > 0;
        // Name-resolution, connect and TLS failures force enviada to false; time-outs and any
        // other error keep the upload count. For example, a body over the 32 MiB cap is aborted
        // after the request was uploaded and so reports enviada true.
        switch (rc) {
        case CURLE_OPERATION_TIMEDOUT:
            what = QStringLiteral("O serviço da SEFAZ não respondeu no tempo limite");
            break;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_CONNECT:
            what = QStringLiteral("Não foi possível conectar ao serviço da SEFAZ");
            enviada = false;
            break;
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_CIPHER:
            what = QStringLiteral("Falha na conexão segura com o serviço da SEFAZ");
            enviada = false;
            break;
        default:
            what = QStringLiteral("Sem resposta do serviço da SEFAZ");
            break;
        }
        throw ESefazSemResposta(QStringLiteral("%1 (%2): %3").arg(what, url, detail), enviada);
    }
    // Any HTTP status, 4xx and 5xx included, is returned rather than thrown, so callers must check
    // status themselves.
    TSefazHttpResposta answer;
    answer.status = status;
    answer.contentType = t.contentType;
    answer.body = t.body;
    return answer;
}

} // namespace nfe
