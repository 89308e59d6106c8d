// A window never takes more than its screen's available area: one whose
// controls need more room scrolls them, keeping a row of buttons at its
// foot in view; a control the keyboard reaches is scrolled into view.
#include "platform/ui/Form.h"
#include "tests/support/Fixtures.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <memory>

using testing_support::ProcessEvents;

namespace {

QRect naTela(const QWidget *w)
{
    return QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
}

// What shows of `w`: inside the screen's available area and every widget
// around it, its window included.
bool aVista(const QWidget *w)
{
    QRect visivel = w->screen()->availableGeometry();
    for (const QWidget *p = w->parentWidget(); p; p = p->parentWidget()) {
        visivel &= naTela(p);
        if (p->isWindow())
            break;
    }
    return visivel.contains(naTela(w));
}

QScrollArea *rolagemDe(const QWidget *w)
{
    for (QWidget *p = w->parentWidget(); p && !p->isWindow(); p = p->parentWidget())
        if (auto *r = qobject_cast<QScrollArea *>(p))
            return r;
    return nullptr;
}

// Scrolls the whole of `w` into view (ensureWidgetVisible settles for an
// edit's text cursor).
void rolaAte(QScrollArea *r, QWidget *w)
{
    const QRect at(w->mapTo(r->widget(), QPoint(0, 0)), w->size());
    r->ensureVisible(at.center().x(), at.center().y(), at.width() / 2 + 1, at.height() / 2 + 1);
}

int alturaDaTela()
{
    return QGuiApplication::primaryScreen()->availableGeometry().height();
}

enum class Feitio {
    ColunaComBotoes, // a column of edits, OK and Cancelar in a row at its foot
    ColunaSemBotoes, // a column of edits ending in one
    ColunaComCaixa, // a column of edits ending in a check box, a value and no closing button
    AMao, // controls placed by hand, without a layout
};

struct Janela
{
    std::unique_ptr<ui::TForm> form = std::make_unique<ui::TForm>();
    QList<QLineEdit *> edits;
    QPushButton *ok = nullptr;
    QPushButton *cancelar = nullptr;
    QCheckBox *caixa = nullptr;
};

// A fixed window of `largura` (its height as its controls ask) with
// `linhas` edits, or one of the given size for controls placed by hand.
Janela monta(Feitio feitio, int linhas, int largura, bool fixa = true)
{
    Janela j;
    ui::TForm *f = j.form.get();
    f->setWindowTitle(QStringLiteral("Janela"));
    if (feitio == Feitio::AMao) {
        for (int i = 0; i < linhas; ++i) {
            j.edits << new QLineEdit(f);
            j.edits.last()->setGeometry(10, 10 + 30 * i, largura - 20, 24);
        }
        j.ok = new QPushButton(QStringLiteral("&OK"), f);
        j.ok->setGeometry(largura - 90, 10 + 30 * linhas, 80, 25);
        f->setFixedSize(largura, 45 + 30 * linhas);
        return j;
    }
    auto *coluna = new QVBoxLayout(f);
    for (int i = 0; i < linhas; ++i) {
        j.edits << new QLineEdit(f);
        coluna->addWidget(j.edits.last());
    }
    if (feitio == Feitio::ColunaComCaixa) {
        j.caixa = new QCheckBox(QStringLiteral("Imprimir"), f);
        coluna->addWidget(j.caixa);
    }
    if (feitio == Feitio::ColunaComBotoes) {
        j.ok = new QPushButton(QStringLiteral("&OK"), f);
        j.cancelar = new QPushButton(QStringLiteral("&Cancelar"), f);
        auto *botoes = new QHBoxLayout;
        botoes->addStretch();
        botoes->addWidget(j.ok);
        botoes->addWidget(j.cancelar);
        coluna->addLayout(botoes);
    }
    f->resize(largura, f->sizeHint().height());
    if (fixa)
        f->SetFixedBorder();
    return j;
}

} // namespace

TEST(FormFit, AWindowTallerThanTheScreenScrollsAndKeepsItsButtonRowInView)
{
    struct Caso
    {
        const char *nome;
        Feitio feitio;
        int linhas;
        bool fixa;
        bool rola; // its controls scroll
        bool botoesFora; // the button row stays out of the scrolled part
    };
    const int cabem = alturaDaTela() / 40; // rows that fit at ease
    const Caso casos[] = {
        {"fits: left alone", Feitio::ColunaComBotoes, cabem / 2, true, false, false},
        {"buttons at the foot", Feitio::ColunaComBotoes, cabem * 3, true, true, true},
        {"resizable, buttons at the foot", Feitio::ColunaComBotoes, cabem * 3, false, true, true},
        {"no button row", Feitio::ColunaSemBotoes, cabem * 3, true, true, false},
        {"a check box at the foot", Feitio::ColunaComCaixa, cabem * 3, true, true, false},
        {"placed by hand", Feitio::AMao, cabem * 3, true, true, false},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        Janela j = monta(c.feitio, c.linhas, 600, c.fixa);
        const QSize desenho = j.form->size();
        j.form->show();
        ProcessEvents();
        const QRect area = j.form->screen()->availableGeometry();
        EXPECT_TRUE(area.contains(j.form->frameGeometry()));
        EXPECT_GE(j.form->width(), 600) << "as wide as it was made";
        EXPECT_EQ(j.form->minimumSize() == j.form->maximumSize(), c.fixa);
        if (!c.rola) {
            EXPECT_EQ(j.form->size(), desenho);
            EXPECT_EQ(j.edits.first()->parentWidget(), j.form.get()) << "nothing moved";
        }
        for (QPushButton *b : {j.ok, j.cancelar}) {
            if (!b)
                continue;
            SCOPED_TRACE(b->text().toStdString());
            EXPECT_EQ(rolagemDe(b) == nullptr, !c.rola || c.botoesFora);
            if (QScrollArea *r = rolagemDe(b))
                rolaAte(r, b);
            EXPECT_TRUE(aVista(b));
        }
        // Every control can be scrolled to, the last one included.
        for (QLineEdit *e : {j.edits.first(), j.edits.last()}) {
            QScrollArea *r = rolagemDe(e);
            EXPECT_EQ(r != nullptr, c.rola);
            if (r)
                rolaAte(r, e);
            EXPECT_TRUE(aVista(e));
        }
        EXPECT_EQ(j.edits.last()->width(), j.edits.first()->width()) << "laid out as it was made";
        // A check box is one of the form's values: it scrolls with them.
        if (j.caixa)
            EXPECT_EQ(rolagemDe(j.caixa) != nullptr, c.rola);
        j.form->hide();
    }
}

TEST(FormFit, ControlsThatNeedMoreThanAFixedSizeGrowTheWindowWhenTheScreenHasRoom)
{
    Janela j = monta(Feitio::ColunaComBotoes, 10, 400);
    j.form->setFixedSize(400, 120); // made for a smaller font
    j.form->show();
    ProcessEvents();
    EXPECT_EQ(j.form->width(), 400);
    EXPECT_GE(j.form->height(), j.form->layout()->totalMinimumSize().height());
    EXPECT_EQ(j.form->minimumSize(), j.form->maximumSize()) << "still fixed";
    EXPECT_EQ(j.form->findChild<QScrollArea *>(), nullptr);
    EXPECT_TRUE(aVista(j.ok));
    EXPECT_TRUE(aVista(j.cancelar));
}

TEST(FormFit, TheKeyboardMovesThroughTheScrolledControlsInTheirOrderAndScrollsToThem)
{
    Janela j = monta(Feitio::ColunaComBotoes, alturaDaTela() / 10, 500);
    j.form->show();
    ProcessEvents();
    ASSERT_NE(rolagemDe(j.edits.first()), nullptr);
    j.edits.first()->setFocus();
    ProcessEvents();
    QList<QWidget *> esperado;
    for (QLineEdit *e : j.edits)
        esperado << e;
    esperado << j.ok << j.cancelar << j.edits.first();
    QWidget *atual = j.edits.first();
    for (int i = 1; i < esperado.size(); ++i) {
        j.form->SelectNext(atual);
        ProcessEvents();
        atual = j.form->focusWidget();
        ASSERT_EQ(atual, esperado[i]) << "step " << i;
        EXPECT_TRUE(aVista(atual)) << "step " << i;
    }
}
