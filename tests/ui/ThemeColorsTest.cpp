// Disabled texts stay readable: the theme's greyed-out colour is kept where
// it reads, otherwise moved towards the enabled text just far enough; and a
// window keeps them so through changes of theme, while all its other
// colours go on following the theme. Text colours a window's design fixes
// keep their hue and read on the background really painted behind them.
#include "platform/ui/ThemeColors.h"
#include "platform/ui/Form.h"
#include "tests/support/Contraste.h"
#include "tests/support/Fixtures.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <gtest/gtest.h>

#include <ostream>

using testing_support::Contraste;
using testing_support::PaletaEscura;

namespace {

enum class Saida {
    Mantem, // the theme's colour already reads
    Aproxima, // moved towards the enabled text, still dimmer
    Contrasta, // not even the enabled text reads: black or white
    Habilitada, // only the enabled text itself reads: exactly that colour
};

struct CasoDesabilitado
{
    const char *nome;
    QColor desabilitado, habilitado, fundo;
    Saida saida;
};

void PrintTo(const CasoDesabilitado &c, std::ostream *os)
{
    *os << c.nome;
}

// Checks the windows under the light theme `claro`, then under a dark one,
// then once more after the light one is back.
template <class Confere> void EmCadaTema(const QPalette &claro, const Confere &confere)
{
    confere("claro");
    QApplication::setPalette(PaletaEscura());
    testing_support::ProcessEvents();
    confere("escuro");
    QApplication::setPalette(claro);
    testing_support::ProcessEvents();
    confere("claro de novo");
}

class ReadableDisabledTextTable : public ::testing::TestWithParam<CasoDesabilitado>
{
};

TEST_P(ReadableDisabledTextTable, ReadsAndStaysDimmerThanEnabledText)
{
    const CasoDesabilitado c = GetParam();
    const QColor cor = ui::ReadableDisabledText(c.desabilitado, c.habilitado, c.fundo);
    EXPECT_GE(Contraste(cor.toRgb(), c.fundo), 4.5) << cor.name().toStdString();
    switch (c.saida) {
    case Saida::Mantem:
        EXPECT_EQ(cor, c.desabilitado);
        break;
    case Saida::Aproxima:
        EXPECT_LT(Contraste(cor, c.fundo), Contraste(c.habilitado, c.fundo)) << "no longer dimmer";
        break;
    case Saida::Contrasta:
        // The only such case stands on a light background.
        EXPECT_EQ(cor, QColor(Qt::black));
        break;
    case Saida::Habilitada:
        EXPECT_EQ(cor.toRgb(), c.habilitado) << cor.name().toStdString();
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(Temas, ReadableDisabledTextTable,
    ::testing::Values(
        // A light theme's grey on its window, on a silver display field.
        CasoDesabilitado {"claroJanela", QColor(190, 190, 190), Qt::black, QColor(239, 239, 239),
            Saida::Aproxima},
        CasoDesabilitado {
            "claroPrata", QColor(190, 190, 190), Qt::black, QColor(192, 192, 192), Saida::Aproxima},
        // A dark theme that greys too far, and one whose grey reads.
        CasoDesabilitado {
            "escuroApagado", QColor(80, 80, 80), Qt::white, QColor(53, 53, 53), Saida::Aproxima},
        CasoDesabilitado {
            "escuroLegivel", QColor(200, 200, 200), Qt::white, QColor(53, 53, 53), Saida::Mantem},
        // A theme whose enabled text would not read there either.
        CasoDesabilitado {"semSaida", QColor(200, 200, 200), QColor(180, 180, 180),
            QColor(239, 239, 239), Saida::Contrasta},
        // A grey that reads at 4.7:1 on white; 95 % of the way there from
        // the theme's disabled grey is still under 4.5.
        CasoDesabilitado {"soAHabilitada", QColor(224, 224, 224), QColor(115, 115, 115),
            QColor(255, 255, 255), Saida::Habilitada}),
    [](const ::testing::TestParamInfo<CasoDesabilitado> &i) { return std::string(i.param.nome); });

struct CasoFixo
{
    const char *nome;
    QColor fixa, fundo;
    bool mantem; // the fixed colour reads as it is
};

void PrintTo(const CasoFixo &c, std::ostream *os)
{
    *os << c.nome;
}

class ReadableFixedTextTable : public ::testing::TestWithParam<CasoFixo>
{
};

TEST_P(ReadableFixedTextTable, KeepsTheHueAndMovesOnlyAsFarAsItMustToRead)
{
    const CasoFixo c = GetParam();
    const QColor cor = ui::ReadableFixedText(c.fixa, c.fundo).toRgb();
    const double razao = Contraste(cor, c.fundo);
    EXPECT_GE(razao, 4.5) << cor.name().toStdString();
    if (c.mantem) {
        EXPECT_EQ(cor, c.fixa) << cor.name().toStdString();
        return;
    }
    EXPECT_NE(cor, c.fixa);
    EXPECT_LT(razao, 5.0) << "moved further than reading needs: " << cor.name().toStdString();
    EXPECT_NEAR(cor.hslHue(), c.fixa.hslHue(), 2) << cor.name().toStdString();
    // Lighter on a dark background, darker on a light one.
    if (c.fundo.lightness() < 128)
        EXPECT_GT(cor.lightness(), c.fixa.lightness());
    else
        EXPECT_LT(cor.lightness(), c.fixa.lightness());
}

INSTANTIATE_TEST_SUITE_P(Temas, ReadableFixedTextTable,
    ::testing::Values(
        // Bold blue keys: a light field, a dark theme's field and window.
        CasoFixo {"azulNoBranco", QColor(0, 0, 255), QColor(255, 255, 255), true},
        CasoFixo {"azulNoAmarelo", QColor(0, 0, 255), QColor(0xFF, 0xFF, 0xE1), true},
        CasoFixo {"azulNoCampoEscuro", QColor(0, 0, 255), QColor(35, 35, 35), false},
        CasoFixo {"azulNaJanelaEscura", QColor(0, 0, 255), QColor(53, 53, 53), false},
        // A red caption: 3.5:1 even on a light window.
        CasoFixo {"vermelhoNaJanelaClara", QColor(255, 0, 0), QColor(239, 239, 239), false},
        CasoFixo {"vermelhoNaJanelaEscura", QColor(255, 0, 0), QColor(53, 53, 53), false}),
    [](const ::testing::TestParamInfo<CasoFixo> &i) { return std::string(i.param.nome); });

TEST(FixedTextColour, ReadsOnTheBackgroundReallyPaintedAndFollowsTheTheme)
{
    const QPalette antes = QApplication::palette();
    const QColor azul(0, 0, 255);
    ui::TForm janela;
    // A label straight on the window, one on a dark panel that paints its
    // own background, and a field (painted in its own field colour).
    auto *naJanela = new QLabel(QStringLiteral("12345"), &janela);
    auto *painel = new QWidget(&janela);
    painel->setAutoFillBackground(true);
    const QColor azulEscuro(20, 20, 60);
    QPalette p = painel->palette();
    p.setColor(QPalette::Window, azulEscuro);
    painel->setPalette(p);
    auto *dentro = new QWidget(painel); // paints nothing of its own
    auto *noPainel = new QLabel(QStringLiteral("12345"), dentro);
    auto *campo = new QLineEdit(QStringLiteral("12345"), &janela);
    campo->setFrame(false);
    for (QWidget *w : std::initializer_list<QWidget *> {naJanela, noPainel})
        ui::SetFixedTextColour(w, azul);
    ui::SetFixedTextColour(campo, azul, {QPalette::Text});
    janela.show();
    testing_support::ProcessEvents();

    const auto texto = [](QWidget *w, QPalette::ColorRole role) {
        return w->palette().color(QPalette::Active, role);
    };
    const auto confere = [&](const char *tema) {
        SCOPED_TRACE(tema);
        const QPalette tela = QApplication::palette();
        EXPECT_EQ(ui::PaintedBackground(noPainel), azulEscuro);
        EXPECT_EQ(ui::PaintedBackground(naJanela), tela.color(QPalette::Window));
        EXPECT_EQ(ui::PaintedBackground(campo), tela.color(QPalette::Base));
        EXPECT_GE(Contraste(texto(naJanela, QPalette::WindowText), tela.color(QPalette::Window)),
            4.5);
        EXPECT_GE(Contraste(texto(noPainel, QPalette::WindowText), azulEscuro), 4.5);
        EXPECT_GE(Contraste(texto(campo, QPalette::Text), tela.color(QPalette::Base)), 4.5);
        // The colours of the design stay where they read.
        if (tela.color(QPalette::Window).lightness() >= 128) {
            EXPECT_EQ(texto(naJanela, QPalette::WindowText), azul);
            EXPECT_EQ(texto(campo, QPalette::Text), azul);
        }
    };
    EmCadaTema(antes, confere);
}

TEST(DisabledTextOfAWindow, ReadsInEveryThemeAndTheRestFollowsTheTheme)
{
    const QPalette antes = QApplication::palette();
    ui::TForm janela;
    auto *rotulo = new QLabel(QStringLiteral("Valor Inicial"), &janela);
    rotulo->setEnabled(false);
    janela.show();
    testing_support::ProcessEvents();
    const auto confere = [&](const char *tema) {
        SCOPED_TRACE(tema);
        const QPalette &p = rotulo->palette();
        EXPECT_GE(Contraste(p.color(QPalette::Disabled, QPalette::WindowText),
                      p.color(QPalette::Disabled, QPalette::Window)),
            4.5);
        EXPECT_EQ(janela.palette().color(QPalette::Active, QPalette::Window),
            QApplication::palette().color(QPalette::Active, QPalette::Window))
            << "the window no longer follows the theme";
    };
    EmCadaTema(antes, confere);
}

} // namespace
