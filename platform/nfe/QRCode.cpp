/*
 * Builds the NFC-e QR code text and turns it into an image. Each text builder first checks the CSC
 * pair with checkCSC and trims trailing question marks from the base address. It then joins the
 * fixed parameters and appends the upper-case SHA-1 of those parameters followed by the trimmed
 * CSC, so the hash covers exactly the parameter text printed before it. QRCodeImage turns any such
 * text into a black-on-white bitmap through libqrencode.
 */
#include "platform/nfe/QRCode.h"

#include "platform/nfe/NFeTypes.h"

#include <QCryptographicHash>
#include <qrencode.h>

namespace nfe {

QString Sha1Hex(const QString &text)
{
    // The hash is taken over the UTF-8 bytes, and toHex gives lower case, hence the toUpper; every
    // QR hash in this file uses this upper-case form.
    return QString::fromLatin1(
        QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1).toHex().toUpper());
}

QString TextToHex(const QString &text)
{
    // Gives lower-case hex with two digits per UTF-8 byte, so an n-byte text becomes 2n
    // characters.
    return QString::fromLatin1(text.toUtf8().toHex());
}

QString IdCSCSemZeros(const QString &idCSC)
{
    QString id = idCSC.trimmed();
    // The size() > 1 test keeps the last character, so "000" gives "0", while an empty or blank id
    // stays empty.
    while (id.size() > 1 && id.startsWith(QLatin1Char('0')))
        id.remove(0, 1);
    return id;
}

namespace {

void checkCSC(const QString &idCSC, const QString &csc)
{
    // Both values are trimmed first, so a blank value counts as missing.
    if (idCSC.trimmed().isEmpty() || csc.trimmed().isEmpty())
        throw ENFeException(QStringLiteral(
            "O identificador (IdCSC) e o Código de Segurança do Contribuinte (CSC) são "
            "necessários para o QR Code da NFC-e."));
    // The trimmed id must come back unchanged from OnlyDigits and have at most six significant
    // digits: "0001234" passes as 1234, "1234567" fails.
    if (OnlyDigits(idCSC.trimmed()) != idCSC.trimmed() || IdCSCSemZeros(idCSC).size() > 6)
        throw ENFeException(
            QStringLiteral("Identificador do CSC inválido: \"%1\" (até seis dígitos).").arg(idCSC));
}

QString baseOf(const QString &urlBase)
{
    QString base = urlBase.trimmed();
    while (base.endsWith(QLatin1Char('?')))
        base.chop(1);
    return base;
}

} // namespace

QString QRCodeV2Parametros(
    const QString &chave, int tpAmb, const QString &idCSC, const QString &csc)
{
    checkCSC(idCSC, csc);
    // With id "000001" and tpAmb 2, params is key|2|2|1, and the result appends |SHA1(key|2|2|1
    // followed by the CSC).
    const QString params
        = QStringLiteral("%1|2|%2|%3").arg(chave).arg(tpAmb).arg(IdCSCSemZeros(idCSC));
    return params + QLatin1Char('|') + Sha1Hex(params + csc.trimmed());
}

QString QRCodeV2(const QString &urlBase, const QString &chave, int tpAmb, const QString &idCSC,
    const QString &csc)
{
    return baseOf(urlBase) + QStringLiteral("?p=") + QRCodeV2Parametros(chave, tpAmb, idCSC, csc);
}

QString QRCodeV2Offline(const QString &urlBase, const QString &chave, int tpAmb, int dia,
    double vNF, const QString &digestValue, const QString &idCSC, const QString &csc)
{
    checkCSC(idCSC, csc);
    // dia is padded to two digits (5 gives "05"); the total, the digest in hex and the stripped id
    // fill %4 to %6 in a single arg call.
    const QString params
        = QStringLiteral("%1|2|%2|%3|%4|%5|%6")
              .arg(chave)
              .arg(tpAmb)
              .arg(dia, 2, 10, QLatin1Char('0'))
              .arg(FormatDec(vNF, 2), TextToHex(digestValue), IdCSCSemZeros(idCSC));
    return baseOf(urlBase) + QStringLiteral("?p=") + params + QLatin1Char('|')
        + Sha1Hex(params + csc.trimmed());
}

QString QRCodeV1(const QString &urlBase, const QString &chave, int tpAmb, const QString &cDest,
    const QString &dhEmi, double vNF, double vICMS, const QString &digestValue,
    const QString &idCSC, const QString &csc)
{
    checkCSC(idCSC, csc);
    QString params = QStringLiteral("chNFe=%1&nVersao=100&tpAmb=%2").arg(chave).arg(tpAmb);
    if (!cDest.isEmpty())
        params += QStringLiteral("&cDest=") + cDest;
    // Unlike version 2, cIdToken is padded back to six digits, so id "0001" becomes "1" and then
    // "000001"; cDest is left out entirely when empty.
    params += QStringLiteral("&dhEmi=") + TextToHex(dhEmi) + QStringLiteral("&vNF=")
        + FormatDec(vNF, 2) + QStringLiteral("&vICMS=") + FormatDec(vICMS, 2)
        + QStringLiteral("&digVal=") + TextToHex(digestValue) + QStringLiteral("&cIdToken=")
        + IdCSCSemZeros(idCSC).rightJustified(6, QLatin1Char('0'));
    // The hash covers only the query text, without the base or the '?', followed by the trimmed
    // CSC.
    return baseOf(urlBase) + QLatin1Char('?') + params + QStringLiteral("&cHashQRCode=")
        + Sha1Hex(params + csc.trimmed());
}

QImage QRCodeImage(const QString &data, int margin)
{
    const QByteArray bytes = data.toUtf8();
    // Version 0 lets libqrencode choose the smallest symbol that fits, at error-correction level
    // M, from the raw UTF-8 bytes.
    QRcode *code = QRcode_encodeData(
        bytes.size(), reinterpret_cast<const unsigned char *>(bytes.constData()), 0, QR_ECLEVEL_M);
    if (!code)
        throw ENFeException(QStringLiteral("Não foi possível gerar o QR Code da NFC-e."));
    // A 21-module symbol with margin 4 gives a 29x29 image; the white fill forms the quiet zone.
    const int size = code->width + 2 * margin;
    QImage image(size, size, QImage::Format_RGB32);
    image.fill(Qt::white);
    for (int y = 0; y < code->width; ++y)
        for (int x = 0; x < code->width; ++x)
            if (code->data[y * code->width + x] & 1)
                image.setPixel(x + margin, y + margin, qRgb(0, 0, 0));
    // The symbol is freed only after its modules have been copied into the image, which holds its
    // own pixels.
    QRcode_free(code);
    return image;
}

} // namespace nfe
