#pragma once
// A band of a report: a horizontal strip of the page holding components.
// The header band opens every page, the footer band closes it and the
// detail band prints between them (once for now; once per row when a
// report is given a data set).
#include "platform/report/Component.h"

#include <QList>
#include <QObject>

namespace report {

enum TppBandType { btHeader, btDetail, btFooter };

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

    double Height() const;
    void SetHeight(double value);

    // In creation order.
    const QList<TppComponent *> &Components() const { return m_components; }

    // Items relative to the band's top left corner, and its height.
    TppOutput Layout(QPaintDevice *device) const;

private:
    friend class TppComponent;
    TppBandType m_type;
    TppReport *m_report;
    QList<TppComponent *> m_components;
};

} // namespace report
