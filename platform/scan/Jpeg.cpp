#include "platform/scan/Jpeg.h"

#include "platform/sys/Exception.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

namespace scan {

namespace {

struct ErrorManager
{
    jpeg_error_mgr pub;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void errorExit(j_common_ptr cinfo)
{
    auto *err = reinterpret_cast<ErrorManager *>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    longjmp(err->jump, 1);
}

void quiet(j_common_ptr, int)
{ }

// The pixels in a layout libjpeg-turbo reads as is, and how to read them.
struct Source
{
    QImage image;
    J_COLOR_SPACE space = JCS_RGB;
    int components = 3;
};

Source sourceOf(const QImage &image)
{
    Source s;
    switch (image.format()) {
    case QImage::Format_Grayscale8:
        s.image = image;
        s.space = JCS_GRAYSCALE;
        s.components = 1;
        break;
    case QImage::Format_RGB888:
        s.image = image;
        break;
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
        // 0xAARRGGBB words: B, G, R, A in memory on little-endian machines.
        s.image = image;
        s.space = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? JCS_EXT_BGRX : JCS_EXT_XRGB;
        s.components = 4;
        break;
    default:
        s.image = image.convertToFormat(
            image.isGrayscale() ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
        if (s.image.format() == QImage::Format_Grayscale8) {
            s.space = JCS_GRAYSCALE;
            s.components = 1;
        }
        break;
    }
    return s;
}

// Encodes into `out` (a memory buffer made by libjpeg); false with the
// encoder's message on failure.
bool encode(
    const QImage &image, int quality, unsigned char **out, unsigned long *size, QString *error)
{
    if (image.isNull()) {
        *error = QStringLiteral("não há imagem");
        return false;
    }
    const Source src = sourceOf(image);
    jpeg_compress_struct cinfo;
    ErrorManager err;
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = errorExit;
    if (setjmp(err.jump)) {
        *error = QString::fromLocal8Bit(err.message);
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, out, size);
    cinfo.image_width = JDIMENSION(src.image.width());
    cinfo.image_height = JDIMENSION(src.image.height());
    cinfo.input_components = src.components;
    cinfo.in_color_space = src.space;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(src.image.constScanLine(int(cinfo.next_scanline)));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

} // namespace

QByteArray EncodeJpeg(const QImage &image, int quality)
{
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    QString error;
    const bool ok = encode(image, quality, &buffer, &size, &error);
    QByteArray bytes;
    if (ok)
        bytes = QByteArray(reinterpret_cast<const char *>(buffer), qsizetype(size));
    std::free(buffer);
    if (!ok)
        throw sys::EInOutError(QStringLiteral("Erro ao codificar a imagem JPEG: %1.").arg(error));
    return bytes;
}

void SaveJpeg(const QImage &image, const QString &fileName, int quality)
{
    const QString shown = QDir::toNativeSeparators(fileName);
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    QString error;
    if (!encode(image, quality, &buffer, &size, &error)) {
        std::free(buffer);
        throw sys::EInOutError(
            QStringLiteral("Erro ao gravar a imagem \"%1\": %2.").arg(shown, error));
    }
    QSaveFile file(fileName);
    const bool ok = file.open(QIODevice::WriteOnly)
        && file.write(reinterpret_cast<const char *>(buffer), qint64(size)) == qint64(size)
        && file.commit();
    std::free(buffer);
    if (!ok)
        throw sys::EInOutError(
            QStringLiteral("Erro ao gravar a imagem \"%1\": %2.").arg(shown, file.errorString()));
}

QImage LoadJpeg(const QString &fileName)
{
    const QString shown = QDir::toNativeSeparators(fileName);
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw sys::EInOutError(QStringLiteral("Não foi possível abrir a imagem \"%1\": %2.")
                                   .arg(shown, file.errorString()));
    const QByteArray bytes = file.readAll();
    file.close();

    jpeg_decompress_struct cinfo;
    ErrorManager err;
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = errorExit;
    err.pub.emit_message = quiet;
    QImage image;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        throw sys::EInOutError(QStringLiteral("A imagem \"%1\" não pôde ser lida: %2.")
                                   .arg(shown, QString::fromLocal8Bit(err.message)));
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char *>(bytes.constData()),
        static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&cinfo, TRUE);
    const bool grey = cinfo.jpeg_color_space == JCS_GRAYSCALE;
    cinfo.out_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_start_decompress(&cinfo);
    image = QImage(int(cinfo.output_width), int(cinfo.output_height),
        grey ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = image.scanLine(int(cinfo.output_scanline));
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return image;
}

} // namespace scan
