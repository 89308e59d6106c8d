/*
 * Links components to their band and report, and adds fallback font families so printed text keeps
 * its kind on computers that lack the chosen family. A component adds itself to its band's list
 * when built and removes itself when destroyed. Its units come from the band's report.
 */
#include "platform/report/Component.h"

#include "platform/report/Band.h"
#include "platform/report/Report.h"

#include <QStringList>

namespace report {

namespace {

bool fixedPitchFamily(const QString &family)
{
    static const QStringList kFixed = {
        QStringLiteral("Courier New"),
        QStringLiteral("Courier"),
        QStringLiteral("Lucida Console"),
        QStringLiteral("Consolas"),
        QStringLiteral("Courier 10 Pitch"),
        QStringLiteral("Liberation Mono"),
        QStringLiteral("DejaVu Sans Mono"),
        QStringLiteral("Monospace"),
    };
    // The family is trimmed and compared without regard to case, so " courier new" counts as fixed
    // pitch.
    return kFixed.contains(family.trimmed(), Qt::CaseInsensitive);
}

} // namespace

QFont PrintableFont(const QFont &source)
{
    QFont font = source;
    QStringList families = font.families();
    // When families() is empty, the single family stands in for it, so the chosen family stays
    // first and the fallbacks come after it.
    if (families.isEmpty() && !font.family().isEmpty())
        families.append(font.family());
    const bool fixed = font.fixedPitch() || font.styleHint() == QFont::TypeWriter
        || font.styleHint() == QFont::Monospace
        || (!families.isEmpty() && fixedPitchFamily(families.first()));
    const QStringList fallbacks = fixed
        ? QStringList {QStringLiteral("Liberation Mono"), QStringLiteral("DejaVu Sans Mono"),
            QStringLiteral("Monospace")}
        : QStringList {QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")};
    // Fallbacks already listed are not added again, so running this on its own result changes
    // nothing.
    for (const QString &f : fallbacks)
        if (!families.contains(f, Qt::CaseInsensitive))
            families.append(f);
    font.setFamilies(families);
    if (fixed) {
        font.setStyleHint(QFont::TypeWriter);
        font.setFixedPitch(true);
    }
    return font;
}

TppComponent::TppComponent(TppBand *band)
    : QObject(band)
    , m_band(band)
{
    // With a null band the component is in no list, Report answers nullptr and Units falls back to
    // millimetres.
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
