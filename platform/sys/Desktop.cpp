/*
 * Reads the primary screen's full and available rectangles, or a replacement stored by
 * SetScreenGeometry, and derives the task bar band from their difference. On an xcb session it
 * loads libX11 at run time to find another program's top-level window by its title and send it the
 * window manager's close request. The replacement lives in one function-local static that every
 * reader shares until ResetScreenGeometry clears it. Each public X11 call opens its own display
 * connection and closes it on return.
 */
#include "platform/sys/Desktop.h"

#include <QGuiApplication>
#include <QScreen>
#include <cstring>
#include <dlfcn.h>
#include <optional>

namespace sys {

namespace {

struct Geometry
{
    QRect screen;
    QRect available;
};

// An empty optional means the real primary screen is read.
std::optional<Geometry> & override()
{
    static std::optional<Geometry> g;
    return g;
}

Geometry current()
{
    if (override())
        return *override();
    // With no primary screen both rectangles stay empty, so ScreenSize gives 0 x 0 and TaskBarRect
    // an empty rectangle.
    Geometry g;
    if (QScreen *s = QGuiApplication::primaryScreen()) {
        g.screen = s->geometry();
        g.available = s->availableGeometry();
    }
    return g;
}

} // namespace

void SetScreenGeometry(const QRect &screen, const QRect &available)
{
    override() = Geometry {screen, available};
}

void ResetScreenGeometry()
{
    override().reset();
}

QSize ScreenSize()
{
    return current().screen.size();
}

QRect TaskBarRect()
{
    const Geometry g = current();
    const QRect s = g.screen;
    const QRect a = g.available;
    if (s.isEmpty() || a.isEmpty() || a == s)
        return {};
    // The sides are tried bottom, top, left, right, and the first that matches wins. Example: a
    // 1920x1080 screen with a 1920x1040 available area at the origin has a.bottom() 1039 below
    // 1079, giving the band from y 1040 to 1079, 40 pixels high.
    if (a.bottom() < s.bottom())
        return QRect(QPoint(s.left(), a.bottom() + 1), s.bottomRight());
    if (a.top() > s.top())
        return QRect(s.topLeft(), QPoint(s.right(), a.top() - 1));
    if (a.left() > s.left())
        return QRect(s.topLeft(), QPoint(a.left() - 1, s.bottom()));
    if (a.right() < s.right())
        return QRect(QPoint(a.right() + 1, s.top()), s.bottomRight());
    return {};
}

// ---- X11, loaded at run time so the program needs no X library elsewhere ----

namespace {

using XDisplay = void;
using XWindow = unsigned long;
using XAtom = unsigned long;

// The client message event as Xlib lays it out.
struct XClientMessage
{
    int type;
    unsigned long serial;
    int send_event;
    XDisplay *display;
    XWindow window;
    XAtom message_type;
    int format;
    union {
        char b[20];
        short s[10];
        long l[5];
    } data;
};
// Sized as Xlib's event union, 24 longs, so SendEvent can read a whole event from it.
union XEventBuffer {
    int type;
    XClientMessage client;
    long pad[24];
};

struct X11
{
    bool ok = false;
    XDisplay *(*OpenDisplay)(const char *) = nullptr;
    int (*CloseDisplay)(XDisplay *) = nullptr;
    XWindow (*DefaultRootWindow)(XDisplay *) = nullptr;
    XAtom (*InternAtom)(XDisplay *, const char *, int) = nullptr;
    int (*GetWindowProperty)(XDisplay *, XWindow, XAtom, long, long, int, XAtom, XAtom *, int *,
        unsigned long *, unsigned long *, unsigned char **)
        = nullptr;
    int (*QueryTree)(XDisplay *, XWindow, XWindow *, XWindow *, XWindow **, unsigned int *)
        = nullptr;
    int (*FetchName)(XDisplay *, XWindow, char **) = nullptr;
    int (*Free)(void *) = nullptr;
    int (*SendEvent)(XDisplay *, XWindow, int, long, XEventBuffer *) = nullptr;
    int (*Flush)(XDisplay *) = nullptr;
};

const X11 &x11()
{
    // The library is opened once, on first use. The && chain stops at the first missing symbol, so
    // ok is true only when all ten functions resolved.
    static const X11 api = [] {
        X11 a;
        void *lib = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        if (!lib)
            return a;
        auto get = [lib](const char *name, auto &target) {
            target = reinterpret_cast<std::remove_reference_t<decltype(target)>>(dlsym(lib, name));
            return target != nullptr;
        };
        a.ok = get("XOpenDisplay", a.OpenDisplay) && get("XCloseDisplay", a.CloseDisplay)
            && get("XDefaultRootWindow", a.DefaultRootWindow) && get("XInternAtom", a.InternAtom)
            && get("XGetWindowProperty", a.GetWindowProperty) && get("XQueryTree", a.QueryTree)
            && get("XFetchName", a.FetchName) && get("XFree", a.Free)
            && get("XSendEvent", a.SendEvent) && get("XFlush", a.Flush);
        return a;
    }();
    return api;
}

bool onX11()
{
    // Under any other Qt platform nothing is looked up, even when libX11 loads.
    return QGuiApplication::platformName() == QLatin1String("xcb") && x11().ok;
}

class Connection
{
public:
    // d stays null off X11 or when no display opens, and every caller checks it before use.
    Connection()
        : d(onX11() ? x11().OpenDisplay(nullptr) : nullptr)
    { }
    ~Connection()
    {
        if (d)
            x11().CloseDisplay(d);
    }
    XDisplay *d;
};

QString titleOf(XDisplay *d, XWindow w)
{
    const X11 &x = x11();
    XAtom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    const XAtom netName = x.InternAtom(d, "_NET_WM_NAME", 0);
    const XAtom utf8 = x.InternAtom(d, "UTF8_STRING", 0);
    // Asks for up to 1024 longs of _NET_WM_NAME as UTF8_STRING. The text is kept only when the
    // returned type really is UTF8_STRING; otherwise FetchName's legacy name is read in the local
    // 8-bit encoding.
    if (x.GetWindowProperty(d, w, netName, 0, 1024, 0, utf8, &type, &format, &count, &after, &data)
            == 0
        && data) {
        const QString title = QString::fromUtf8(reinterpret_cast<const char *>(data), int(count));
        x.Free(data);
        if (type == utf8)
            return title;
    }
    char *name = nullptr;
    if (x.FetchName(d, w, &name) && name) {
        const QString title = QString::fromLocal8Bit(name);
        x.Free(name);
        return title;
    }
    return {};
}

// Windows the window manager lists as clients, else the root's children
// and their children (frames hold the client one level down).
QList<XWindow> topLevels(XDisplay *d)
{
    const X11 &x = x11();
    QList<XWindow> list;
    const XWindow root = x.DefaultRootWindow(d);
    XAtom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    // Passing only-if-exists gives atom 0 when no window manager made it, and the tree walk below
    // is used instead.
    const XAtom clients = x.InternAtom(d, "_NET_CLIENT_LIST", 1);
    if (clients
        && x.GetWindowProperty(d, root, clients, 0, 65536, 0, 33 /* XA_WINDOW */, &type, &format,
               &count, &after, &data)
            == 0
        && data) {
        // Format-32 properties arrive as an array of C longs, hence unsigned long elements.
        const auto *w = reinterpret_cast<const unsigned long *>(data);
        for (unsigned long i = 0; i < count; ++i)
            list << w[i];
        x.Free(data);
        if (!list.isEmpty())
            return list;
    }
    XWindow r = 0, parent = 0;
    XWindow *children = nullptr;
    unsigned int n = 0;
    // Only the root's children and their children are visited, never deeper windows.
    if (x.QueryTree(d, root, &r, &parent, &children, &n) && children) {
        for (unsigned int i = 0; i < n; ++i) {
            list << children[i];
            XWindow *inner = nullptr;
            unsigned int m = 0;
            if (x.QueryTree(d, children[i], &r, &parent, &inner, &m) && inner) {
                for (unsigned int k = 0; k < m; ++k)
                    list << inner[k];
                x.Free(inner);
            }
        }
        x.Free(children);
    }
    return list;
}

} // namespace

quint64 FindTopLevelWindow(const QString &title)
{
    Connection c;
    if (!c.d)
        return 0;
    // The first window in list order whose title matches exactly is returned.
    for (XWindow w : topLevels(c.d))
        if (titleOf(c.d, w) == title)
            return w;
    return 0;
}

bool PostCloseMessage(quint64 window)
{
    Connection c;
    if (!c.d || !window)
        return false;
    const X11 &x = x11();
    XEventBuffer e;
    std::memset(&e, 0, sizeof e);
    // A WM_PROTOCOLS client message carrying WM_DELETE_WINDOW in 32-bit data, sent to the window
    // itself with an empty event mask.
    e.client.type = 33; // ClientMessage
    e.client.window = XWindow(window);
    e.client.message_type = x.InternAtom(c.d, "WM_PROTOCOLS", 0);
    e.client.format = 32;
    e.client.data.l[0] = long(x.InternAtom(c.d, "WM_DELETE_WINDOW", 0));
    e.client.data.l[1] = 0; // CurrentTime
    const bool sent = x.SendEvent(c.d, XWindow(window), 0, 0, &e) != 0;
    // Flush pushes the queued event out before the connection closes.
    x.Flush(c.d);
    return sent;
}

} // namespace sys
