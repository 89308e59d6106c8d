#include "platform/report/Image.h"

#include "platform/report/ReportError.h"

#include <QDir>
#include <QImageReader>

namespace report {

TppImage::TppImage(TppBand *band)
    : TppComponent(band)
{ }

void TppImage::LoadFromFile(const QString &fileName)
{
    QImageReader reader(fileName);
    QImage image = reader.read();
    if (image.isNull())
        throw EReportError(QStringLiteral("Não foi possível ler a imagem \"%1\": %2.")
                               .arg(QDir::toNativeSeparators(fileName), reader.errorString()));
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
