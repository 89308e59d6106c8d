// The windows that open the archive, end to end on SANE's test device:
// the patient list's scan button through the document list and the
// document scanner to the filed image listed.
#include "records/MntPacientes.h"
#include "platform/ui/DbGrid.h"
#include "tests/imagearchive/ImagensFixture.h"

using namespace imagens_teste;

TEST_F(ImagensTest, PatientListScanButtonFilesAndListsTheDocument)
{
    Cria(FrmMntPacientes);
    db::TTable *p = Dm->TbPacientes;
    p->Append();
    Dm->TbPacientesCPF->SetValue(QStringLiteral("52998224725"));
    p->FieldByName(QStringLiteral("Nome"))->SetValue(QStringLiteral("PACIENTE"));
    p->Post();
    DialogScript script;
    ModalScript modal;
    HooksDeEscaneamento(modal);
    modal.When(QStringLiteral("TfrmPrincipalScannerDoc"), [this](ui::TForm &) {
        EXPECT_TRUE(Espera([&] { return !alertas.isEmpty(); }));
        return int(ui::mrNone);
    });
    int antes = -1, depois = -1;
    QString celula;
    modal.When(QStringLiteral("TFrmConsImgDoc"), [&](ui::TForm &f) {
        auto &l = static_cast<TConsImgBase &>(f);
        antes = l.dbgImagens->RowCount();
        l.btn_Imagens_Receitas->click();
        depois = l.dbgImagens->RowCount();
        celula = l.dbgImagens->CellText(0, 2);
        l.Close();
        return int(ui::mrNone);
    });
    FrmMntPacientes->BtnEscanearClick();
    const QString rel = QStringLiteral(".\\Imagens_Documentos\\Documento_52998224725_1.jpg");
    EXPECT_EQ(antes, 0);
    EXPECT_EQ(depois, 1);
    EXPECT_EQ(celula, rel);
    EXPECT_EQ(numerosNoDialogo, QStringList {QStringLiteral("529.982.247-25")});
    EXPECT_EQ(alertas, QStringList {QStringLiteral("Documento : 529.982.247-25 1\n Salvo Com Sucesso!")});
    EXPECT_EQ(Linhas(), QStringList {QStringLiteral("529.982.247-25|1|") + rel});
    EXPECT_TRUE(QFileInfo(pasta.File(QStringLiteral("Imagens_Documentos/Documento_52998224725_1.jpg"))).isFile());
    EXPECT_TRUE(script.Texts().isEmpty());
    FrmMntPacientes = nullptr;
}
