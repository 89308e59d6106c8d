#include "platform/scan/Jpeg.h"

#include "platform/sys/DurableFile.h"
#include "platform/sys/Exception.h"
#include "platform/sys/WriteError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
// jpeglib.h needs size_t and FILE declared first.
#include <jerror.h>
#include <jpeglib.h>

namespace scan {

namespace {

struct ErrorManager
{
    jpeg_error_mgr pub;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    int code = 0; // libjpeg's code of the fatal message
    bool cut = false; // the data ended before the picture did
};

void errorExit(j_common_ptr cinfo)
{
    auto *err = reinterpret_cast<ErrorManager *>(cinfo->err);
    err->code = cinfo->err->msg_code;
    (*cinfo->err->format_message)(cinfo, err->message);
    longjmp(err->jump, 1);
}

// Warnings are let pass, except the data ending in mid-picture (at the end
// of the file or at a marker): the rest would be painted grey and a damaged
// file shown as if whole.
void warning(j_common_ptr cinfo, int level)
{
    const int code = cinfo->err->msg_code;
    if (level < 0 && (code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER)) {
        reinterpret_cast<ErrorManager *>(cinfo->err)->cut = true;
        errorExit(cinfo);
    }
}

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
        *error = err.code == JERR_IMAGE_TOO_BIG
            ? QStringLiteral("a página tem %1 x %2 pixels, mais do que os %3 por lado que um "
                             "arquivo JPEG admite")
                  .arg(src.image.width())
                  .arg(src.image.height())
                  .arg(65500)
            : QString::fromLocal8Bit(err.message);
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

namespace {

// The bytes of the JPEG file `fileName` is to hold; the error names the
// file.
QByteArray jpegDoArquivo(const QImage &image, const QString &fileName, int quality)
{
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    QString error;
    if (!encode(image, quality, &buffer, &size, &error)) {
        std::free(buffer);
        throw sys::EInOutError(QStringLiteral("Erro ao gravar a imagem \"%1\": %2.")
                                   .arg(QDir::toNativeSeparators(fileName), error));
    }
    const QByteArray bytes(reinterpret_cast<const char *>(buffer), qsizetype(size));
    std::free(buffer);
    return bytes;
}

} // namespace

void SaveJpeg(const QImage &image, const QString &fileName, int quality)
{
    // Whole or not at all: an image already filed under this name stays
    // until the new one is on the disk.
    sys::WriteFileDurably(fileName, jpegDoArquivo(image, fileName, quality));
}

void SaveJpegPrivate(const QImage &image, const QString &fileName, int quality)
{
    sys::WriteFileDurably(fileName, jpegDoArquivo(image, fileName, quality), {}, sys::Access::Private);
}

namespace {

enum class Falha { Nenhuma, Corrompida, Grande, SemMemoria, Cores };

// What one decoding left: the picture, or why there is none. It lives in
// the caller's frame so that nothing the jump skips over needs unwinding.
struct Decodificacao
{
    QImage image;
    Falha falha = Falha::Nenhuma;
    qint64 largura = 0;
    qint64 altura = 0;
    qint64 bytes = 0;
    int componentes = 0;
};

// One row of CMYK samples as RGB. Files with Adobe's APP14 marker (the
// usual kind) keep the inks inverted, 255 meaning no ink; files without it
// keep 255 as full ink.
void cmykParaRgb(const JSAMPLE *cmyk, uchar *rgb, JDIMENSION largura, bool invertido)
{
    for (JDIMENSION x = 0; x < largura; ++x, cmyk += 4, rgb += 3) {
        const int k = invertido ? cmyk[3] : 255 - cmyk[3];
        for (int i = 0; i < 3; ++i) {
            const int c = invertido ? cmyk[i] : 255 - cmyk[i];
            rgb[i] = uchar((c * k + 127) / 255);
        }
    }
}

// Only plain data lives in this frame: libjpeg's errors come back by
// longjmp, which must not skip a C++ destructor.
bool decode(const unsigned char *data, unsigned long size, Decodificacao *d, ErrorManager *err)
{
    jpeg_decompress_struct cinfo;
    cinfo.err = jpeg_std_error(&err->pub);
    err->pub.error_exit = errorExit;
    err->pub.emit_message = warning;
    if (setjmp(err->jump)) {
        jpeg_destroy_decompress(&cinfo);
        d->image = QImage();
        if (d->falha == Falha::Nenhuma)
            d->falha = Falha::Corrompida;
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, size);
    jpeg_read_header(&cinfo, TRUE);
    const J_COLOR_SPACE cores = cinfo.jpeg_color_space;
    const bool grey = cores == JCS_GRAYSCALE;
    // CMYK, as print shops' programs save pages, and its YCCK form come out
    // of libjpeg as CMYK and are made RGB here.
    const bool cmyk = cores == JCS_CMYK || cores == JCS_YCCK;
    if (!grey && !cmyk && cores != JCS_YCbCr && cores != JCS_RGB) {
        d->falha = Falha::Cores;
        d->componentes = cinfo.num_components;
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    cinfo.out_color_space = grey ? JCS_GRAYSCALE : cmyk ? JCS_CMYK : JCS_RGB;
    // The header's claim is checked before a byte is taken for the pixels
    // (a CMYK picture is kept as RGB: one row of CMYK at a time).
    d->largura = cinfo.image_width;
    d->altura = cinfo.image_height;
    d->bytes = d->largura * d->altura * (grey ? 1 : 3);
    if (d->bytes > kLimiteBytesImagem) {
        d->falha = Falha::Grande;
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_start_decompress(&cinfo);
    d->image = QImage(int(cinfo.output_width), int(cinfo.output_height),
        grey ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
    if (d->image.isNull()) {
        d->falha = Falha::SemMemoria;
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    // The CMYK row lives in libjpeg's pool, freed with the decompressor.
    JSAMPARRAY linhaCmyk = nullptr;
    if (cmyk)
        linhaCmyk = (*cinfo.mem->alloc_sarray)(
            reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE, cinfo.output_width * 4, 1);
    while (cinfo.output_scanline < cinfo.output_height) {
        uchar *destino = d->image.scanLine(int(cinfo.output_scanline));
        JSAMPROW row = cmyk ? linhaCmyk[0] : destino;
        jpeg_read_scanlines(&cinfo, &row, 1);
        if (cmyk)
            cmykParaRgb(row, destino, cinfo.output_width, cinfo.saw_Adobe_marker);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

QString megabytes(qint64 bytes)
{
    return QString::number((bytes + 500'000) / 1'000'000);
}

} // namespace

QImage DecodeJpeg(const QByteArray &bytes, const QString &shown)
{
    const auto danificada = [&](const QString &causa) {
        return scan::EImagemInvalida(
            QStringLiteral("A imagem \"%1\" está danificada e não pode ser exibida: %2.")
                .arg(shown, causa));
    };
    if (bytes.isEmpty())
        throw danificada(QStringLiteral("o arquivo está vazio"));
    if (bytes.size() < 3 || uchar(bytes[0]) != 0xFF || uchar(bytes[1]) != 0xD8
        || uchar(bytes[2]) != 0xFF)
        throw danificada(QStringLiteral("o arquivo não é uma imagem JPEG"));

    Decodificacao d;
    ErrorManager err;
    if (decode(reinterpret_cast<const unsigned char *>(bytes.constData()),
            static_cast<unsigned long>(bytes.size()), &d, &err))
        return d.image;
    switch (d.falha) {
    case Falha::Grande:
        throw scan::EImagemInvalida(
            QStringLiteral("A imagem \"%1\" é grande demais para ser exibida: %2 x %3 pixels "
                           "ocupariam %4 MB de memória, e o limite é de %5 MB.")
                .arg(shown)
                .arg(d.largura)
                .arg(d.altura)
                .arg(megabytes(d.bytes), megabytes(kLimiteBytesImagem)));
    case Falha::Cores:
        throw scan::EImagemInvalida(
            QStringLiteral("A imagem \"%1\" não pode ser exibida: o seu formato de cor (%2 "
                           "componentes por pixel) não é suportado; o programa exibe imagens em "
                           "tons de cinza, RGB e CMYK.")
                .arg(shown)
                .arg(d.componentes));
    case Falha::SemMemoria:
        throw scan::EImagemInvalida(
            QStringLiteral("A imagem \"%1\" não pôde ser exibida: falta memória para os seus "
                           "%2 x %3 pixels.")
                .arg(shown)
                .arg(d.largura)
                .arg(d.altura));
    default:
        break;
    }
    if (err.cut)
        throw danificada(QStringLiteral("o arquivo está incompleto (termina antes do fim da "
                                        "imagem)"));
    throw danificada(QStringLiteral("os dados da imagem estão corrompidos (%1)")
                         .arg(QString::fromLocal8Bit(err.message)));
}

QImage LoadJpeg(const QString &fileName)
{
    const QString shown = QDir::toNativeSeparators(fileName);
    QFile file(fileName);
    errno = 0;
    if (!file.open(QIODevice::ReadOnly))
        throw sys::EInOutError(
            QStringLiteral("Não foi possível abrir a imagem \"%1\": %2.")
                .arg(shown, sys::FileErrorText(file, errno, sys::FileUse::Read)));
    // More than any picture within the limit can take is not read at all.
    if (file.size() > kLimiteBytesImagem)
        throw scan::EImagemInvalida(
            QStringLiteral("A imagem \"%1\" é grande demais para ser exibida: o arquivo tem %2 "
                           "MB, e o limite é de %3 MB.")
                .arg(shown, megabytes(file.size()), megabytes(kLimiteBytesImagem)));
    const QByteArray bytes = file.readAll();
    file.close();
    return DecodeJpeg(bytes, shown);
}

} // namespace scan
