#pragma once
// The settings window: edits the one record of Config (the pharmacy, the
// programme's service, the fiscal printer, the NFC-e and the text-message
// gateway). Saving ends the program, because the main window applies the
// settings only at start.
#include "platform/ui/Form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <functional>

namespace ui {
class TEdit;
class TMaskEdit;
} // namespace ui
class TVekEnterTab;

class TFrmConfig : public ui::TForm
{
    Q_OBJECT
public:
    explicit TFrmConfig(QWidget *parent = nullptr);

    // "Dados da Farmácia"
    QGroupBox *GrpFarmacia;
    ui::TMaskEdit *EdCNPJ;
    ui::TEdit *EdRazaoSocial;
    ui::TEdit *EdNomeFantasia;
    ui::TEdit *EdRespLegal;
    // "Informações para Farmácia Popular"
    QGroupBox *GrpFarmaciaPopular;
    ui::TMaskEdit *EdUsuarioFP;
    ui::TEdit *EdSenhaFP;
    QComboBox *CbAmbiente;
    QComboBox *CbVersaoWS;
    QComboBox *cbEscanear_Receita;
    // Fiscal printer
    QGroupBox *GrpECF;
    QComboBox *CbECF;
    QComboBox *CbPortaECF;
    QComboBox *CbBaudRate;
    ui::TMaskEdit *EdCodFP;
    QPushButton *BitBtn1;
    ui::TEdit *EdMensagemCupom;
    // NFC-e
    QGroupBox *GrpNFCe;
    QCheckBox *chkNFCe;
    ui::TEdit *EdNUMSERIE_CERTIFICADO;
    QPushButton *btnBtCertificado;
    ui::TEdit *EdtSenhaCertificado;
    ui::TEdit *EdSERIE_NFCE;
    ui::TEdit *EdtNOTA_NFCE;
    QComboBox *CbImpressoraCupom;
    ui::TEdit *EdID_CSC;
    ui::TEdit *EdCSC;
    QComboBox *CbAmbienteNFCe;
    ui::TMaskEdit *EdCNPJ_NFCe;
    QComboBox *CbVersaoLayoutNFe;
    // Text messages
    QGroupBox *GrpSMS;
    ui::TEdit *edUsuarioSMS;
    ui::TEdit *edSenhaSMS;
    // Bottom panel
    QPushButton *BtnOK;
    QPushButton *BtnCancelar;
    TVekEnterTab *VekEnterTab1;

    void BtnOKClick();
    void BtnCancelarClick();
    void BitBtn1Click();
    void btnBtCertificadoClick();
    // Writes the controls back into the settings record and posts it.
    void GravaConfig();

    // Names of the printers installed in the system, in the system's
    // order (tests put a list of their own here).
    static std::function<QStringList()> ImpressorasInstaladas;
    // Printer devices present on the machine, offered after COM1..COM9
    // (tests put a list of their own here).
    static std::function<QStringList()> PortasInstaladas;

protected:
    void FormShow() override;
    void FormClose() override;

private:
    void gravaEnvIni();
};

extern TFrmConfig *FrmConfig;
