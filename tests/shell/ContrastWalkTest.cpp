// Every text of every window can be read in the light theme and in a dark
// one: each label's, field's and option's text is found among the pixels
// really painted in a picture of its window, and its colour must stand out
// from the colour around it by 4.5:1 at least (the accessibility guidelines'
// figure for text). Empty fields are given a text first, so that a field
// whose text would vanish is seen even while it has none. Texts in a colour
// the window's design fixes are measured too.
#include "tests/shell/TodasAsJanelas.h"
#include "tests/support/Contraste.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionGroupBox>
#include <QTextEdit>
#include <gtest/gtest.h>

#include <ostream>
#include <set>

using namespace testing_support;

namespace {

// Text colours the windows' design fixes (neither follows the theme): they
// are measured like every other text, and each must have been found and
// measured in the walk.
struct CorFixa
{
    const char *janela; // window, as the walk names it
    const char *controle; // the control's object name
    const char *porque;
};
const CorFixa kCoresFixas[] = {
    {"TfrmPrincipalScanner", "edt1", "key of the image shown: bold blue"},
    {"TfrmPrincipalScanner", "edt2", "sequence of the image shown: bold blue"},
    {"TfrmPrincipalScannerDoc", "edt1", "key of the image shown: bold blue"},
    {"TfrmPrincipalScannerDoc", "edt2", "sequence of the image shown: bold blue"},
    {"FrmProgresso", "GrpArquivo", "the table being worked on: red bold caption"},
};

// A text for a field that has none (or only a mask's blanks, thin lines
// that are no measure of the text): digits, which every field takes.
void daTexto(QLineEdit *e)
{
    static const QRegularExpression letraOuDigito(QStringLiteral("[\\p{L}\\p{N}]"));
    if (!e->text().contains(letraOuDigito))
        e->QLineEdit::setText(QStringLiteral("0123456789"));
    e->deselect();
    e->setCursorPosition(0);
}

// Where the control paints its text (in its own coordinates); empty when
// it paints none.
QRect areaDoTexto(QWidget *w)
{
    if (auto *l = qobject_cast<QLabel *>(w)) {
        if (l->text().trimmed().isEmpty() || !l->pixmap().isNull())
            return {};
        return l->contentsRect();
    }
    if (auto *e = qobject_cast<QLineEdit *>(w)) {
        daTexto(e);
        // One line of text, in the middle of the field, inside its frame.
        const int altura = e->fontMetrics().height();
        return QRect(3, (e->height() - altura) / 2, e->width() - 6, altura)
            & e->rect().adjusted(2, 2, -2, -2);
    }
    if (auto *t = qobject_cast<QPlainTextEdit *>(w)) {
        if (t->toPlainText().isEmpty())
            t->setPlainText(QStringLiteral("Ág 0123"));
        return t->viewport()->geometry();
    }
    if (auto *t = qobject_cast<QTextEdit *>(w)) {
        if (t->toPlainText().isEmpty())
            t->setPlainText(QStringLiteral("Ág 0123"));
        return t->viewport()->geometry();
    }
    if (auto *c = qobject_cast<QComboBox *>(w)) {
        if (c->isEditable() || c->currentText().isEmpty())
            return {}; // an editable box's text is its line edit's
        QStyleOptionComboBox o;
        o.initFrom(c);
        o.currentText = c->currentText();
        return c->style()->subControlRect(QStyle::CC_ComboBox, &o, QStyle::SC_ComboBoxEditField, c);
    }
    if (qobject_cast<QCheckBox *>(w) || qobject_cast<QRadioButton *>(w)) {
        auto *b = static_cast<QAbstractButton *>(w);
        if (b->text().isEmpty())
            return {};
        QStyleOptionButton o;
        o.initFrom(b);
        o.text = b->text();
        const bool caixa = qobject_cast<QCheckBox *>(w);
        return b->style()->subElementRect(
            caixa ? QStyle::SE_CheckBoxContents : QStyle::SE_RadioButtonContents, &o, b);
    }
    if (auto *g = qobject_cast<QGroupBox *>(w)) {
        if (g->title().isEmpty())
            return {};
        QStyleOptionGroupBox o;
        o.initFrom(g);
        o.text = g->title();
        o.lineWidth = 1;
        o.textAlignment = g->alignment();
        o.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
        if (g->isCheckable())
            o.subControls |= QStyle::SC_GroupBoxCheckBox;
        return g->style()->subControlRect(QStyle::CC_GroupBox, &o, QStyle::SC_GroupBoxLabel, g);
    }
    return {};
}

// The colour most of the area has: what the text is painted on.
QColor fundo(const QImage &imagem, const QRect &area)
{
    QHash<QRgb, int> contagem;
    QRgb melhor = 0;
    int maior = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb p = imagem.pixel(x, y) | 0xFF000000u;
            if (++contagem[p] > maior) {
                maior = contagem[p];
                melhor = p;
            }
        }
    return QColor::fromRgb(melhor);
}

// The painted pixel that stands out most from the background: the text's
// colour where a stroke covers a whole pixel.
QColor tinta(const QImage &imagem, const QRect &area, const QColor &sob)
{
    QColor melhor = sob;
    double maior = 1;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor p = imagem.pixelColor(x, y);
            const double c = Contraste(p, sob);
            if (c > maior) {
                maior = c;
                melhor = p;
            }
        }
    return melhor;
}

struct Ilegivel
{
    std::string onde;
    double razao;
};

void confereJanela(QWidget *janela, const QString &nome, std::vector<Ilegivel> &ilegiveis,
    int &medidos, std::set<std::string> &controlesMedidos)
{
    const QList<QWidget *> controles = janela->findChildren<QWidget *>();
    // Texts first, so the picture shows them.
    std::vector<std::pair<QWidget *, QRect>> areas;
    for (QWidget *w : controles) {
        if (w->window() != janela || !w->isVisible())
            continue;
        const QRect a = areaDoTexto(w);
        if (a.width() > 2 && a.height() > 2)
            areas.emplace_back(w, a);
    }
    QApplication::processEvents();
    const QImage imagem = janela->grab().toImage().convertToFormat(QImage::Format_RGB32);
    for (const auto &[w, a] : areas) {
        const QRect area = QRect(w->mapTo(janela, a.topLeft()), a.size()) & imagem.rect();
        if (area.isEmpty())
            continue;
        ++medidos;
        controlesMedidos.insert((nome + QLatin1Char('/') + w->objectName()).toStdString());
        const QColor sob = fundo(imagem, area);
        const QColor cor = tinta(imagem, area, sob);
        const double razao = Contraste(cor, sob);
        if (razao < 4.5) {
            QString texto;
            if (auto *l = qobject_cast<QLabel *>(w))
                texto = l->text();
            else if (auto *e = qobject_cast<QLineEdit *>(w))
                texto = e->text();
            else if (auto *b = qobject_cast<QAbstractButton *>(w))
                texto = b->text();
            else if (auto *g = qobject_cast<QGroupBox *>(w))
                texto = g->title();
            ilegiveis.push_back({QStringLiteral("%1: %2 %3 \"%4\"%5: %6 on %7")
                                     .arg(nome, QString::fromLatin1(w->metaObject()->className()),
                                         w->objectName(), texto.left(40),
                                         w->isEnabled() ? QString() : QStringLiteral(" (disabled)"),
                                         cor.name(), sob.name())
                                     .toStdString(),
                razao});
        }
    }
}

enum class Quando { Claro, EscuroDesdeOInicio, EscuroDepois };

struct Tema
{
    const char *nome;
    Quando quando;
};

void PrintTo(const Tema &t, std::ostream *os)
{
    *os << t.nome;
}

class ContrastWalk : public ::testing::TestWithParam<Tema>
{
protected:
    void TearDown() override { QApplication::setPalette(antes); }
    QPalette antes = QApplication::palette();
};

TEST_P(ContrastWalk, EveryTextOfEveryWindowStandsOutFromItsBackground)
{
    if (GetParam().quando == Quando::EscuroDesdeOInicio)
        QApplication::setPalette(PaletaEscura());
    std::vector<Ilegivel> ilegiveis;
    int medidos = 0;
    std::set<std::string> controlesMedidos;
    PercorreJanelas(
        [&](QWidget *janela, const QString &nome) {
            confereJanela(janela, nome, ilegiveis, medidos, controlesMedidos);
        },
        [] {
            // The desktop turns dark while the program runs.
            if (GetParam().quando == Quando::EscuroDepois)
                QApplication::setPalette(PaletaEscura());
        });
    EXPECT_EQ(JanelasPercorridas(), 44) << "a window was left out of the walk";
    EXPECT_GE(medidos, 400) << "too few texts were found to measure";
    for (const Ilegivel &i : ilegiveis)
        ADD_FAILURE() << i.onde << " reads at " << i.razao << ":1";
    // The fixed colours were among the texts measured.
    for (const CorFixa &c : kCoresFixas)
        EXPECT_TRUE(controlesMedidos.count(std::string(c.janela) + "/" + c.controle))
            << c.janela << " " << c.controle << " (" << c.porque << ") was not measured";
}

INSTANTIATE_TEST_SUITE_P(Temas, ContrastWalk,
    ::testing::Values(Tema {"claro", Quando::Claro}, Tema {"escuro", Quando::EscuroDesdeOInicio},
        Tema {"escuroDepoisDoInicio", Quando::EscuroDepois}),
    [](const ::testing::TestParamInfo<Tema> &i) { return std::string(i.param.nome); });

} // namespace
