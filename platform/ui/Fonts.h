#pragma once
// The windows' font: Tahoma where it is installed, DejaVu Sans otherwise.
#include <QFont>

namespace ui {

// Tahoma (falling back to DejaVu Sans) at `pixelSize` pixels.
QFont FormFont(int pixelSize = 11, bool bold = false);

} // namespace ui
