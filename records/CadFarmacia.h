#pragma once
// The pharmacy-data window: the pharmacy's identity and address in the
// settings record (the issuer of every NFC-e). Every field is required and
// the CNPJ is checked by its check digits; saving ends the program.
#include "platform/ui/Form.h"
#include "platform/ui/Validador.h"

#include <QLabel>
#include <QPushButton>

namespace ui {
class TEdit;
class TMaskEdit;
} // namespace ui
class TVekEnterTab;

class TFrmCadFarmacia : public ui::TForm
{
    Q_OBJECT
public:
    explicit TFrmCadFarmacia(QWidget *parent = nullptr);

    QLabel *LblTitulo;
    ui::TMaskEdit *EdCNPJ;
    ui::TEdit *EdIE;
    ui::TEdit *EdRazaoSocial;
    ui::TEdit *EdNomeFantasia;
    ui::TEdit *EdEndereco;
    ui::TEdit *EdBairro;
    ui::TEdit *EdCidade;
    ui::TEdit *EdUF;
    ui::TMaskEdit *EdCEP;
    ui::TEdit *EdTelefone;
    ui::TEdit *EdMunIBGE;
    QPushButton *btnLocalizarMunIBGE;
    ui::TEdit *EdEmail;
    ui::TEdit *EdResponsavel;
    QPushButton *BtnOK;
    TVekEnterTab *VekEnterTab1;
    ui::TValidador ACBrValidador1;

    void BtnOKClick();
    void btnLocalizarMunIBGEClick();
    // The checks, in order; the first failure shows its message, puts the
    // focus on its edit and abandons the handler silently.
    void ValidaCampos();
    // Writes the edits into the settings record and posts it.
    void GravaFarmacia();

protected:
    void FormShow() override;
};

extern TFrmCadFarmacia *FrmCadFarmacia;
