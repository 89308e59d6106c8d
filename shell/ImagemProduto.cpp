/*
 * Paints the product's picture into a new pixmap of the requested size, in layers from back to
 * front: a vertical gradient, a rounded cross with a white outline, a two-colour capsule tilted
 * across the cross's lower right, three centred text lines and a coloured band with text at the
 * foot. Every position and length is a fraction of the width or height, so the same layout scales
 * to any size. Font sizes and pen widths have floors so that a small picture still shows readable
 * text and visible outlines.
 */
#include "shell/ImagemProduto.h"

#include "platform/ui/Fonts.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

QPixmap ImagemProduto(const QSize &size)
{
    QPixmap pm(size);
    pm.fill(Qt::white);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const qreal w = size.width();
    const qreal h = size.height();

    QLinearGradient background(0, 0, 0, h);
    background.setColorAt(0, QColor(0xF4, 0xFB, 0xF4));
    background.setColorAt(1, QColor(0xB9, 0xDF, 0xBB));
    p.fillRect(QRectF(0, 0, w, h), background);

    // Pharmacy cross.
    const qreal arm = w * 0.16;
    const QPointF centre(w * 0.5, h * 0.30);
    QPainterPath cross;
    // The cross is two overlapping rounded bars. The winding fill and simplified() merge them into
    // one outline, so the white pen does not trace the overlap inside the cross. At width 380, arm
    // is 60.8 and each bar is 182.4 long.
    cross.addRoundedRect(
        QRectF(centre.x() - arm / 2, centre.y() - arm * 1.5, arm, arm * 3), arm * 0.18, arm * 0.18);
    cross.addRoundedRect(
        QRectF(centre.x() - arm * 1.5, centre.y() - arm / 2, arm * 3, arm), arm * 0.18, arm * 0.18);
    cross.setFillRule(Qt::WindingFill);
    p.setPen(QPen(Qt::white, qMax(2.0, w * 0.012)));
    p.setBrush(QColor(0x2E, 0x7D, 0x32));
    p.drawPath(cross.simplified());

    // Capsule across the lower right arm.
    p.save();
    // The origin moves to a point below and right of the cross's centre, and the rotation tilts
    // the capsule there, so the capsule's own rectangle can stay centred on zero.
    p.translate(centre.x() + arm * 1.25, centre.y() + arm * 1.1);
    p.rotate(-35);
    const QRectF capsule(-arm * 1.1, -arm * 0.38, arm * 2.2, arm * 0.76);
    QPainterPath left;
    left.addRoundedRect(capsule, arm * 0.38, arm * 0.38);
    p.setPen(QPen(QColor(0x55, 0x55, 0x55), qMax(1.0, w * 0.006)));
    p.setBrush(Qt::white);
    p.drawPath(left);
    // The clip covers only the capsule's left half, so drawing the same path again paints just
    // that half red and the right half stays white. The extra 2 above and 4 in height keep the
    // outline's top and bottom edges inside the clip.
    p.setClipRect(
        QRectF(capsule.left(), capsule.top() - 2, capsule.width() / 2, capsule.height() + 4));
    p.setBrush(QColor(0xC6, 0x28, 0x28));
    p.drawPath(left);
    p.restore();

    // Name and subtitles.
    p.setPen(QColor(0x1B, 0x5E, 0x20));
    // Each size is a fraction of the width with a lower bound. At width 380 the name gets
    // int(57.0) = 57 and the first subtitle gets 20; at width 60 the name falls back to 12.
    p.setFont(ui::FormFont(qMax(12, int(w * 0.15)), true));
    p.drawText(QRectF(0, h * 0.56, w, h * 0.14), Qt::AlignCenter, QStringLiteral("Tramela"));
    p.setPen(QColor(0x33, 0x33, 0x33));
    p.setFont(ui::FormFont(qMax(8, int(w * 0.055)), true));
    p.drawText(
        QRectF(0, h * 0.70, w, h * 0.07), Qt::AlignCenter, QStringLiteral("Farmácia Popular"));
    p.setFont(ui::FormFont(qMax(7, int(w * 0.042)), false));
    p.drawText(QRectF(0, h * 0.77, w, h * 0.06), Qt::AlignCenter,
        QStringLiteral("Autorizações no balcão da farmácia"));

    // Maker, on a band at the foot.
    p.fillRect(QRectF(0, h * 0.90, w, h * 0.10), QColor(0x2E, 0x7D, 0x32));
    p.setPen(Qt::white);
    p.setFont(ui::FormFont(qMax(7, int(w * 0.04)), true));
    p.drawText(
        QRectF(0, h * 0.90, w, h * 0.10), Qt::AlignCenter, QStringLiteral("Quorvel Informática"));
    return pm;
}
