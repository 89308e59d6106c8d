// Every shortcut letter does what it shows: no two controls that a window
// shows at the same time carry one Alt+letter (Qt then only moves the focus
// between them, and the command never runs). Every window and dialog of
// the program is walked, each page of its tabs and stacks in turn, and the
// main window's menus as well.
#include "shell/Principal.h"
#include "tests/shell/TodasAsJanelas.h"

#include <QAbstractButton>
#include <QAction>
#include <QGroupBox>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSet>
#include <QTabBar>
#include <gtest/gtest.h>

#include <map>
#include <tuple>

using namespace testing_support;

namespace {

// Pairs of captions prescribed word for word for their window that give two
// controls one letter: kept as they are.
struct Permitido
{
    const char *janela;
    const char *texto1;
    const char *texto2;
};
const Permitido kPermitidos[] = {
    // The counter window's close button and the cancel of the sale.
    {"TFrmFarmaciaPopular (ECF)", "Fe&char", "&Cancelar"},
    {"TFrmFarmaciaPopular (NFC-e)", "Fe&char", "&Cancelar"},
    // The patient list's consult button and its scan of the patient's
    // documents.
    {"TFrmMntPacientes", "&Consultar", "Es&canear"},
};

bool permitido(const QString &janela, const QString &a, const QString &b)
{
    for (const Permitido &p : kPermitidos) {
        const QString t1 = QString::fromUtf8(p.texto1), t2 = QString::fromUtf8(p.texto2);
        if (janela == QString::fromUtf8(p.janela) && ((a == t1 && b == t2) || (a == t2 && b == t1)))
            return true;
    }
    return false;
}

// The shortcut letter of each caption shown on `janela` now.
std::multimap<QKeySequence, QString> atalhos(QWidget *janela)
{
    std::multimap<QKeySequence, QString> porTecla;
    const auto anota = [&](const QString &texto) {
        const QKeySequence tecla = QKeySequence::mnemonic(texto);
        if (!tecla.isEmpty())
            porTecla.emplace(tecla, texto);
    };
    for (QWidget *w : janela->findChildren<QWidget *>()) {
        if (w->window() != janela || !w->isVisibleTo(janela))
            continue;
        if (auto *b = qobject_cast<QAbstractButton *>(w))
            anota(b->text());
        else if (auto *g = qobject_cast<QGroupBox *>(w))
            anota(g->title());
        else if (auto *l = qobject_cast<QLabel *>(w); l && l->buddy())
            anota(l->text());
        else if (auto *t = qobject_cast<QTabBar *>(w)) {
            for (int i = 0; i < t->count(); ++i)
                if (t->isTabVisible(i))
                    anota(t->tabText(i));
        } else if (auto *m = qobject_cast<QMenuBar *>(w)) {
            for (QAction *a : m->actions())
                if (a->isVisible())
                    anota(a->text());
        }
    }
    return porTecla;
}

std::multimap<QKeySequence, QString> itensDoMenu(QMenu *menu)
{
    std::multimap<QKeySequence, QString> porTecla;
    for (QAction *a : menu->actions()) {
        const QKeySequence tecla = QKeySequence::mnemonic(a->text());
        if (a->isVisible() && !a->isSeparator() && !tecla.isEmpty())
            porTecla.emplace(tecla, a->text());
    }
    return porTecla;
}

using Conflito = std::tuple<QString, QString, QString>; // window, first text, second text

void anotaConflitos(const QString &janela, const std::multimap<QKeySequence, QString> &porTecla,
    QSet<QString> &vistos, std::vector<Conflito> &conflitos)
{
    for (auto it = porTecla.begin(); it != porTecla.end();) {
        const auto fim = porTecla.upper_bound(it->first);
        for (auto a = it; a != fim; ++a)
            for (auto b = std::next(a); b != fim; ++b) {
                const QString chave
                    = janela + QLatin1Char('|') + a->second + QLatin1Char('|') + b->second;
                if (!vistos.contains(chave)) {
                    vistos.insert(chave);
                    conflitos.emplace_back(janela, a->second, b->second);
                }
            }
        it = fim;
    }
}

// The window as it is, then with each page of each tab set and stack of
// pages in front in turn.
void conflitosDaJanela(QWidget *janela, const QString &nome, std::vector<Conflito> &conflitos)
{
    QSet<QString> vistos;
    anotaConflitos(nome, atalhos(janela), vistos, conflitos);
    PercorrePaginas(
        janela, true, [&](int) { anotaConflitos(nome, atalhos(janela), vistos, conflitos); });
    if (janela == FrmPrincipal)
        for (QMenu *menu : janela->findChildren<QMenu *>())
            anotaConflitos(nome + QStringLiteral(", menu ") + menu->title(), itensDoMenu(menu),
                vistos, conflitos);
}

} // namespace

TEST(ShortcutLetters, NoWindowShowsTwoControlsOnOneLetter)
{
    std::vector<Conflito> conflitos;
    QSet<QString> janelas;
    PercorreJanelas([&](QWidget *janela, const QString &nome) {
        janelas.insert(nome);
        conflitosDaJanela(janela, nome, conflitos);
    });
    EXPECT_EQ(JanelasPercorridas(), 44) << "a window was left out of the walk";
    int permitidos = 0;
    for (const auto &[janela, a, b] : conflitos) {
        if (permitido(janela, a, b)) {
            ++permitidos;
            continue;
        }
        ADD_FAILURE() << janela.toStdString() << ": \"" << a.toStdString() << "\" and \""
                      << b.toStdString() << "\" share the letter "
                      << QKeySequence::mnemonic(a).toString().toStdString();
    }
    // Each allowed pair is still met: a list that outlives its window would
    // hide a new clash of the same texts.
    EXPECT_EQ(permitidos, int(std::size(kPermitidos)));
    for (const Permitido &p : kPermitidos)
        EXPECT_TRUE(janelas.contains(QString::fromUtf8(p.janela))) << p.janela;
}
