/*
 * Lays out a line or a filled box as one item in the component's box, reporting mmHeight as the
 * height it takes.
 */
#include "platform/report/Shapes.h"

namespace report {

TppLine::TppLine(TppBand *band)
    : TppComponent(band)
{ }

TppOutput TppLine::Layout(QPaintDevice *) const
{
    TppOutput out;
    out.height = mmHeight;
    TppItem line;
    // A weight of zero or less still gives a rect one micron tall.
    line.rect = QRectF(mmLeft, mmTop, mmWidth, qMax(1, mmWeight));
    line.fill = Color;
    out.items.append(line);
    return out;
}

TppShape::TppShape(TppBand *band)
    : TppComponent(band)
{ }

TppOutput TppShape::Layout(QPaintDevice *) const
{
    TppOutput out;
    out.height = mmHeight;
    TppItem box;
    box.rect = QRectF(mmLeft, mmTop, mmWidth, mmHeight);
    box.fill = Brush;
    out.items.append(box);
    return out;
}

} // namespace report
