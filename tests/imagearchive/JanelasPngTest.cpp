// Pictures of the archive's windows for review, with checks of what each
// picture is for: captions, sizes, the page shown in the view, the grid's
// rows and the device dialog's options.
#include "platform/scan/Twain.h"
#include "platform/ui/DbGrid.h"
#include "tests/imagearchive/ImagensFixture.h"

using namespace imagens_teste;

// One ShowModal call drives a chain of modal windows: each ModalScript hook runs when a window of
// its class comes up, checks it, saves its picture with Png and returns mrNone, so the window's
// own button decides how it closes.
TEST_F(ImagensTest, WindowsOfTheArchivePng)
{
    Autorizacao(kAut);
    // Two images under one authorisation give the list the two rows checked in the TFrmConsImg
    // hook.
    Imagem(kAut, 1);
    Imagem(kAut, 2);
    DialogScript script;
    ModalScript modal;
    QString nomePng, dispositivoPng;
    QStringList opcoes;
    // The naming dialog is reached through the TwainAcquire call in the scanner hook; cancelling
    // it leaves the page unfiled, and a non-empty nomePng later proves the dialog came up.
    modal.When(QStringLiteral("TfrmNomeImagem"), [&](ui::TForm &f) {
        auto &d = static_cast<TNomeImagemBase &>(f);
        EXPECT_EQ(d.Caption(), QStringLiteral("Nome da Imagem"));
        EXPECT_EQ(d.CampoNumero()->EditText(), kAut);
        EXPECT_FALSE(d.CampoNumero()->isEnabled());
        nomePng = Png(&d, QStringLiteral("ArquivoNomeImagem"));
        d.btnCancelar->click();
        return int(ui::mrNone);
    });
    modal.When(QStringLiteral("scan::TSaneDeviceDialog"), [&](ui::TForm &f) {
        auto &d = static_cast<scan::TSaneDeviceDialog &>(f);
        // Only option names for which the device dialog built a control are collected, in this
        // order; the final check wants all six.
        for (const char *o : {"resolution", "mode", "tl-x", "tl-y", "br-x", "br-y"})
            if (d.Control(QString::fromLatin1(o)))
                opcoes << QString::fromLatin1(o);
        dispositivoPng = Png(&d, QStringLiteral("ArquivoDispositivo"));
        d.btnCancelar->click();
        return int(ui::mrNone);
    });
    modal.When(QStringLiteral("scan::TSaneSourceDialog"), [this](ui::TForm &f) {
        auto &d = static_cast<scan::TSaneSourceDialog &>(f);
        EXPECT_EQ(d.Caption(), QStringLiteral("Selecionar Origem"));
        EXPECT_GE(d.lstOrigens->count(), 1);
        Png(&d, QStringLiteral("ArquivoOrigem"));
        // Choosing a source here is what leads on to the device dialog.
        d.btnSelecionar->click();
        return int(ui::mrNone);
    });
    modal.When(QStringLiteral("TfrmPrincipalScanner"), [&](ui::TForm &f) {
        auto &s = static_cast<TScannerImagens &>(f);
        ProcessEvents();
        EXPECT_EQ(s.size(), QSize(682, 650));
        EXPECT_EQ(s.Caption(), QStringLiteral("Escaneamento de Imagens "));
        // The filed page (a flat grey) fills the view.
        const QImage vista = s.imgHolder->grab().toImage();
        // The centre pixel of the view must read grey 91, give or take 3.
        EXPECT_NEAR(qGray(vista.pixel(vista.width() / 2, vista.height() / 2)), 91, 3);
        EXPECT_EQ(s.edt1->EditText(), kAut);
        EXPECT_EQ(s.edt2->Text(), QStringLiteral("1"));
        EXPECT_FALSE(Png(&s, QStringLiteral("ArquivoScanner")).isEmpty());
        QImage page(200, 280, QImage::Format_RGB888);
        page.fill(QColor(250, 250, 240));
        bool cancel = false;
        s.TwainAcquire(nullptr, 0, page, cancel); // naming cancelled: the page waits
        s.btnDispositivos->click(); // the source, then the device dialog
        // Waits up to 30 seconds, because the device dialog opens only after the source dialog and
        // its hook is what fills dispositivoPng.
        Espera([&] { return !dispositivoPng.isEmpty(); }, 30000);
        return int(ui::mrNone);
    });
    modal.When(QStringLiteral("TFrmConsImg"), [&](ui::TForm &f) {
        auto &l = static_cast<TConsImgBase &>(f);
        ProcessEvents();
        EXPECT_EQ(l.dbgImagens->RowCount(), 2);
        EXPECT_EQ(l.dbgImagens->CellText(1, 1), QStringLiteral("2"));
        EXPECT_FALSE(Png(&l, QStringLiteral("ArquivoListaReceitas")).isEmpty());
        // The first row is made current before the button opens the scanner.
        Dm->TbImagens->First();
        l.btn_Imagens_Receitas->click();
        l.Close();
        return int(ui::mrNone);
    });
    // Returns only once the list hook closes the list, so every hook above has run by the checks
    // below.
    FrmConsImg->ShowModal();
    EXPECT_FALSE(nomePng.isEmpty());
    EXPECT_FALSE(dispositivoPng.isEmpty());
    EXPECT_EQ(opcoes,
        (QStringList {QStringLiteral("resolution"), QStringLiteral("mode"), QStringLiteral("tl-x"),
            QStringLiteral("tl-y"), QStringLiteral("br-x"), QStringLiteral("br-y")}));
}
