#pragma once
// Reading pictures of windows back: where text was drawn, which colour a
// place has, whether a region shows a given picture. The tests read the
// PNG files they write for review, so what is checked is what a person sees.
#include <QColor>
#include <QImage>
#include <QRect>
#include <QFontMetrics>
#include <QString>
#include <QWidget>

#include <cstdlib>

namespace testing_support {

// The picture in a file, in one pixel format; null when unreadable.
inline QImage ReadPicture(const QString &path)
{
    return QImage(path).convertToFormat(QImage::Format_RGB32);
}

inline bool SameColour(QRgb a, QRgb b, int tolerance)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance
        && std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

// Bounding box of the pixels of `area` that are not `background` (text,
// lines, pictures drawn on it); empty when there are none.
inline QRect InkBox(const QImage &image, const QRect &area, const QColor &background, int tolerance = 48)
{
    QRect box;
    const QRect a = area & image.rect();
    for (int y = a.top(); y <= a.bottom(); ++y)
        for (int x = a.left(); x <= a.right(); ++x)
            if (!SameColour(image.pixel(x, y), background.rgb(), tolerance))
                box |= QRect(x, y, 1, 1);
    return box;
}

// Number of pixels of `area` that are `colour`.
inline int CountColour(const QImage &image, const QRect &area, const QColor &colour, int tolerance = 24)
{
    int n = 0;
    const QRect a = area & image.rect();
    for (int y = a.top(); y <= a.bottom(); ++y)
        for (int x = a.left(); x <= a.right(); ++x)
            n += SameColour(image.pixel(x, y), colour.rgb(), tolerance);
    return n;
}

// Share (0..1) of the sampled pixels of `area` equal to the same place of
// `expected` (a picture of the area's size).
inline double Likeness(const QImage &image, const QRect &area, const QImage &expected, int tolerance = 24)
{
    const QImage e = expected.convertToFormat(QImage::Format_RGB32);
    int same = 0;
    int total = 0;
    for (int y = 0; y < area.height(); y += 3)
        for (int x = 0; x < area.width(); x += 3) {
            const QPoint p = area.topLeft() + QPoint(x, y);
            if (!image.rect().contains(p) || !e.rect().contains(x, y))
                continue;
            ++total;
            same += SameColour(image.pixel(p), e.pixel(x, y), tolerance);
        }
    return total ? double(same) / total : 0;
}

// How far the middle of `inner` lies from the middle of `outer`.
inline QPoint OffCentre(const QRect &inner, const QRect &outer)
{
    return inner.center() - outer.center();
}

// Where a control lies in a picture of its window.
inline QRect PlaceIn(QWidget *window, QWidget *control, const QRect &area)
{
    return area.translated(control->mapTo(window, QPoint(0, 0)));
}

// Box of what is drawn on `control` (inset by `inset`) against the colour at
// `backgroundAt` (a point of the control), in the window's picture.
inline QRect ControlInk(const QImage &image, QWidget *window, QWidget *control, QPoint backgroundAt,
                        int inset = 3)
{
    const QRect area = PlaceIn(window, control, control->rect().adjusted(inset, inset, -inset, -inset));
    return InkBox(image, area, image.pixel(control->mapTo(window, backgroundAt)));
}

// Width `text` takes in the control's font.
inline int TextWidth(QWidget *control, const QString &text)
{
    return QFontMetrics(control->font()).horizontalAdvance(text);
}

} // namespace testing_support
