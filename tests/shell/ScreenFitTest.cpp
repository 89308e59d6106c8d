// Every window fits a small counter PC's screen: on a 1024 x 768 screen,
// with the 12-point font a desktop gives when none was chosen, no window
// is larger than the screen's available area and every one of its buttons
// can be reached, on the screen itself or by scrolling the window.
#include "tests/shell/TodasAsJanelas.h"
#include "tests/support/Fixtures.h"
#include "tests/support/TelaDoFilho.h"

#include <QAbstractButton>
#include <QApplication>
#include <QScreen>
#include <QScrollArea>
#include <gtest/gtest.h>

using namespace testing_support;

namespace {

QString texto(const QRect &r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

QRect naTela(const QWidget *w)
{
    return QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
}

// Scrolls every scroll area that holds `botao` (the innermost first) to
// it, then tells whether all of it shows: inside the screen's available
// area and inside every widget around it, the window included.
bool alcancavel(QAbstractButton *botao, QWidget *janela, const QRect &area, QRect &visto)
{
    for (QWidget *p = botao->parentWidget(); p && p != janela; p = p->parentWidget())
        if (auto *rolagem = qobject_cast<QScrollArea *>(p))
            rolagem->ensureWidgetVisible(botao, 0, 0);
    QRect aVista = area;
    for (QWidget *p = botao->parentWidget(); p; p = p->parentWidget()) {
        aVista &= naTela(p);
        if (p == janela)
            break;
    }
    visto = naTela(botao);
    return aVista.contains(visto);
}

void confereBotoes(QWidget *janela, const QString &nome, const QRect &area, int &botoes)
{
    const QList<QAbstractButton *> todos = janela->findChildren<QAbstractButton *>();
    for (QAbstractButton *b : todos) {
        if (b->window() != janela || !b->isVisibleTo(janela) || b->size().isEmpty())
            continue;
        ++botoes;
        QRect visto;
        EXPECT_TRUE(alcancavel(b, janela, area, visto))
            << nome.toStdString() << ": button \"" << b->text().toStdString() << "\" ("
            << b->objectName().toStdString() << ", " << b->metaObject()->className() << ") at "
            << texto(visto).toStdString() << " cannot be reached; window at "
            << texto(janela->frameGeometry()).toStdString();
    }
}

void confere(QWidget *janela, const QString &nome, int &botoes)
{
    const QRect area = janela->screen()->availableGeometry();
    EXPECT_TRUE(area.contains(janela->frameGeometry()))
        << nome.toStdString() << " at " << texto(janela->frameGeometry()).toStdString()
        << " goes beyond the screen's " << texto(area).toStdString();
    confereBotoes(janela, nome, area, botoes);
    // The pages of stacks and tabs, each in turn.
    PercorrePaginas(janela, false, [&](int i) {
        ProcessEvents();
        confereBotoes(janela, nome + QStringLiteral(", page %1").arg(i), area, botoes);
    });
}

} // namespace

TEST(ScreenFit, EveryWindowAndItsButtonsFitA1024x768ScreenWithA12PointFont)
{
    if (qEnvironmentVariableIsSet("TRAMELA_TELA_1024")) {
        ASSERT_EQ(QGuiApplication::primaryScreen()->geometry().size(), QSize(1024, 768));
        QFont fonte = QApplication::font();
        fonte.setPointSize(12);
        QApplication::setFont(fonte);
        int botoes = 0;
        QStringList janelas;
        PercorreJanelas([&](QWidget *janela, const QString &nome) {
            janelas << nome;
            confere(janela, nome, botoes);
        });
        EXPECT_EQ(JanelasPercorridas(), 44) << "a window was left out of the walk";
        EXPECT_TRUE(janelas.contains(QStringLiteral("TFrmConfig")));
        EXPECT_GT(botoes, 100) << "the buttons were not looked at";
        return;
    }
    testing_support::RodaFilhoNaTela(1024, 768, QStringLiteral("TRAMELA_TELA_1024"),
        QStringLiteral("ScreenFit.EveryWindowAndItsButtonsFitA1024x768ScreenWithA12PointFont"),
        300000);
}
