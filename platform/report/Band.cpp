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
    return FromMicrons(mmHeight, m_report ? m_report->Units : utMillimeters);
}

void TppBand::SetHeight(double value)
{
    mmHeight = ToMicrons(value, m_report ? m_report->Units : utMillimeters);
}

TppOutput TppBand::Layout(QPaintDevice *device) const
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
        out.height = m_components.isEmpty() ? mmHeight : bottom;
        return out;
    }
    // A static band keeps its height: what lies past it is not printed.
    out.height = mmHeight;
    QList<TppItem> inside;
    for (TppItem item : std::as_const(out.items)) {
        if (item.rect.top() >= mmHeight)
            continue;
        item.rect.setBottom(qMin<qreal>(item.rect.bottom(), mmHeight));
        inside.append(item);
    }
    out.items = inside;
    return out;
}

} // namespace report
