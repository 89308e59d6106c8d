#pragma once
// Reversal of a stored item: the operator picks an authorised item in the
// grid of Autorizacoes, gives the seller and asks the programme's service to
// reverse it. An accepted reversal appends a new row of Tipo "Estorno"; the
// reversed row never changes.
#include "platform/ui/Form.h"

class QLabel;
class QPushButton;
class QToolButton;
class TVekEnterTab;

namespace ui {
class TDBGrid;
class TDBNavigator;
class TEdit;
class TMaskEdit;
class TwwFilterDialog;
class TwwLocateDialog;
class TwwLocateDlg;
} // namespace ui

class TFrmEstornoAut : public ui::TForm
{
    Q_OBJECT
public:
    explicit TFrmEstornoAut(QWidget *parent = nullptr);
    ~TFrmEstornoAut() override;

    QLabel *Label1;
    ui::TDBGrid *JvDBGrid1;
    ui::TDBNavigator *DBNavigator1;
    ui::TMaskEdit *EdCPFVendedor;
    ui::TEdit *EdSenhaVendedor;
    ui::TEdit *EdNomeVendedor;
    QToolButton *BtnLocVendedor;
    QPushButton *BitBtn4; // reverse
    QPushButton *BitBtn5; // locate dialog
    QPushButton *BitBtn6; // filter dialog
    QPushButton *BitBtn1; // close
    ui::TwwLocateDialog *wwLocateDialog1;
    ui::TwwFilterDialog *wwFilterDialog1;
    TVekEnterTab *VekEnterTab1;

    // ---- handlers ----
    void EdCPFVendedorExit();
    void BtnLocVendedorClick();
    void BitBtn4Click();
    void BitBtn5Click();
    void BitBtn6Click();
    void BitBtn1Click();
    void wwLocateDialog1InitDialog(ui::TwwLocateDlg *Dialog);

protected:
    void FormShow() override;
    void FormClose() override;

private:
    void montaTela();
    // Asks the service to reverse the current row and stores the reversal.
    void EstornarAut();
};

extern TFrmEstornoAut *FrmEstornoAut;
