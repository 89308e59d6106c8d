// On a real X server: a window of this program titled "VekScanner" is
// found through the window list, another title is not, and the close
// request reaches the window. Prints one line per finding.
#include "platform/sys/Desktop.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QWidget>
#include <cstdio>

namespace {

template <class F> bool espera(F pronto)
{
    QElapsedTimer t;
    t.start();
    while (!pronto()) {
        if (t.elapsed() > 15000)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    QWidget janela;
    janela.setWindowTitle(QStringLiteral("VekScanner"));
    janela.resize(200, 100);
    janela.show();
    quint64 id = 0;
    espera([&] { return (id = sys::FindTopLevelWindow(QStringLiteral("VekScanner"))) != 0; });
    std::printf("achada %s\n", id ? "sim" : "nao");
    std::printf(
        "outra %s\n", sys::FindTopLevelWindow(QStringLiteral("VekScanner 2")) ? "sim" : "nao");
    const bool enviada = sys::PostCloseMessage(id);
    const bool fechou = espera([&] { return !janela.isVisible(); });
    std::printf("fechada %s %s\n", enviada ? "sim" : "nao", fechou ? "sim" : "nao");
    std::fflush(stdout);
    return 0;
}
