#pragma once
// Colours of display fields taken from the palette in force, so they stay
// readable under a dark desktop theme: a fixed light grey behind text that
// follows the theme would put white names on light grey.
#include <QColor>
#include <QIcon>

class QPalette;
class QWidget;

namespace ui {

// The grey behind read-only display fields: silver on a light theme,
// halfway between the window's colour and its mid tone on a dark one.
QColor ReadOnlyBackground(const QPalette &palette);

// Gives `field` the read-only grey (`grey` true) or the palette's usual
// field colours (false), text in the palette's text colour, now and again
// whenever the application's palette changes.
void SetReadOnlyLook(QWidget *field, bool grey = true);

// Black or white, whichever reads better on `background` (text on the
// fixed colours the windows give grid rows).
QColor ContrastingText(const QColor &background);

// A one-colour picture drawn in the palette's window-text colour: its
// dark grey strokes (#232629, as monochrome icon themes draw them) take
// that colour, other colours and the transparency stay. On a dark tool bar
// the picture turns light instead of vanishing.
QIcon PictureInTextColour(const QString &file, const QPalette &palette);

} // namespace ui
