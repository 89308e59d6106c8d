#pragma once
// A picture on a band: loaded from a file before printing, drawn in the
// component's box, stretched to it or scaled keeping its proportions, and
// centred.
#include "platform/report/Component.h"

#include <QImage>

namespace report {

class TppImage : public TppComponent
{
    Q_OBJECT
public:
    explicit TppImage(TppBand *band);

    QImage Picture;
    bool Center = true;
    // Stretch: the picture is made to the box's size; with
    // MaintainAspectRatio too it grows or shrinks to fit the box whole.
    bool Stretch = true;
    bool MaintainAspectRatio = false;

    // Loads the picture from a file (JPEG included); throws EReportError
    // naming the file when it cannot be read.
    void LoadFromFile(const QString &fileName);

    TppOutput Layout(QPaintDevice *device) const override;
};

} // namespace report
