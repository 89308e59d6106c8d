/*
 * Lays out a memo's text. Each stored line is wrapped at the memo's width in device pixels, and
 * each wrapped line becomes one text item. The items are stacked by the font's line spacing,
 * converted to thousandths of a millimetre. Layout and PrintedLines wrap with the same font, so
 * the line count Layout sizes by matches what is painted.
 */
#include "platform/report/Memo.h"

#include <QFontMetricsF>
#include <QPaintDevice>
#include <QtMath>

namespace report {

namespace {

bool blank(QChar c)
{
    // Only space and tab count as break points and as the blanks trimmed at a break.
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

QString withoutLeadingBlanks(const QString &text)
{
    qsizetype i = 0;
    while (i < text.size() && blank(text.at(i)))
        ++i;
    return text.mid(i);
}

QString withoutTrailingBlanks(const QString &text)
{
    qsizetype n = text.size();
    while (n > 0 && blank(text.at(n - 1)))
        --n;
    return text.left(n);
}

// How many leading characters of `text` fit in `width` pixels.
qsizetype fitting(const QString &text, const QFontMetricsF &fm, qreal width)
{
    qsizetype n = 0;
    // Measures growing prefixes one character at a time, so the cost grows with the square of the
    // line length.
    while (n < text.size() && fm.horizontalAdvance(text.left(n + 1)) <= width)
        ++n;
    return n;
}

void wrap(
    const QString &line, const QFontMetricsF &fm, qreal width, bool charWrap, QStringList &out)
{
    QString rest = line;
    // A small allowance so a line that fills the memo exactly is not
    // broken by rounding.
    const qreal room = width + 0.01;
    while (fm.horizontalAdvance(rest) > room) {
        const qsizetype fit = fitting(rest, fm, room);
        // The last blank at which the text before it fits (the blank
        // right after the fitting part counts too).
        qsizetype at = -1;
        // Starting at the fitting count lets the blank just past the fitted text be the break; the
        // trimmed check skips blanks that only leading blanks precede.
        for (qsizetype i = qMin(fit, rest.size() - 1); i > 0; --i) {
            if (blank(rest.at(i)) && !rest.left(i).trimmed().isEmpty()) {
                at = i;
                break;
            }
        }
        if (at < 0 && charWrap) {
            // At least one character is taken, so a memo narrower than one character still moves
            // forward.
            at = qMax<qsizetype>(fit, 1);
            out.append(rest.left(at));
            rest = rest.mid(at);
            continue;
        }
        if (at < 0) {
            // The word stays whole, cut at the memo's edge when painted.
            at = fit;
            while (at < rest.size() && !blank(rest.at(at)))
                ++at;
            // A word that runs to the end of the line is appended whole as the last line.
            if (at >= rest.size())
                break;
        }
        out.append(withoutTrailingBlanks(rest.left(at)));
        rest = withoutLeadingBlanks(rest.mid(at));
        if (rest.isEmpty())
            return;
    }
    out.append(rest);
}

} // namespace

TppMemo::TppMemo(TppBand *band)
    : TppComponent(band)
{ }

QFont TppMemo::PaintFont() const
{
    return PrintableFont(Font);
}

QStringList TppMemo::PrintedLines(QPaintDevice *device) const
{
    const QFontMetricsF fm(PaintFont(), device);
    // Converts thousandths of a millimetre to pixels at 25400 per inch: a 50000-wide memo at 96
    // dpi is about 189 pixels.
    const qreal width = mmWidth * device->logicalDpiX() / 25400.0;
    QStringList out;
    for (const QString &line : Lines.Strings())
        wrap(line, fm, width, CharWrap, out);
    return out;
}

TppOutput TppMemo::Layout(QPaintDevice *device) const
{
    TppOutput out;
    const QFont font = PaintFont();
    const QFontMetricsF fm(font, device);
    const qreal microsY = 25400.0 / device->logicalDpiY();
    const qreal lineHeight = fm.lineSpacing() * microsY;
    const qreal ascent = fm.ascent() * microsY;
    const QStringList lines = PrintedLines(device);

    // With Stretch the height is rounded up from the lines' total. Otherwise the design height
    // holds, lines starting past it are skipped and the last partial one is cut short.
    out.height = Stretch ? qCeil(lines.size() * lineHeight) : mmHeight;
    if (!Transparent && Color.isValid()) {
        TppItem back;
        back.rect = QRectF(mmLeft, mmTop, mmWidth, out.height);
        back.fill = Color;
        out.items.append(back);
    }
    for (int i = 0; i < lines.size(); ++i) {
        const qreal top = i * lineHeight;
        if (top >= out.height)
            break;
        TppItem item;
        item.rect = QRectF(mmLeft, mmTop + top, mmWidth, qMin(lineHeight, out.height - top));
        item.text = lines.at(i);
        item.font = font;
        item.color = FontColor;
        item.ascent = ascent;
        out.items.append(item);
    }
    return out;
}

} // namespace report
