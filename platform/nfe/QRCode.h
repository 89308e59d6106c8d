#pragma once
// Contents of the NFC-e QR code. Version 2 (layout 4.00): the key, the
// version, the environment, the security-code id without leading zeros and
// the SHA-1 of those parameters followed by the security code (CSC); the
// offline form adds the day, the total and the signature's digest. Version 1
// (layout 3.10): named parameters with the issue date and digest in hex.
#include <QByteArray>
#include <QImage>
#include <QString>

namespace nfe {

// Upper-case hex SHA-1 of a text (UTF-8).
QString Sha1Hex(const QString &text);
// Hex of the bytes of a text ("A=" -> "413d").
QString TextToHex(const QString &text);
// The CSC id without leading zeros ("000001" -> "1"; "0" stays "0").
QString IdCSCSemZeros(const QString &idCSC);

// ?p= parameters and the full address of a version-2 QR code.
QString QRCodeV2Parametros(
    const QString &chave, int tpAmb, const QString &idCSC, const QString &csc);
QString QRCodeV2(const QString &urlBase, const QString &chave, int tpAmb, const QString &idCSC,
    const QString &csc);
// Offline contingency form: `dia` the issue day (1..31), `vNF` the total,
// `digestValue` the signature's DigestValue (base64 text).
QString QRCodeV2Offline(const QString &urlBase, const QString &chave, int tpAmb, int dia,
    double vNF, const QString &digestValue, const QString &idCSC, const QString &csc);

// Version 1 (layout 3.10): `cDest` the consumer's document (may be empty),
// `dhEmi` the issue date-time as written in the note.
QString QRCodeV1(const QString &urlBase, const QString &chave, int tpAmb, const QString &cDest,
    const QString &dhEmi, double vNF, double vICMS, const QString &digestValue,
    const QString &idCSC, const QString &csc);

// The QR symbol of `data`, one pixel per module, with a quiet zone of
// `margin` modules (black on white). Throws ENFeException on failure.
QImage QRCodeImage(const QString &data, int margin = 0);

} // namespace nfe
