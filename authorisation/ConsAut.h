#pragma once
// Consultation of the stored authorisations: the shared Autorizacoes table
// in a grid with a patient-name search, the locate and filter dialogs, a
// printed list, the export to a text file, the reprint of the stored
// receipt and the prescription images of the chosen authorisation.
#include "authorisation/ListaAutorizacoes.h"
#include "platform/ui/Form.h"

#include <QIcon>
#include <QList>

class QGroupBox;
class QPushButton;
class TVekEnterTab;

namespace ui {
class TEdit;
class TDBGrid;
class TDBNavigator;
class TDBEdit;
class TDBMemo;
class TwwLocateDialog;
class TwwLocateDlg;
class TwwFilterDialog;
} // namespace ui

class TFrmConsAut : public ui::TForm
{
    Q_OBJECT
public:
    explicit TFrmConsAut(QWidget *parent = nullptr);
    ~TFrmConsAut() override;

    ui::TEdit *EdNome = nullptr;
    ui::TDBGrid *JvDBGrid1 = nullptr;
    ui::TDBNavigator *DBNavigator1 = nullptr;
    QGroupBox *GroupBox1 = nullptr; // "Informações Adicionais da Autorização"
    ui::TDBEdit *DBEdit1 = nullptr; // CRM_Medico
    ui::TDBEdit *DBEdit2 = nullptr; // Nome_Medico
    ui::TDBEdit *DBEdit3 = nullptr; // Data_Prescricao
    ui::TDBEdit *DBEdit4 = nullptr; // UF_Medico
    ui::TDBEdit *DBEdit5 = nullptr; // Qtd_Diaria_Presc
    ui::TDBEdit *DBEdit6 = nullptr; // Qtd_Solicitada
    ui::TDBEdit *DBEdit7 = nullptr; // Qtd_Autorizada
    QGroupBox *GroupBox2 = nullptr; // "Comprovante Autorização"
    ui::TDBMemo *DBMemo1 = nullptr;
    QPushButton *BtnImprimirComprovanteFP = nullptr;
    QPushButton *btn_Imagens_Receitas = nullptr;
    QPushButton *BitBtn2 = nullptr;
    QPushButton *BitBtn3 = nullptr;
    QPushButton *BitBtn5 = nullptr;
    QPushButton *BitBtn6 = nullptr;
    QPushButton *BitBtn1 = nullptr;
    ui::TwwLocateDialog *wwLocateDialog1 = nullptr;
    ui::TwwFilterDialog *wwFilterDialog1 = nullptr;
    QList<QIcon> ImgL1; // the buttons' pictures, 24 x 24
    TListaAutorizacoes Lista;
    report::TppReport *ppReport1 = nullptr;
    report::TppDBPipeline *ppDBPipeline1 = nullptr;
    TVekEnterTab *VekEnterTab1 = nullptr;

    void FormCreate();
    void EdNomeExit();
    void BitBtn2Click();
    void BitBtn3Click();
    void ExportaAutorizacoes();
    void BtnImprimirComprovanteFPClick();
    void btn_Imagens_ReceitasClick();
    void JvDBGrid1DblClick();
    void BitBtn5Click();
    void BitBtn6Click();
    void BitBtn1Click();
    void wwLocateDialog1InitDialog(ui::TwwLocateDlg *dialog);

protected:
    void FormShow() override;
    void FormClose() override;
};

extern TFrmConsAut *FrmConsAut;
