#include "authorisation/ServicoSolicitacaoWS1.h"
#include "authorisation/VendaConfirmada.h"
#include "platform/sys/Exception.h"
#include "platform/sys/Version.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Guard.h"
#include "platform/ui/QtTexts.h"
#include "shell/Principal.h"
#include "shell/Splash.h"
#include "shell/Startup.h"

#include <QApplication>
#include <QLocale>
#include <csignal>

TRAMELA_EMBED_VERSION(TRAMELA_VERSION_MAJOR, TRAMELA_VERSION_MINOR, TRAMELA_VERSION_RELEASE,
                      TRAMELA_VERSION_BUILD)

int main(int argc, char *argv[])
{
    // Network calls write to sockets the other side may have closed: that
    // must be an error of the call (curl and OpenSSL report it), not a
    // signal that ends the program in the middle of a sale.
    signal(SIGPIPE, SIG_IGN);

    // The service's types are known before any window exists.
    RegisterServicoSolicitacaoWS();

    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    // Qt's own dialogs and menus speak Portuguese from the first window on.
    ui::LoadQtTranslations();

    auto *splash = new TFrmSplash;
    splash->ShowAndPaint();

    // The name only: a display name would be appended by the X11 platform
    // to every title bar, and the captions are the windows' own texts.
    QApplication::setApplicationName(QStringLiteral("Tramela"));
    ui::SetApplicationTitle(QStringLiteral("Tramela"));

    try {
        CriaJanelas();
    } catch (const std::exception &e) {
        // Without its tables the program cannot work: say why instead of
        // ending silently.
        delete splash;
        ui::ShowException(QStringLiteral("Não foi possível iniciar o programa.\r\nErro: ") + sys::MessageOf(e));
        DestroiJanelas();
        return 1;
    }
    splash->hide();
    delete splash;

    FrmPrincipal->showMaximized();
    // A sale a stopped program left half done is told before any new one.
    ui::Guard(MostraVendasPendentes);
    const int result = app.exec();
    DestroiJanelas();
    return result;
}
