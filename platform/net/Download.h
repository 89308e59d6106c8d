#pragma once
// Plain HTTP(S) transfers: an address downloaded to a file, or fetched as
// text. Certificates are verified, redirects followed, and every transfer
// has finite time-outs, so a dead server can never hang the program.
#include <QString>

namespace net {

struct DownloadOptions
{
    int connectTimeoutMs = 15000; // to establish the connection
    int totalTimeoutMs = 300000; // for the whole transfer
    int maxRedirects = 10;
    // For a file that will be run: only an https address is fetched and
    // redirects are followed only to https, so nobody on the way can swap
    // the program for another.
    bool httpsOnly = false;
    // Extra PEM file of trusted CA certificates, added to the system's store
    // (not replacing it). Empty: the system's store alone.
    QString caFile;
};

// True for an address whose scheme is https (in any letter case).
bool IsHttpsAddress(const QString &url);

// Downloads `url` into the file `path`. True only when the whole body
// arrived with a success status; then the file holds it (an existing file is
// replaced). On any failure the file is left as it was (no partial file)
// and `error`, when given, receives a Portuguese description.
bool DownloadToFile(const QString &url, const QString &path, QString *error = nullptr,
    const DownloadOptions &options = {});

// GET of `url`; the body as text (UTF-8 unless the server names another
// charset). On failure an empty text, `ok` false and `error` set.
QString GetText(const QString &url, bool *ok = nullptr, QString *error = nullptr,
    const DownloadOptions &options = {});

} // namespace net
