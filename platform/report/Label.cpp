#include "platform/report/Label.h"

#include <QFontMetricsF>
#include <QPaintDevice>
#include <QtMath>

namespace report {

TppLabel::TppLabel(TppBand *band)
    : TppComponent(band)
{ }

TppOutput TppLabel::Layout(QPaintDevice *device) const
{
    TppOutput out;
    if (!Visible)
        return out;
    const QFontMetricsF fm(Font, device);
    const qreal microsX = 25400.0 / device->logicalDpiX();
    const qreal microsY = 25400.0 / device->logicalDpiY();
    const qreal width = AutoSize ? qCeil(fm.horizontalAdvance(Caption) * microsX) + 1 : mmWidth;
    const qreal height = AutoSize ? qCeil(fm.height() * microsY) : mmHeight;
    out.height = int(mmTop + height) - mmTop;
    if (!Transparent && Color.isValid()) {
        TppItem back;
        back.rect = QRectF(mmLeft, mmTop, width, height);
        back.fill = Color;
        out.items.append(back);
    }
    TppItem item;
    item.rect = QRectF(mmLeft, mmTop, width, height);
    item.text = Caption;
    item.font = Font;
    item.color = FontColor;
    item.ascent = fm.ascent() * microsY;
    out.items.append(item);
    return out;
}

} // namespace report
