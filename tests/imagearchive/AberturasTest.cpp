// The windows that open the archive, end to end on SANE's test device:
// the patient list's scan button through the document list and the
// document scanner, and the consultation's image button through the
// prescription list and scanner, to the filed image listed.
#include "authorisation/ConsAut.h"
#include "platform/ui/DbGrid.h"
#include "records/MntPacientes.h"
#include "shell/Aguarde.h"
#include "tests/imagearchive/ImagensFixture.h"

using namespace imagens_teste;

TEST_F(ImagensTest, PatientListScanButtonFilesAndListsTheDocument)
{
    // Posts a patient whose CPF is 52998224725 so that the scan button has a key. The CPF's digits
    // name the file, and its formatted form is what the dialog and the alert show.
    Cria(FrmMntPacientes);
    db::TTable *p = Dm->TbPacientes;
    p->Append();
    Dm->TbPacientesCPF->SetValue(QStringLiteral("52998224725"));
    p->FieldByName(QStringLiteral("Nome"))->SetValue(QStringLiteral("PACIENTE"));
    p->Post();
    DialogScript script;
    ModalScript modal;
    HooksDeEscaneamento(modal);
    // Holds the document scanner until an alert has been recorded, so the page is filed before the
    // document list below reads its rows.
    modal.When(QStringLiteral("TfrmPrincipalScannerDoc"), [this](ui::TForm &) {
        EXPECT_TRUE(Espera([&] { return !alertas.isEmpty(); }));
        return int(ui::mrNone);
    });
    int antes = -1, depois = -1;
    QString celula;
    // Counts the list's rows before and after its images button is pressed. Expecting 0 and then 1
    // shows that the button reloads the grid. Column 2 of the first row holds the stored path.
    modal.When(QStringLiteral("TFrmConsImgDoc"), [&](ui::TForm &f) {
        auto &l = static_cast<TConsImgBase &>(f);
        antes = l.dbgImagens->RowCount();
        l.btn_Imagens_Receitas->click();
        depois = l.dbgImagens->RowCount();
        celula = l.dbgImagens->CellText(0, 2);
        l.Close();
        return int(ui::mrNone);
    });
    // All the modal handlers run inside this call, so antes, depois and celula are set only once
    // it returns.
    FrmMntPacientes->BtnEscanearClick();
    // The row keeps the path relative and with backslashes, while the check on disk goes through
    // pasta.File with forward slashes.
    const QString rel = QStringLiteral(".\\Imagens_Documentos\\Documento_52998224725_1.jpg");
    EXPECT_EQ(antes, 0);
    EXPECT_EQ(depois, 1);
    EXPECT_EQ(celula, rel);
    EXPECT_EQ(numerosNoDialogo, QStringList {QStringLiteral("529.982.247-25")});
    EXPECT_EQ(
        alertas, QStringList {QStringLiteral("Documento : 529.982.247-25 1\n Salvo Com Sucesso!")});
    // Each table row reads as number|sequence|path.
    EXPECT_EQ(Linhas(), QStringList {QStringLiteral("529.982.247-25|1|") + rel});
    EXPECT_TRUE(
        QFileInfo(pasta.File(QStringLiteral("Imagens_Documentos/Documento_52998224725_1.jpg")))
            .isFile());
    EXPECT_TRUE(script.Texts().isEmpty());
    FrmMntPacientes = nullptr;
}

TEST_F(ImagensTest, ConsultationImageButtonFilesAndListsThePrescription)
{
    // FrmAguarde points into this unique_ptr, so the global is cleared at the end of the test
    // before the object it points to is destroyed.
    auto aguarde = std::make_unique<TFrmAguarde>();
    FrmAguarde = aguarde.get();
    Cria(FrmConsAut);
    // Two authorisations are added, and the consultation handler locates kAut. The image button
    // therefore acts on the second row rather than the first.
    Autorizacao(QStringLiteral("999.888.777.666.555"));
    Autorizacao(kAut);
    DialogScript script;
    ModalScript modal;
    HooksDeEscaneamento(modal);
    modal.When(QStringLiteral("TfrmPrincipalScanner"), [this](ui::TForm &) {
        EXPECT_TRUE(Espera([&] { return !alertas.isEmpty(); }));
        return int(ui::mrNone);
    });
    int depois = -1;
    QString celula;
    modal.When(QStringLiteral("TFrmConsImg"), [&](ui::TForm &f) {
        auto &l = static_cast<TConsImgBase &>(f);
        EXPECT_EQ(l.dbgImagens->RowCount(), 0);
        l.btn_Imagens_Receitas->click();
        depois = l.dbgImagens->RowCount();
        celula = l.dbgImagens->CellText(0, 2);
        l.Close();
        return int(ui::mrNone);
    });
    // Runs when the consultation window shows. It selects kAut, opens the image chain, and returns
    // mrClose once that chain has finished.
    modal.When(QStringLiteral("TFrmConsAut"), [&](ui::TForm &) {
        EXPECT_TRUE(Dm->TbAutorizacoes->Locate(QStringLiteral("Nro_Autorizacao"), kAut));
        FrmConsAut->btn_Imagens_Receitas->click();
        return int(ui::mrClose);
    });
    FrmConsAut->ShowModal();
    // Prescriptions are filed under a year_month folder, and the file name uses kAut's digits
    // without the dots.
    const QString rel
        = QStringLiteral(".\\Imagens_Receitas\\2024_05\\Receita_123456789012345_1.jpg");
    EXPECT_EQ(depois, 1);
    EXPECT_EQ(celula, rel);
    EXPECT_EQ(numerosNoDialogo, QStringList {kAut});
    EXPECT_EQ(alertas,
        QStringList {QStringLiteral("Receita : 123.456.789.012.345 1\n Salva Com Sucesso!")});
    EXPECT_EQ(Linhas(), QStringList {kAut + QStringLiteral("|1|") + rel});
    EXPECT_TRUE(QFileInfo(
        pasta.File(QStringLiteral("Imagens_Receitas/2024_05/Receita_123456789012345_1.jpg")))
                    .isFile());
    EXPECT_TRUE(script.Texts().isEmpty());
    janelas.clear();
    FrmConsAut = nullptr;
    FrmAguarde = nullptr;
}
