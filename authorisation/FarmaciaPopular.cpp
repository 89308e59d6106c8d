/*
 * Runs the subsidised-medicine sale in two stages: pre-authorisation, then confirmation. Edits and
 * find windows collect the patient, doctor, prescription date and medicines; BtnRegistraItemClick
 * appends each medicine to the in-memory table TbTempMed, which the grid and navigator show
 * through DsTempMed. BtnProcessaPreAutClick spends a request number, sends the fields and the
 * TbTempMed rows, writes each item's answer back into its row and shows the status and totals in
 * the read-only group. BtnAutConfirmaClick accepts only the status "00S": it emits the sale
 * document (NFC-e or printer coupon), confirms the sale, stores it, prints the receipt and offers
 * scanning. Handlers stop silently through sys::Abort, which the callers rely on to skip later
 * steps.
 */
#include "authorisation/FarmaciaPopular.h"

#include "authorisation/ComandoOculto.h"
#include "authorisation/ServicoSolicitacaoWS1.h"
#include "authorisation/TelasAutorizacao.h"
#include "datastore/Dados.h"
#include "datastore/Funcoes.h"
#include "imagearchive/PrincipalScanner.h"
#include "imagearchive/PrincipalScannerDoc.h"
#include "platform/db/ClientDataSet.h"
#include "platform/ecf/ECF.h"
#include "platform/report/Memo.h"
#include "platform/report/Report.h"
#include "platform/soap/HTTPRIO.h"
#include "platform/sys/DurableFile.h"
#include "platform/sys/Formats.h"
#include "platform/sys/Installation.h"
#include "platform/sys/Pausa.h"
#include "platform/sys/ProgramFolder.h"
#include "platform/ui/DateEdit.h"
#include "platform/ui/DbDataSource.h"
#include "platform/ui/DbGrid.h"
#include "platform/ui/DbNavigator.h"
#include "platform/ui/Edit.h"
#include "platform/ui/Fonts.h"
#include "platform/ui/Guard.h"
#include "platform/ui/NumEdit.h"
#include "platform/ui/Placement.h"
#include "platform/ui/ThemeColors.h"
#include "platform/ui/Validador.h"
#include "records/Config.h"
#include "records/LocalizarMedicamentos.h"
#include "records/LocalizarMedico.h"
#include "records/LocalizarPaciente.h"
#include "shell/Aguarde.h"
#include "shell/VekEnterTab.h"

#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <functional>
#include <iterator>
#include <memory>

// Cleared by the destructor only while it still points at the instance being destroyed.
TFrmFarmaciaPopular *FrmFarmaciaPopular = nullptr;

namespace {

// Shared by the patient's and the seller's CPF edits.
const QString kMascaraCPF = QStringLiteral("999\\.999\\.999\\-99;0;_");

// Asked by perguntaConfiguracao only while the pharmacy CNPJ setting is empty; the step that asked
// goes on whatever the answer.
const QString kPerguntaConfiguracao = QStringLiteral(
    "Atenção: É necessário que você configure as opções iniciais do programa para o seu correto "
    "funcionamento. Deseja configurar agora?\r\nCaso clique em não as configurações estarão "
    "disponíveis em Sistema|Configurações do Programa, no menu principal.");

// Prefix for any failure caught in ProcessaPreAutorizacao; the exception's own message is appended
// after it.
const QString kErroComunicacao = QStringLiteral(
    "Ocorreu um Erro na Comunicação com o DataSus.\r\nVerifique se sua conexão com a Internet "
    "está ativa ou Servidor DataSus pode estar fora do ar.\r\nTente comunicar após alguns "
    "instantes.\r\nDescrição do Erro: ");

// Read-only display field: silver, out of the tab order.
void somenteLeitura(ui::TEdit *edit, bool negrito = false)
{
    edit->setReadOnly(true);
    ui::SetReadOnlyLook(edit);
    edit->SetTabStop(false);
    // Bold is asked for only by the status and request-code fields of the answer group.
    if (negrito) {
        QFont f = edit->font();
        f.setBold(true);
        edit->setFont(f);
    }
}

// Used for the two share values of the answer group, which are always bold.
void somenteLeitura(ui::TNumEdit *edit)
{
    edit->setReadOnly(true);
    ui::SetReadOnlyLook(edit);
    edit->SetTabStop(false);
    QFont f = edit->font();
    f.setBold(true);
    edit->setFont(f);
}

} // namespace

TFrmFarmaciaPopular::TFrmFarmaciaPopular(QWidget *parent)
    : ui::TForm(parent)
{
    setObjectName(QStringLiteral("FrmFarmaciaPopular"));
    setFont(ui::FormFont(12));
    SetCaption(QStringLiteral("Farmácia Popular - Fazer Autorização"));

    // Must come before montaTela: the grid and the navigator bind to DsTempMed, which is created
    // here.
    defineTbTempMed();

    // Parented to the form, so Qt destroys it with the window; ProcessaPreAutorizacao sends the
    // request through it.
    HR1 = new soap::THTTPRIO(this);
    HR1->setObjectName(QStringLiteral("HR1"));
    ConfigureHR1(*HR1);

    // Created without a parent, so the destructor deletes it. The ignored characters let masked
    // text with dots, slashes or dashes still validate.
    ACBrValidador1 = new ui::TValidador;
    ACBrValidador1->SetIgnorarChar(QStringLiteral("./-"));

    montaTela();

    VekEnterTab1 = new TVekEnterTab(this);
    VekEnterTab1->setObjectName(QStringLiteral("VekEnterTab1"));
    // Enter then moves focus as Tab does, so the tab order set in montaTela also decides where
    // Enter goes.
    VekEnterTab1->SetEnterAsTab(true);
}

TFrmFarmaciaPopular::~TFrmFarmaciaPopular()
{
    delete ACBrValidador1;
    if (FrmFarmaciaPopular == this)
        FrmFarmaciaPopular = nullptr;
}

void TFrmFarmaciaPopular::defineTbTempMed()
{
    TbTempMed = new db::TClientDataSet(this);
    TbTempMed->setObjectName(QStringLiteral("TbTempMed"));
    // Adds one field and names it after the table; for example "EAN" becomes "TbTempMedEAN". A
    // display label is set only when one is given.
    auto add = [this](const char *name, db::TFieldType type, int size, const char *label) {
        db::TField *f = TbTempMed->AddField(QLatin1String(name), type, size);
        f->SetName(QStringLiteral("TbTempMed") + QLatin1String(name));
        if (label)
            f->SetDisplayLabel(QString::fromUtf8(label));
        return f;
    };
    // The auto-increment code is also the key of the IndCodigo index, so rows are browsed, sent
    // and printed in the order they were registered.
    TbTempMedCodigo = add("Codigo", db::ftAutoInc, 0, nullptr);
    TbTempMedEAN = add("EAN", db::ftString, 13, nullptr);
    TbTempMedEAN->SetDisplayWidth(15);
    TbTempMedNome_Medicamento = add("Nome_Medicamento", db::ftString, 65, "Nome Medicamento");
    TbTempMedNome_Medicamento->SetDisplayWidth(45);
    TbTempMedValor_Apresentacao
        = add("Valor_Apresentacao", db::ftCurrency, 0, "Valor Apresentação");
    TbTempMedQtd_Solicitada = add("Qtd_Solicitada", db::ftInteger, 0, "Qtd. Solic");
    TbTempMedQtd_Diaria_Presc = add("Qtd_Diaria_Presc", db::ftInteger, 0, "Qtd. Diária Presc.");
    // A float rather than an integer, because it is filled from the service's qtAutorizada through
    // SetAsFloat.
    TbTempMedQtd_Autorizada = add("Qtd_Autorizada", db::ftFloat, 0, "Qtd. Autorizada");
    TbTempMedValor_MS = add("Valor_MS", db::ftCurrency, 0, "Valor Min. Saúde");
    TbTempMedValor_Paciente = add("Valor_Paciente", db::ftCurrency, 0, "Valor Paciente");
    TbTempMedStatus_Transm_Medic
        = add("Status_Transm_Medic", db::ftString, 100, "Status da Transmissão do Medicamento");
    TbTempMedNCM = add("NCM", db::ftString, 10, nullptr);
    TbTempMedCEST = add("CEST", db::ftString, 7, nullptr);
    TbTempMed->IndexDefs().Add(QStringLiteral("IndCodigo"), QStringLiteral("Codigo"));
    TbTempMed->SetIndexName(QStringLiteral("IndCodigo"));
    // Asks before each delete from the navigator; the navigator's own confirmation is turned off,
    // so only one question is asked.
    TbTempMed->BeforeDelete = [this](db::TDataSet *ds) { TbTempMedBeforeDelete(ds); };
    // Called only after every field and the index exist. recriaTbTempMed closes and calls this
    // again to empty the list.
    TbTempMed->CreateDataSet();

    DsTempMed = new ui::TDataSource(this);
    DsTempMed->setObjectName(QStringLiteral("DsTempMed"));
    DsTempMed->SetDataSet(TbTempMed);
}

void TFrmFarmaciaPopular::montaTela()
{
    auto *raiz = new QVBoxLayout(this);

    // ---- group 1 ----
    GroupBox1
        = Nomeado(new QGroupBox(QStringLiteral("1) Informações Pré-Autorização")), "GroupBox1");
    auto *g1 = new QVBoxLayout(GroupBox1);

    EdPreCPFPaciente = Nomeado(new ui::TMaskEdit, "EdPreCPFPaciente");
    EdPreCPFPaciente->SetEditMask(kMascaraCPF);
    EdPreCPFPaciente->setMaxLength(14);
    BtnLocPacientes = BotaoLocalizar(
        "BtnLocPacientes", QStringLiteral("Clique aqui para localizar um Paciente"));
    EdPreNomePaciente = Nomeado(new ui::TEdit, "EdPreNomePaciente");
    somenteLeitura(EdPreNomePaciente);

    EdPreCRMMedico = Nomeado(new ui::TMaskEdit, "EdPreCRMMedico");
    EdPreCRMMedico->SetEditMask(QStringLiteral("9999999999;0;_"));
    SpeedButton1
        = BotaoLocalizar("SpeedButton1", QStringLiteral("Clique aqui para localizar um Médico"));
    EdPreUFMedico = Nomeado(new ui::TEdit, "EdPreUFMedico");
    EdPreUFMedico->SetCharCase(ui::ecUpperCase);
    EdPreNomeMedico = Nomeado(new ui::TEdit, "EdPreNomeMedico");
    somenteLeitura(EdPreNomeMedico);
    EdPreDtPrescricao = Nomeado(new ui::TDateEdit, "EdPreDtPrescricao");
    EdPreDtPrescricao->SetEpoch(1950);

    EdPreCodEANMedicamento = Nomeado(new ui::TMaskEdit, "EdPreCodEANMedicamento");
    EdPreCodEANMedicamento->SetEditMask(QStringLiteral("9999999999999;0;_"));
    BtnLocMedicamentos = BotaoLocalizar(
        "BtnLocMedicamentos", QStringLiteral("Clique aqui para localizar um Medicamento"));
    EdPreMedicamento = Nomeado(new ui::TEdit, "EdPreMedicamento");
    somenteLeitura(EdPreMedicamento);
    EdPrePrecoVenda = Nomeado(new ui::TNumEdit, "EdPrePrecoVenda");
    EdPrePrecoVenda->SetDecimalPlaces(2);
    EdPrePrecoVenda->SetDisplayCurrency(true);
    EdNCM = Nomeado(new ui::TMaskEdit, "EdNCM");
    EdNCM->SetEditMask(QStringLiteral("99999999;0;_"));
    EdPreQtdSol = Nomeado(new ui::TMaskEdit, "EdPreQtdSol");
    EdPreQtdSol->SetEditMask(QStringLiteral("999;0;_"));
    EdPreQtdPrescrita = Nomeado(new ui::TMaskEdit, "EdPreQtdPrescrita");
    EdPreQtdPrescrita->SetEditMask(QStringLiteral("999;0;_"));
    BtnRegistraItem = Nomeado(new QPushButton(QStringLiteral("Registrar!")), "BtnRegistraItem");
    BtnRegistraItem->setToolTip(QStringLiteral("Registrar os medicamentos"));
    BtnRegistraItem->setAutoDefault(false);

    DBNavigator1 = Nomeado(new ui::TDBNavigator, "DBNavigator1");
    DBNavigator1->SetDataSource(DsTempMed);
    DBNavigator1->SetVisibleButtons(
        {ui::nbFirst, ui::nbPrior, ui::nbNext, ui::nbLast, ui::nbDelete});
    // The navigator offers no insert or edit: rows come only from the register button and from
    // reloading the patient's last authorisation.
    DBNavigator1->SetConfirmDelete(false);
    DbGridMedicamentos = Nomeado(new ui::TDBGrid, "DbGridMedicamentos");
    DbGridMedicamentos->SetDataSource(DsTempMed);
    // Click-only focus keeps the grid out of the Tab and Enter path through the entry fields.
    DbGridMedicamentos->setFocusPolicy(Qt::ClickFocus);
    // Widths for the data, titles on up to three lines: every column, the item's
    // status above all, fits a 1024-pixel screen.
    const std::pair<const char *, int> colunas[]
        = {{"EAN", 13}, {"Nome_Medicamento", 20}, {"Valor_Apresentacao", 10}, {"Qtd_Solicitada", 6},
            {"Qtd_Diaria_Presc", 7}, {"Qtd_Autorizada", 8}, {"Valor_MS", 9}, {"Valor_Paciente", 9},
            {"Status_Transm_Medic", 14}, {"NCM", 8}};
    // Columns are added only for these ten fields, so Codigo and CEST stay in the table but not on
    // the grid.
    for (const auto &[coluna, largura] : colunas)
        DbGridMedicamentos->AddColumn(QLatin1String(coluna), QString(), largura);
    DbGridMedicamentos->SetTitleLines(3);
    BtnLimpaDadosMedic
        = Nomeado(new QPushButton(QStringLiteral("Limpar Dados")), "BtnLimpaDadosMedic");
    BtnLimpaDadosMedic->setToolTip(QStringLiteral("Limpar os dados dos Medicamentos registrados"));
    BtnLimpaDadosMedic->setFocusPolicy(Qt::ClickFocus);
    BtnLimpaDadosMedic->setAutoDefault(false);

    EdCPFVendedor = Nomeado(new ui::TMaskEdit, "EdCPFVendedor");
    EdCPFVendedor->SetEditMask(kMascaraCPF);
    EdCPFVendedor->SetCharCase(ui::ecUpperCase);
    BtnLocVendedor = BotaoLocalizar(
        "BtnLocVendedor", QStringLiteral("Clique aqui para localizar um Vendedor"));
    EdPreNomeVendedor = Nomeado(new ui::TEdit, "EdPreNomeVendedor");
    EdPreNomeVendedor->SetCharCase(ui::ecUpperCase);
    somenteLeitura(EdPreNomeVendedor);
    EdSenhaVendedor = Nomeado(new ui::TEdit, "EdSenhaVendedor");
    EdSenhaVendedor->SetPasswordChar(QLatin1Char('#'));
    BtnProcessaPreAut = Nomeado(
        new QPushButton(QStringLiteral("&Processar Pré-Autorização")), "BtnProcessaPreAut");
    BtnProcessaPreAut->setToolTip(QStringLiteral("Processar a Pré-Autorização"));
    BtnProcessaPreAut->setAutoDefault(false);

    auto *linha1 = new QHBoxLayout;
    linha1->addWidget(
        CampoRotulado(QStringLiteral("CPF Paciente"), EdPreCPFPaciente, BtnLocPacientes), 2);
    linha1->addWidget(CampoRotulado(QStringLiteral("Nome Paciente"), EdPreNomePaciente), 5);
    g1->addLayout(linha1);

    auto *linha2 = new QHBoxLayout;
    linha2->addWidget(
        CampoRotulado(QStringLiteral("CRM / RMS Médico"), EdPreCRMMedico, SpeedButton1), 2);
    linha2->addWidget(CampoRotulado(QStringLiteral("UF Médico"), EdPreUFMedico), 0);
    linha2->addWidget(CampoRotulado(QStringLiteral("Nome Médico"), EdPreNomeMedico), 4);
    linha2->addWidget(CampoRotulado(QStringLiteral("Data Prescrição"), EdPreDtPrescricao), 1);
    // Given stretch 0 with this fixed width, the two-letter state field does not grow with the
    // window.
    EdPreUFMedico->setFixedWidth(48);
    g1->addLayout(linha2);

    auto *linha3 = new QHBoxLayout;
    linha3->addWidget(CampoRotulado(QStringLiteral("Cód. de Barras EAN"), EdPreCodEANMedicamento,
                          BtnLocMedicamentos),
        2);
    linha3->addWidget(CampoRotulado(QStringLiteral("Nome Medicamento"), EdPreMedicamento), 5);
    g1->addLayout(linha3);

    auto *linha4 = new QHBoxLayout;
    linha4->addWidget(
        CampoRotulado(QStringLiteral("Preço de Venda da Apresentação"), EdPrePrecoVenda), 2);
    linha4->addWidget(CampoRotulado(QStringLiteral("Cód. NCM"), EdNCM), 1);
    linha4->addWidget(CampoRotulado(QStringLiteral("Qtd. Solic. (cps)"), EdPreQtdSol), 1);
    linha4->addWidget(
        CampoRotulado(QStringLiteral("Qtd. Diária Preescrita (cps)"), EdPreQtdPrescrita), 1);
    auto *registra = new QVBoxLayout;
    registra->addStretch();
    registra->addWidget(BtnRegistraItem);
    linha4->addLayout(registra);
    g1->addLayout(linha4);

    g1->addWidget(DbGridMedicamentos, 1);
    auto *linhaNav = new QHBoxLayout;
    linhaNav->addWidget(DBNavigator1);
    linhaNav->addStretch();
    linhaNav->addWidget(BtnLimpaDadosMedic);
    g1->addLayout(linhaNav);

    auto *linha5 = new QHBoxLayout;
    linha5->addWidget(
        CampoRotulado(QStringLiteral("CPF Vendedor"), EdCPFVendedor, BtnLocVendedor), 2);
    linha5->addWidget(CampoRotulado(QStringLiteral("Nome Vendedor"), EdPreNomeVendedor), 4);
    linha5->addWidget(CampoRotulado(QStringLiteral("Senha Vendedor"), EdSenhaVendedor), 1);
    auto *processa = new QVBoxLayout;
    processa->addStretch();
    processa->addWidget(BtnProcessaPreAut);
    linha5->addLayout(processa);
    g1->addLayout(linha5);

    raiz->addWidget(GroupBox1, 1);

    // ---- group 2 ----
    GroupBox2
        = Nomeado(new QGroupBox(QStringLiteral("2) Retorno Servidor DataSus - Farmácia Popular")),
            "GroupBox2");
    auto *g2 = new QVBoxLayout(GroupBox2);
    EdStatus1PreAut = Nomeado(new ui::TEdit, "EdStatus1PreAut");
    somenteLeitura(EdStatus1PreAut, true);
    EdStatus1PreAut->setFixedWidth(80);
    EdStatus2PreAut = Nomeado(new ui::TEdit, "EdStatus2PreAut");
    somenteLeitura(EdStatus2PreAut, true);
    EdAutCodSolicitacao = Nomeado(new ui::TEdit, "EdAutCodSolicitacao");
    somenteLeitura(EdAutCodSolicitacao, true);
    EdAutVlrMinistSaude = Nomeado(new ui::TNumEdit, "EdAutVlrMinistSaude");
    EdAutVlrMinistSaude->SetDecimalPlaces(2);
    EdAutVlrMinistSaude->SetDisplayCurrency(true);
    somenteLeitura(EdAutVlrMinistSaude);
    EdAutVlrPaciente = Nomeado(new ui::TNumEdit, "EdAutVlrPaciente");
    EdAutVlrPaciente->SetDecimalPlaces(2);
    EdAutVlrPaciente->SetDisplayCurrency(true);
    somenteLeitura(EdAutVlrPaciente);
    BtnAutConfirma
        = Nomeado(new QPushButton(QStringLiteral("Confirmar &Autorização e Efetuar Venda")),
            "BtnAutConfirma");
    BtnAutConfirma->setToolTip(QStringLiteral("Confirma Autorização e Imprime o Cupom Fiscal"));
    BtnAutConfirma->setAutoDefault(false);
    BtnCancela = Nomeado(new QPushButton(QStringLiteral("&Cancelar")), "BtnCancela");
    BtnCancela->setToolTip(QStringLiteral("Cancela a transação e limpa todos os dados"));
    BtnCancela->setAutoDefault(false);

    auto *status = new QHBoxLayout;
    status->addWidget(CampoRotulado(QStringLiteral("Status da Transmissão"), EdStatus1PreAut), 0);
    status->addWidget(CampoRotulado(QString(), EdStatus2PreAut), 1);
    g2->addLayout(status);
    auto *valores = new QHBoxLayout;
    valores->addWidget(
        CampoRotulado(QStringLiteral("Cód. da Solicitação DataSus"), EdAutCodSolicitacao), 2);
    valores->addWidget(
        CampoRotulado(QStringLiteral("Vlr. Parcela Minist. Saúde"), EdAutVlrMinistSaude), 1);
    valores->addWidget(CampoRotulado(QStringLiteral("Vlr. Parcela Paciente"), EdAutVlrPaciente), 1);
    g2->addLayout(valores);
    auto *botoes = new QHBoxLayout;
    botoes->addStretch();
    botoes->addWidget(BtnAutConfirma);
    botoes->addWidget(BtnCancela);
    g2->addLayout(botoes);
    raiz->addWidget(GroupBox2);

    // ---- below the groups ----
    LblAmbiente
        = Nomeado(new QLabel(QStringLiteral("Conectado ao ambiente de XXX da Farmácia Popular")),
            "LblAmbiente");
    LblEmissaoAut = Nomeado(
        new QLabel(QStringLiteral("Emissão da Autorização em ECF / NFC-e")), "LblEmissaoAut");
    for (QLabel *l : {LblAmbiente, LblEmissaoAut}) {
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
    }
    BitBtn1 = Nomeado(new QPushButton(QStringLiteral("Fe&char")), "BitBtn1");
    BitBtn1->setAutoDefault(false);
    SetButtonModalResult(BitBtn1, ui::mrCancel);
    SetCancelButton(BitBtn1);
    auto *rodape = new QHBoxLayout;
    auto *rotulos = new QVBoxLayout;
    rotulos->addWidget(LblAmbiente);
    rotulos->addWidget(LblEmissaoAut);
    rodape->addLayout(rotulos, 1);
    rodape->addWidget(BitBtn1);
    raiz->addLayout(rodape);

    // Tab order of the entry, then the answer's buttons and Close.
    QWidget *ordem[] = {EdPreCPFPaciente, EdPreCRMMedico, EdPreUFMedico, EdPreDtPrescricao,
        EdPreCodEANMedicamento, EdPrePrecoVenda, EdNCM, EdPreQtdSol, EdPreQtdPrescrita,
        BtnRegistraItem, EdCPFVendedor, EdSenhaVendedor, BtnProcessaPreAut, BtnAutConfirma,
        BtnCancela, BitBtn1};
    // The read-only name fields, the grid and the clear button are not in the chain, so Tab and
    // Enter pass over them.
    for (size_t i = 1; i < std::size(ordem); ++i)
        setTabOrder(ordem[i - 1], ordem[i]);

    // ---- handlers ----
    ui::OnExit(EdPreCPFPaciente, this, [this] { EdPreCPFPacienteExit(); });
    ui::OnExit(EdPreCRMMedico, this, [this] { EdPreCRMMedicoExit(); });
    ui::OnExit(EdPreCodEANMedicamento, this, [this] { EdPreCodEANMedicamentoExit(); });
    ui::OnExit(EdCPFVendedor, this, [this] { EdCPFVendedorExit(); });
    ui::On(
        BtnLocPacientes, &QToolButton::clicked, this, &TFrmFarmaciaPopular::BtnLocPacientesClick);
    ui::On(SpeedButton1, &QToolButton::clicked, this, &TFrmFarmaciaPopular::SpeedButton1Click);
    ui::On(BtnLocMedicamentos, &QToolButton::clicked, this,
        &TFrmFarmaciaPopular::BtnLocMedicamentosClick);
    ui::On(BtnLocVendedor, &QToolButton::clicked, this, &TFrmFarmaciaPopular::BtnLocVendedorClick);
    ui::On(
        BtnRegistraItem, &QPushButton::clicked, this, &TFrmFarmaciaPopular::BtnRegistraItemClick);
    ui::On(BtnLimpaDadosMedic, &QPushButton::clicked, this,
        &TFrmFarmaciaPopular::BtnLimpaDadosMedicClick);
    ui::On(BtnCancela, &QPushButton::clicked, this, &TFrmFarmaciaPopular::BtnCancelaClick);
    ui::On(BtnProcessaPreAut, &QPushButton::clicked, this,
        &TFrmFarmaciaPopular::BtnProcessaPreAutClick);
    ui::On(BtnAutConfirma, &QPushButton::clicked, this, &TFrmFarmaciaPopular::BtnAutConfirmaClick);

    // A fixed size and border for the layout the grid widths were chosen for.
    resize(1000, 720);
    SetFixedBorder();
}

// ---------------------------------------------------------------------------
// Reset

void TFrmFarmaciaPopular::FormShow()
{
    sys::SetShortDateFormat(QStringLiteral("dd/mm/yyyy"));
    ui::CenterOnScreen(this);
    // The list, the entry and the previous answer are all reset each time the window is shown.
    LimpaTela();
    LimpaRetorno();
    EdPreCPFPaciente->setFocus(Qt::OtherFocusReason);
}

void TFrmFarmaciaPopular::recriaTbTempMed()
{
    // Empties the list without deleting rows one by one, so TbTempMedBeforeDelete asks nothing.
    TbTempMed->Close();
    TbTempMed->CreateDataSet();
}

void TFrmFarmaciaPopular::LimpaTela()
{
    EdPreCPFPaciente->Clear();
    EdPreNomePaciente->Clear();
    EdPreCRMMedico->Clear();
    EdPreNomeMedico->Clear();
    EdPreUFMedico->Clear();
    EdPreDtPrescricao->Clear();
    EdPreCodEANMedicamento->Clear();
    EdPreMedicamento->Clear();
    EdPrePrecoVenda->Clear();
    EdPreQtdSol->Clear();
    EdPreQtdPrescrita->Clear();
    EdCPFVendedor->Clear();
    EdSenhaVendedor->Clear();
    EdPreNomeVendedor->Clear();

    // Re-enables the buttons that a successful pre-authorisation turns off.
    BtnProcessaPreAut->setEnabled(true);
    BtnRegistraItem->setEnabled(true);
    BtnLimpaDadosMedic->setEnabled(true);

    recriaTbTempMed();

    // Any value other than "Produção" is labelled homologation, but the warning below appears only
    // for the exact text "Homologação".
    const QString ambiente = Dm->TbConfigAmbiente->AsString();
    if (ambiente == QStringLiteral("Produção"))
        LblAmbiente->setText(
            QStringLiteral("Conectado ao Ambiente de PRODUÇÃO da Farmácia Popular"));
    else
        LblAmbiente->setText(
            QStringLiteral("Conectado ao Ambiente de HOMOLOGAÇÃO da Farmácia Popular"));

    // Tested the same way as ModoNFCe. The NCM field is editable and in the tab order only in
    // NFC-e mode; otherwise it is shown read-only.
    if (Dm->TbConfigImprimir_Cupom_Eletronico->AsString() == QStringLiteral("S")) {
        LblEmissaoAut->setText(QStringLiteral("Emissão da Autorização em NFC-e"));
        EdNCM->setEnabled(true);
        EdNCM->SetTabStop(true);
        ui::SetReadOnlyLook(EdNCM, false);
    } else {
        LblEmissaoAut->setText(QStringLiteral("Emissão da Autorização em ECF"));
        EdNCM->setEnabled(false);
        EdNCM->SetTabStop(false);
        ui::SetReadOnlyLook(EdNCM);
    }

    if (ambiente == QStringLiteral("Homologação")) {
        const QString telefone
            = sys::Installation()
                  .ReadString(QLatin1String(kSecaoSuporte), QLatin1String(kChaveTelefoneSuporte))
                  .trimmed();
        // A blank setting gives the sentence without a phone number.
        const QString suporte = telefone.isEmpty()
            ? QStringLiteral(" Em caso de dúvidas, entre em contato com o "
                             "Suporte Técnico do Tramela.")
            : QStringLiteral(" Em caso de dúvidas, entre em contato com o "
                             "Suporte Técnico do Tramela pelo telefone %1.")
                  .arg(telefone);
        ui::MessageDlg(QStringLiteral("Atenção: Você está no conectado ao Ambiente de Homologação "
                                      "da Farmácia Popular, somente Autorizações para TESTES serão "
                                      "registradas.")
                + suporte,
            ui::Icon::Information, ui::btOk);
    }
}

void TFrmFarmaciaPopular::LimpaRetorno()
{
    // With the status empty, BtnAutConfirmaClick refuses to confirm until a new pre-authorisation
    // answers "00S".
    EdStatus1PreAut->Clear();
    EdStatus2PreAut->Clear();
    EdAutCodSolicitacao->Clear();
    EdAutVlrMinistSaude->Clear();
    EdAutVlrPaciente->Clear();
    BtnAutConfirma->setEnabled(true);
    BtnCancela->setEnabled(true);
}

void TFrmFarmaciaPopular::voltaFoco(QWidget *campo)
{
    // Called from the exit handler of `campo`: the control the focus was
    // going to loses it at once, and ui::OnExit runs no handler for a focus
    // change made inside another.
    campo->setFocus(Qt::OtherFocusReason);
}

// ---------------------------------------------------------------------------
// Field exits

void TFrmFarmaciaPopular::EdPreCPFPacienteExit()
{
    const QString cpf = EdPreCPFPaciente->Text();
    // An empty CPF is not validated. An invalid one aborts here, so neither the lookup nor the
    // reload below runs.
    if (!cpf.isEmpty()) {
        ACBrValidador1->SetTipoDocto(ui::docCPF);
        ACBrValidador1->SetDocumento(cpf);
        if (!ACBrValidador1->Validar()) {
            ui::ShowMessage(QStringLiteral("CPF do Paciente é Inválido."));
            voltaFoco(EdPreCPFPaciente);
            sys::Abort();
        }
    }
    // Only a CPF found in the patient register overwrites the name; otherwise the name field keeps
    // what it held.
    if (Dm->TbPacientes->Locate(QStringLiteral("CPF"), cpf))
        EdPreNomePaciente->SetText(Dm->TbPacientesNome->AsString());
    // The reload of the patient's last authorisation is offered only for a non-empty CPF.
    if (!cpf.isEmpty())
        CarregaUltimaAutorizacao();
}

void TFrmFarmaciaPopular::EdPreCRMMedicoExit()
{
    // The CRM is not validated; a CRM found in the register fills both the doctor's name and
    // state.
    if (Dm->TbMedicos->Locate(QStringLiteral("CRM"), EdPreCRMMedico->Text())) {
        EdPreNomeMedico->SetText(Dm->TbMedicosNome->AsString());
        EdPreUFMedico->SetText(Dm->TbMedicosUF->AsString());
    }
}

void TFrmFarmaciaPopular::EdPreCodEANMedicamentoExit()
{
    const QString ean = EdPreCodEANMedicamento->Text();
    if (!ean.isEmpty()) {
        ACBrValidador1->SetTipoDocto(ui::docGTIN);
        ACBrValidador1->SetDocumento(ean);
        if (!ACBrValidador1->Validar()) {
            ui::ShowMessage(QStringLiteral("Código EAN do Medicamento é Inválido."));
            voltaFoco(EdPreCodEANMedicamento);
            sys::Abort();
        }
    }
    if (Dm->TbMedicamentos->Locate(QStringLiteral("EAN"), ean)) {
        EdPreMedicamento->SetText(Dm->TbMedicamentosNome->AsString());
        // A price already typed (non-zero) is kept; the find window, by contrast, always
        // overwrites it.
        if (EdPrePrecoVenda->Value().IsZero())
            EdPrePrecoVenda->SetValue(Dm->TbMedicamentosValor_Venda->AsCurrency());
        EdNCM->SetText(Dm->TbMedicamentosNCM->AsString());
    }
}

void TFrmFarmaciaPopular::EdCPFVendedorExit()
{
    const QString cpf = EdCPFVendedor->Text();
    if (!cpf.isEmpty()) {
        ACBrValidador1->SetTipoDocto(ui::docCPF);
        ACBrValidador1->SetDocumento(cpf);
        if (!ACBrValidador1->Validar()) {
            ui::ShowMessage(QStringLiteral("CPF do Vendedor é Inválido."));
            voltaFoco(EdCPFVendedor);
            sys::Abort();
        }
    }
    MostraVendedor(cpf, EdPreNomeVendedor, EdSenhaVendedor);
}

// ---------------------------------------------------------------------------
// Find windows

void TFrmFarmaciaPopular::BtnLocPacientesClick()
{
    // The values are copied from the register's current row, the one the find window left
    // positioned, and only when it closes with OK.
    if (FrmLocalizarPaciente->ShowModal() != ui::mrOk)
        return;
    EdPreCPFPaciente->SetText(Dm->TbPacientesCPF->AsString());
    EdPreNomePaciente->SetText(Dm->TbPacientesNome->AsString());
    EdPreCPFPaciente->setFocus(Qt::OtherFocusReason);
}

void TFrmFarmaciaPopular::SpeedButton1Click()
{
    if (FrmLocalizarMedico->ShowModal() != ui::mrOk)
        return;
    EdPreCRMMedico->SetText(Dm->TbMedicosCRM->AsString());
    EdPreNomeMedico->SetText(Dm->TbMedicosNome->AsString());
    EdPreUFMedico->SetText(Dm->TbMedicosUF->AsString());
    EdPreCRMMedico->setFocus(Qt::OtherFocusReason);
}

void TFrmFarmaciaPopular::BtnLocMedicamentosClick()
{
    if (FrmLocalizarMedicamentos->ShowModal() != ui::mrOk)
        return;
    EdPreCodEANMedicamento->SetText(Dm->TbMedicamentosEAN->AsString());
    EdPreMedicamento->SetText(Dm->TbMedicamentosNome->AsString());
    EdPrePrecoVenda->SetValue(Dm->TbMedicamentosValor_Venda->AsCurrency());
    EdNCM->SetText(Dm->TbMedicamentosNCM->AsString());
    EdPreCodEANMedicamento->setFocus(Qt::OtherFocusReason);
}

void TFrmFarmaciaPopular::BtnLocVendedorClick()
{
    EscolheVendedor(EdCPFVendedor, EdPreNomeVendedor, EdSenhaVendedor);
}

// ---------------------------------------------------------------------------
// Item list

void TFrmFarmaciaPopular::perguntaConfiguracao()
{
    // Called before registering an item and before sending. Neither caller stops because of the
    // answer.
    if (Dm->TbConfigCNPJ_Farmacia->AsString().isEmpty() && ui::Confirm(kPerguntaConfiguracao))
        FrmConfig->ShowModal();
}

void TFrmFarmaciaPopular::BtnRegistraItemClick()
{
    // sys::Abort ends the handler, so checking stops at the first failing field, and the order of
    // the checks decides which field gets focus.
    auto recusa = [](const QString &mensagem, QWidget *campo) {
        ui::ShowMessage(mensagem);
        campo->setFocus(Qt::OtherFocusReason);
        sys::Abort();
    };
    if (Vazio(EdPreCPFPaciente->Text()))
        recusa(QStringLiteral("CPF do Paciente é Obrigatório."), EdPreCPFPaciente);
    if (Vazio(EdPreCRMMedico->Text()))
        recusa(QStringLiteral("CRM do Médico é Obrigatório."), EdPreCRMMedico);
    if (Vazio(EdPreUFMedico->Text()))
        recusa(QStringLiteral("UF do Médico é Obrigatório."), EdPreUFMedico);
    if (Vazio(EdPreDtPrescricao->Text()))
        recusa(QStringLiteral("Data da Prescrição é Obrigatória."), EdPreDtPrescricao);
    // A text that is no date would be sent as a date the service cannot read.
    if (!EdPreDtPrescricao->Date().isValid())
        recusa(QStringLiteral("Data da Prescrição é Inválida."), EdPreDtPrescricao);
    if (Vazio(EdPreCodEANMedicamento->Text()))
        recusa(QStringLiteral("Código de Barras EAN do Medicamento é Obrigatório."),
            EdPreCodEANMedicamento);
    if (EdPrePrecoVenda->Value() <= Currency())
        recusa(QStringLiteral("Valor de Venda do Medicamento precisa ser maior que Zero."),
            EdPrePrecoVenda);
    if (Vazio(EdPreQtdSol->Text()))
        recusa(QStringLiteral("Qtd. Solicitada do Medicamento é Obrigatória."), EdPreQtdSol);
    if (Vazio(EdPreQtdPrescrita->Text()))
        recusa(QStringLiteral("Qtd. Diária Prescrita do Medicamento é Obrigatória."),
            EdPreQtdPrescrita);

    // The item is appended whatever the configuration answer was.
    perguntaConfiguracao();

    const QString ean = EdPreCodEANMedicamento->Text();
    // If any assignment or the Post fails, the catch below cancels the half-built row before the
    // error goes on, so no row is left in append state.
    TbTempMed->Append();
    try {
        TbTempMedEAN->SetAsString(ean);
        TbTempMedNome_Medicamento->SetAsString(EdPreMedicamento->Text());
        TbTempMedValor_Apresentacao->SetAsCurrency(EdPrePrecoVenda->Value());
        // The masks allow only digits, and blanks are trimmed, so " 12" gives 12. Empty fields
        // were refused above.
        TbTempMedQtd_Solicitada->SetAsInteger(EdPreQtdSol->Text().trimmed().toInt());
        TbTempMedQtd_Diaria_Presc->SetAsInteger(EdPreQtdPrescrita->Text().trimmed().toInt());
        TbTempMedNCM->SetAsString(EdNCM->Text());
        // The CEST comes from the medicine the EAN exit or the find window
        // positioned; an EAN that is not in the register takes none rather
        // than another medicine's.
        if (Dm->TbMedicamentosEAN->AsString() == ean)
            TbTempMedCEST->SetAsString(Dm->TbMedicamentosCEST->AsString());
        TbTempMed->Post();
    } catch (...) {
        TbTempMed->Cancel();
        throw;
    }

    // Only the medicine fields are cleared; patient, doctor, date and seller stay for the next
    // medicine of the same prescription.
    EdPreCodEANMedicamento->Clear();
    EdPreMedicamento->Clear();
    EdPrePrecoVenda->Clear();
    EdPreQtdSol->Clear();
    EdPreQtdPrescrita->Clear();
    EdNCM->Clear();
    EdPreCodEANMedicamento->setFocus(Qt::OtherFocusReason);
}

void TFrmFarmaciaPopular::TbTempMedBeforeDelete(db::TDataSet *)
{
    // Aborting here cancels the delete and leaves the row in the list.
    if (!ui::Confirm(QStringLiteral("Apagar Registro?")))
        sys::Abort();
}

void TFrmFarmaciaPopular::BtnLimpaDadosMedicClick()
{
    if (ui::Confirm(QStringLiteral("Apagar todos os Medicamentos Registrados?")))
        recriaTbTempMed();
}

void TFrmFarmaciaPopular::BtnCancelaClick()
{
    if (!ui::Confirm(QStringLiteral("Cancelar Informações e Limpar Dados?")))
        return;
    LimpaTela();
    LimpaRetorno();
    BtnProcessaPreAut->setEnabled(true);
    BtnAutConfirma->setEnabled(true);
    BtnCancela->setEnabled(true);
    EdPreCPFPaciente->setFocus(Qt::OtherFocusReason);
}

// ---------------------------------------------------------------------------
// Pre-authorisation

void TFrmFarmaciaPopular::BtnProcessaPreAutClick()
{
    // The list is checked first, then the seller's CPF, then the password; each failure focuses
    // its own field and aborts.
    TbTempMed->First();
    if (TbTempMed->IsEmpty()) {
        ui::ShowMessage(
            QStringLiteral("Primeiramente Registre os Medicamentos para fazer a Pré-Autorização."));
        EdPreCodEANMedicamento->setFocus(Qt::OtherFocusReason);
        sys::Abort();
    }
    if (Vazio(EdCPFVendedor->Text())) {
        ui::ShowMessage(QStringLiteral("CPF do Vendedor é Obrigatório."));
        EdCPFVendedor->setFocus(Qt::OtherFocusReason);
        sys::Abort();
    }
    if (Vazio(EdSenhaVendedor->Text())) {
        ui::ShowMessage(QStringLiteral("Senha do Vendedor é Obrigatória."));
        EdSenhaVendedor->setFocus(Qt::OtherFocusReason);
        sys::Abort();
    }
    perguntaConfiguracao();
    // Nothing is sent unless the operator confirms.
    if (ui::Confirm(QStringLiteral("Confirma o envio da Pré-Autorizaçao?")))
        ProcessaPreAutorizacao();
}

void TFrmFarmaciaPopular::ProcessaPreAutorizacao()
{
    // Without a service address nothing can be sent: the operator is told
    // which setting is missing, not to check the internet.
    if (!ServicoAutorizacaoConfigurado(HR1))
        return;
    try {
        FrmAguarde->Mostra(kComunicandoServico);

        std::shared_ptr<ServicoSolicitacaoWS> servico = GetServicoSolicitacaoWS(HR1);
        SolicitacaoDTO solicitacao;
        UsuarioFarmaciaDTO usuario;
        // Allocated before anything else, because the date and hour offset are written through
        // this pointer further down.
        solicitacao.dtEmissaoReceita = std::make_unique<soap::TXSDateTime>();

        PreencheUsuario(usuario, EdCPFVendedor->Text(), EdSenhaVendedor->Text());

        // The request number is spent whatever happens to the request.
        Dm->TbConfig->Edit();
        Dm->TbConfigControle_Interno_FP->SetAsInteger(
            Dm->TbConfigControle_Interno_FP->AsInteger() + 1);
        Dm->TbConfig->Post();
        // The incremented value is the one used: a counter at 41 is stored as 42 and 42 is sent.
        solicitacao.coSolicitacaoFarmacia
            = ZerosEsquerda(Dm->TbConfigControle_Interno_FP->AsInteger(), 6);

        solicitacao.nuCnpj = Dm->TbConfigCNPJ_Farmacia->AsString();
        solicitacao.nuCpf = EdPreCPFPaciente->Text();
        solicitacao.nuCrm = EdPreCRMMedico->Text();
        solicitacao.sgUfCrm = EdPreUFMedico->Text();
        solicitacao.dtEmissaoReceita->SetAsDateTime(EdPreDtPrescricao->DateTime());
        solicitacao.dtEmissaoReceita->SetHourOffset(-3);

        // Receives the same values as the request, but the prescription date goes in as the edit's
        // text, not as the date-time sent above.
        solicitacao.dnaEstacao = VAZAVEZ(solicitacao.nuCpf, solicitacao.nuCnpj, solicitacao.nuCrm,
            solicitacao.sgUfCrm, EdPreDtPrescricao->Text());

        // Repainting is suspended while the rows are walked; the catch turns it back on before the
        // error goes on.
        TbTempMed->DisableControls();
        try {
            TbTempMed->First();
            while (!TbTempMed->Eof()) {
                auto item = std::make_shared<MedicamentoDTO>();
                item->coCodigoBarra = TbTempMedEAN->AsString();
                item->qtSolicitada = TbTempMedQtd_Solicitada->AsInteger();
                item->vlPrecoVenda = TbTempMedValor_Apresentacao->AsCurrency().ToDouble();
                item->qtPrescrita = TbTempMedQtd_Diaria_Presc->AsInteger();
                solicitacao.arrMedicamentoDTO.push_back(std::move(item));
                TbTempMed->Next();
            }
        } catch (...) {
            TbTempMed->EnableControls();
            throw;
        }
        TbTempMed->EnableControls();

        std::unique_ptr<AutorizacaoDTO> resposta
            = CallWithRetry([&] { return servico->executarSolicitacao(solicitacao, usuario); });

        // Status, message and authorisation number are shown before the per-item answers are
        // written back.
        EdStatus1PreAut->SetText(resposta->inAutorizacaoSolicitacao);
        EdStatus2PreAut->SetText(resposta->descMensagemErro);
        EdAutCodSolicitacao->SetText(resposta->nuAutorizacao);

        double totalMS = 0;
        double totalPaciente = 0;
        TbTempMed->DisableControls();
        try {
            for (const std::shared_ptr<MedicamentoDTO> &item : resposta->arrMedicamentoDTO) {
                // An item the list does not hold is not written into
                // another medicine's row.
                if (!item || !TbTempMed->Locate(QStringLiteral("EAN"), item->coCodigoBarra))
                    continue;
                TbTempMed->Edit();
                TbTempMedQtd_Autorizada->SetAsFloat(item->qtAutorizada);
                TbTempMedValor_MS->SetAsFloat(item->vlPrecoSubsidiadoMS);
                TbTempMedValor_Paciente->SetAsFloat(item->vlPrecoSubsidiadoPaciente);
                TbTempMedStatus_Transm_Medic->SetAsString(item->inAutorizacaoMedicamento);
                // Totals count only answer items that matched a row. For example, 10.00 and 2.50
                // for the ministry give 12.50 in the ministry field.
                totalMS += item->vlPrecoSubsidiadoMS;
                totalPaciente += item->vlPrecoSubsidiadoPaciente;
                TbTempMed->Post();
            }
        } catch (...) {
            // Discards a row left in edit by a failed write, as long as the table is still open.
            if (TbTempMed->State() != db::dsBrowse && TbTempMed->Active())
                TbTempMed->Cancel();
            TbTempMed->EnableControls();
            throw;
        }
        TbTempMed->EnableControls();

        EdAutVlrMinistSaude->SetAsFloat(totalMS);
        EdAutVlrPaciente->SetAsFloat(totalPaciente);

        FrmAguarde->Esconde();

        // Read back from the field just written. BtnAutConfirmaClick tests the same field.
        const QString status = EdStatus1PreAut->Text();
        if (status == QStringLiteral("01S")) {
            ui::ShowMessage(QStringLiteral(
                "Solicitação foi Parcialmente Pré-Autorizada. É necessário verificar qual "
                "medicamento não foi pré-autorizado. Clique em CANCELAR e faça a Pré-Autorização "
                "novamente sem este medicamento."));
            // A partial answer ("01S") puts focus on confirm, but confirmation accepts only "00S",
            // so the operator has to cancel and send again.
            BtnAutConfirma->setFocus(Qt::OtherFocusReason);
        } else if (status != QStringLiteral("00S")) {
            ui::ShowMessage(QStringLiteral(
                "SOLICITAÇÃO NÃO FOI PRÉ-AUTORIZADA. Verifique o Status da Transmissão"));
            EdPreCPFPaciente->setFocus(Qt::OtherFocusReason);
        } else {
            ui::ShowMessage(QStringLiteral("Pré-Autorização efetivada com sucesso. Para "
                                           "confirmá-la clique em Confirmar Autorização."));
            // After "00S" the list can no longer be changed or sent again before confirmation;
            // LimpaTela turns these buttons back on.
            BtnRegistraItem->setEnabled(false);
            BtnProcessaPreAut->setEnabled(false);
            BtnLimpaDadosMedic->setEnabled(false);
            BtnAutConfirma->setFocus(Qt::OtherFocusReason);
        }
    } catch (const std::exception &e) {
        // If the counter's Post failed, the pending edit of the configuration is cancelled. A
        // counter that was already posted stays spent.
        if (Dm->TbConfig->State() == db::dsEdit)
            Dm->TbConfig->Cancel();
        FrmAguarde->Esconde();
        ui::ShowMessage(kErroComunicacao + sys::MessageOf(e));
    }
}

// ---------------------------------------------------------------------------
// Station fingerprint

QString TFrmFarmaciaPopular::VAZAVEZ(const QString &pCPF, const QString &pCNPJ, const QString &pCRM,
    const QString &pUFCRM, const QString &pDtEmissReceita)
{
    QString ferramenta
        = sys::Installation()
              .ReadString(QLatin1String(kDnaSecao), QLatin1String(kDnaChaveFerramenta),
                  QLatin1String(kDnaFerramentaPadrao))
              .trimmed();
    // A blank setting falls back to the default tool, just as a missing one does.
    if (ferramenta.isEmpty())
        ferramenta = QLatin1String(kDnaFerramentaPadrao);
    // The values are joined by blanks and split again as a command line
    // would be, so the tool receives the same words it always did.
    const QString linha = QStringLiteral("--solicitacao ") + pCPF + QLatin1Char(' ') + pCNPJ
        + QLatin1Char(' ') + pCRM + QLatin1Char(' ') + pUFCRM + QLatin1Char(' ') + pDtEmissReceita;
    // The tool's result becomes the request's dnaEstacao. A value containing a blank reaches the
    // tool as two words.
    return ExecutaComandoOculto(ferramenta, SeparaArgumentos(linha), sys::ProgramFolder());
}

// ---------------------------------------------------------------------------
// Reload of the patient's last authorisation

void TFrmFarmaciaPopular::CarregaUltimaAutorizacao()
{
    db::TTable *aut = Dm->TbAutorizacoes;
    const QString indiceAnterior = aut->IndexFieldNames();
    // With the patient's CPF as index, all of that patient's rows sit together, so the block can
    // be walked with MoveBy. The previous index is restored on every exit: decline, return,
    // failure.
    aut->SetIndexFieldNames(QStringLiteral("CPF_Paciente"));
    try {
        if (!aut->Locate(QStringLiteral("CPF_Paciente"), EdPreCPFPaciente->Text())
            || !ui::Confirm(QStringLiteral("Paciente já fez Autorizações anteriormente. Deseja "
                                           "carregar a última Autorização realizada?"))) {
            aut->SetIndexFieldNames(indiceAnterior);
            return;
        }

        const QString chave = Dm->TbAutorizacoesCPF_Paciente->AsString();
        auto noBloco = [&] { return Dm->TbAutorizacoesCPF_Paciente->AsString() == chave; };

        // Past the patient's block, then back onto its last row.
        while (noBloco() && aut->MoveBy(1) == 1) { }
        if (!noBloco())
            aut->MoveBy(-1);

        // The newest authorisation of the block (reversal rows skipped).
        bool achou = false;
        // Walks backward through the block, skipping rows whose type is not "Autorização", until
        // it finds one or leaves the block.
        while (noBloco()) {
            if (Dm->TbAutorizacoesTipo->AsString() == QStringLiteral("Autorização")) {
                achou = true;
                break;
            }
            if (aut->MoveBy(-1) == 0)
                break;
        }

        if (!achou) {
            ui::ShowMessage(QStringLiteral(
                "Não Foi Possível Carregar a Última Autorização deste CPF, Por Favor Digite ou "
                "Selecione o \"Cód. de Barras EAN\", Obrigado!"));
        } else {
            EdPreNomePaciente->SetText(Dm->TbAutorizacoesNome_Paciente->AsString());
            EdPreCRMMedico->SetText(Dm->TbAutorizacoesCRM_Medico->AsString());
            EdPreNomeMedico->SetText(Dm->TbAutorizacoesNome_Medico->AsString());
            EdPreUFMedico->SetText(Dm->TbAutorizacoesUF_Medico->AsString());
            EdPreDtPrescricao->SetDate(Dm->TbAutorizacoesData_Prescricao->AsDate());
            EdCPFVendedor->SetText(Dm->TbAutorizacoesCPF_Vendedor->AsString());
            // The seller's stored password is reloaded along with the CPF and name.
            EdSenhaVendedor->SetText(Dm->TbAutorizacoesSenha_Vendedor->AsString());
            EdPreNomeVendedor->SetText(Dm->TbAutorizacoesNome_Vendedor->AsString());

            // The reloaded items replace whatever was registered, without asking.
            recriaTbTempMed();
            const QString numero = Dm->TbAutorizacoesNro_Autorizacao->AsString();
            // Items are gathered walking backward from the found row while the authorisation
            // number stays the same, so they are appended in reverse table order.
            while (Dm->TbAutorizacoesNro_Autorizacao->AsString() == numero) {
                TbTempMed->Append();
                TbTempMedEAN->SetAsString(Dm->TbAutorizacoesEAN->AsString());
                TbTempMedNome_Medicamento->SetAsString(Dm->TbAutorizacoesMedicamento->AsString());
                TbTempMedValor_Apresentacao->SetAsCurrency(
                    Dm->TbAutorizacoesValor_Apresentacao->AsCurrency());
                TbTempMedQtd_Solicitada->SetAsInteger(
                    Dm->TbAutorizacoesQtd_Solicitada->AsInteger());
                TbTempMedQtd_Diaria_Presc->SetAsInteger(
                    Dm->TbAutorizacoesQtd_Diaria_Presc->AsInteger());
                // NCM and CEST come from the medicine register; an EAN that is no longer in the
                // register leaves them blank.
                if (Dm->TbMedicamentos->Locate(QStringLiteral("EAN"), TbTempMedEAN->AsString())) {
                    TbTempMedNCM->SetAsString(Dm->TbMedicamentosNCM->AsString());
                    TbTempMedCEST->SetAsString(Dm->TbMedicamentosCEST->AsString());
                }
                TbTempMed->Post();
                if (aut->MoveBy(-1) == 0)
                    break;
            }
        }
    } catch (...) {
        // Cancels a reloaded item left half-appended or in edit before the index is restored.
        if (TbTempMed->State() == db::dsInsert || TbTempMed->State() == db::dsEdit)
            TbTempMed->Cancel();
        aut->SetIndexFieldNames(indiceAnterior);
        throw;
    }
    aut->SetIndexFieldNames(indiceAnterior);
}

// ---------------------------------------------------------------------------
// Confirmation of the sale

namespace {

// The service's receipt text, its fiscal-printer report and the line that
// separates the two copies of a printed receipt.
const QString kRelatorioFP = QStringLiteral("Farmacia Popular");
// Printed between the two copies of the NFC-e receipt.
const QString kLinhaCorte = QStringLiteral("-------------- CORTE AQUI --------------");

// The same test LimpaTela uses to choose the label and the NCM field.
bool ModoNFCe()
{
    return Dm->TbConfigImprimir_Cupom_Eletronico->AsString() == QStringLiteral("S");
}

// A sale value in whole ten-thousandths: the two shares added, rounded to
// the nearest count.
qint64 ValorVenda(const Currency &ms, const Currency &paciente)
{
    // For example, 12.34 + 5.66 gives 18.00, which becomes 180000; rounding to the nearest count
    // removes floating error such as 179999.9999.
    return std::llround((ms.ToDouble() + paciente.ToDouble()) * 10000.0);
}

} // namespace

// Splits the service's text at each "@". For example, "A@@B@" gives "A", an empty line and "B".
QStringList LinhasComprovante(const QString &cupomVinculado)
{
    QStringList linhas;
    QString acumulado;
    for (QChar c : cupomVinculado) {
        if (c == u'@') {
            linhas << acumulado;
            acumulado.clear();
        } else {
            acumulado += c;
        }
    }
    // What follows the last "@" ends no line and is never printed.
    return linhas;
}

void TFrmFarmaciaPopular::BtnAutConfirmaClick()
{
    // Only the exact status "00S" goes on; anything else, an empty field included, aborts with
    // focus on the patient's CPF.
    if (EdStatus1PreAut->Text() != QStringLiteral("00S")) {
        ui::ShowMessage(QStringLiteral("SOLICITAÇÃO NÃO FOI PRÉ-AUTORIZADA. Verifique o Status da "
                                       "Transmissão e Status da Transmissão do Medicamento."));
        EdPreCPFPaciente->setFocus(Qt::OtherFocusReason);
        sys::Abort();
    }
    if (!ui::Confirm(QStringLiteral("Confirmar Autorização e Efetivar Venda?")))
        return;

    // All five buttons stay off while the sale is emitted and confirmed, so none can start a
    // second request in the middle.
    for (QPushButton *b :
        {BtnProcessaPreAut, BtnAutConfirma, BtnCancela, BtnRegistraItem, BtnLimpaDadosMedic})
        b->setEnabled(false);

    // A failure that leaves the window as it is ends here with the silent
    // abort, skipping the reset below.
    EfetivaAutorizacao();

    // Reached whenever EfetivaAutorizacao returns normally, including after a refusal from the
    // programme, so the window is then reset for a new sale.
    for (QPushButton *b :
        {BtnProcessaPreAut, BtnAutConfirma, BtnCancela, BtnRegistraItem, BtnLimpaDadosMedic})
        b->setEnabled(true);
    LimpaTela();
    LimpaRetorno();
    EdPreCPFPaciente->setFocus(Qt::OtherFocusReason);
}

// Re-enables four buttons; the list's clear button is not among them.
void TFrmFarmaciaPopular::devolveBotoes()
{
    BtnRegistraItem->setEnabled(true);
    BtnProcessaPreAut->setEnabled(true);
    BtnAutConfirma->setEnabled(true);
    BtnCancela->setEnabled(true);
}

QString TFrmFarmaciaPopular::EmiteCupomFiscal()
{
    ecf::TECF *ecf = Dm->ECF;
    // Only this sale's own coupon may be cancelled: before it is opened the
    // printer's last coupon is an earlier, finished sale.
    bool cupomAberto = false;
    try {
        // The printer is deactivated, reconfigured from the settings and activated again before
        // each sale.
        ecf->Desativar();
        Dm->ConfiguraECF();
        ecf->Ativar();

        ecf->AbreCupom(QString(), QString(), QString(), false);
        cupomAberto = true;
        // Read just after opening; this number is the document that confirmation and the linked
        // receipt refer to.
        const QString numero = ecf->NumCupom();

        qint64 total = 0;
        TbTempMed->DisableControls();
        try {
            TbTempMed->First();
            while (!TbTempMed->Eof()) {
                const qint64 valor = ValorVenda(
                    TbTempMedValor_MS->AsCurrency(), TbTempMedValor_Paciente->AsCurrency());
                // An item whose two shares add up to zero is not sold on the coupon, and it adds
                // nothing to the total.
                if (valor > 0) {
                    const QString ean = TbTempMedEAN->AsString();
                    QString descricao = TbTempMedNome_Medicamento->AsString();
                    // A medicine without a name is printed as "MEDICAMENTO EAN" followed by its
                    // code.
                    if (descricao.isEmpty())
                        descricao = QStringLiteral("MEDICAMENTO EAN ") + ean;
                    // One unit at the item's value: 180000 becomes a unit price of 18.0.
                    ecf->VendeItem(ean, descricao, QStringLiteral("FF"), 1, valor / 10000.0, 0,
                        QStringLiteral("UN"), QString(), QString(), -1);
                }
                total += valor;
                TbTempMed->Next();
            }
        } catch (...) {
            TbTempMed->EnableControls();
            throw;
        }
        TbTempMed->EnableControls();

        ecf->SubtotalizaCupom(0, QString());
        // One payment for the whole total, in the payment form from the settings, in the same
        // units converted back.
        ecf->EfetuaPagamento(
            Dm->TbConfigForma_PG_ECF->AsString(), total / 10000.0, QString(), false, 0);
        ecf->FechaCupom(QStringLiteral("VENDA FARMACIA POPULAR\r\n")
            + QStringLiteral("Vlr. Participacao Min.Saude: ") + EdAutVlrMinistSaude->Text()
            + QStringLiteral("\r\n") + QStringLiteral("Vlr. Participacao Paciente : ")
            + EdAutVlrPaciente->Text() + QStringLiteral("\r\n")
            + Dm->TbConfigMensagem_Cupom->AsString());
        return numero;
    } catch (const sys::EAbort &) {
        throw;
    } catch (const std::exception &e) {
        ui::ShowMessage(QStringLiteral("Ocorreu um Erro na Impressão do Cupom Fiscal:\r\n")
            + kNaoConfirmada + QStringLiteral("\r\n") + kDescricaoErro + sys::MessageOf(e));
        devolveBotoes();
        if (cupomAberto) {
            ecf->CancelaCupom();
        } else {
            // A document an interrupted sale left open keeps every coupon
            // from opening. No sale is confirmed on an open coupon, so it is
            // cancelled; an open receipt follows a confirmed sale's coupon,
            // so it is only closed.
            ecf::TACBrECFEstado estado = ecf::estDesconhecido;
            try {
                estado = ecf->Estado();
            } catch (const std::exception &) {
                // Unknown: nothing is touched.
            }
            if (estado == ecf::estVenda || estado == ecf::estPagamento)
                ecf->CancelaCupom();
            else if (estado == ecf::estRelatorio)
                ecf->FechaRelatorio();
        }
        // The abort after releasing the printer skips the reset in BtnAutConfirmaClick, so the
        // pre-authorised data stay on screen.
        ecf->Desativar();
        sys::Abort();
    }
}

void TFrmFarmaciaPopular::EfetivaAutorizacao()
{
    // Read once, so emission, confirmation, storage and printing all follow the same mode even if
    // the setting changes meanwhile.
    const bool nfce = ModoNFCe();
    // However the confirmation ends, this copy lets go of the sale's
    // record: one left behind is then free for the next start.
    m_registro = RegistroVenda();
    const auto solta = qScopeGuard([this] { m_registro = RegistroVenda(); });

    // The sale document, before anything is confirmed.
    QString documento;
    // Cleared before emission, so a key or protocol from an earlier sale never goes with this one.
    ChaveNFCe.clear();
    ProtocoloNFCe.clear();
    if (nfce) {
        EmiteNFCe();
        documento = NumNFe;
    } else {
        documento = EmiteCupomFiscal();
    }

    // The two confirmation calls.
    const std::unique_ptr<ConfirmacaoRecebimentoDTO> recebimento = ConfirmaVenda(documento, nfce);

    // The outcome. Once the programme has answered the sale is
    // confirmed there, so a failure from here on never cancels its coupon:
    // a receipt left open is closed, so the next sale can open its coupon,
    // and the printer is released.
    auto liberaImpressora = [] {
        ecf::TECF *ecf = Dm->ECF;
        try {
            if (ecf->Ativo() && ecf->Estado() == ecf::estRelatorio)
                ecf->FechaRelatorio();
        } catch (const std::exception &) {
            // The operator is told of the failure that brought us here.
        }
        ecf->Desativar();
    };
    // Any code other than "00R" counts as refused; the normal return lets BtnAutConfirmaClick
    // reset the window.
    if (recebimento->codigoRetorno != QStringLiteral("00R")) {
        // The programme refused the sale: nothing of it is kept.
        DescartaRegistroVenda();
        ui::ShowMessage(QStringLiteral("Ocorreu um Erro na Confirmação da Autorização. Refaça "
                                       "todo o Procedimento. Retorno DataSus - Código "
                                       "Retorno: ")
            + recebimento->codigoRetorno + QStringLiteral(" Status: ")
            + recebimento->statusRecebimento);
        return;
    }
    // The programme has answered "00R": the sale cannot be confirmed again,
    // so a later failure says so instead of asking for a new try.
    bool gravada = false;
    try {
        const QString nuAutorizacao = recebimento->nuAutorizacao;
        // A false result ends the confirmation without a receipt or scanning; the caller still
        // resets the window.
        if (!GravaVendaConfirmada(*recebimento, documento, nfce, liberaImpressora))
            return;
        gravada = true;

        // The shares are taken from the answer fields the pre-authorisation filled.
        ImprimeComprovante(nfce, nuAutorizacao, recebimento->cupomVinculado, documento,
            EdAutVlrMinistSaude->AsFloat(), EdAutVlrPaciente->AsFloat());

        ui::ShowMessage(QStringLiteral("Autorização Confirmada com Sucesso! ") + nuAutorizacao);

        OfereceEscaneamento(nuAutorizacao);
    } catch (const sys::EAbort &) {
        // Nothing more to tell: the sale is confirmed and stored.
        if (!nfce)
            liberaImpressora();
    } catch (const std::exception &e) {
        // Hidden here in case the wait window is still showing when the failure arrives.
        FrmAguarde->Esconde();
        ui::ShowMessage(MensagemFeitoMas(
            QStringLiteral("A autorização %1 foi CONFIRMADA no Farmácia Popular%2")
                .arg(recebimento->nuAutorizacao,
                    gravada ? QStringLiteral(" e a venda foi gravada") : QString()),
            QStringLiteral("ocorreu um Erro em seguida:"), sys::MessageOf(e), {},
            Seguimento::NaoRefacaVenda));
        // The programme has confirmed the sale: its coupon stays.
        if (!nfce)
            liberaImpressora();
    }
}

void TFrmFarmaciaPopular::ImprimeComprovante(bool nfce, const QString &nuAutorizacao,
    const QString &cupomVinculado, const QString &documento, double valorMS, double valorPaciente)
{
    const QStringList linhas = LinhasComprovante(cupomVinculado);

    // On the fiscal printer, Elgin and Daruma print the receipt in a managerial report: Elgin by
    // the report named kRelatorioFP, programmed first if missing, and Daruma at index 0. Other
    // models print a linked coupon against the sale's coupon number.
    if (!nfce) {
        ecf::TECF *ecf = Dm->ECF;
        const QString modelo = Dm->TbConfigModelo_ECF->AsString();
        std::function<void(const QString &)> linha;
        if (modelo == QStringLiteral("Elgin") || modelo == QStringLiteral("Daruma")) {
            int indice = 0;
            if (modelo == QStringLiteral("Elgin")) {
                const ecf::TRelatorioGerencial *rg
                    = ecf->AchaRGDescricao(kRelatorioFP, false, true);
                if (!rg) {
                    ecf->ProgramaRelatoriosGerenciais(kRelatorioFP);
                    rg = ecf->AchaRGDescricao(kRelatorioFP, false, true);
                }
                if (!rg)
                    throw sys::Exception(QStringLiteral("O relatório gerencial \"%1\" não foi "
                                                        "encontrado na impressora fiscal.")
                                             .arg(kRelatorioFP));
                indice = rg->Indice.trimmed().toInt(); // 0 when it is not a number
            }
            ecf->AbreRelatorioGerencial(indice);
            linha = [ecf](const QString &l) { ecf->LinhaRelatorioGerencial(l, 0); };
        } else {
            ecf->AbreCupomVinculado(
                documento, Dm->TbConfigForma_PG_ECF->AsString(), valorMS + valorPaciente);
            linha = [ecf](const QString &l) { ecf->LinhaCupomVinculado(l); };
        }
        for (const QString &l : linhas)
            linha(l);
        // Two copies: five blank lines and a paper cut separate them.
        for (int i = 0; i < 5; ++i)
            linha(QString());
        ecf->CortaPapel(true);
        for (const QString &l : linhas)
            linha(l);
        // Closes the report or the linked coupon, whichever was opened, then releases the printer.
        ecf->FechaRelatorio();
        ecf->Desativar();
        return;
    }

    // Stored first, so the receipt can be printed again later; a failed
    // store is told and the receipt printed all the same.
    db::TTable *comprovantes = Dm->TbComprovantes_FP;
    try {
        comprovantes->Insert();
        Dm->TbComprovantes_FPNro_Autorizacao->SetAsString(nuAutorizacao);
        // The stored text keeps everything, text after the last "@" included, with each "@" turned
        // into a line break; only the printed copy drops that tail.
        Dm->TbComprovantes_FPComprovante->SetAsString(
            QString(cupomVinculado).replace(QLatin1Char('@'), QStringLiteral("\r\n")));
        comprovantes->Post();
    } catch (const sys::EAbort &) {
        // On a silent abort the pending row is discarded and nothing is printed.
        DescartaPendente(comprovantes);
        throw;
    } catch (const std::exception &e) {
        DescartaPendente(comprovantes);
        try {
            GravaErroLog(e);
        } catch (const std::exception &) {
            // A disk that refused the row may refuse the log too; the
            // operator still reads the message and the receipt is printed.
        }
        ui::ShowMessage(
            QStringLiteral("Ocorreu um erro na gravação do comprovante no Banco de Dados. Erro: ")
            + sys::MessageOf(e));
    }

    report::TppReport *r = Dm->ppReportComprovanteFP;
    r->DeviceType = report::dtPrinter;
    r->ShowPrintDialog = false;
    r->PrinterSetup.PrinterName = Dm->TbConfigIMPRESSORA_CUPOM->AsString();

    report::TppLines &memo = Dm->pmLinha->Lines;
    // The report's single memo is rebuilt for each receipt: a blank line, the lines, four blank
    // lines, the cut line, a blank line and the lines again.
    memo.Clear();
    memo.Add(QString());
    for (const QString &l : linhas)
        memo.Add(l);
    for (int i = 0; i < 4; ++i)
        memo.Add(QString());
    memo.Add(kLinhaCorte);
    memo.Add(QString());
    for (const QString &l : linhas)
        memo.Add(l);

    sys::Pausa(1000);
    r->Print();
}

void TFrmFarmaciaPopular::OfereceEscaneamento(const QString &nuAutorizacao)
{
    // Scanning is offered only when the setting, in upper case, is "S".
    if (MaiusculasAZ(Dm->tbConfigEscanear_Receita->AsString()) != QStringLiteral("S"))
        return;
    const QString confirmacao = QStringLiteral("Confirmação");
    const QString chamar = QStringLiteral("Chamar_Dispositivos_Escaneamentos");
    if (ui::MessageBox(QStringLiteral("Escanear a Receita?"), confirmacao, ui::Icon::Question,
            ui::btYes | ui::btNo)
        == ui::mrYes) {
        frmPrincipalScanner->xPathImagemMontada.clear();
        frmPrincipalScanner->edtCaminhoImagem->Clear();
        frmPrincipalScanner->xPar1 = nuAutorizacao;
        frmPrincipalScanner->xPar2 = 1;
        frmPrincipalScanner->xPar3 = chamar;
        frmPrincipalScanner->ShowModal();
    }
    const QString cpf = EdPreCPFPaciente->Text();
    // Inserts the separators into the unmasked CPF text: "12345678901" becomes "123.456.789-01",
    // the key the document images are stored under.
    xCPF = cpf.mid(0, 3) + QLatin1Char('.') + cpf.mid(3, 3) + QLatin1Char('.') + cpf.mid(6, 3)
        + QLatin1Char('-') + cpf.mid(9, 2);
    // The prescription scanner leaves the image table filtered on its own
    // number, under which the patient's document would never be found.
    db::TTable *imagens = Dm->TbImagens;
    imagens->SetFiltered(false);
    // If the patient's first document image already exists, the documents are not offered again.
    if (imagens->Locate(
            QStringLiteral("Nro_Autorizacao_Img;Sequencia_Img;"), QVariantList {xCPF, 1}))
        return;
    if (ui::MessageBox(QStringLiteral("Escanear os Documentos?"), confirmacao, ui::Icon::Question,
            ui::btYes | ui::btNo)
        == ui::mrYes) {
        frmPrincipalScannerDoc->xPathImagemMontada.clear();
        frmPrincipalScannerDoc->edtCaminhoImagem->Clear();
        frmPrincipalScannerDoc->xPar1 = xCPF;
        frmPrincipalScannerDoc->xPar2 = 1;
        frmPrincipalScannerDoc->xPar3 = chamar;
        frmPrincipalScannerDoc->ShowModal();
    }
}
