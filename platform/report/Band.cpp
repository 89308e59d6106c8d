/*
 * Lays a report band out as printable items, with every measure in microns. A dynamic band takes
 * its height from the lowest visible component, while a static one keeps mmHeight and clips its
 * items to it. FixedHeight predicts that height without a paint device and gives -1 when any
 * visible component cannot tell its own. Layout adds a background fill behind the components for
 * the band's colour or, on odd rows, its alternate colour.
 */
#include "platform/report/Band.h"

#include "platform/report/Report.h"

namespace report {

TppBand::TppBand(TppBandType type, TppReport *report)
    : QObject(report)
    , m_type(type)
    , m_report(report)
{ }

TppBand::~TppBand()
{
    // The components leave the list themselves; they must go while it
    // still exists.
    while (!m_components.isEmpty())
        delete m_components.last();
}

double TppBand::Height() const
{
    // With no report, the height is read and written in millimetres.
    return FromMicrons(mmHeight, m_report ? m_report->Units : utMillimeters);
}

void TppBand::SetHeight(double value)
{
    mmHeight = ToMicrons(value, m_report ? m_report->Units : utMillimeters);
}

int TppBand::FixedHeight() const
{
    if (!Visible)
        return 0;
    if (PrintHeight == phStatic)
        return mmHeight;
    // An empty band keeps its set height, even when dynamic.
    if (m_components.isEmpty())
        return mmHeight;
    int bottom = 0;
    for (const TppComponent *c : m_components) {
        if (!c->Visible)
            continue;
        const int h = c->FixedHeight();
        // One visible component whose height is only known after layout makes the whole band's
        // height unknown.
        if (h < 0)
            return -1;
        // A component at top 2000 that is 500 high ends the band at 2500 unless another reaches
        // lower.
        bottom = qMax(bottom, c->mmTop + h);
    }
    return bottom;
}

TppOutput TppBand::Layout(QPaintDevice *device, int rowIndex) const
{
    TppOutput out = layoutComponents(device);
    // Rows 1, 3, 5 and so on take the alternate colour when it is set, the others the band's
    // colour.
    const QColor back = AlternateColor.isValid() && rowIndex % 2 == 1 ? AlternateColor : Color;
    if (back.isValid() && back.alpha() > 0 && out.height > 0 && m_report) {
        const QSize page = m_report->PrinterSetup.PageMicrons();
        TppItem fill;
        // The fill spans the page width minus both side margins, down to the laid-out height.
        fill.rect = QRectF(0, 0,
            page.width() - m_report->PrinterSetup.mmMarginLeft
                - m_report->PrinterSetup.mmMarginRight,
            out.height);
        fill.fill = back;
        // Put first in the list, ahead of the components' items.
        out.items.prepend(fill);
    }
    return out;
}

TppOutput TppBand::layoutComponents(QPaintDevice *device) const
{
    TppOutput out;
    if (!Visible)
        return out;
    int bottom = 0;
    for (const TppComponent *c : m_components) {
        if (!c->Visible)
            continue;
        const TppOutput part = c->Layout(device);
        out.items += part.items;
        bottom = qMax(bottom, c->mmTop + part.height);
    }
    if (PrintHeight == phDynamic) {
        // When no component is visible, bottom stays 0 and the band takes no height.
        out.height = m_components.isEmpty() ? mmHeight : bottom;
        return out;
    }
    // A static band keeps its height: what lies past it is not printed.
    out.height = mmHeight;
    QList<TppItem> inside;
    for (TppItem item : std::as_const(out.items)) {
        // With mmHeight 5000, an item starting at 5000 is dropped and one spanning 4000–6000 is
        // cut to 4000–5000.
        if (item.rect.top() >= mmHeight)
            continue;
        item.rect.setBottom(qMin<qreal>(item.rect.bottom(), mmHeight));
        inside.append(item);
    }
    out.items = inside;
    return out;
}

} // namespace report
