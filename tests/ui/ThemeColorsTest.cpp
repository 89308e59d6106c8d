// Disabled texts stay readable: the theme's greyed-out colour is kept where
// it reads, otherwise moved towards the enabled text just far enough; and a
// window keeps them so through changes of theme, while all its other
// colours go on following the theme.
#include "platform/ui/ThemeColors.h"
#include "platform/ui/Form.h"
#include "tests/support/Contraste.h"
#include "tests/support/Fixtures.h"

#include <QApplication>
#include <QLabel>
#include <gtest/gtest.h>

using testing_support::Contraste;
using testing_support::PaletaEscura;

namespace {

enum class Saida {
    Mantem, // the theme's colour already reads
    Aproxima, // moved towards the enabled text, still dimmer
    Contrasta, // not even the enabled text reads: black or white
};

struct CasoDesabilitado
{
    const char *nome;
    QColor desabilitado, habilitado, fundo;
    Saida saida;
};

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
            QColor(239, 239, 239), Saida::Contrasta}),
    [](const ::testing::TestParamInfo<CasoDesabilitado> &i) { return std::string(i.param.nome); });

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
    confere("claro");
    QApplication::setPalette(PaletaEscura());
    testing_support::ProcessEvents();
    confere("escuro");
    QApplication::setPalette(antes);
    testing_support::ProcessEvents();
    confere("claro de novo");
}

} // namespace
