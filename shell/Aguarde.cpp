#include "shell/Aguarde.h"

#include "platform/ui/Fonts.h"
#include "platform/ui/Placement.h"
#include "platform/ui/ThemeColors.h"

#include <QApplication>
#include <QLabel>
#include <QWindow>

TFrmAguarde *FrmAguarde = nullptr;

namespace {
int g_scopeDepth = 0;
}

TFrmAguarde::TFrmAguarde(QWidget *parent)
    : ui::TForm(parent)
{
    setObjectName(QStringLiteral("FrmAguarde"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setFixedSize(456, 74);
    const QColor verdeDinheiro(0xC0, 0xDC, 0xC0);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, verdeDinheiro);
    setPalette(pal);
    setAutoFillBackground(true);

    Label1 = new QLabel(QStringLiteral("Processando..."), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    // The green stays whatever the desktop theme: so does a text colour
    // that reads on it (a dark theme's white text would not).
    QPalette texto = Label1->palette();
    texto.setColor(QPalette::WindowText, ui::ContrastingText(verdeDinheiro));
    Label1->setPalette(texto);
    Label1->setGeometry(0, 0, 456, 74);
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setWordWrap(true);
    Label1->setFont(ui::FormFont(19, true));

    ui::CenterOnScreen(this);
}

void TFrmAguarde::Mostra(const QString &texto)
{
    Label1->setText(texto);
    ui::CenterOnScreen(this);
    show();
    raise();
    repaint();
    // The caller's work keeps the event loop from running: a window not yet
    // mapped would stay blank without this one short look at the events.
    if (windowHandle() && !windowHandle()->isExposed()) {
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 50);
        repaint();
    }
}

void TFrmAguarde::Esconde()
{
    hide();
}

TAguardeScope::TAguardeScope(const QString &texto)
{
    if (!FrmAguarde)
        return;
    m_ativo = true;
    m_externo = g_scopeDepth > 0;
    m_textoAnterior = FrmAguarde->Label1->text();
    ++g_scopeDepth;
    FrmAguarde->Mostra(texto);
}

TAguardeScope::~TAguardeScope()
{
    if (!m_ativo)
        return;
    --g_scopeDepth;
    if (!FrmAguarde)
        return;
    if (m_externo) {
        FrmAguarde->Label1->setText(m_textoAnterior);
        FrmAguarde->repaint();
    } else {
        FrmAguarde->Esconde();
    }
}
