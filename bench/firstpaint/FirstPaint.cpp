// Linked beside the program's own main into the start-up benchmark's copy
// of the program (never into the program itself): once the main window has
// painted for the first time, it writes the system's monotonic clock in
// nanoseconds on the standard output ("primeira pintura: <ns>") and ends
// the program.
#include "shell/Principal.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <cstdio>
#include <ctime>

namespace {

class PrimeiraPintura : public QObject
{
public:
    using QObject::QObject;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (m_vista || event->type() != QEvent::Paint || !FrmPrincipal || watched != FrmPrincipal)
            return false;
        m_vista = true;
        // Queued: it runs once this paint has reached the screen.
        QTimer::singleShot(0, watched, [] {
            timespec agora {};
            clock_gettime(CLOCK_MONOTONIC, &agora);
            std::printf("primeira pintura: %lld\n",
                static_cast<long long>(agora.tv_sec) * 1000000000LL + agora.tv_nsec);
            std::fflush(stdout);
            QCoreApplication::quit();
        });
        return false;
    }

private:
    bool m_vista = false;
};

// Runs as the application object is made, before main makes any window:
// the filter sees every event of the application and waits for the main
// window's first paint.
void Instala()
{
    auto *app = QCoreApplication::instance();
    app->installEventFilter(new PrimeiraPintura(app));
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(Instala)
