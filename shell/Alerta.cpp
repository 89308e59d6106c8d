/*
 * Small, always-on-top, pale yellow alert window whose read-only memo fills the whole fixed box.
 * The memo shows the message in bold blue, centred, with no frame, scroll bars or tab stop. Its
 * text comes from outside; showing the window only repaints the memo.
 */
#include "shell/Alerta.h"

#include "platform/ui/Fonts.h"
#include "platform/ui/Memo.h"
#include "platform/ui/ThemeColors.h"

TfrmAlerta *frmAlerta = nullptr;

TfrmAlerta::TfrmAlerta(QWidget *AOwner)
    : ui::TForm(AOwner)
{
    setObjectName(QStringLiteral("frmAlerta"));
    // Thirty spaces before the spaced-out title move it towards the middle of the title bar.
    SetCaption(QString(30, QLatin1Char(' ')) + QStringLiteral("A l e r t a "));
    // Dialog frame with a title but no buttons on it.
    setWindowFlags(
        Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint);
    setFixedSize(231, 41);
    const QColor paleYellow(0xFF, 0xFF, 0xE1);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, paleYellow);
    setPalette(pal);
    setAutoFillBackground(true);
    setFont(ui::FormFont(12, true));

    mMsgm = new ui::TMemo(this);
    mMsgm->setObjectName(QStringLiteral("mMsgm"));
    mMsgm->setGeometry(0, 0, 231, 41);
    mMsgm->setReadOnly(true);
    mMsgm->SetTabStop(false);
    mMsgm->setFrameShape(QFrame::NoFrame);
    // With no scroll bars, the 231 by 41 box shows only the text that fits.
    mMsgm->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    mMsgm->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    mMsgm->document()->setDocumentMargin(2);
    mMsgm->setFont(ui::FormFont(12, true));
    QPalette memo = mMsgm->palette();
    // The memo's base colour matches the window, so the memo blends into it.
    memo.setColor(QPalette::Base, paleYellow);
    mMsgm->setPalette(memo);
    // The text is blue through SetFixedTextColour on the Text role.
    ui::SetFixedTextColour(mMsgm, QColor(0, 0, 255), {QPalette::Text});
    mMsgm->SetAlignment(Qt::AlignHCenter);
}

void TfrmAlerta::FormShow()
{
    // Repaints the memo when the window shows, so its text appears at once.
    mMsgm->repaint();
}
