#pragma once
// Window placement helpers.
#include <QMargins>
#include <QRect>
#include <QWidget>

namespace ui {

// Centres a top-level window on the screen it is on (the primary screen
// when it has none yet), in the available area. A window taller or wider
// than that area keeps its title bar and its top left corner on the screen.
void CenterOnScreen(QWidget *window);

// True when the window stands where CenterOnScreen puts it.
bool IsCentredOnScreen(const QWidget *window);

// Moves a top-level window whose frame crosses an edge of the screen's
// available area back inside it (the top left corner first). A window
// wholly off the area is left there: it is on its way in (a slide-in).
void KeepOnScreen(QWidget *window);

// The title bar and borders the window manager draws around `window`. A
// window not yet on the screen does not know its own: those of another
// window of the program stand in, or a usual title bar when none is shown.
QMargins WindowFrame(const QWidget *window);

// The largest rectangle the client area of `window` may take: its screen's
// available area (without panels and task bars) less the window's frame.
QRect ClientAreaLimit(const QWidget *window);

} // namespace ui
