#pragma once
// What the program reads of the desktop around it: the task bar's place
// (from the primary screen's available area) and other programs' top-level
// windows (X11 only; other platforms have none to find).
#include <QRect>
#include <QString>

namespace sys {

// The task bar's rectangle in screen coordinates: the part of the primary
// screen outside its available area (bottom, top, left or right band). An
// empty rectangle when the whole screen is available or there is no screen.
QRect TaskBarRect();
// Width and height of the primary screen (0 x 0 when there is none).
QSize ScreenSize();

// Replaces what the two above read (tests place task bars); a null
// function goes back to the real screen.
void SetScreenGeometry(const QRect &screen, const QRect &available);
void ResetScreenGeometry();

// Top-level window of another program whose title is exactly `title`;
// 0 when none (and always on a platform without X11).
quint64 FindTopLevelWindow(const QString &title);
// Asks that window to close (the window manager's close request), without
// waiting for it; false when the window is gone.
bool PostCloseMessage(quint64 window);

} // namespace sys
