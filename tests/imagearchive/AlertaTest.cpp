// The success alert: where it stops for the task bar's places, its slide
// and that nothing is left behind.
#include "imagearchive/ExibeAlerta.h"
#include "platform/sys/Desktop.h"
#include "platform/sys/Pausa.h"

#include "tests/imagearchive/ImagensFixture.h"
#include <QTextDocument>

using namespace imagens_teste;

namespace {

class AlertaTest : public ImagensTest
{
protected:
    // Restores the real screen geometry so that a geometry faked by one test does not reach the
    // next.
    void TearDown() override
    {
        sys::ResetScreenGeometry();
        ImagensTest::TearDown();
    }
};

} // namespace

TEST_F(AlertaTest, PlacementAboveTheTaskBar)
{
    struct Caso
    {
        const char *nome;
        QRect disponivel; // of a 1024 x 768 screen
        QPoint fim;
        int passos;
    };
    // In every case the alert ends at x 779. Only the height of the bar moves the stopping point
    // and the number of steps.
    const Caso casos[] = {
        // 2 x (41 + 40) + 1 steps, ending at 768 - 41 - 40 - 1.
        {"bottom bar of 40", QRect(0, 0, 1024, 728), QPoint(779, 686), 163},
        // The height counts wherever the bar is.
        {"top bar of 40", QRect(0, 40, 1024, 728), QPoint(779, 686), 163},
        {"no bar", QRect(0, 0, 1024, 768), QPoint(779, 726), 83},
        // A side bar would push the alert off the screen: it stops at the
        // bottom edge as without a bar.
        {"side bar", QRect(60, 0, 964, 768), QPoint(779, 726), 83},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        sys::SetScreenGeometry(QRect(0, 0, 1024, 768), c.disponivel);
        // The fixture's recorders accumulate, so they are emptied for each case before that case's
        // counts are compared.
        alertas.clear();
        posicoes.clear();
        passos = 0;
        imagens::ExibeAlerta(frmPrincipalScanner, QStringLiteral("Receita : 1 1"));
        EXPECT_EQ(passos, c.passos);
        // Exactly one position is recorded for each alert, and it must equal the case's stopping
        // point.
        ASSERT_EQ(posicoes.size(), 1);
        EXPECT_EQ(posicoes.first(), c.fim);
        EXPECT_EQ(alertas, QStringList {QStringLiteral("Receita : 1 1")});
        // Once the alert has ended, the global pointer is null and no TfrmAlerta child remains on
        // the scanner window.
        EXPECT_EQ(frmAlerta, nullptr);
    }
    EXPECT_TRUE(frmPrincipalScanner->findChildren<TfrmAlerta *>().isEmpty());
}

TEST_F(AlertaTest, EmptyTextShowsNothing)
{
    imagens::ExibeAlerta(frmPrincipalScanner, QString());
    EXPECT_EQ(passos, 0);
    EXPECT_TRUE(alertas.isEmpty());
    EXPECT_TRUE(frmPrincipalScanner->findChildren<TfrmAlerta *>().isEmpty());
}

TEST_F(AlertaTest, TaskBarRectFromTheAvailableArea)
{
    sys::SetScreenGeometry(QRect(0, 0, 1280, 1024), QRect(0, 0, 1280, 984));
    EXPECT_EQ(sys::TaskBarRect(), QRect(0, 984, 1280, 40));
    sys::SetScreenGeometry(QRect(0, 0, 1280, 1024), QRect(0, 30, 1280, 994));
    EXPECT_EQ(sys::TaskBarRect(), QRect(0, 0, 1280, 30));
    sys::SetScreenGeometry(QRect(0, 0, 1280, 1024), QRect(70, 0, 1210, 1024));
    EXPECT_EQ(sys::TaskBarRect(), QRect(0, 0, 70, 1024));
    sys::SetScreenGeometry(QRect(0, 0, 1280, 1024), QRect(0, 0, 1280, 1024));
    EXPECT_TRUE(sys::TaskBarRect().isNull());
}

TEST_F(AlertaTest, SuccessTextShowsOnTwoLinesThatFitTheAlert)
{
    bool cabe = false;
    QStringList linhas;
    QString png;
    // The 1300 ms pause is taken as the moment the alert rests, and at that point the text lines,
    // whether they fit and a picture of the alert are captured.
    sys::SetSleeper([&](int ms) {
        if (ms == 1300 && frmAlerta) {
            linhas = frmAlerta->mMsgm->Lines();
            cabe = frmAlerta->mMsgm->document()->size().height()
                <= frmAlerta->mMsgm->viewport()->height();
            png = Png(frmAlerta, QStringLiteral("ArquivoAlerta"));
        }
    });
    // "\n\r" splits the text into exactly two lines, with no empty line between them, and the
    // second line keeps its leading space.
    imagens::ExibeAlerta(frmPrincipalScanner,
        QStringLiteral("Receita : 123.456.789.012.345 1\n\r Salva Com Sucesso!"));
    EXPECT_EQ(linhas,
        (QStringList {QStringLiteral("Receita : 123.456.789.012.345 1"),
            QStringLiteral(" Salva Com Sucesso!")}));
    EXPECT_TRUE(cabe);
    EXPECT_FALSE(png.isEmpty());
}
