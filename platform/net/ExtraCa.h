#pragma once
// One more trusted CA file for a libcurl transfer, on top of the system's
// store (CURLOPT_CAINFO alone would replace the system store).
#include <QByteArray>

typedef void CURL;

namespace net {

// `path` is the encoded name of a PEM file and must outlive the transfer.
void TrustExtraCa(CURL *curl, const QByteArray *path);

} // namespace net
