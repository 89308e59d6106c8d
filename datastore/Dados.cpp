/*
 * Builds the program's data module: one object that creates the database, every table with its
 * fields, the data sources, the devices and the receipt report, and records each in a component
 * list in creation order. The static definition arrays drive both the fields created on each table
 * (campo) and the field and index definitions given before a table file is created or restructured
 * (DefTabela). Opening the tables first takes this copy's share of the program folder's lock
 * (travaCompartilhada), then opens the "Dados" folder. Update, repair and restore take the lock
 * exclusive through TomaPastaExclusiva, counted so calls can nest, and DevolvePastaExclusiva turns
 * it back to shared. The global Dm points at the first module built and is cleared when that
 * module goes.
 */
#include "datastore/Dados.h"

#include "platform/db/Backup.h"
#include "platform/nfe/DANFCe.h"
#include "platform/nfe/NFe.h"
#include "platform/report/Memo.h"
#include "platform/report/Report.h"
#include "platform/sys/Environment.h"
#include "platform/sys/Exception.h"
#include "platform/sys/Pausa.h"
#include "platform/sys/ProgramFolder.h"
#include "platform/sys/WriteError.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ThemeColors.h"
#include "shell/Aguarde.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QPointer>
#include <QProgressBar>
#include <QScreen>
#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <span>
#include <sys/stat.h>
#include <unistd.h>

// Set only by a constructor that finds it null; a later module leaves it alone. It is cleared by
// the destructor, or by a constructor that fails, of the module it points to.
TDm *Dm = nullptr;

namespace {

// The one password of the engine session: every table file is encrypted
// with it from its creation on.
const QString kSenhaSessao = QStringLiteral("QUENTRAVOLISK");

// Edit masks given to the CPF fields of patients, authorisations and sellers, and to the patients'
// CEP field.
const QString kMascaraCPF = QStringLiteral("999\\.999\\.999\\-99;0;_");
const QString kMascaraCEP = QStringLiteral("99\\.999\\-999;0;_");

// One field of a table definition. tamanho is the length given to string fields and 0 for memo,
// currency, date and number fields; obrigatorio becomes both the FieldDef's required flag and the
// TField's Required.
struct DefCampo
{
    const char *nome;
    db::TFieldType tipo;
    int tamanho;
    bool obrigatorio;
};

// One index of a table definition; campos holds field names joined by ';', as in the Imagens
// primary index.
struct DefIndice
{
    const char *nome; // empty: the primary index
    const char *campos;
    db::TIndexOptions opcoes;
};

// Ties a table name to its field and index arrays; the spans look into the static arrays without
// copying them.
struct DefTabelaLocal
{
    const char *tabela;
    std::span<const DefCampo> campos;
    std::span<const DefIndice> indices;
};

// Every table's fields (in field-number order) and indexes: what each table
// file is created and restructured to.
const DefCampo kCamposPacientes[] = {
    {"CPF", db::ftString, 11, true},
    {"Nome", db::ftString, 65, true},
    {"Endereco", db::ftString, 45, false},
    {"Bairro", db::ftString, 35, false},
    {"Cidade", db::ftString, 35, false},
    {"UF", db::ftString, 2, false},
    {"CEP", db::ftString, 8, false},
    {"Telefone", db::ftString, 20, false},
    {"Observacoes", db::ftMemo, 0, false},
    {"Email", db::ftString, 100, false},
    {"TelefoneCel", db::ftString, 20, false},
};
const DefIndice kIndicesPacientes[] = {
    {"", "CPF", db::ixPrimary | db::ixUnique},
    {"IndNomePaciente", "Nome", db::ixCaseInsensitive},
};
const DefCampo kCamposMedicos[] = {
    {"CRM", db::ftString, 10, true},
    {"Nome", db::ftString, 65, true},
    {"Endereco", db::ftString, 45, false},
    {"Bairro", db::ftString, 35, false},
    {"Cidade", db::ftString, 35, false},
    {"UF", db::ftString, 2, false},
    {"CEP", db::ftString, 8, false},
    {"Telefone", db::ftString, 20, false},
    {"Observacoes", db::ftMemo, 0, false},
    {"Email", db::ftString, 100, false},
};
const DefIndice kIndicesMedicos[] = {
    {"", "CRM", db::ixPrimary | db::ixUnique},
    {"IndNomeMedico", "Nome", db::ixCaseInsensitive},
};
const DefCampo kCamposMedicamentos[] = {
    {"EAN", db::ftString, 13, true},
    {"Nome", db::ftString, 65, true},
    {"Valor_Venda", db::ftCurrency, 0, false},
    {"NCM", db::ftString, 10, false},
    {"CEST", db::ftString, 7, false},
};
const DefIndice kIndicesMedicamentos[] = {
    {"", "EAN", db::ixPrimary | db::ixUnique},
    {"IndNomeMedicamento", "Nome", db::ixCaseInsensitive},
};
const DefCampo kCamposConfig[] = {
    {"CNPJ_Farmacia", db::ftString, 14, false},
    {"Razao_Social_Farmacia", db::ftString, 65, false},
    {"Usuario_FP", db::ftString, 8, false},
    {"Senha_FP", db::ftString, 8, false},
    {"Controle_Interno_FP", db::ftInteger, 0, false},
    {"Ambiente", db::ftString, 15, false},
    {"Modelo_ECF", db::ftString, 15, false},
    {"Porta_ECF", db::ftString, 20, false},
    {"Forma_PG_ECF", db::ftString, 2, false},
    {"CNF_ECF", db::ftString, 2, false},
    {"Mensagem_Cupom", db::ftString, 48, false},
    {"Responsavel_Legal", db::ftString, 65, false},
    {"Nome_Fantasia", db::ftString, 65, false},
    {"Escanear_Receita", db::ftString, 1, false},
    {"Imprimir_Cupom_Eletronico", db::ftString, 1, false},
    {"NUMSERIE_CERTIFICADO", db::ftString, 100, false},
    {"SENHA_CERTIFICADO", db::ftString, 15, false},
    {"SERIE_NFCE", db::ftString, 5, false},
    {"NOTA_NFCE", db::ftInteger, 0, false},
    {"IMPRESSORA_CUPOM", db::ftString, 100, false},
    {"ID_CSC", db::ftString, 10, false},
    {"CSC", db::ftString, 100, false},
    {"UsuarioSMS", db::ftString, 10, false},
    {"SenhaSMS", db::ftString, 20, false},
    {"Ambiente_NFCe", db::ftString, 15, false},
    {"Baud_Rate_ECF", db::ftInteger, 0, false},
    {"CNPJ_NFCe", db::ftString, 14, false},
    {"Versao_Layout_NFe", db::ftString, 20, false},
    {"Versao_WS", db::ftString, 20, false},
    {"Endereco", db::ftString, 80, false},
    {"Bairro", db::ftString, 50, false},
    {"Cidade", db::ftString, 50, false},
    {"UF", db::ftString, 2, false},
    {"CEP", db::ftString, 8, false},
    {"Fone", db::ftString, 20, false},
    {"E_Mail", db::ftString, 80, false},
    {"IE", db::ftString, 40, false},
    {"Cod_IBGE", db::ftString, 20, false},
};
const DefIndice kIndicesConfig[] = {
    {"", "CNPJ_Farmacia", db::ixPrimary | db::ixUnique},
};
const DefCampo kCamposAutorizacoes[] = {
    {"Nro_Autorizacao", db::ftString, 19, false},
    {"Cupom_Fiscal", db::ftString, 6, false},
    {"CPF_Paciente", db::ftString, 11, false},
    {"Nome_Paciente", db::ftString, 65, false},
    {"Data_Autorizacao", db::ftDate, 0, false},
    {"Tipo", db::ftString, 20, false},
    {"EAN", db::ftString, 13, false},
    {"Medicamento", db::ftString, 45, false},
    {"Qtd_Autorizada", db::ftInteger, 0, false},
    {"Valor_Apresentacao", db::ftCurrency, 0, false},
    {"Valor_MS", db::ftCurrency, 0, false},
    {"Valor_Paciente", db::ftCurrency, 0, false},
    {"Valor_Estorno_MS", db::ftCurrency, 0, false},
    {"CRM_Medico", db::ftString, 10, false},
    {"Nome_Medico", db::ftString, 45, false},
    {"UF_Medico", db::ftString, 2, false},
    {"Data_Prescricao", db::ftDate, 0, false},
    {"Qtd_Solicitada", db::ftInteger, 0, false},
    {"Qtd_Diaria_Presc", db::ftInteger, 0, false},
    {"CPF_Vendedor", db::ftString, 11, false},
    {"Senha_Vendedor", db::ftString, 8, false},
    {"Nome_Vendedor", db::ftString, 45, false},
    {"Chave", db::ftString, 44, false},
    {"Protocolo", db::ftString, 15, false},
};
// No entry here is primary or unique, so none of this table's fields is declared a key.
const DefIndice kIndicesAutorizacoes[] = {
    {"IndData", "Data_Autorizacao", db::ixCaseInsensitive},
    {"IndNome", "Nome_Paciente", db::ixCaseInsensitive},
    {"IndNroAut", "Nro_Autorizacao", db::ixCaseInsensitive},
    {"IndCPFPac", "CPF_Paciente", db::ixCaseInsensitive},
};
const DefCampo kCamposImagens[] = {
    {"Nro_Autorizacao_Img", db::ftString, 19, false},
    {"Sequencia_Img", db::ftSmallint, 0, false},
    {"Path_Img", db::ftString, 200, false},
};
// The key is the pair of authorisation number and sequence: one authorisation can hold many
// images, told apart by Sequencia_Img.
const DefIndice kIndicesImagens[] = {
    {"", "Nro_Autorizacao_Img;Sequencia_Img;", db::ixPrimary | db::ixUnique},
};
const DefCampo kCamposVendedores[] = {
    {"CPF", db::ftString, 11, true},
    {"Nome", db::ftString, 65, true},
    {"Endereco", db::ftString, 45, false},
    {"Bairro", db::ftString, 35, false},
    {"Cidade", db::ftString, 35, false},
    {"UF", db::ftString, 2, false},
    {"CEP", db::ftString, 8, false},
    {"Telefone", db::ftString, 20, false},
    {"Observacoes", db::ftMemo, 0, false},
    {"Email", db::ftString, 100, false},
    {"Senha_Vendedor", db::ftString, 20, false},
};
const DefIndice kIndicesVendedores[] = {
    {"", "CPF", db::ixPrimary | db::ixUnique},
    {"IndNomeVendedor", "Nome", db::ixCaseInsensitive},
};
const DefCampo kCamposComprovantesFP[] = {
    {"Nro_Autorizacao", db::ftString, 19, false},
    {"Comprovante", db::ftMemo, 0, false},
};
// One receipt per authorisation number; the constructor also links this table to Autorizacoes on
// the same field.
const DefIndice kIndicesComprovantesFP[] = {
    {"", "Nro_Autorizacao", db::ixPrimary | db::ixUnique},
};
// Looked up by name, not by position. The order of Tables() comes from the constructor's
// registrations, not from this array.
const DefTabelaLocal kTabelas[] = {
    {"Pacientes", kCamposPacientes, kIndicesPacientes},
    {"Medicos", kCamposMedicos, kIndicesMedicos},
    {"Medicamentos", kCamposMedicamentos, kIndicesMedicamentos},
    {"Config", kCamposConfig, kIndicesConfig},
    {"Autorizacoes", kCamposAutorizacoes, kIndicesAutorizacoes},
    {"Imagens", kCamposImagens, kIndicesImagens},
    {"Vendedores", kCamposVendedores, kIndicesVendedores},
    {"Comprovantes_FP", kCamposComprovantesFP, kIndicesComprovantesFP},
};

// Names compare exactly, case and all.
const DefTabelaLocal *definicao(const QString &tabela)
{
    // A linear scan over the eight entries. An unknown name gives nullptr, which DefTabela takes
    // as "leave the definitions alone" and campo asserts on.
    for (const DefTabelaLocal &d : kTabelas)
        if (tabela == QLatin1String(d.tabela))
            return &d;
    return nullptr;
}

std::optional<QStringList> &argumentos()
{
    // Empty means "use the process's command line". Once set, even to an empty list, it hides the
    // real arguments until ResetArguments.
    static std::optional<QStringList> lista;
    return lista;
}

// The repair bar of the running Reorganiza, for ProgressoReparo.
QPointer<QProgressBar> gBarraReparo;

// The progress windows of the maintenance operations: a plain window on
// top of the others, no close box, a group box whose red bold caption names
// the table being worked on.
struct JanelaProgresso
{
    // Owns the window; grupo and barra are Qt children of it and are deleted with it.
    std::unique_ptr<QWidget> janela;
    QGroupBox *grupo = nullptr;
    QProgressBar *barra = nullptr;
};

// total becomes the bar's maximum. The callers pass ComponentCount, and percorreTabelas adds one
// step per component, so the bar is full after the last one. The group's rectangle differs per
// caller: Reorganiza asks a taller one, 70 high instead of 50, to fit a second bar.
JanelaProgresso criaJanelaProgresso(const QString &titulo, const QRect &grupo, int total)
{
    JanelaProgresso p;
    p.janela = std::make_unique<QWidget>(nullptr,
        Qt::Window | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint
            | Qt::MSWindowsFixedSizeDialogHint);
    p.janela->setObjectName(QStringLiteral("FrmProgresso"));
    p.janela->setWindowTitle(titulo);
    p.janela->setFixedSize(400, 130);
    // Without a primary screen the window keeps the position the system gives it.
    if (QScreen *tela = QApplication::primaryScreen())
        p.janela->move(tela->availableGeometry().center() - p.janela->rect().center());

    p.grupo = new QGroupBox(p.janela.get());
    p.grupo->setObjectName(QStringLiteral("GrpArquivo"));
    p.grupo->setGeometry(grupo);
    QFont fonte = p.grupo->font();
    fonte.setBold(true);
    p.grupo->setFont(fonte);
    // The style paints a group box's caption in one of the two roles. Red,
    // darker on a light window and lighter on a dark one, so it reads.
    ui::SetFixedTextColour(p.grupo, Qt::red, {QPalette::WindowText, QPalette::Text});

    p.barra = new QProgressBar(p.grupo);
    p.barra->setObjectName(QStringLiteral("BarraProgresso"));
    p.barra->setTextVisible(false);
    p.barra->setGeometry(5, 25, 360, 17);
    // The bar starts empty; each step is added by percorreTabelas.
    p.barra->setRange(0, total);
    p.barra->setValue(0);
    return p;
}

void mostraJanela(QWidget *janela)
{
    // Raised as well as shown so it stays above the window that started the maintenance.
    janela->show();
    janela->raise();
    // Paint now: the work that follows blocks the thread.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    janela->repaint();
}

void mostraAguarde(const QString &texto)
{
    if (FrmAguarde)
        FrmAguarde->Mostra(texto);
}

void escondeAguarde()
{
    if (FrmAguarde)
        FrmAguarde->Esconde();
}

// The loop of the maintenance operations: the bar moves one step a
// component, and each table is closed, given its definitions, put through
// the operation's step and reopened if it was open.
void percorreTabelas(TDm &dm, const JanelaProgresso &p, const QString &acao,
    const std::function<void(db::TTable *)> &passo,
    const std::function<void(QWidget *)> &observador)
{
    // The bar counts every component, tables or not.
    const int total = dm.ComponentCount();
    // Components are read by index. Fields are listed with a null object, and a qobject_cast of
    // null gives null, so fields, the database and the devices are skipped here but still move the
    // bar.
    for (int i = 0; i < total; ++i) {
        // Advanced before the skip so that every component, table or not, counts toward the total
        // given to the bar.
        p.barra->setValue(p.barra->value() + 1);
        auto *t = qobject_cast<db::TTable *>(dm.Components().at(i).object);
        if (!t)
            continue;
        p.grupo->setTitle(acao + t->TableName());
        p.grupo->repaint();
        // The table is closed before its definitions are replaced and the step runs, and it is
        // reopened only if it was open, so a table closed before the operation stays closed.
        const bool aberta = t->Active();
        t->Close();
        dm.DefTabela(t);
        passo(t);
        if (aberta)
            t->Open();
        // May be empty; when set, it is called after each table with the progress window.
        if (observador)
            observador(p.janela.get());
    }
}

// Milliseconds travaCompartilhada keeps retrying while another copy holds the folder. It is never
// negative because SetEsperaManutencao clamps it.
int gEsperaManutencao = 15000;

// Backup and restore: the file window, then the operation with the tables
// closed and the wait window shown; the tables reopen whatever happens. An
// operation that replaces the tables first takes the program folder for
// this copy alone (`exclusiva` names it); refused, it touches nothing.
void copiaSeguranca(TDm &dm, ui::FileDialogKind tipo, const QString &titulo,
    const QString &desistencia, const QString &aguarde, const QString &erro,
    const std::function<QString(const QString &arquivo, const QStringList &tabelas)> &operacao,
    const QString &exclusiva = QString())
{
    ui::FileRequest pedido;
    pedido.kind = tipo;
    pedido.caption = titulo;
    pedido.initialDir = QDir::currentPath();
    pedido.fileName = QStringLiteral("Tramela.bkp");
    pedido.filter = QStringLiteral("Copia Segurança (*.bkp)");
    // The file suggested and the only extension offered are the same for backup and restore.
    pedido.defaultExt = QStringLiteral("bkp");
    // The dialog's defaults: a backup replaces an existing file without a question.
    pedido.confirmOverwrite = false;
    // Save dialog for a backup, Open dialog for a restore; the kind also decides which of the two
    // calls runs.
    const QString escolhido
        = tipo == ui::FileDialogKind::Save ? ui::SaveFileName(pedido) : ui::OpenFileName(pedido);
    // An empty name means the dialog was cancelled: the user sees desistencia and nothing is
    // closed or locked.
    if (escolhido.isEmpty()) {
        ui::ShowMessage(desistencia);
        return;
    }
    // An absolute native path, used both by the operation and, for a backup, in the success
    // message.
    const QString arquivo = QDir::toNativeSeparators(QFileInfo(escolhido).absoluteFilePath());
    // Kept in an optional so it lives to the end of the function; only the restore passes a name
    // and takes the folder exclusive.
    std::optional<TDm::PastaExclusiva> pasta;
    if (!exclusiva.isEmpty()) {
        // If taking the folder throws, the error is shown and the function returns before any
        // table is closed.
        try {
            pasta.emplace(dm, exclusiva);
        } catch (const std::exception &e) {
            ui::ShowMessage(erro + sys::MessageOf(e));
            return;
        }
    }
    try {
        mostraAguarde(aguarde);
        // The names of every table the module registered, so the operation covers exactly these
        // files.
        const QStringList tabelas = dm.TableNames();
        // Every table and the session are closed, then only the database is opened again, so the
        // operation works on files no table has open.
        dm.FechaTabelas();
        dm.Db->Open();
        const QString sucesso = operacao(arquivo, tabelas);
        // Reopens the tables through the normal path. While the folder is held exclusive,
        // travaCompartilhada returns at once.
        dm.AbreTabelas();
        escondeAguarde();
        ui::ShowMessage(sucesso);
    } catch (const std::exception &e) {
        escondeAguarde();
        dm.AbreTabelas();
        ui::ShowMessage(erro + sys::MessageOf(e));
    }
}

} // namespace

// Components are registered in creation order. That order gives Tables(), the order
// percorreTabelas walks, and the reverse order destroiComponentes deletes in.
TDm::TDm(QObject *parent)
    : QObject(parent)
{
    setObjectName(QStringLiteral("Dm"));
    if (!Dm)
        Dm = this;

    // Registered first, so it is deleted last, after every table that names it.
    Db = new db::TDatabase(this);
    Db->setObjectName(QStringLiteral("Db"));
    Db->SetDatabaseName(QStringLiteral("Db"));
    registra(QStringLiteral("Db"), Db);

    TbPacientes = tabela("Pacientes");
    // The label and the mask are optional; an empty label leaves the field's own, and the fifth
    // argument marks the field not visible.
    TbPacientesCPF = campo(TbPacientes, "CPF", u"CPF Paciente", kMascaraCPF);
    TbPacientesNome = campo(TbPacientes, "Nome");
    TbPacientesEndereco = campo(TbPacientes, "Endereco", u"Endereço");
    TbPacientesBairro = campo(TbPacientes, "Bairro");
    TbPacientesCidade = campo(TbPacientes, "Cidade");
    TbPacientesUF = campo(TbPacientes, "UF");
    TbPacientesCEP = campo(TbPacientes, "CEP", {}, kMascaraCEP);
    TbPacientesTelefone = campo(TbPacientes, "Telefone");
    TbPacientesObservacoes = campo(TbPacientes, "Observacoes", u"Observações");
    TbPacientesEmail = campo(TbPacientes, "Email", u"E-mail");
    TbPacientesTelefoneCel = campo(TbPacientes, "TelefoneCel");
    DsPacientes = fonte("DsPacientes", TbPacientes);

    TbMedicos = tabela("Medicos");
    TbMedicosCRM = campo(TbMedicos, "CRM");
    TbMedicosNome = campo(TbMedicos, "Nome");
    TbMedicosUF = campo(TbMedicos, "UF");
    // Among the doctors' fields only CRM, Nome, UF and Email stay visible; the address fields and
    // notes are marked hidden.
    TbMedicosEndereco = campo(TbMedicos, "Endereco", u"Endereço", {}, false);
    TbMedicosBairro = campo(TbMedicos, "Bairro", {}, {}, false);
    TbMedicosCidade = campo(TbMedicos, "Cidade", {}, {}, false);
    TbMedicosCEP = campo(TbMedicos, "CEP", {}, {}, false);
    TbMedicosTelefone = campo(TbMedicos, "Telefone", {}, {}, false);
    TbMedicosObservacoes = campo(TbMedicos, "Observacoes", u"Observações", {}, false);
    TbMedicosEmail = campo(TbMedicos, "Email", u"E-mail");
    DsMedicos = fonte("DsMedicos", TbMedicos);

    TbMedicamentos = tabela("Medicamentos");
    TbMedicamentosEAN = campo(TbMedicamentos, "EAN", u"Cód. EAN");
    TbMedicamentosNome = campo(TbMedicamentos, "Nome", u"Nome Medicamento");
    TbMedicamentosValor_Venda = campo(TbMedicamentos, "Valor_Venda", u"Valor Venda");
    TbMedicamentosNCM = campo(TbMedicamentos, "NCM");
    TbMedicamentosCEST = campo(TbMedicamentos, "CEST");
    DsMedicamentos = fonte("DsMedicamentos", TbMedicamentos);

    TbConfig = tabela("Config");
    TbConfigCNPJ_Farmacia = campo(TbConfig, "CNPJ_Farmacia");
    TbConfigRazao_Social_Farmacia = campo(TbConfig, "Razao_Social_Farmacia");
    TbConfigUsuario_FP = campo(TbConfig, "Usuario_FP");
    TbConfigSenha_FP = campo(TbConfig, "Senha_FP");
    TbConfigControle_Interno_FP = campo(TbConfig, "Controle_Interno_FP");
    TbConfigAmbiente = campo(TbConfig, "Ambiente");
    TbConfigModelo_ECF = campo(TbConfig, "Modelo_ECF");
    TbConfigPorta_ECF = campo(TbConfig, "Porta_ECF");
    TbConfigForma_PG_ECF = campo(TbConfig, "Forma_PG_ECF");
    TbConfigCNF_ECF = campo(TbConfig, "CNF_ECF");
    TbConfigMensagem_Cupom = campo(TbConfig, "Mensagem_Cupom");
    TbConfigResponsavel_Legal = campo(TbConfig, "Responsavel_Legal");
    TbConfigNome_Fantasia = campo(TbConfig, "Nome_Fantasia");
    tbConfigEscanear_Receita = campo(TbConfig, "Escanear_Receita");
    TbConfigImprimir_Cupom_Eletronico = campo(TbConfig, "Imprimir_Cupom_Eletronico");
    TbConfigNUMSERIE_CERTIFICADO = campo(TbConfig, "NUMSERIE_CERTIFICADO");
    TbConfigSENHA_CERTIFICADO = campo(TbConfig, "SENHA_CERTIFICADO");
    TbConfigSERIE_NFCE = campo(TbConfig, "SERIE_NFCE");
    TbConfigNOTA_NFCE = campo(TbConfig, "NOTA_NFCE");
    TbConfigIMPRESSORA_CUPOM = campo(TbConfig, "IMPRESSORA_CUPOM");
    TbConfigID_CSC = campo(TbConfig, "ID_CSC");
    TbConfigCSC = campo(TbConfig, "CSC");
    TbConfigUsuarioSMS = campo(TbConfig, "UsuarioSMS");
    TbConfigSenhaSMS = campo(TbConfig, "SenhaSMS");
    TbConfigAmbiente_NFCe = campo(TbConfig, "Ambiente_NFCe");
    TbConfigBaud_Rate_ECF = campo(TbConfig, "Baud_Rate_ECF");
    TbConfigCNPJ_NFCe = campo(TbConfig, "CNPJ_NFCe");
    TbConfigVersao_Layout_NFe = campo(TbConfig, "Versao_Layout_NFe");
    TbConfigVersao_WS = campo(TbConfig, "Versao_WS");
    TbConfigEndereco = campo(TbConfig, "Endereco");
    TbConfigBairro = campo(TbConfig, "Bairro");
    TbConfigCidade = campo(TbConfig, "Cidade");
    TbConfigUF = campo(TbConfig, "UF");
    TbConfigCEP = campo(TbConfig, "CEP");
    TbConfigFone = campo(TbConfig, "Fone");
    TbConfigE_Mail = campo(TbConfig, "E_Mail");
    TbConfigIE = campo(TbConfig, "IE");
    TbConfigCod_IBGE = campo(TbConfig, "Cod_IBGE");
    DsConfig = fonte("DsConfig", TbConfig);

    TbAutorizacoes = tabela("Autorizacoes");
    TbAutorizacoesNro_Autorizacao = campo(TbAutorizacoes, "Nro_Autorizacao", u"Nº Autorização");
    TbAutorizacoesNome_Paciente = campo(TbAutorizacoes, "Nome_Paciente", u"Nome Paciente");
    TbAutorizacoesData_Autorizacao = campo(TbAutorizacoes, "Data_Autorizacao", u"Data Aut.");
    TbAutorizacoesTipo = campo(TbAutorizacoes, "Tipo");
    TbAutorizacoesEAN = campo(TbAutorizacoes, "EAN");
    // Most authorisation fields are marked hidden; number, patient name, date, type, EAN, seller
    // name, key and protocol stay visible.
    TbAutorizacoesCupom_Fiscal = campo(TbAutorizacoes, "Cupom_Fiscal", u"Cupom Fiscal", {}, false);
    TbAutorizacoesCPF_Paciente
        = campo(TbAutorizacoes, "CPF_Paciente", u"CPF Paciente", kMascaraCPF, false);
    TbAutorizacoesMedicamento = campo(TbAutorizacoes, "Medicamento", {}, {}, false);
    TbAutorizacoesQtd_Autorizada = campo(TbAutorizacoes, "Qtd_Autorizada", u"Qtd.Aut.", {}, false);
    TbAutorizacoesValor_Apresentacao
        = campo(TbAutorizacoes, "Valor_Apresentacao", u"Vlr. Apres.", {}, false);
    TbAutorizacoesValor_MS = campo(TbAutorizacoes, "Valor_MS", u"Vlr. Min.Saúde", {}, false);
    TbAutorizacoesValor_Paciente
        = campo(TbAutorizacoes, "Valor_Paciente", u"Vlr.Paciente", {}, false);
    TbAutorizacoesCRM_Medico = campo(TbAutorizacoes, "CRM_Medico", u"CRM", {}, false);
    TbAutorizacoesNome_Medico = campo(TbAutorizacoes, "Nome_Medico", u"Nome Médico", {}, false);
    TbAutorizacoesUF_Medico = campo(TbAutorizacoes, "UF_Medico", u"UF", {}, false);
    TbAutorizacoesData_Prescricao
        = campo(TbAutorizacoes, "Data_Prescricao", u"Data Prescrição", {}, false);
    TbAutorizacoesQtd_Solicitada = campo(TbAutorizacoes, "Qtd_Solicitada", u"Qtd.Sol.", {}, false);
    TbAutorizacoesQtd_Diaria_Presc
        = campo(TbAutorizacoes, "Qtd_Diaria_Presc", u"Qtd.Diar.Prescrita", {}, false);
    TbAutorizacoesValor_Estorno_MS
        = campo(TbAutorizacoes, "Valor_Estorno_MS", u"Vlr.Estorno MS", {}, false);
    TbAutorizacoesCPF_Vendedor
        = campo(TbAutorizacoes, "CPF_Vendedor", u"CPF Vendedor", kMascaraCPF, false);
    TbAutorizacoesSenha_Vendedor
        = campo(TbAutorizacoes, "Senha_Vendedor", u"Senha Vendedor", {}, false);
    TbAutorizacoesNome_Vendedor = campo(TbAutorizacoes, "Nome_Vendedor", u"Nome Vendedor");
    TbAutorizacoesChave = campo(TbAutorizacoes, "Chave");
    TbAutorizacoesProtocolo = campo(TbAutorizacoes, "Protocolo");
    DsAutorizacoes = fonte("DsAutorizacoes", TbAutorizacoes);

    // A component like the tables, so ComponentCount counts it, but percorreTabelas skips it.
    ECF = new ecf::TECF(this);
    ECF->setObjectName(QStringLiteral("ECF"));
    registra(QStringLiteral("ECF"), ECF);

    // Connected on demand by the municipality lookup; host, database and
    // user come from the installation settings.
    Coneccao = new remotedb::TConnection(this);
    Coneccao->setObjectName(QStringLiteral("Coneccao"));
    registra(QStringLiteral("Coneccao"), Coneccao);

    // campo names these fields with a small "tb", which is why the members use that spelling.
    TbImagens = tabela("Imagens");
    tbImagensNro_Autorizacao_Img = campo(TbImagens, "Nro_Autorizacao_Img", u"Nº da Imagem");
    tbImagensSequencia_Img = campo(TbImagens, "Sequencia_Img", u"Sequência");
    tbImagensPath_Img = campo(TbImagens, "Path_Img", u"Caminho Imagem (Path)");
    DsImagens = fonte("DsImagens", TbImagens);

    ACBrNFe1 = new nfe::TNFe(this);
    ACBrNFe1->setObjectName(QStringLiteral("ACBrNFe1"));
    registra(QStringLiteral("ACBrNFe1"), ACBrNFe1);
    ACBrNFeDANFCeFortes1 = new nfe::TDANFCe(this);
    ACBrNFeDANFCeFortes1->setObjectName(QStringLiteral("ACBrNFeDANFCeFortes1"));
    registra(QStringLiteral("ACBrNFeDANFCeFortes1"), ACBrNFeDANFCeFortes1);
    // Applied once both components exist, since the call takes the two together.
    nfe::ApplyDesignSettings(ACBrNFe1, ACBrNFeDANFCeFortes1);

    TbVendedores = tabela("Vendedores");
    TbVendedoresCPF = campo(TbVendedores, "CPF", {}, kMascaraCPF);
    TbVendedoresNome = campo(TbVendedores, "Nome");
    TbVendedoresEndereco = campo(TbVendedores, "Endereco", u"Endereço", {}, false);
    TbVendedoresBairro = campo(TbVendedores, "Bairro", {}, {}, false);
    TbVendedoresCidade = campo(TbVendedores, "Cidade", {}, {}, false);
    TbVendedoresUF = campo(TbVendedores, "UF", {}, {}, false);
    TbVendedoresCEP = campo(TbVendedores, "CEP", {}, {}, false);
    TbVendedoresTelefone = campo(TbVendedores, "Telefone", {}, {}, false);
    TbVendedoresObservacoes = campo(TbVendedores, "Observacoes", u"Observações", {}, false);
    TbVendedoresEmail = campo(TbVendedores, "Email", u"E-mail", {}, false);
    TbVendedoresSenha_Vendedor
        = campo(TbVendedores, "Senha_Vendedor", u"Senha Vendedor", {}, false);
    DsVendedores = fonte("DsVendedores", TbVendedores);

    TbComprovantes_FP = tabela("Comprovantes_FP");
    TbComprovantes_FPNro_Autorizacao = campo(TbComprovantes_FP, "Nro_Autorizacao");
    TbComprovantes_FPComprovante = campo(TbComprovantes_FP, "Comprovante");
    DsComprovantes_FP = fonte("DsComprovantes_FP", TbComprovantes_FP);

    // The receipt report: a 120 mm sheet whose header memo stretches with
    // the receipt's lines; whoever prints it fills the memo and names the
    // printer.
    ppReportComprovanteFP = new report::TppReport(this);
    ppReportComprovanteFP->setObjectName(QStringLiteral("ppReportComprovanteFP"));
    registra(QStringLiteral("ppReportComprovanteFP"), ppReportComprovanteFP);
    {
        report::TppReport *r = ppReportComprovanteFP;
        r->Units = report::utMillimeters;
        r->PrinterSetup.PaperName = QStringLiteral("Custom");
        r->PrinterSetup.PaperSize = 256;
        // Sizes in thousandths of a millimetre: 120000 is the 120 mm width and 297000 a 297 mm
        // height.
        r->PrinterSetup.mmPaperWidth = 120000;
        r->PrinterSetup.mmPaperHeight = 297000;
        r->PrinterSetup.SetMargins(0.25);
        r->PrinterSetup.PrinterName = QStringLiteral("Default");
        r->PrinterSetup.BinName = QStringLiteral("Default");
        r->PrinterSetup.DocumentName = QStringLiteral("Report");
        r->PrinterSetup.SaveDeviceSettings = false;
        r->DeviceType = report::dtPrinter;
        // With a dynamic header and a stretching memo, the printed height follows the number of
        // lines put into the memo.
        r->HeaderBand()->PrintHeight = report::phDynamic;
        r->HeaderBand()->SetHeight(11.906);
        r->DetailBand()->SetHeight(0);
        r->FooterBand()->SetHeight(0);
        pmLinha = new report::TppMemo(r->HeaderBand());
        pmLinha->setObjectName(QStringLiteral("pmLinha"));
        pmLinha->SetLeft(0);
        pmLinha->SetTop(0);
        // 119.327 mm fits inside the 120 mm sheet at left 0.
        pmLinha->SetWidth(119.327);
        pmLinha->SetHeight(11.642);
        QFont fonte(QStringLiteral("Courier New"));
        fonte.setPointSize(8);
        fonte.setBold(true);
        pmLinha->Font = fonte;
        pmLinha->FontColor = Qt::black;
        pmLinha->Stretch = true;
        pmLinha->Transparent = true;
        pmLinha->CharWrap = false;
    }

    // Each authorised item and stored receipt is on disk before the writer's
    // next step.
    TbAutorizacoes->AfterPost = [this](db::TDataSet *ds) { TbAutorizacoesAfterPost(ds); };
    TbComprovantes_FP->AfterPost = [this](db::TDataSet *ds) { TbComprovantes_FPAfterPost(ds); };

    // The receipt of the current authorisation only.
    TbComprovantes_FP->SetMasterSource(TbAutorizacoes);
    TbComprovantes_FP->SetMasterFields(QStringLiteral("Nro_Autorizacao"));
    // The detail table is ordered by the same field it is linked on.
    TbComprovantes_FP->SetIndexFieldNames(QStringLiteral("Nro_Autorizacao"));

    // DataModuleCreate opens the tables, which can throw when the folder's lock is refused or the
    // data folder cannot be made. The destructor does not run for a constructor that throws, so
    // components are deleted and Dm cleared here before the exception goes on.
    try {
        DataModuleCreate();
    } catch (...) {
        destroiComponentes();
        if (Dm == this)
            Dm = nullptr;
        throw;
    }
}

// Fields are listed with a null object, and deleting null does nothing, so only the registered
// objects are deleted, last registered first.
void TDm::destroiComponentes()
{
    // Tables go before the database they name.
    for (auto it = m_components.crbegin(); it != m_components.crend(); ++it)
        delete it->object;
    // Emptied so a later call deletes nothing twice.
    m_components.clear();
}

TDm::~TDm()
{
    try {
        // Tables are closed before the components are deleted; an exception here must not stop the
        // destruction.
        FechaTabelas();
    } catch (...) {
        // Closing never loses posted rows; nothing to report at exit.
    }
    destroiComponentes();
    if (Dm == this)
        Dm = nullptr;
}

// The object name is "Tb" plus the table name, and it is registered under that name. The table
// name set here is what definicao and campo look up.
db::TTable *TDm::tabela(const char *name)
{
    auto *t = new db::TTable(this);
    const QString nome = QLatin1String(name);
    t->setObjectName(QStringLiteral("Tb") + nome);
    t->SetDatabase(Db);
    t->SetTableName(nome);
    registra(t->objectName(), t);
    return t;
}

// A data source over the given table, registered under its own name.
ui::TDataSource *TDm::fonte(const char *name, db::TTable *table)
{
    auto *ds = new ui::TDataSource(table, this);
    ds->setObjectName(QLatin1String(name));
    registra(ds->objectName(), ds);
    return ds;
}

// The field's type and size come from the table's definition, so the constructor only names
// fields. For example, campo(TbPacientes, "CPF") gives "TbPacientesCPF", and campo(TbConfig,
// "Escanear_Receita") gives "tbConfigEscanear_Receita". A name missing from the definition fails
// the assertion in debug builds and returns nullptr otherwise.
db::TField *TDm::campo(
    db::TTable *table, const char *fieldName, QStringView label, QStringView mask, bool visible)
{
    const DefTabelaLocal *def = definicao(table->TableName());
    Q_ASSERT(def);
    const QString nome = QLatin1String(fieldName);
    for (const DefCampo &c : def->campos) {
        if (nome != QLatin1String(c.nome))
            continue;
        db::TField *f = table->AddField(nome, c.tipo, c.tamanho);
        // The settings flag and the image fields were named with a small
        // "tb"; windows reach them by these names.
        const bool minuscula = table->TableName() == QLatin1String("Imagens")
            || (table->TableName() == QLatin1String("Config")
                && nome == QLatin1String("Escanear_Receita"));
        f->SetName(
            (minuscula ? QStringLiteral("tb") : QStringLiteral("Tb")) + table->TableName() + nome);
        f->SetRequired(c.obrigatorio);
        // Only a non-empty label replaces the field's label.
        if (!label.isEmpty())
            f->SetDisplayLabel(label.toString());
        // Always set, so an empty mask leaves the field with none.
        f->SetEditMask(mask.toString());
        f->SetVisible(visible);
        // Listed with a null object and the field in the third slot: Tables() and percorreTabelas
        // pass over it, while it still counts as a component.
        m_components.append({f->Name(), nullptr, f});
        return f;
    }
    Q_ASSERT_X(false, "TDm::campo", fieldName);
    return nullptr;
}

void TDm::registra(const QString &name, QObject *object)
{
    m_components.append({name, object, nullptr});
}

// In registration order: Pacientes, Medicos, Medicamentos, Config, Autorizacoes, Imagens,
// Vendedores, Comprovantes_FP.
QList<db::TTable *> TDm::Tables() const
{
    QList<db::TTable *> tabelas;
    for (const Component &c : m_components)
        if (auto *t = qobject_cast<db::TTable *>(c.object))
            tabelas.append(t);
    return tabelas;
}

QStringList TDm::TableNames() const
{
    QStringList nomes;
    for (db::TTable *t : Tables())
        nomes.append(t->TableName());
    return nomes;
}

// The list set by SetArguments wins; otherwise the command line without the program name. For
// example, "tramela /atualiza" gives {"/atualiza"}.
QStringList TDm::Arguments()
{
    if (argumentos())
        return *argumentos();
    return QCoreApplication::arguments().mid(1);
}

void TDm::SetArguments(const QStringList &arguments)
{
    argumentos() = arguments;
}

void TDm::ResetArguments()
{
    argumentos().reset();
}

// Sets the two colours, then opens the tables; an exception from the opening goes back to the
// constructor's clean-up.
void TDm::DataModuleCreate()
{
    clrFundo = QColor(0xC0, 0xDC, 0xC0); // money green
    clrRow = QColor(0xC0, 0xC0, 0xC0); // silver
    AbreTabelas();
}

void TDm::SetEsperaManutencao(int milliseconds)
{
    // A negative wait becomes 0. travaCompartilhada then tries once and gives up without pausing:
    // esperado 0 already reaches the limit.
    gEsperaManutencao = qMax(0, milliseconds);
}

int TDm::EsperaManutencao()
{
    return gEsperaManutencao;
}

void TDm::TomaPastaExclusiva(const QString &operacao)
{
    // Nested takes only count up. Only the first one locks, and DevolvePastaExclusiva lets go when
    // the count returns to 0.
    if (m_exclusiva > 0) {
        ++m_exclusiva;
        return;
    }
    // Only used in the message.
    const QString pasta = QDir::toNativeSeparators(sys::ProgramFolder());
    // Busy means another copy holds the lock. Failed and NoLockFile both fall through to the
    // second message. m_exclusiva stays 0 whenever this throws.
    switch (m_trava.LockExclusive(sys::FolderLockFile(sys::ProgramFolder()))) {
    case sys::TFolderLock::Result::Granted:
        m_exclusiva = 1;
        return;
    case sys::TFolderLock::Result::Busy:
        throw sys::Exception(
            QStringLiteral("%1 não pode ser feita agora: outra cópia do programa está com as "
                           "tabelas da pasta \"%2\" abertas. Feche as outras cópias do programa "
                           "e tente novamente. Nenhuma tabela foi alterada.")
                .arg(operacao, pasta));
    case sys::TFolderLock::Result::Failed:
    case sys::TFolderLock::Result::NoLockFile:
        break;
    }
    // Without the lock file nobody can be sure to be alone.
    throw sys::Exception(QStringLiteral("%1 não pode ser feita: não é possível verificar se outra "
                                        "cópia do programa está aberta (%2). Nenhuma tabela foi "
                                        "alterada.")
                             .arg(operacao, m_trava.Error()));
}

void TDm::DevolvePastaExclusiva()
{
    // A call with nothing held does nothing, and a nested release only counts down. The last one
    // turns the lock back to shared instead of unlocking, so the copy keeps the share its open
    // tables need.
    if (m_exclusiva == 0 || --m_exclusiva > 0)
        return;
    // From exclusive to shared in one step: nobody else can slip in between.
    m_trava.LockShared(sys::FolderLockFile(sys::ProgramFolder()));
}

namespace {

// A copy that cannot hold its share of the folder's lock could have the
// tables replaced under it by another copy's restore: it does not open them.
QString semTrava(const sys::TFolderLock &trava)
{
    const int erro = trava.ErrorNumber();
    // Permission-type errors (EACCES, EPERM, EBADF) get the advice to ask for read and write
    // rights on the lock file; any other error gets the general advice.
    const QString conserto = erro == EACCES || erro == EPERM || erro == EBADF
        ? QStringLiteral("Peça a quem administra o computador que dê a todos os usuários do "
                         "programa permissão de leitura e gravação nesse arquivo.")
        : QStringLiteral("Corrija o problema e abra o programa novamente.");
    return QStringLiteral("As tabelas não foram abertas: %1. Sem essa trava, outra cópia do "
                          "programa poderia restaurar, reorganizar ou atualizar as tabelas "
                          "enquanto esta as usa. %2")
        .arg(trava.Error(), conserto);
}

// Whether this copy could change a table: the data folder takes new files
// (a table made, set aside or replaced) or a table file takes writes.
// Asked as this process's own user would be refused.
bool podeGravarTabelas(const QString &dados, const QStringList &tabelas)
{
    // AT_EACCESS makes the check use the effective user and group, not the real ones.
    const auto grava = [](const QString &caminho) {
        return ::faccessat(AT_FDCWD, QFile::encodeName(caminho).constData(), W_OK, AT_EACCESS)
            == 0;
    };
    // The folder is checked first; then each table file, named from the folder, the table name and
    // the engine's file extension. The first writable path answers true.
    if (grava(dados))
        return true;
    for (const QString &t : tabelas)
        if (grava(dados + QLatin1Char('/') + t + db::TDatabase::FileExtension()))
            return true;
    return false;
}

// No lock file and a folder that takes none, while the tables take writes:
// another user's restore could replace them under this copy's rows.
QString semArquivoTrava(const sys::TFolderLock &trava)
{
    return QStringLiteral("As tabelas não foram abertas: %1. Este usuário pode gravar nas "
                          "tabelas, e sem essa trava outra cópia do programa poderia restaurar, "
                          "reorganizar ou atualizar as tabelas enquanto esta as usa. Abra o "
                          "programa uma vez com um usuário que possa gravar na pasta do programa "
                          "(ele cria o arquivo para todos os usuários), ou peça a quem administra "
                          "o computador que o crie com permissão de leitura e gravação para "
                          "todos os usuários do programa.")
        .arg(trava.Error());
}

} // namespace

// This copy's share of the program folder, taken when its tables first
// open. While another copy restores, repairs or restructures, it waits a
// while for the end of that work, then gives up with a message and leaves
// everything untouched. A restore cut short is undone here by one copy
// alone, holding the folder exclusive; a copy that waited for it finds the
// work done.
void TDm::travaCompartilhada(const QString &dados)
{
    // Held exclusive already (restore, repair): opening Db undoes it.
    if (m_exclusiva > 0)
        return;
    using Result = sys::TFolderLock::Result;
    // The lock file of the program folder, not of the "Dados" folder being checked.
    const QString arquivo = sys::FolderLockFile(sys::ProgramFolder());
    constexpr int kPasso = 200;
    bool pendente = false;
    // esperado counts the milliseconds already paused. Each pass looks again for an interrupted
    // restore, then asks for the lock mode that case needs.
    for (int esperado = 0;; esperado += kPasso) {
        pendente = db::InterruptedRestorePending(dados);
        // Already holding a share, or an exclusive hold, with nothing to undo: a reopen after a
        // backup takes no new lock.
        if (!pendente && m_trava.CurrentMode() != sys::TFolderLock::Mode::None)
            return;
        // Undoing a restore needs the folder alone, so the exclusive mode; otherwise a share is
        // enough.
        const Result r = pendente ? m_trava.LockExclusive(arquivo) : m_trava.LockShared(arquivo);
        // A share was granted. It is kept only if no restore became pending meanwhile; otherwise
        // the next pass asks for exclusive while the share is still held.
        if (r == Result::Granted && !pendente) {
            // A restore may have stopped between the look and the lock.
            if (!db::InterruptedRestorePending(dados))
                return;
            continue;
        }
        // Exclusive was granted for a pending restore. If the recovery throws, the lock goes back
        // to shared first, so this copy does not keep every other copy out.
        if (r == Result::Granted) {
            try {
                db::RecoverInterruptedRestore(dados);
            } catch (...) {
                m_trava.LockShared(arquivo);
                throw;
            }
            // From exclusive to shared in one step: nobody slips in between.
            m_trava.LockShared(arquivo);
            return;
        }
        // A folder that takes no lock file (read-only) holds no utility's
        // work either: a copy that cannot change the tables either may use
        // them without it (and meets its own errors); one that can write
        // them must not.
        if (r == Result::NoLockFile) {
            if (!podeGravarTabelas(dados, TableNames()))
                return;
            throw sys::Exception(semArquivoTrava(m_trava));
        }
        if (r == Result::Failed)
            throw sys::Exception(semTrava(m_trava));
        // Two copies each holding a share and each wanting exclusive would wait for each other
        // forever, so this one closes the database and lets go of its share.
        if (pendente && m_trava.CurrentMode() != sys::TFolderLock::Mode::None) {
            // Another copy holds its share too: both letting go, one of
            // them gets the folder and undoes the restore.
            Db->Close();
            m_trava.Unlock();
        }
        // With the default 15000 ms and steps of 200 ms, the lock is tried 76 times, at 0, 200,
        // ... up to 15000, with 75 pauses between tries.
        if (esperado >= gEsperaManutencao)
            break;
        sys::Pausa(kPasso);
    }
    // The message depends on what was waited for: a restore still to undo, or another copy's
    // maintenance.
    if (pendente)
        throw sys::Exception(
            QStringLiteral("Uma restauração de cópia de segurança foi interrompida na pasta "
                           "\"%1\" e precisa ser desfeita, mas outra cópia do programa está com "
                           "as tabelas abertas. Feche as outras cópias do programa e abra-o "
                           "novamente.")
                .arg(QDir::toNativeSeparators(dados)));
    throw sys::Exception(
        QStringLiteral("Outra cópia do programa está fazendo a manutenção das tabelas da pasta "
                       "\"%1\" (restauração da cópia de segurança, reorganização ou atualização "
                       "do banco de dados). Aguarde o fim da manutenção e abra o programa "
                       "novamente.")
            .arg(QDir::toNativeSeparators(sys::ProgramFolder())));
}

void TDm::AbreTabelas()
{
    // Only the first argument counts, and it must match exactly, case and all.
    const bool atualiza = Arguments().value(0) == QLatin1String("/atualiza");
    const QString pasta = sys::ProgramFolder() + QLatin1Char('/') + QStringLiteral("Dados");
    // The lock comes before anything in the folder is touched, including creating the data folder.
    travaCompartilhada(pasta);
    // Restructuring at start replaces the files like the menu's update.
    std::optional<PastaExclusiva> exclusiva;
    if (atualiza)
        exclusiva.emplace(*this, QStringLiteral("A atualização do banco de dados"));

    // Leaving the session closes every table, also those left open by a
    // failed backup.
    Db->Close();
    m_privateDir = sys::TempFolder();
    Db->Close();
    Db->SetDirectory(pasta);
    // The folder is created when missing. If mkpath fails, mkdir is tried once more only to learn
    // errno; should that second try succeed, erro is 0, nothing is thrown and opening goes on.
    if (!QDir(pasta).exists() && !QDir().mkpath(pasta)) {
        // The system's reason, asked once more of mkdir itself.
        const int erro = ::mkdir(QFile::encodeName(pasta).constData(), 0777) == 0 ? 0 : errno;
        const QString razao = sys::WriteErrorText(erro, sys::ErrorWording::KnownOnly);
        // When the reason cannot be put in words, the message ends at the folder's name.
        const QString motivo = razao.isEmpty() ? QString() : QStringLiteral(": ") + razao;
        if (erro != 0)
            throw sys::EInOutError(
                QStringLiteral("Erro de entrada/saída: não foi possível criar a pasta %1%2.")
                    .arg(QDir::toNativeSeparators(pasta), motivo));
    }
    // The session password is set before Open, so every file the session opens or creates uses it.
    Db->SetPassword(kSenhaSessao);
    Db->Open();

    // A missing table is created with its definitions and restructured first. With "/atualiza"
    // every table, including one just created, is given its definitions and restructured again
    // before it opens.
    for (db::TTable *t : Tables()) {
        if (!t->Exists())
            CriaTabela(t);
        if (atualiza) {
            DefTabela(t);
            AtuTabela(t);
        }
        t->Open();
    }
}

void TDm::FechaTabelas()
{
    // The session is closed before each table is marked inactive.
    Db->Close();
    for (db::TTable *t : Tables())
        t->SetActive(false);
}

// Checks the folder again because Atualiza also reaches here; the definitions are set before the
// file is created, and the restructure follows.
void TDm::CriaTabela(db::TTable *pTabela)
{
    const QString pasta = Db->Directory();
    if (!QDir(pasta).exists() && !QDir().mkpath(pasta))
        throw sys::Exception(QStringLiteral("Não foi possível criar o Diretório ") + pasta);
    DefTabela(pTabela);
    pTabela->CreateTable();
    AtuTabela(pTabela);
}

void TDm::AtuTabela(db::TTable *pTabela)
{
    // Closed first, since the file is upgraded and then altered.
    pTabela->Close();
    pTabela->UpgradeTable();
    pTabela->AlterTable();
}

void TDm::DefTabela(db::TTable *pTabela)
{
    const DefTabelaLocal *def = definicao(pTabela->TableName());
    // A table with no definition keeps whatever definitions it has.
    if (!def)
        return;
    // Fields are added in array order, which gives their field numbers.
    pTabela->FieldDefs().Clear();
    for (const DefCampo &c : def->campos)
        pTabela->FieldDefs().Add(QLatin1String(c.nome), c.tipo, c.tamanho, c.obrigatorio);
    pTabela->IndexDefs().Clear();
    for (const DefIndice &i : def->indices)
        pTabela->IndexDefs().Add(QLatin1String(i.nome), QLatin1String(i.campos), i.opcoes);
}

void TDm::TbAutorizacoesAfterPost(db::TDataSet *DataSet)
{
    Q_UNUSED(DataSet)
    TbAutorizacoes->FlushBuffers();
}

void TDm::TbComprovantes_FPAfterPost(db::TDataSet *DataSet)
{
    Q_UNUSED(DataSet)
    TbComprovantes_FP->FlushBuffers();
}

void TDm::Atualiza()
{
    // The folder is held exclusive for the whole update. An existing table is restructured, a
    // missing one created, and each reopens only if it was open.
    const PastaExclusiva pasta(*this, QStringLiteral("A atualização do banco de dados"));
    JanelaProgresso p
        = criaJanelaProgresso(QStringLiteral("Aguarde - Atualizando arquivos de dados"),
            QRect(10, 25, 375, 50), ComponentCount());
    mostraJanela(p.janela.get());
    percorreTabelas(
        *this, p, QStringLiteral("Atualizando arquivo "),
        [this](db::TTable *t) {
            if (t->Exists())
                AtuTabela(t);
            else
                CriaTabela(t);
        },
        m_maintenanceObserver);
}

void TDm::Reorganiza()
{
    const PastaExclusiva pasta(*this, QStringLiteral("A reorganização do banco de dados"));
    JanelaProgresso p
        = criaJanelaProgresso(QStringLiteral("Aguarde - Reorganizando arquivos de dados"),
            QRect(10, 15, 375, 70), ComponentCount());
    // The main bar moves up to make room for the repair bar below it, at 45.
    p.barra->move(5, 20);
    auto *reparo = new QProgressBar(p.grupo);
    reparo->setObjectName(QStringLiteral("BarraReparo"));
    reparo->setTextVisible(false);
    reparo->setGeometry(5, 45, 360, 17);
    reparo->setRange(0, 100);
    reparo->setValue(0);
    // A QPointer becomes null when the window, its owner, is deleted at the end of this function,
    // so a later ProgressoReparo does nothing.
    gBarraReparo = reparo;
    mostraJanela(p.janela.get());
    percorreTabelas(
        *this, p, QStringLiteral("Reorganizando arquivo "),
        [this](db::TTable *t) {
            // A missing table is left for AbreTabelas to create.
            if (!t->Exists())
                return;
            // The repair's progress goes to the second bar; the step's name is not shown.
            t->OnRepairProgress = [this, t](const QString &step, int percent) {
                ProgressoReparo(t, step, percent);
            };
            t->RepairTable(true);
            // Lets the bars repaint between tables, since the repair blocks the thread.
            QApplication::processEvents();
        },
        m_maintenanceObserver);
}

void TDm::ProgressoReparo(QObject *Sender, const QString &Step, int PercentDone)
{
    // Only the percentage is used; it moves the repair bar when one exists.
    Q_UNUSED(Sender)
    Q_UNUSED(Step)
    if (gBarraReparo)
        gBarraReparo->setValue(PercentDone);
}

void TDm::CopiaSeg()
{
    // A backup takes no exclusive hold: the tables are still closed for the copy and reopened
    // afterwards.
    copiaSeguranca(*this, ui::FileDialogKind::Save, QStringLiteral("Gravar Cópia de Segurança"),
        QStringLiteral("Cópia de Segurança não foi realizada."),
        QStringLiteral("Gravando Cópia de Segurança..."),
        QStringLiteral("Ocorreu um Erro na gravação da Cópia de Segurança. Erro : "),
        [this](const QString &arquivo, const QStringList &tabelas) {
            Db->Backup(arquivo, QStringLiteral("Cópia Segurança Tramela"), 6, tabelas);
            return QStringLiteral("Copia de Segurança gravada com sucesso em ") + arquivo;
        });
}

void TDm::RestCopiaSeg()
{
    // The restore replaces the table files, so it takes the folder exclusive first; if another
    // copy holds it, nothing is touched.
    copiaSeguranca(
        *this, ui::FileDialogKind::Open, QStringLiteral("Abrir Cópia de Segurança"),
        QStringLiteral("Restauração da Cópia de Segurança não foi realizada."),
        QStringLiteral("Restaurando Cópia de Segurança..."),
        QStringLiteral("Ocorreu um Erro na Restauração da Cópia de Segurança. Erro : "),
        [this](const QString &arquivo, const QStringList &tabelas) {
            Db->Restore(arquivo, tabelas);
            return QStringLiteral("Restauração da Copia de Segurança concluida.");
        },
        QStringLiteral("A restauração da cópia de segurança"));
}
