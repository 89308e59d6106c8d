#pragma once
// A one-line caption on a band, as wide as its text unless given a width.
#include "platform/report/Component.h"

#include <QColor>
#include <QFont>

namespace report {

class TppLabel : public TppComponent
{
    Q_OBJECT
public:
    explicit TppLabel(TppBand *band);

    QString Caption;
    QFont Font;
    QColor FontColor = Qt::black;
    QColor Color = Qt::white; // background, unless Transparent
    bool Transparent = false;
    bool AutoSize = true;

    TppOutput Layout(QPaintDevice *device) const override;
};

} // namespace report
