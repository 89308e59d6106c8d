#pragma once
// Colours of display fields taken from the palette in force, so they stay
// readable under a dark desktop theme: a fixed light grey behind text that
// follows the theme would put white names on light grey.
#include <QColor>
#include <QIcon>
#include <QPalette>

#include <initializer_list>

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

// How far apart two colours stand for a reader: 1 for the same colour, 21
// for black on white (the accessibility guidelines' ratio); text wants 4.5.
double ContrastRatio(const QColor &a, const QColor &b);

// The theme's colour for disabled text (`disabled`), moved towards the
// enabled one (`enabled`) just far enough to read at 4.5:1 on
// `background`. Many themes grey disabled text out until it can no longer
// be read: it stays dimmer than the rest, but readable.
QColor ReadableDisabledText(
    const QColor &disabled, const QColor &enabled, const QColor &background);

// A text colour a window's design fixes (`colour`: a bold blue key, a red
// caption) as it can be read on `background`: the colour itself where it
// reads at 4.5:1, otherwise the same hue made lighter (on a dark
// background) or darker (on a light one) just far enough.
QColor ReadableFixedText(const QColor &colour, const QColor &background);

// The colour really painted behind the text of `widget`: its own field
// colour for a control that paints its field (line edits, text boxes,
// lists), otherwise the background of the first widget up its parent
// chain that fills its own (the window at the latest).
QColor PaintedBackground(const QWidget *widget, QPalette::ColorGroup group = QPalette::Active);

// Gives `widget` the fixed text colour `colour` in `roles`, kept readable
// on the background it is painted on (ReadableFixedText), now and whenever
// the theme or the colours around it change.
void SetFixedTextColour(QWidget *widget, const QColor &colour,
    std::initializer_list<QPalette::ColorRole> roles = {QPalette::WindowText});

// Keeps the disabled texts of `widget` and of the controls inside it
// readable on their backgrounds, now and whenever the theme changes.
void KeepDisabledTextReadable(QWidget *widget);

// A one-colour picture drawn in the palette's window-text colour: its
// dark grey strokes (#232629, as monochrome icon themes draw them) take
// that colour, other colours and the transparency stay. On a dark tool bar
// the picture turns light instead of vanishing.
QIcon PictureInTextColour(const QString &file, const QPalette &palette);

} // namespace ui
