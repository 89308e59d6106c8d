/*
 * Builds the frameless start-up window, a raised panel holding the product picture and a "please
 * wait" line, centred on screen. ShowAndPaint puts it on screen and paints it at once, because
 * start-up does not run the event loop until every other window exists.
 */
#include "shell/Splash.h"

#include "platform/ui/Fonts.h"
#include "platform/ui/Placement.h"
#include "shell/ImagemProduto.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QWindow>

TFrmSplash::TFrmSplash(QWidget *parent)
    : ui::TForm(parent)
{
    setObjectName(QStringLiteral("FrmSplash"));
    setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint);
    setFont(ui::FormFont(11));
    // The panel covers the whole 486×636 window; the picture takes 603 pixels of its height, and
    // the label uses the 22 pixels below it.
    setFixedSize(486, 636);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel1->setGeometry(0, 0, 486, 636);

    Image1 = new QLabel(Panel1);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(8, 8, 476, 603);
    Image1->setPixmap(ImagemProduto(QSize(476, 603)));

    Label1 = new QLabel(QStringLiteral("Aguarde.. Iniciando Programa.."), Panel1);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setFont(ui::FormFont(13, true));
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setGeometry(8, 611, 470, 22);

    ui::CenterOnScreen(this);
}

void TFrmSplash::ShowAndPaint()
{
    show();
    raise();
    // A direct repaint paints at once instead of waiting for an event loop that is not running
    // yet.
    repaint();
    // Nothing else runs yet at start-up, so letting the window system map
    // and expose the window here is safe.
    if (windowHandle() && !windowHandle()->isExposed())
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 100);
    // Painted again after the window system has had up to 100 ms to expose the window, since a
    // paint made before exposure may not reach the screen.
    repaint();
}
