#pragma once
// Number display formats of report texts, in the classic format language:
// "#" an optional digit, "0" a required one, "," thousands grouping (a
// comma ahead of the digits too, and it is not printed), "."
// the decimal point, up to three sections "positive;negative;zero" (the
// negative section shows the value without its sign, so its own "-" is
// the one printed), anything else copied, quoted text copied as it is.
// Printed with the Brazilian separators: "R$ #,0.00" gives "R$ 1.234,50".
#include <QString>

namespace report {

QString FormatFloat(const QString &format, double value);

} // namespace report
