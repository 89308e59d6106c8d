#include "platform/report/Image.h"

#include "platform/report/ReportError.h"
#include "platform/sys/WriteError.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <cerrno>

namespace report {

TppImage::TppImage(TppBand *band)
    : TppComponent(band)
{ }

namespace {

// Why the reader gave no image, in the operator's words; the reader's own
// (English) words follow only where they may tell support more.
QString ReaderError(const QImageReader &reader, const QString &fileName)
{
    switch (reader.error()) {
    case QImageReader::FileNotFoundError: {
        // The reader says "not found" for any file it cannot open.
        QFile file(fileName);
        errno = 0;
        if (!file.open(QIODevice::ReadOnly))
            return sys::FileErrorText(file, errno, sys::FileUse::Read);
        // It opens now: the reader's failure was a read of its own.
        return sys::WithTechnicalDetail(
            QStringLiteral("erro de leitura do arquivo"), reader.errorString());
    }
    case QImageReader::UnsupportedFormatError:
        return QStringLiteral("o arquivo não é uma imagem num formato reconhecido");
    case QImageReader::InvalidDataError:
        return sys::WithTechnicalDetail(
            QStringLiteral("os dados da imagem estão danificados"), reader.errorString());
    case QImageReader::DeviceError:
        return sys::WithTechnicalDetail(
            QStringLiteral("erro de leitura do arquivo"), reader.errorString());
    default:
        return sys::WithTechnicalDetail(
            QStringLiteral("erro desconhecido na leitura da imagem"), reader.errorString());
    }
}

} // namespace

void TppImage::LoadFromFile(const QString &fileName)
{
    QImageReader reader(fileName);
    QImage image = reader.read();
    if (image.isNull())
        throw EReportError(
            QStringLiteral("Não foi possível ler a imagem \"%1\": %2.")
                .arg(QDir::toNativeSeparators(fileName), ReaderError(reader, fileName)));
    Picture = image;
}

TppOutput TppImage::Layout(QPaintDevice *device) const
{
    Q_UNUSED(device)
    TppOutput out;
    out.height = mmHeight;
    if (Picture.isNull() || !Visible)
        return out;
    QSizeF size(mmWidth, mmHeight);
    if (!Stretch) {
        // At 96 dots per inch, the picture's own size.
        size = QSizeF(Picture.width() * 25400.0 / 96, Picture.height() * 25400.0 / 96);
    } else if (MaintainAspectRatio) {
        size = QSizeF(Picture.size()).scaled(QSizeF(mmWidth, mmHeight), Qt::KeepAspectRatio);
    }
    qreal left = mmLeft;
    qreal top = mmTop;
    if (Center) {
        left += (mmWidth - size.width()) / 2;
        top += (mmHeight - size.height()) / 2;
    }
    TppItem item;
    item.rect = QRectF(QPointF(left, top), size);
    item.image = Picture;
    out.items.append(item);
    return out;
}

} // namespace report
