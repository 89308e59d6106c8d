/*
 * Builds report pieces in code: NewA4Report makes a pipeline over the data source and a report
 * that reads through it, both parented to `owner`, and AddRule places a thin line at the left edge
 * of a band.
 */
#include "platform/report/Build.h"

#include "platform/report/DBPipeline.h"

namespace report {

TA4Report NewA4Report(ui::TDataSource *source, QObject *owner, TppOrientation orientation,
    const QString &documentName)
{
    auto *pipeline = new TppDBPipeline(owner);
    pipeline->setObjectName(QStringLiteral("ppDBPipeline1"));
    pipeline->SetDataSource(source);

    auto *r = new TppReport(owner);
    r->setObjectName(QStringLiteral("ppReport1"));
    r->Units = utMillimeters;
    r->PrinterSetup.PaperName = QStringLiteral("A4");
    r->PrinterSetup.PaperSize = 9;
    // Paper dimensions are in thousandths of a millimetre: 210 × 297 mm.
    r->PrinterSetup.mmPaperWidth = 210000;
    r->PrinterSetup.mmPaperHeight = 297000;
    r->PrinterSetup.Orientation = orientation;
    r->PrinterSetup.SetMargins(6.35);
    r->PrinterSetup.DocumentName = documentName;
    r->PassSetting = psTwoPass;
    r->DeviceType = dtScreen;
    r->DataPipeline = pipeline;
    return {pipeline, r};
}

TppLine *AddRule(TppBand *band, double top, double width)
{
    auto *l = new TppLine(band);
    l->SetLeft(0);
    l->SetTop(top);
    l->SetWidth(width);
    // The height is in the report's units, so half a millimetre on a millimetre report.
    l->SetHeight(0.5);
    return l;
}

} // namespace report
