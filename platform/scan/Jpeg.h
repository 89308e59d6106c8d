#pragma once
// JPEG files of the image archive, through libjpeg-turbo: pages are written
// at a given quality with the encoder's other settings at their defaults.
#include "platform/sys/Exception.h"

#include <QByteArray>
#include <QImage>
#include <QString>

namespace scan {

// A file that is there but holds no picture the program can show: empty,
// of another kind, cut short, corrupt, too large to open, or in a colour
// format other than grey, RGB and CMYK.
class EImagemInvalida : public sys::EInOutError
{
public:
    using EInOutError::EInOutError;
};

// The most memory one picture may take once decoded. A colour A4 page
// scanned at 600 dpi (4961 x 7016 pixels, 3 bytes each: about 104 MB)
// fits; a 300-byte file claiming 65000 x 65000 pixels does not.
constexpr qint64 kLimiteBytesImagem = 128'000'000;

// Writes `image` as a JPEG file (grey pages stay grey); throws
// sys::EInOutError naming the file when it cannot be written. The new
// file reaches the disk under another name first and takes the file's name
// only when it is whole, so a failed write leaves an existing file as it
// was.
void SaveJpeg(const QImage &image, const QString &fileName, int quality = 90);

// The same for a temporary copy of a page in the user's private folder:
// the user's alone (0600), and whatever stood at the name (an earlier copy,
// a link) replaced, never written through.
void SaveJpegPrivate(const QImage &image, const QString &fileName, int quality = 90);

// The same encoding into memory.
QByteArray EncodeJpeg(const QImage &image, int quality = 90);

// Reads a JPEG file (grey, RGB, or CMYK made RGB); throws sys::EInOutError
// naming the file when it cannot be opened, and EImagemInvalida when it is
// not a whole JPEG picture or would take more than kLimiteBytesImagem once
// decoded. Its header is read before any memory is taken for the pixels.
QImage LoadJpeg(const QString &fileName);

// The same from bytes in memory; `shown` names them in messages.
QImage DecodeJpeg(const QByteArray &bytes, const QString &shown);

} // namespace scan
