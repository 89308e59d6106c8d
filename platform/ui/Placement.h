#pragma once
// Window placement helpers.
#include <QWidget>

namespace ui {

// Centres a top-level window on the screen it is on (the primary screen
// when it has none yet), in the available area.
void CenterOnScreen(QWidget *window);

} // namespace ui
