#pragma once
// A band of a report: a horizontal strip of the page holding components.
// The header band opens every page, the footer band closes it and the
// detail band prints between them: once, or once per row of the report's
// data pipeline. The summary band follows the last detail band.
#include "platform/report/Component.h"

#include <QColor>
#include <QList>
#include <QObject>

namespace report {

enum TppBandType { btHeader, btDetail, btFooter, btSummary };

// Static: the band keeps its design height and clips what goes past it.
// Dynamic: the band takes the height of what its components print.
enum TppPrintHeight { phStatic, phDynamic };

class TppBand : public QObject
{
    Q_OBJECT
public:
    TppBand(TppBandType type, TppReport *report);
    ~TppBand() override;

    TppBandType BandType() const { return m_type; }
    TppReport *Report() const { return m_report; }

    TppPrintHeight PrintHeight = phStatic;
    int mmHeight = 0;
    bool Visible = true;

    // Background of the whole band (invalid: clear). A detail band with an
    // alternate colour paints every second row with it (rows 2, 4, ...).
    QColor Color;
    QColor AlternateColor;

    double Height() const;
    void SetHeight(double value);

    // In creation order.
    const QList<TppComponent *> &Components() const { return m_components; }

    // Items relative to the band's top left corner, and its height;
    // `rowIndex` (from 0) chooses the background of alternating rows.
    TppOutput Layout(QPaintDevice *device, int rowIndex = 0) const;
    // The height without laying the band out, when no component can change
    // it; -1 otherwise.
    int FixedHeight() const;

private:
    friend class TppComponent;
    TppOutput layoutComponents(QPaintDevice *device) const;
    TppBandType m_type;
    TppReport *m_report;
    QList<TppComponent *> m_components;
};

} // namespace report
