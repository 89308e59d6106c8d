#pragma once
// A printable component placed on a band. Its place and size are kept in
// thousandths of a millimetre (the `mm...` fields) and read or written in
// the report's units through the accessors.
#include "platform/report/Units.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QList>
#include <QObject>
#include <QRectF>
#include <QString>

class QPaintDevice;

namespace report {

class TppBand;
class TppReport;

// One thing to paint, in thousandths of a millimetre: a text run drawn
// inside (and clipped to) `rect`, a filled rectangle when `text` is empty
// and `fill` is valid, or a picture drawn to fill `rect` when `image` is
// set.
struct TppItem
{
    QRectF rect;
    QString text;
    QFont font;
    QColor color;
    QColor fill;
    qreal ascent = 0; // from the top of `rect` to the text's base line
    QImage image;
    qreal indent = 0; // from the left of `rect` to where the text starts
    bool clip = true; // the text may pass `rect` and is cut there

    // A text run (an empty one still takes its line), not a filled area.
    bool IsText() const { return !fill.isValid() && image.isNull(); }
    bool IsImage() const { return !image.isNull(); }
};

// What a component or band gives for one print: its items relative to its
// band's top left corner, and the height it takes there.
struct TppOutput
{
    QList<TppItem> items;
    int height = 0;
};

class TppComponent : public QObject
{
    Q_OBJECT
public:
    explicit TppComponent(TppBand *band);
    ~TppComponent() override;

    TppBand *Band() const { return m_band; }
    TppReport *Report() const;
    // The report's units (millimetres on a component without a report).
    TppUnitType Units() const;

    int mmLeft = 0;
    int mmTop = 0;
    int mmWidth = 0;
    int mmHeight = 0;
    bool Visible = true;

    double Left() const { return FromMicrons(mmLeft, Units()); }
    double Top() const { return FromMicrons(mmTop, Units()); }
    double Width() const { return FromMicrons(mmWidth, Units()); }
    double Height() const { return FromMicrons(mmHeight, Units()); }
    void SetLeft(double value) { mmLeft = ToMicrons(value, Units()); }
    void SetTop(double value) { mmTop = ToMicrons(value, Units()); }
    void SetWidth(double value) { mmWidth = ToMicrons(value, Units()); }
    void SetHeight(double value) { mmHeight = ToMicrons(value, Units()); }

    // The component's items as printed on `device` (whose resolution the
    // text is measured at) and the height it takes.
    virtual TppOutput Layout(QPaintDevice *device) const = 0;
    // The height the component takes without laying it out, when that is
    // fixed (a static text, a line); -1 when only Layout can tell.
    virtual int FixedHeight() const { return -1; }
    // Before the pages of a print are laid out: what a component keeps
    // between rows (a field found by name) is looked up afresh.
    virtual void BeginLayout() const { }

private:
    TppBand *m_band;
};

// The font a report paints with: `font`, followed by installed families of
// the same kind for a family this computer lacks (so a receipt keeps its
// columns with any fixed-pitch font).
QFont PrintableFont(const QFont &font);

} // namespace report
