/*
 * Sets a label's defaults: sized to its caption and painted opaque.
 */
#include "platform/report/Label.h"

namespace report {

TppLabel::TppLabel(TppBand *band)
    : TppText(band)
{
    AutoSize = true;
    Transparent = false;
}

} // namespace report
