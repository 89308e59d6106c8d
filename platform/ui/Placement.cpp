/*
 * Places top-level windows in their screen's available area, allowing for the frame the window
 * manager draws. WindowFrame estimates that frame from the window's own handle, else from another
 * visible framed window, else from kUsualFrame. The position helpers grow the window's client size
 * by it to get the outer rectangle, and ClientAreaLimit takes it off the area. CenterOnScreen and
 * IsCentredOnScreen share centredPosition, so the check matches the move exactly.
 */
#include "platform/ui/Placement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

namespace ui {

namespace {

QScreen *screenOf(const QWidget *window)
{
    // A window that has no screen yet falls back to the primary one, which itself may be null.
    return window->screen() ? window->screen() : QGuiApplication::primaryScreen();
}

bool hasFrame(Qt::WindowFlags flags)
{
    // Hint bits are masked off so only the window type is compared.
    const Qt::WindowType type = Qt::WindowType(int(flags & Qt::WindowType_Mask));
    return !(flags & Qt::FramelessWindowHint) && type != Qt::Popup && type != Qt::ToolTip
        && type != Qt::SplashScreen && type != Qt::Desktop;
}

// A title bar of the usual desktops; borders are a pixel or two and are
// left out, so a window as wide as the screen is not taken for a wider one.
constexpr QMargins kUsualFrame(0, 30, 0, 0);

} // namespace

QMargins WindowFrame(const QWidget *window)
{
    if (!hasFrame(window->windowFlags()))
        return {};
    // A window not yet mapped reports null margins, so the next sources are tried.
    if (const QWindow *own = window->windowHandle(); own && !own->frameMargins().isNull())
        return own->frameMargins();
    const QList<QWindow *> windows = QGuiApplication::topLevelWindows();
    for (const QWindow *other : windows)
        if (other->isVisible() && hasFrame(other->flags()) && !other->frameMargins().isNull())
            return other->frameMargins();
    return kUsualFrame;
}

QRect ClientAreaLimit(const QWidget *window)
{
    QScreen *screen = screenOf(window);
    if (!screen)
        return QRect(QPoint(0, 0), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    return screen->availableGeometry().marginsRemoved(WindowFrame(window));
}

namespace {

QPoint centredPosition(const QWidget *window, const QRect &area)
{
    // size() is the client area; the frame is added so the whole window is centred. An 800x600
    // window with a 30-pixel title on an area 0..1919 by 0..1039 gets 800x630 and lands at
    // (959-400, 519-315) = (559, 204).
    const QSize frame = window->size().grownBy(WindowFrame(window));
    QPoint at = area.center() - QPoint(frame.width() / 2, frame.height() / 2);
    // Too big to be centred: the title bar, with its close box, stays reachable.
    at.setX(qMax(at.x(), area.left()));
    at.setY(qMax(at.y(), area.top()));
    return at;
}

} // namespace

void CenterOnScreen(QWidget *window)
{
    if (QScreen *screen = screenOf(window))
        window->move(centredPosition(window, screen->availableGeometry()));
}

bool IsCentredOnScreen(const QWidget *window)
{
    QScreen *screen = screenOf(window);
    return screen && window->pos() == centredPosition(window, screen->availableGeometry());
}

void KeepOnScreen(QWidget *window)
{
    QScreen *screen = screenOf(window);
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QRect frame(window->pos(), window->size().grownBy(WindowFrame(window)));
    if (!frame.intersects(area))
        return;
    QPoint at = frame.topLeft();
    // QRect's right edge is inclusive, hence the +1; the max comes last, so a frame wider than the
    // area keeps its left edge. With area 0..1919, a 400-wide frame at x 1700 moves to 1520.
    at.setX(qMax(area.left(), qMin(at.x(), area.right() + 1 - frame.width())));
    at.setY(qMax(area.top(), qMin(at.y(), area.bottom() + 1 - frame.height())));
    if (at != frame.topLeft())
        window->move(at);
}

} // namespace ui
