#pragma once
// The data module: the one container of the program's tables, their data
// sources and the shared fiscal-printer, NFC-e, receipt-report and
// remote-database components. Creating it opens every table (creating the
// missing ones), so every window created after it finds the tables open.
#include "platform/db/Database.h"
#include "platform/db/Table.h"
#include "platform/ecf/ECF.h"
#include "platform/remotedb/Firebird.h"
#include "platform/sys/FolderLock.h"
#include "platform/sys/IniFile.h"
#include "platform/ui/DbDataSource.h"

#include <QColor>
#include <QObject>
#include <QStringList>
#include <functional>

class QWidget;

namespace nfe {
class TNFe;
class TDANFCe;
} // namespace nfe

namespace report {
class TppReport;
class TppMemo;
} // namespace report

class TDm : public QObject
{
    Q_OBJECT
public:
    // Builds the components in their fixed order, then runs
    // DataModuleCreate (which opens the tables). An error while opening the
    // tables leaves the constructor: the program cannot start without them.
    explicit TDm(QObject *parent = nullptr);
    ~TDm() override;

    // ---- components, in their order ----
    db::TDatabase *Db = nullptr;
    db::TTable *TbPacientes = nullptr;
    ui::TDataSource *DsPacientes = nullptr;
    db::TTable *TbMedicos = nullptr;
    ui::TDataSource *DsMedicos = nullptr;
    db::TTable *TbMedicamentos = nullptr;
    ui::TDataSource *DsMedicamentos = nullptr;
    db::TTable *TbConfig = nullptr;
    ui::TDataSource *DsConfig = nullptr;
    db::TTable *TbAutorizacoes = nullptr;
    ui::TDataSource *DsAutorizacoes = nullptr;
    ecf::TECF *ECF = nullptr;
    remotedb::TConnection *Coneccao = nullptr;
    db::TTable *TbImagens = nullptr;
    ui::TDataSource *DsImagens = nullptr;
    nfe::TNFe *ACBrNFe1 = nullptr;
    nfe::TDANFCe *ACBrNFeDANFCeFortes1 = nullptr;
    db::TTable *TbVendedores = nullptr;
    ui::TDataSource *DsVendedores = nullptr;
    db::TTable *TbComprovantes_FP = nullptr;
    ui::TDataSource *DsComprovantes_FP = nullptr;
    // The receipt report; its header memo pmLinha holds the whole receipt.
    report::TppReport *ppReportComprovanteFP = nullptr;
    report::TppMemo *pmLinha = nullptr;

    // ---- persistent field components ----
    // Pacientes, in the order a grid without columns of its own shows them
    db::TField *TbPacientesCPF = nullptr;
    db::TField *TbPacientesNome = nullptr;
    db::TField *TbPacientesEndereco = nullptr;
    db::TField *TbPacientesBairro = nullptr;
    db::TField *TbPacientesCidade = nullptr;
    db::TField *TbPacientesUF = nullptr;
    db::TField *TbPacientesCEP = nullptr;
    db::TField *TbPacientesTelefone = nullptr;
    db::TField *TbPacientesObservacoes = nullptr;
    db::TField *TbPacientesEmail = nullptr;
    db::TField *TbPacientesTelefoneCel = nullptr;
    // Medicos, in the order a grid without columns of its own shows them
    db::TField *TbMedicosCRM = nullptr;
    db::TField *TbMedicosNome = nullptr;
    db::TField *TbMedicosUF = nullptr;
    db::TField *TbMedicosEndereco = nullptr;
    db::TField *TbMedicosBairro = nullptr;
    db::TField *TbMedicosCidade = nullptr;
    db::TField *TbMedicosCEP = nullptr;
    db::TField *TbMedicosTelefone = nullptr;
    db::TField *TbMedicosObservacoes = nullptr;
    db::TField *TbMedicosEmail = nullptr;
    // Medicamentos, in the order a grid without columns of its own shows them
    db::TField *TbMedicamentosEAN = nullptr;
    db::TField *TbMedicamentosNome = nullptr;
    db::TField *TbMedicamentosValor_Venda = nullptr;
    db::TField *TbMedicamentosNCM = nullptr;
    db::TField *TbMedicamentosCEST = nullptr;
    // Config, in the order a grid without columns of its own shows them
    db::TField *TbConfigCNPJ_Farmacia = nullptr;
    db::TField *TbConfigRazao_Social_Farmacia = nullptr;
    db::TField *TbConfigUsuario_FP = nullptr;
    db::TField *TbConfigSenha_FP = nullptr;
    db::TField *TbConfigControle_Interno_FP = nullptr;
    db::TField *TbConfigAmbiente = nullptr;
    db::TField *TbConfigModelo_ECF = nullptr;
    db::TField *TbConfigPorta_ECF = nullptr;
    db::TField *TbConfigForma_PG_ECF = nullptr;
    db::TField *TbConfigCNF_ECF = nullptr;
    db::TField *TbConfigMensagem_Cupom = nullptr;
    db::TField *TbConfigResponsavel_Legal = nullptr;
    db::TField *TbConfigNome_Fantasia = nullptr;
    db::TField *tbConfigEscanear_Receita = nullptr;
    db::TField *TbConfigImprimir_Cupom_Eletronico = nullptr;
    db::TField *TbConfigNUMSERIE_CERTIFICADO = nullptr;
    db::TField *TbConfigSENHA_CERTIFICADO = nullptr;
    db::TField *TbConfigSERIE_NFCE = nullptr;
    db::TField *TbConfigNOTA_NFCE = nullptr;
    db::TField *TbConfigIMPRESSORA_CUPOM = nullptr;
    db::TField *TbConfigID_CSC = nullptr;
    db::TField *TbConfigCSC = nullptr;
    db::TField *TbConfigUsuarioSMS = nullptr;
    db::TField *TbConfigSenhaSMS = nullptr;
    db::TField *TbConfigAmbiente_NFCe = nullptr;
    db::TField *TbConfigBaud_Rate_ECF = nullptr;
    db::TField *TbConfigCNPJ_NFCe = nullptr;
    db::TField *TbConfigVersao_Layout_NFe = nullptr;
    db::TField *TbConfigVersao_WS = nullptr;
    db::TField *TbConfigEndereco = nullptr;
    db::TField *TbConfigBairro = nullptr;
    db::TField *TbConfigCidade = nullptr;
    db::TField *TbConfigUF = nullptr;
    db::TField *TbConfigCEP = nullptr;
    db::TField *TbConfigFone = nullptr;
    db::TField *TbConfigE_Mail = nullptr;
    db::TField *TbConfigIE = nullptr;
    db::TField *TbConfigCod_IBGE = nullptr;
    // Autorizacoes, in the order a grid without columns of its own shows them
    db::TField *TbAutorizacoesNro_Autorizacao = nullptr;
    db::TField *TbAutorizacoesNome_Paciente = nullptr;
    db::TField *TbAutorizacoesData_Autorizacao = nullptr;
    db::TField *TbAutorizacoesTipo = nullptr;
    db::TField *TbAutorizacoesEAN = nullptr;
    db::TField *TbAutorizacoesCupom_Fiscal = nullptr;
    db::TField *TbAutorizacoesCPF_Paciente = nullptr;
    db::TField *TbAutorizacoesMedicamento = nullptr;
    db::TField *TbAutorizacoesQtd_Autorizada = nullptr;
    db::TField *TbAutorizacoesValor_Apresentacao = nullptr;
    db::TField *TbAutorizacoesValor_MS = nullptr;
    db::TField *TbAutorizacoesValor_Paciente = nullptr;
    db::TField *TbAutorizacoesCRM_Medico = nullptr;
    db::TField *TbAutorizacoesNome_Medico = nullptr;
    db::TField *TbAutorizacoesUF_Medico = nullptr;
    db::TField *TbAutorizacoesData_Prescricao = nullptr;
    db::TField *TbAutorizacoesQtd_Solicitada = nullptr;
    db::TField *TbAutorizacoesQtd_Diaria_Presc = nullptr;
    db::TField *TbAutorizacoesValor_Estorno_MS = nullptr;
    db::TField *TbAutorizacoesCPF_Vendedor = nullptr;
    db::TField *TbAutorizacoesSenha_Vendedor = nullptr;
    db::TField *TbAutorizacoesNome_Vendedor = nullptr;
    db::TField *TbAutorizacoesChave = nullptr;
    db::TField *TbAutorizacoesProtocolo = nullptr;
    // Imagens, in the order a grid without columns of its own shows them
    db::TField *tbImagensNro_Autorizacao_Img = nullptr;
    db::TField *tbImagensSequencia_Img = nullptr;
    db::TField *tbImagensPath_Img = nullptr;
    // Vendedores, in the order a grid without columns of its own shows them
    db::TField *TbVendedoresCPF = nullptr;
    db::TField *TbVendedoresNome = nullptr;
    db::TField *TbVendedoresEndereco = nullptr;
    db::TField *TbVendedoresBairro = nullptr;
    db::TField *TbVendedoresCidade = nullptr;
    db::TField *TbVendedoresUF = nullptr;
    db::TField *TbVendedoresCEP = nullptr;
    db::TField *TbVendedoresTelefone = nullptr;
    db::TField *TbVendedoresObservacoes = nullptr;
    db::TField *TbVendedoresEmail = nullptr;
    db::TField *TbVendedoresSenha_Vendedor = nullptr;
    // Comprovantes_FP, in the order a grid without columns of its own shows them
    db::TField *TbComprovantes_FPNro_Autorizacao = nullptr;
    db::TField *TbComprovantes_FPComprovante = nullptr;

    // ---- own fields ----
    QColor clrFundo; // grid background of the image lists
    QColor clrRow; // their alternating row colour
    // Set and owned by whoever assigns them (main window, settings window).
    sys::TIniFile *IniEnv = nullptr;
    sys::TIniFile *IniRet = nullptr;
    QString mUsuario;
    QString mSenha;
    QString mArqEnv;
    QString mArqRet;

    // ---- table lifecycle ----
    void DataModuleCreate();
    void AbreTabelas();
    void FechaTabelas();
    void CriaTabela(db::TTable *pTabela);
    void AtuTabela(db::TTable *pTabela);
    // Loads the field and index definitions of the component's table into
    // it; an unknown table name leaves its definitions as they were.
    void DefTabela(db::TTable *pTabela);
    void TbAutorizacoesAfterPost(db::TDataSet *DataSet);
    void TbComprovantes_FPAfterPost(db::TDataSet *DataSet);

    // ---- maintenance (menu commands close the tables before and reopen
    // them after) ----
    void Atualiza();
    void Reorganiza();
    void ProgressoReparo(QObject *Sender, const QString &Step, int PercentDone);

    // ---- backup and restore ----
    void CopiaSeg();
    void RestCopiaSeg();

    // ---- the program folder for this copy alone ----
    // Every running copy holds the folder's lock shared from AbreTabelas on.
    // Restore, repair and restructure hold it exclusive while they work, so
    // they never replace files under another copy's open tables. Taking it
    // never waits: while another copy has the tables open it raises, in
    // Portuguese, that `operacao` (say "A restauração da cópia de
    // segurança") cannot be done now; nothing has been touched then. Nested
    // takes are counted; the last give goes back to shared.
    void TomaPastaExclusiva(const QString &operacao);
    void DevolvePastaExclusiva();
    class PastaExclusiva
    {
    public:
        PastaExclusiva(TDm &dm, const QString &operacao)
            : m_dm(dm)
        {
            m_dm.TomaPastaExclusiva(operacao);
        }
        ~PastaExclusiva() { m_dm.DevolvePastaExclusiva(); }
        PastaExclusiva(const PastaExclusiva &) = delete;
        PastaExclusiva &operator=(const PastaExclusiva &) = delete;

    private:
        TDm &m_dm;
    };
    // How long a starting copy waits for another copy's maintenance to end
    // before it gives up with a message (milliseconds; tests shorten it).
    static void SetEsperaManutencao(int milliseconds);
    static int EsperaManutencao();

    // ---- fiscal printer (defined with the fiscal-printer set-up) ----
    void ConfiguraECF();
    // The text printer's heading: the pharmacy's name, address and CNPJ
    // from the current settings record, blank parts left out.
    QStringList CabecalhoECF();
    QString EstadoECF();

    // ---- support ----
    // One entry per component in component order (fields right after their
    // table), as the maintenance loops and their progress bars count them.
    struct Component
    {
        QString name;
        QObject *object = nullptr; // null for a field component
        db::TField *field = nullptr;
    };
    const QList<Component> &Components() const { return m_components; }
    int ComponentCount() const { return int(m_components.size()); }
    // The table components, in component order.
    QList<db::TTable *> Tables() const;
    // Names of the tables, in component order (the backup list).
    QStringList TableNames() const;

    // The engine's scratch folder as AbreTabelas last set it (TMP).
    QString SessionPrivateDir() const { return m_privateDir; }

    // The program's arguments without the program name: those of the
    // running application unless a list was set (tests).
    static QStringList Arguments();
    static void SetArguments(const QStringList &arguments);
    static void ResetArguments();

    // Called after each table step of Atualiza and Reorganiza with the
    // progress window still shown (reviews and tests look at it).
    void setMaintenanceObserver(std::function<void(QWidget *window)> observer)
    {
        m_maintenanceObserver = std::move(observer);
    }

private:
    db::TTable *tabela(const char *name);
    ui::TDataSource *fonte(const char *name, db::TTable *table);
    db::TField *campo(db::TTable *table, const char *fieldName, QStringView label = {},
        QStringView mask = {}, bool visible = true);
    void registra(const QString &name, QObject *object);
    void destroiComponentes();

    void travaCompartilhada(const QString &dados);

    QList<Component> m_components;
    QString m_privateDir;
    sys::TFolderLock m_trava;
    int m_exclusiva = 0; // nested exclusive takes
    std::function<void(QWidget *)> m_maintenanceObserver;
};

extern TDm *Dm;
