#pragma once
// Lines and filled boxes of a report.
#include "platform/report/Component.h"

#include <QColor>

namespace report {

// A horizontal line across the component's box, at its top.
class TppLine : public TppComponent
{
    Q_OBJECT
public:
    explicit TppLine(TppBand *band);
    QColor Color = Qt::black;
    int mmWeight = 265; // thickness, thousandths of a millimetre (0.75 pt)

    TppOutput Layout(QPaintDevice *device) const override;
    int FixedHeight() const override { return mmHeight; }
};

// A box filled with one colour.
class TppShape : public TppComponent
{
    Q_OBJECT
public:
    explicit TppShape(TppBand *band);
    QColor Brush = Qt::white;

    TppOutput Layout(QPaintDevice *device) const override;
    int FixedHeight() const override { return mmHeight; }
};

} // namespace report
