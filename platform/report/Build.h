#pragma once
// Pieces for reports laid out in code: an A4 report over a data source, a
// rule across a band, and a text placed at a fixed size.
#include "platform/report/Report.h"
#include "platform/report/Shapes.h"
#include "platform/report/Texts.h"

#include <QFont>
#include <QString>

class QObject;
namespace ui {
class TDataSource;
}

namespace report {

class TppBand;
class TppDBPipeline;

struct TA4Report
{
    TppDBPipeline *pipeline;
    TppReport *report;
};

// A report over `source` (through a pipeline named "ppDBPipeline1"; the
// report is "ppReport1"), in millimetres on A4 with margins of 6.35 mm,
// two passes, to the screen; both are owned by `owner`.
TA4Report NewA4Report(ui::TDataSource *source, QObject *owner, TppOrientation orientation,
    const QString &documentName);

// A rule `width` mm long at `top`, from the band's left edge.
TppLine *AddRule(TppBand *band, double top, double width);

// A text of class T at a fixed place and size, transparent.
template <class T>
T *AddText(TppBand *band, double left, double top, double width, double height, const QFont &font,
    TppAlignment alignment = taLeftJustify)
{
    auto *t = new T(band);
    t->SetLeft(left);
    t->SetTop(top);
    t->SetWidth(width);
    t->SetHeight(height);
    t->Font = font;
    t->Alignment = alignment;
    t->AutoSize = false;
    t->Transparent = true;
    return t;
}

} // namespace report
