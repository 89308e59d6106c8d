#pragma once
// A memo: lines of text printed one under the other in one font. A line
// wider than the memo breaks at a blank; a single word wider than the memo
// is broken between characters only with CharWrap, otherwise it stays
// whole and is cut at the memo's right edge. With Stretch the memo takes
// the height of its lines (and its band grows when the band is dynamic);
// without it the lines past its design height are not printed.
#include "platform/report/Component.h"
#include "platform/report/Lines.h"

#include <QColor>
#include <QFont>
#include <QStringList>

namespace report {

class TppMemo : public TppComponent
{
    Q_OBJECT
public:
    explicit TppMemo(TppBand *band);

    TppLines Lines;
    QFont Font;
    QColor FontColor = Qt::black;
    QColor Color = Qt::white; // background, unless Transparent
    bool Transparent = false;
    bool Stretch = false;
    bool CharWrap = false;

    // The font the text is painted with: Font, followed by installed
    // families of the same kind for a family this computer lacks (a
    // receipt keeps its columns with any fixed-pitch font).
    QFont PaintFont() const;

    // The lines as printed on `device`, long ones broken as described above.
    QStringList PrintedLines(QPaintDevice *device) const;

    TppOutput Layout(QPaintDevice *device) const override;
};

} // namespace report
