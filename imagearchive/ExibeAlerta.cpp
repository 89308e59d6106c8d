#include "imagearchive/ExibeAlerta.h"

#include "imagearchive/ArquivoImagens.h"
#include "platform/sys/Desktop.h"
#include "platform/sys/Pausa.h"
#include "platform/ui/Memo.h"
#include "shell/Alerta.h"

#include <QApplication>

namespace imagens {

void ExibeAlerta(QWidget *dono, const QString &texto)
{
    if (texto.isEmpty())
        return;
    const QRect r = sys::TaskBarRect();
    const QSize tela = sys::ScreenSize();
    // No task bar, or one at a side (as tall as the screen, which would
    // send the alert above the screen's top edge): the alert stops at the
    // screen's bottom edge.
    int h = r.isNull() || r.height() >= tela.height() ? 0 : r.height();
    auto *alerta = new TfrmAlerta(dono);
    frmAlerta = alerta;
    // A line feed and carriage return together end one line, so the two
    // lines of the success text fit the alert's height.
    QString linhas = texto;
    linhas.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    linhas.replace(QStringLiteral("\n\r"), QStringLiteral("\n"));
    linhas.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    alerta->mMsgm->AddLine(linhas);
    const int largura = alerta->width();
    const int altura = alerta->height();
    const int left = tela.width() - (largura + 14);
    if (!r.isNull() && r.top() == -2)
        h = 20;
    const int alvo = tela.height() - altura - h;
    const int inicio = tela.height() + altura + h;
    int top = inicio;
    alerta->move(left, top);
    if (inicio >= alvo) {
        for (int passo = 0; passo <= inicio - alvo; ++passo) {
            --top;
            alerta->move(left, top);
            alerta->show();
            alerta->repaint();
            QApplication::processEvents();
            sys::Pausa(5);
        }
    }
    sys::Pausa(1300);
    alerta->close();
    frmAlerta = nullptr;
    delete alerta;
}

} // namespace imagens
