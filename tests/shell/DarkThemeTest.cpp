// The main window's tool bar under a dark desktop theme: its one-colour
// pictures are drawn in the theme's text colour and stand out from the bar
// (pixels of the real buttons), under a light theme as well.
#include "datastore/Dados.h"
#include "shell/Principal.h"
#include "shell/Startup.h"
#include "tests/support/Contraste.h"
#include "tests/support/Fixtures.h"

#include <QApplication>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace testing_support;

namespace {

class DarkTheme : public ::testing::Test
{
protected:
    void TearDown() override
    {
        if (Dm)
            DestroiJanelas();
        TDm::ResetArguments();
        QApplication::setPalette(antes);
    }
    void criaJanelas()
    {
        TDm::SetArguments({});
        CriaJanelas();
        FrmPrincipal->show();
        ProcessEvents();
    }
    // Pixels of each one-colour picture that stand out from the bar.
    void confereFiguras(const char *tema)
    {
        SCOPED_TRACE(tema);
        for (const char *nome : {"ToolButton2", "ToolButton3", "ToolButton5", "ToolButton7", "ToolButton8"}) {
            SCOPED_TRACE(nome);
            auto *b = FrmPrincipal->findChild<QToolButton *>(QLatin1String(nome));
            ASSERT_NE(b, nullptr);
            const QImage imagem = b->grab().toImage();
            const QColor barra = imagem.pixelColor(2, 2);
            const QRect figura((imagem.width() - 40) / 2, (imagem.height() - 40) / 2, 40, 40);
            // The thinnest picture (a tick) has some thirty strong pixels.
            EXPECT_GE(PixelsQueSobressaem(imagem, figura, barra, 4.5), 25) << "picture lost on the bar";
        }
    }
    TempProgramFolder folder;
    QPalette antes = QApplication::palette();
};

TEST_F(DarkTheme, ToolBarPicturesStandOutUnderADarkTheme)
{
    // The theme in force when the program starts.
    QApplication::setPalette(PaletaEscura());
    criaJanelas();
    confereFiguras("escuro desde o início");
}

TEST_F(DarkTheme, ToolBarPicturesFollowAThemeChangedWhileRunning)
{
    criaJanelas();
    confereFiguras("claro");
    QApplication::setPalette(PaletaEscura());
    ProcessEvents();
    confereFiguras("escuro");
    QApplication::setPalette(antes);
    ProcessEvents();
    confereFiguras("claro de novo");
}

} // namespace
