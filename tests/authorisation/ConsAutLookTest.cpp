// How the consultation window looks when it opens: the grid on its first
// columns, and the grey read-only fields readable under a dark desktop
// theme (pixels of the real window).
#include "authorisation/ConsAut.h"
#include "platform/ui/DbControls.h"
#include "platform/ui/DbGrid.h"
#include "tests/authorisation/ConsultaFixture.h"
#include "tests/support/Contraste.h"
#include "tests/support/Fixtures.h"

#include <QApplication>
#include <QScrollBar>

using namespace consulta_test;
using testing_support::Contraste;
using testing_support::MaiorContraste;
using testing_support::ProcessEvents;

namespace {

template <class F> void naConsulta(F acao)
{
    ui::SetModalHook(QStringLiteral("TFrmConsAut"), [&](ui::TForm &) {
        ProcessEvents();
        acao();
        return int(ui::mrClose);
    });
    FrmConsAut->ShowModal();
    ui::SetModalHook(QStringLiteral("TFrmConsAut"), nullptr);
}

// Restores the application's palette after a test changed it.
struct PaletaDoTeste
{
    QPalette antes = QApplication::palette();
    ~PaletaDoTeste() { QApplication::setPalette(antes); }
};

} // namespace

TEST_F(ConsultaTest, GridOpensOnItsFirstColumnsWhateverWasScrolledBefore)
{
    naConsulta([&] {
        ui::TDBGrid *g = FrmConsAut->JvDBGrid1;
        // The operator goes to the last column, far to the right.
        g->setCurrentIndex(g->model()->index(1, g->ColumnCount() - 1));
        ProcessEvents();
        ASSERT_GT(g->horizontalScrollBar()->value(), 0) << "the grid is not wider than its view";
    });
    naConsulta([&] {
        ui::TDBGrid *g = FrmConsAut->JvDBGrid1;
        EXPECT_EQ(g->horizontalScrollBar()->value(), 0);
        EXPECT_EQ(g->columnAt(0), 0) << "the number column is in view";
        EXPECT_EQ(g->currentIndex().column(), 0);
        EXPECT_EQ(nomeAtual(), QStringLiteral("D'ÁVILA PEDRO")) << "still on the newest row";
        EXPECT_EQ(g->CurrentRow(), Dm->TbAutorizacoes->RecNo() - 1);
    });
}

TEST_F(ConsultaTest, ReadOnlyFieldsKeepTheirTextReadableUnderADarkTheme)
{
    PaletaDoTeste paleta;
    const struct
    {
        const char *tema;
        QPalette palette;
    } temas[] = {
        {"escuro", testing_support::PaletaEscura()},
        {"claro", paleta.antes},
    };
    for (const auto &t : temas) {
        SCOPED_TRACE(t.tema);
        // The desktop's theme changes while the program runs.
        QApplication::setPalette(t.palette);
        naConsulta([&] {
            vaiPara(QStringLiteral("SILVA JOSE"));
            ProcessEvents();
            for (ui::TDBEdit *e : {FrmConsAut->DBEdit2, FrmConsAut->DBEdit3}) {
                SCOPED_TRACE(e->objectName().toStdString());
                ASSERT_FALSE(e->text().isEmpty());
                const QImage imagem = e->grab().toImage();
                // Right of the text, inside the frame: the field's own colour.
                const QColor fundo = imagem.pixelColor(imagem.width() - 6, imagem.height() / 2);
                const int largura = e->fontMetrics().horizontalAdvance(e->text());
                const QRect texto(2, 2, largura + 4, imagem.height() - 4);
                EXPECT_GE(MaiorContraste(imagem, texto, fundo), 4.5) << "text lost on its background";
                // Still a grey display field, told apart from the typing fields.
                EXPECT_NE(fundo, t.palette.color(QPalette::Base));
                EXPECT_GE(Contraste(e->palette().color(QPalette::Text), e->palette().color(QPalette::Base)), 4.5);
            }
        });
    }
}
