#pragma once
// JPEG files of the image archive, through libjpeg-turbo: pages are written
// at a given quality with the encoder's other settings at their defaults.
#include <QByteArray>
#include <QImage>
#include <QString>

namespace scan {

// Writes `image` as a JPEG file (grey pages stay grey); throws
// sys::EInOutError naming the file when it cannot be written. An existing
// file is replaced only once the new one is complete.
void SaveJpeg(const QImage &image, const QString &fileName, int quality = 90);

// The same encoding into memory.
QByteArray EncodeJpeg(const QImage &image, int quality = 90);

// Reads a JPEG file; throws sys::EInOutError naming the file when it is
// missing or not a readable JPEG.
QImage LoadJpeg(const QString &fileName);

} // namespace scan
