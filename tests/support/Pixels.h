#pragma once
// Reading pictures of windows back: where text was drawn, which colour a
// place has, whether a region shows a given picture. The tests read the
// PNG files they write for review, so what is checked is what a person sees.
#include <QColor>
#include <QFontMetrics>
#include <QImage>
#include <QLineEdit>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTableView>
#include <QWidget>

#include <cstdlib>
#include <functional>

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

// Share (0..1) of the ink of `area` and of `expected` (a picture of the
// area's size) that is the same in both: of the pixels that are not
// `background` in either, those of the same colour in both. What is drawn
// is compared, the background left out.
inline double InkLikeness(const QImage &image, const QRect &area, const QImage &expected,
    const QColor &background, int tolerance = 24)
{
    const QImage e = expected.convertToFormat(QImage::Format_RGB32);
    int same = 0;
    int ink = 0;
    for (int y = 0; y < area.height(); ++y)
        for (int x = 0; x < area.width(); ++x) {
            const QPoint p = area.topLeft() + QPoint(x, y);
            const QRgb a = image.rect().contains(p) ? image.pixel(p) : background.rgb();
            const QRgb b = e.rect().contains(x, y) ? e.pixel(x, y) : background.rgb();
            if (SameColour(a, background.rgb(), tolerance)
                && SameColour(b, background.rgb(), tolerance))
                continue;
            ++ink;
            same += SameColour(a, b, tolerance);
        }
    return ink ? double(same) / ink : 0;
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

// Box of the text drawn in a one-line field, against the colour at the end
// its text leaves free (the right end, or the left for figures drawn to
// the right).
inline QRect FieldInk(const QImage &image, QWidget *window, QLineEdit *field)
{
    const bool right = field->alignment() & Qt::AlignRight;
    return ControlInk(
        image, window, field, QPoint(right ? 5 : field->width() - 5, field->height() / 2));
}

// Box of the text drawn in cell (row, column) of a table view, against the
// colour at the cell's right end; empty when the cell is not wholly in view.
inline QRect CellInk(const QImage &image, QWidget *window, QTableView *table, int row, int column)
{
    const QRect cell = table->visualRect(table->model()->index(row, column));
    if (!table->viewport()->rect().contains(cell))
        return {};
    const QPoint background
        = table->viewport()->mapTo(window, QPoint(cell.right() - 2, cell.top() + 2));
    return InkBox(image, PlaceIn(window, table->viewport(), cell.adjusted(2, 1, -2, -1)),
        image.pixel(background));
}

// Width `text` takes in the control's font.
inline int TextWidth(QWidget *control, const QString &text)
{
    return QFontMetrics(control->font()).horizontalAdvance(text);
}

// The cells of the first `rows` lines of a table view whose picture is not
// their text (`text(row, column)`): ink not as wide as the text (within 3
// pixels), or ink in a cell with none. Each as "row,column "text": <what
// was drawn>". Cells not wholly in view are left out; `withText` counts
// those with a text.
inline QStringList CellsNotDrawn(const QImage &image, QWidget *window, QTableView *table, int rows,
    const std::function<QString(int, int)> &text, int *withText = nullptr)
{
    QStringList wrong;
    int counted = 0;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < table->model()->columnCount(); ++c) {
            const QRect cell = table->visualRect(table->model()->index(r, c));
            if (!table->viewport()->rect().contains(cell))
                continue;
            const QString t = text(r, c);
            const QRect ink = CellInk(image, window, table, r, c);
            counted += !t.isEmpty();
            if (t.isEmpty() ? !ink.isEmpty() : std::abs(ink.width() - TextWidth(table, t)) > 3)
                wrong << QStringLiteral("%1,%2 \"%3\": ink %4 wide, text %5")
                             .arg(r)
                             .arg(c)
                             .arg(t)
                             .arg(ink.width())
                             .arg(t.isEmpty() ? 0 : TextWidth(table, t));
        }
    if (withText)
        *withText = counted;
    return wrong;
}

} // namespace testing_support
