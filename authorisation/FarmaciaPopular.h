#pragma once
// The counter window: one sale under the programme is prepared here
// (patient, doctor, prescription, seller and the item list), pre-authorised
// by the programme's service and then confirmed.
#include "authorisation/VendaConfirmada.h"
#include "platform/soap/HTTPRIO.h"
#include "platform/ui/Form.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class ConfirmacaoRecebimentoDTO;
class QGroupBox;
class QLabel;
class QPushButton;
class QToolButton;
class TVekEnterTab;

namespace db {
class TClientDataSet;
class TDataSet;
class TField;
} // namespace db

namespace ui {
class TDataSource;
class TDateEdit;
class TDBGrid;
class TDBNavigator;
class TEdit;
class TMaskEdit;
class TNumEdit;
class TValidador;
} // namespace ui

// Installation setting of the support sentence closing the homologation
// warning: [Suporte] Telefone=(00) 0000-0000
inline constexpr const char *kSecaoSuporte = "Suporte";
inline constexpr const char *kChaveTelefoneSuporte = "Telefone";

class TFrmFarmaciaPopular : public ui::TForm
{
    Q_OBJECT
public:
    explicit TFrmFarmaciaPopular(QWidget *parent = nullptr);
    ~TFrmFarmaciaPopular() override;

    // ---- group 1: entry ----
    QGroupBox *GroupBox1;
    ui::TMaskEdit *EdPreCPFPaciente;
    QToolButton *BtnLocPacientes;
    ui::TEdit *EdPreNomePaciente;
    ui::TMaskEdit *EdPreCRMMedico;
    QToolButton *SpeedButton1;
    ui::TEdit *EdPreUFMedico;
    ui::TEdit *EdPreNomeMedico;
    ui::TDateEdit *EdPreDtPrescricao;
    ui::TMaskEdit *EdPreCodEANMedicamento;
    QToolButton *BtnLocMedicamentos;
    ui::TEdit *EdPreMedicamento;
    ui::TNumEdit *EdPrePrecoVenda;
    ui::TMaskEdit *EdNCM;
    ui::TMaskEdit *EdPreQtdSol;
    ui::TMaskEdit *EdPreQtdPrescrita;
    QPushButton *BtnRegistraItem;
    ui::TDBNavigator *DBNavigator1;
    ui::TDBGrid *DbGridMedicamentos;
    QPushButton *BtnLimpaDadosMedic;
    ui::TMaskEdit *EdCPFVendedor;
    QToolButton *BtnLocVendedor;
    ui::TEdit *EdPreNomeVendedor;
    ui::TEdit *EdSenhaVendedor;
    QPushButton *BtnProcessaPreAut;

    // ---- group 2: the service's answer ----
    QGroupBox *GroupBox2;
    ui::TEdit *EdStatus1PreAut;
    ui::TEdit *EdStatus2PreAut;
    ui::TEdit *EdAutCodSolicitacao;
    ui::TNumEdit *EdAutVlrMinistSaude;
    ui::TNumEdit *EdAutVlrPaciente;
    QPushButton *BtnAutConfirma;
    QPushButton *BtnCancela;

    QLabel *LblAmbiente;
    QLabel *LblEmissaoAut;
    QPushButton *BitBtn1;

    // ---- non-visual members ----
    // The item list, never stored.
    db::TClientDataSet *TbTempMed;
    ui::TDataSource *DsTempMed;
    db::TField *TbTempMedCodigo;
    db::TField *TbTempMedEAN;
    db::TField *TbTempMedNome_Medicamento;
    db::TField *TbTempMedValor_Apresentacao;
    db::TField *TbTempMedQtd_Solicitada;
    db::TField *TbTempMedQtd_Diaria_Presc;
    db::TField *TbTempMedQtd_Autorizada;
    db::TField *TbTempMedValor_MS;
    db::TField *TbTempMedValor_Paciente;
    db::TField *TbTempMedStatus_Transm_Medic;
    db::TField *TbTempMedNCM;
    db::TField *TbTempMedCEST;

    // The one client of the authorisation service in the program; the main
    // window sets its address and the reversal windows call through it.
    soap::THTTPRIO *HR1;
    // Transport settings laid out beside HR1 and used by nothing.
    soap::THTTPReqResp HTTPReqResp1;
    ui::TValidador *ACBrValidador1;
    TVekEnterTab *VekEnterTab1;

    // Number of the sale's NFC-e and the patient's CPF written with dots
    // and dash; filled by the confirmation.
    QString NumNFe;
    QString xCPF;
    // What the NFC-e road gives back besides the number: the note's access
    // key and the tax authority's authorisation protocol, stored in the
    // sale's rows.
    QString ChaveNFCe;
    QString ProtocoloNFCe;

    // ---- handlers ----
    void EdPreCPFPacienteExit();
    void EdPreCRMMedicoExit();
    void EdPreCodEANMedicamentoExit();
    void EdCPFVendedorExit();
    void BtnLocPacientesClick();
    void SpeedButton1Click();
    void BtnLocMedicamentosClick();
    void BtnLocVendedorClick();
    void BtnRegistraItemClick();
    void TbTempMedBeforeDelete(db::TDataSet *DataSet);
    void BtnLimpaDadosMedicClick();
    void BtnCancelaClick();
    void BtnProcessaPreAutClick();
    void BtnAutConfirmaClick();

    // Step of the confirmation: prints the service's receipt text in two
    // copies, on the fiscal printer still connected from the sale
    // (fiscal-coupon mode, released at the end) or, stored first, on the
    // receipt printer (NFC-e mode).
    void ImprimeComprovante(bool nfce, const QString &nuAutorizacao, const QString &cupomVinculado,
        const QString &documento, double valorMS, double valorPaciente);

    // Station fingerprint: what the programme's fingerprint tool prints for
    // the request's key data.
    QString VAZAVEZ(const QString &pCPF, const QString &pCNPJ, const QString &pCRM,
        const QString &pUFCRM, const QString &pDtEmissReceita);

protected:
    void FormShow() override;

private:
    void montaTela();
    void defineTbTempMed();
    // Empties the item list (row numbers start again).
    void recriaTbTempMed();
    // Puts the focus back into a field from its exit handler.
    void voltaFoco(QWidget *campo);

    void LimpaTela();
    void LimpaRetorno();
    void ProcessaPreAutorizacao();
    void CarregaUltimaAutorizacao();

    // Confirmation of the sale: documents it (fiscal coupon or NFC-e),
    // confirms it with the service, stores its rows and prints the
    // receipt. Returns normally when the window may be reset; ends with the
    // silent abort when the operator must see the window as it is.
    void EfetivaAutorizacao();
    // The sale on the fiscal printer, left connected for the receipt;
    // returns the coupon number.
    QString EmiteCupomFiscal();
    // The sale as an NFC-e: fills NumNFe, ChaveNFCe and ProtocoloNFCe, or
    // shows its message, gives back the four buttons and aborts silently.
    void EmiteNFCe();
    // The two confirmation calls, with the sale's record written durably
    // first. Returns the programme's receipt answer; a failure is shown
    // (with the sale's record kept when the programme may have confirmed
    // it) and ends with the silent abort.
    std::unique_ptr<ConfirmacaoRecebimentoDTO> ConfirmaVenda(const QString &documento, bool nfce);
    // The sale as the window holds it, for its record outside the tables.
    RegistroVenda RegistroDaVenda(const QString &documento, bool nfce);
    QList<ItemRegistrado> ItensDaVenda();
    // Before the confirmation is sent: the sale's record, durably; throws
    // with the cause.
    void GuardaVendaEmConfirmacao(const QString &documento, bool nfce);
    // The sale's record is no longer needed: its rows are stored, or the
    // programme surely did not confirm it.
    void DescartaRegistroVenda();
    // After "00R": the sale's rows. When they cannot be stored the sale is
    // kept outside the tables, its receipt printed and the operator told:
    // false.
    bool GravaVendaConfirmada(const ConfirmacaoRecebimentoDTO &recebimento,
        const QString &documento, bool nfce, const std::function<void()> &liberaImpressora);
    // The sale's Autorizacoes rows, one per item, in one transaction: all
    // stored, or none (the error raised).
    void GravaItensAutorizacao(const QString &nuAutorizacao, const QString &documento,
        const QDateTime &agora, bool nfce);
    // A confirmed sale whose rows could not be stored, written durably in a
    // file of its own where it still can be (the program folder, then the
    // user's data folder, then the program's private temporary folder):
    // the file written, or empty with the failures.
    QString GuardaVendaNaoGravada(const QString &nuAutorizacao, const QString &documento,
        const QDateTime &agora, bool nfce, const QString &cupomVinculado, const QString &motivo,
        QString *falhas);
    // Files the authorised note in its month folder (from the component's
    // copy, or from memory when there is none, then elsewhere when the
    // folder cannot take it); returns where it is, throws with the cause
    // when it could be written nowhere.
    QString ArquivaNFCe(const QByteArray &xmlAutorizado);
    // An authorised note: filed, its PDF written and its DANFC-e printed
    // (`imprime` false: no note to print from); each failure told, none
    // ends the sale.
    void ConcluiNFCeAutorizada(bool imprime, const QByteArray &xmlAutorizado);
    // A note of this same sale sent before whose outcome was never learnt,
    // asked about first: true when the authority authorised it and the sale
    // goes on with it; false when the authority's answers show it can no
    // longer be authorised and another note is to be made; when it is
    // still unknown, says so and aborts silently.
    bool RetomaNotaEmAberto();
    // The note about to be sent, remembered durably with the sale.
    void GuardaNotaEmEnvio();
    // The receipt of the note's batch, taken for later processing, written
    // durably into the note's record; the failure, or empty.
    QString GuardaReciboDaNota(const QString &recibo);
    // The component set up for this pharmacy's notes (certificate,
    // environment, state, layout, folders).
    void ConfiguraNFCe();
    // The one note of the sale, numbered `NumNFe`.
    void PreencheNFCe();
    // Takes the next NFC-e number and builds the one note of the sale.
    void GeraNFCe();
    // After a confirmed sale: the offer to scan the prescription and the
    // patient's documents, when the settings switch scanning on.
    void OfereceEscaneamento(const QString &nuAutorizacao);
    // After a failed fiscal coupon or NFC-e: the item, pre-authorisation,
    // confirmation and cancel buttons enabled again.
    void devolveBotoes();
    // The question asked when the pharmacy's settings are missing; Yes
    // opens the settings window.
    void perguntaConfiguracao();

    // The record of the sale being confirmed (no `arquivo` when none).
    RegistroVenda m_registro;
};

// The lines of the service's receipt text: each "@" ends one; what follows
// the last "@" belongs to no line.
QStringList LinhasComprovante(const QString &cupomVinculado);

extern TFrmFarmaciaPopular *FrmFarmaciaPopular;
