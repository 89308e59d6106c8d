#include "platform/report/Component.h"

#include "platform/report/Band.h"
#include "platform/report/Report.h"

namespace report {

TppComponent::TppComponent(TppBand *band)
    : QObject(band)
    , m_band(band)
{
    if (band)
        band->m_components.append(this);
}

TppComponent::~TppComponent()
{
    if (m_band)
        m_band->m_components.removeAll(this);
}

TppReport *TppComponent::Report() const
{
    return m_band ? m_band->Report() : nullptr;
}

TppUnitType TppComponent::Units() const
{
    const TppReport *report = Report();
    return report ? report->Units : utMillimeters;
}

} // namespace report
