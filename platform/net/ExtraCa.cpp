#include "platform/net/ExtraCa.h"

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

namespace net {

namespace {

bool curlUsesOpenSsl()
{
    const curl_version_info_data *info = curl_version_info(CURLVERSION_NOW);
    return info && info->ssl_version && QByteArray(info->ssl_version).startsWith("OpenSSL");
}

// Added to the store libcurl has already filled from the system bundle.
CURLcode addExtraCa(CURL *, void *sslCtx, void *userData)
{
    const auto *path = static_cast<const QByteArray *>(userData);
    X509_STORE *store = SSL_CTX_get_cert_store(static_cast<SSL_CTX *>(sslCtx));
    if (!store || X509_STORE_load_file(store, path->constData()) != 1)
        return CURLE_SSL_CACERT_BADFILE;
    return CURLE_OK;
}

} // namespace

void TrustExtraCa(CURL *curl, const QByteArray *path)
{
    if (curlUsesOpenSsl()) {
        // The store is changed per connection; a cached store would keep
        // or lose the extra CA behind our back.
        curl_easy_setopt(curl, CURLOPT_CA_CACHE_TIMEOUT, 0L);
        curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, addExtraCa);
        curl_easy_setopt(curl, CURLOPT_SSL_CTX_DATA, path);
    } else {
        curl_easy_setopt(curl, CURLOPT_CAINFO, path->constData());
    }
}

} // namespace net
