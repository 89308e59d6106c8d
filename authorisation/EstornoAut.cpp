/*
 * Builds the reversal window over the shared Autorizacoes table and sends the current row's
 * reversal to the authorisation service. The grid and navigator move the current row, and the
 * seller's CPF, name and password edits are filled through the shared seller helpers. BitBtn4Click
 * checks the row and asks for confirmation; EstornarAut then builds the request from the current
 * row, waits for the answer and, when it is accepted, inserts a new Estorno row. FormShow puts the
 * table in date order on its last row, and FormClose drops any filter.
 */
#include "authorisation/EstornoAut.h"

#include "authorisation/ServicoSolicitacaoWS1.h"
#include "authorisation/TelasAutorizacao.h"
#include "datastore/Dados.h"
#include "platform/db/Currency.h"
#include "platform/ui/DbDataSource.h"
#include "platform/ui/DbGrid.h"
#include "platform/ui/DbNavigator.h"
#include "platform/ui/Edit.h"
#include "platform/ui/FilterDialog.h"
#include "platform/ui/Fonts.h"
#include "platform/ui/Guard.h"
#include "platform/ui/LocateDialog.h"
#include "platform/ui/Placement.h"
#include "platform/ui/ThemeColors.h"
#include "shell/Aguarde.h"
#include "shell/VekEnterTab.h"

#include <QDate>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

TFrmEstornoAut *FrmEstornoAut = nullptr;

namespace {

// Tipo value of reversal rows: BitBtn4Click refuses to reverse a row that has it, and EstornarAut
// writes it into each new row.
const QString kTipoEstorno = QStringLiteral("Estorno");

} // namespace

// The locate and filter dialogs exist before montaTela connects the buttons that open them.
TFrmEstornoAut::TFrmEstornoAut(QWidget *parent)
    : ui::TForm(parent)
{
    setObjectName(QStringLiteral("FrmEstornoAut"));
    setFont(ui::FormFont(10));
    SetCaption(QStringLiteral("Estorno de Autorizações Farmácia Popular"));

    wwLocateDialog1 = PesquisaAutorizacoes(this);
    wwLocateDialog1->OnInitDialog
        = [this](ui::TwwLocateDlg *dialog) { wwLocateDialog1InitDialog(dialog); };

    wwFilterDialog1 = FiltroAutorizacoes(this);

    montaTela();

    VekEnterTab1 = new TVekEnterTab(this);
    VekEnterTab1->setObjectName(QStringLiteral("VekEnterTab1"));
    VekEnterTab1->SetEnterAsTab(true);
}

// The global handle is cleared only when it points at this window, so deleting another instance
// leaves it alone.
TFrmEstornoAut::~TFrmEstornoAut()
{
    if (FrmEstornoAut == this)
        FrmEstornoAut = nullptr;
}

// Lays out, top to bottom, the instruction, the grid of authorisations, the row navigator, the
// seller line and the button row, then sets the tab order and connects the handlers.
void TFrmEstornoAut::montaTela()
{
    auto *raiz = new QVBoxLayout(this);

    Label1 = Nomeado(new QLabel(QStringLiteral(
                         "Selecione a Autorização na grade abaixo, informe o CPF e a Senha do "
                         "Vendedor e clique em \"Estornar Autorização\".")),
        "Label1");
    Label1->setWordWrap(true);
    QFont negrito = Label1->font();
    negrito.setBold(true);
    Label1->setFont(negrito);
    raiz->addWidget(Label1);

    JvDBGrid1 = Nomeado(new ui::TDBGrid, "JvDBGrid1");
    JvDBGrid1->SetDataSource(Dm->DsAutorizacoes);
    for (const char *coluna : {"Nro_Autorizacao", "CPF_Paciente", "Nome_Paciente",
             "Data_Autorizacao", "Tipo", "Cupom_Fiscal", "EAN", "Medicamento", "Qtd_Autorizada",
             "Valor_Apresentacao", "Valor_MS", "Valor_Paciente", "Valor_Estorno_MS", "CRM_Medico",
             "Nome_Medico", "CPF_Vendedor", "Nome_Vendedor"})
        JvDBGrid1->AddColumn(QLatin1String(coluna));
    JvDBGrid1->SetAlternateRowColor(QColor(0xF0, 0xF0, 0xE0));
    JvDBGrid1->SetRowSelect(true);
    raiz->addWidget(JvDBGrid1, 1);

    DBNavigator1 = Nomeado(new ui::TDBNavigator, "DBNavigator1");
    DBNavigator1->SetDataSource(Dm->DsAutorizacoes);
    DBNavigator1->SetVisibleButtons({ui::nbFirst, ui::nbPrior, ui::nbNext, ui::nbLast});
    auto *linhaNav = new QHBoxLayout;
    linhaNav->addWidget(DBNavigator1);
    linhaNav->addStretch();
    raiz->addLayout(linhaNav);

    // The CPF is typed into a mask of digits with its dots and dash; the text read from this edit
    // is what MostraVendedor, the service request and the new row receive.
    EdCPFVendedor = Nomeado(new ui::TMaskEdit, "EdCPFVendedor");
    EdCPFVendedor->SetEditMask(QStringLiteral("999\\.999\\.999\\-99;0;_"));
    EdCPFVendedor->SetCharCase(ui::ecUpperCase);
    EdCPFVendedor->setMaxLength(14);
    BtnLocVendedor = BotaoLocalizar(
        QStringLiteral("BtnLocVendedor"), QStringLiteral("Clique aqui para localizar um Vendedor"));
    EdNomeVendedor = Nomeado(new ui::TEdit, "EdNomeVendedor");
    EdNomeVendedor->setReadOnly(true);
    ui::SetReadOnlyLook(EdNomeVendedor);
    EdNomeVendedor->SetTabStop(false);
    EdSenhaVendedor = Nomeado(new ui::TEdit, "EdSenhaVendedor");
    // The password shows as '#' on screen; its text goes into the request and into the new row's
    // Senha_Vendedor.
    EdSenhaVendedor->SetPasswordChar(QLatin1Char('#'));

    auto *linhaVendedor = new QHBoxLayout;
    linhaVendedor->addWidget(
        CampoRotulado(QStringLiteral("CPF Vendedor"), EdCPFVendedor, BtnLocVendedor), 2);
    linhaVendedor->addWidget(CampoRotulado(QStringLiteral("Nome Vendedor"), EdNomeVendedor), 4);
    linhaVendedor->addWidget(CampoRotulado(QStringLiteral("Senha Vendedor"), EdSenhaVendedor), 1);
    raiz->addLayout(linhaVendedor);

    // Each button shows a standard picture and, with auto-default off, does not become the default
    // button when it gets focus.
    auto botao = [](const QString &texto, const char *nome, QStyle::StandardPixmap figura) {
        auto *b = Nomeado(new QPushButton(texto), nome);
        b->setAutoDefault(false);
        b->setIcon(b->style()->standardIcon(figura));
        return b;
    };
    BitBtn4
        = botao(QStringLiteral("&Estornar Autorização"), "BitBtn4", QStyle::SP_DialogApplyButton);
    BitBtn5
        = botao(QStringLiteral("&Pesquisa Avançada"), "BitBtn5", QStyle::SP_FileDialogContentsView);
    BitBtn6 = botao(QStringLiteral("&Filtrar"), "BitBtn6", QStyle::SP_FileDialogDetailedView);
    BitBtn1 = botao(QStringLiteral("Fecha&r"), "BitBtn1", QStyle::SP_DialogCloseButton);
    SetCancelButton(BitBtn1);
    auto *botoes = new QHBoxLayout;
    botoes->addWidget(BitBtn4);
    botoes->addWidget(BitBtn5);
    botoes->addWidget(BitBtn6);
    botoes->addStretch();
    botoes->addWidget(BitBtn1);
    raiz->addLayout(botoes);

    // Tab goes from the grid through the CPF and the password to the buttons, passing over the
    // read-only name.
    setTabOrder(JvDBGrid1, EdCPFVendedor);
    setTabOrder(EdCPFVendedor, EdSenhaVendedor);
    setTabOrder(EdSenhaVendedor, BitBtn4);
    setTabOrder(BitBtn4, BitBtn5);
    setTabOrder(BitBtn5, BitBtn6);
    setTabOrder(BitBtn6, BitBtn1);

    // Leaving either the CPF edit or the name edit looks the seller up again from the CPF text.
    ui::OnExit(EdCPFVendedor, this, [this] { EdCPFVendedorExit(); });
    ui::OnExit(EdNomeVendedor, this, [this] { EdCPFVendedorExit(); });
    ui::On(BtnLocVendedor, &QToolButton::clicked, this, &TFrmEstornoAut::BtnLocVendedorClick);
    ui::On(BitBtn4, &QPushButton::clicked, this, &TFrmEstornoAut::BitBtn4Click);
    ui::On(BitBtn5, &QPushButton::clicked, this, &TFrmEstornoAut::BitBtn5Click);
    ui::On(BitBtn6, &QPushButton::clicked, this, &TFrmEstornoAut::BitBtn6Click);
    ui::On(BitBtn1, &QPushButton::clicked, this, &TFrmEstornoAut::BitBtn1Click);

    resize(1000, 600);
}

// ---------------------------------------------------------------------------
// Show and close

void TFrmEstornoAut::FormShow()
{
    ui::CenterOnScreen(this);
    // The newest item is current.
    Dm->TbAutorizacoes->SetIndexFieldNames(QStringLiteral("Data_Autorizacao"));
    Dm->TbAutorizacoes->Last();
}

void TFrmEstornoAut::FormClose()
{
    // A filter chosen here never outlives the window; the order stays.
    Dm->TbAutorizacoes->SetFilter(QString());
    Dm->TbAutorizacoes->SetFiltered(false);
}

void TFrmEstornoAut::BitBtn1Click()
{
    Close();
}

// ---------------------------------------------------------------------------
// Seller

void TFrmEstornoAut::EdCPFVendedorExit()
{
    MostraVendedor(EdCPFVendedor->Text(), EdNomeVendedor, EdSenhaVendedor);
}

void TFrmEstornoAut::BtnLocVendedorClick()
{
    EscolheVendedor(EdCPFVendedor, EdNomeVendedor, EdSenhaVendedor);
}

// ---------------------------------------------------------------------------
// Locate and filter

void TFrmEstornoAut::BitBtn5Click()
{
    wwLocateDialog1->Execute();
}

void TFrmEstornoAut::wwLocateDialog1InitDialog(ui::TwwLocateDlg *Dialog)
{
    Dialog->SearchValue->setFocus(Qt::OtherFocusReason);
}

void TFrmEstornoAut::BitBtn6Click()
{
    wwFilterDialog1->Execute();
}

// ---------------------------------------------------------------------------
// Reversal

void TFrmEstornoAut::BitBtn4Click()
{
    // A row already of type Estorno is refused with a message before sys::Abort. Any other Tipo
    // goes on to a confirmation that names the authorisation number and the patient, and only a
    // yes calls EstornarAut.
    if (Dm->TbAutorizacoesTipo->AsString() == kTipoEstorno) {
        ui::ShowMessage(
            QStringLiteral("O registro selecionado já é um ESTORNO. Não é possível estornar"));
        sys::Abort();
    }
    if (!ui::Confirm(QStringLiteral("Confirma o Estorno da Autorizacao ")
            + Dm->TbAutorizacoesNro_Autorizacao->AsString() + QStringLiteral(" do Paciente ")
            + Dm->TbAutorizacoesNome_Paciente->AsString() + QStringLiteral("?")))
        return;
    EstornarAut();
}

void TFrmEstornoAut::EstornarAut()
{
    // Without a configured service client nothing is sent and the table is untouched.
    if (!ServicoAutorizacaoConfigurado(ClienteServicoAutorizacao()))
        return;
    // Kept outside the try so that the catch can check whether an insert is pending.
    db::TTable *aut = Dm->TbAutorizacoes;
    try {
        FrmAguarde->Mostra(kComunicandoServico);

        // The user DTO carries the seller's CPF and password as typed in this window.
        std::shared_ptr<ServicoSolicitacaoWS> servico
            = GetServicoSolicitacaoWS(ClienteServicoAutorizacao());
        UsuarioFarmaciaDTO usuario;
        PreencheUsuario(usuario, EdCPFVendedor->Text(), EdSenhaVendedor->Text());

        // The whole authorised quantity of the row: there is no partial
        // reversal.
        EstornoDTO estorno;
        estorno.nuCnpj = Dm->TbConfigCNPJ_Farmacia->AsString();
        estorno.nuAutorizacao = Dm->TbAutorizacoesNro_Autorizacao->AsString();
        auto item = std::make_shared<MedicamentoDTO>();
        item->coCodigoBarra = Dm->TbAutorizacoesEAN->AsString();
        item->qtDevolvida = Dm->TbAutorizacoesQtd_Autorizada->AsInteger();
        estorno.arrMedicamentoDTO.push_back(item);

        std::unique_ptr<ConfirmacaoEstornoDTO> resposta
            = CallWithRetry([&] { return servico->executarEstorno(estorno, usuario); });

        // Valor_MS is read while the reversed row is still current and becomes the new row's
        // Valor_Estorno_MS; a row with Valor_MS 12.50 gives a reversal row with Valor_Estorno_MS
        // 12.50.
        const Currency valorMS = Dm->TbAutorizacoesValor_MS->AsCurrency();

        FrmAguarde->Esconde();

        // An answer may carry no item: nothing is read past its list.
        const MedicamentoDTO *itemResposta = nullptr;
        if (!resposta->arrMedicamentoDTO.empty())
            itemResposta = resposta->arrMedicamentoDTO.front().get();

        // Only the status "00E" counts as accepted. Any other status shows the message
        // MensagemErroEstorno builds from the answer and leaves the table as it was; the wait
        // window is already hidden at that point.
        if (resposta->inSituacaoEstorno != QStringLiteral("00E")) {
            ui::ShowMessage(MensagemErroEstorno(*resposta));
            return;
        }

        FrmAguarde->Mostra(kComunicandoServico);

        // Everything the new row takes from the reversed one is read before
        // the insert moves the current row.
        const QString cpfPaciente = Dm->TbAutorizacoesCPF_Paciente->AsString();
        const QString nomePaciente = Dm->TbAutorizacoesNome_Paciente->AsString();
        const QString medicamento = Dm->TbAutorizacoesMedicamento->AsString();
        const QString crmMedico = Dm->TbAutorizacoesCRM_Medico->AsString();
        const QString nomeMedico = Dm->TbAutorizacoesNome_Medico->AsString();
        const QString nomeVendedor = Dm->TbAutorizacoesNome_Vendedor->AsString();
        // The answer's item wins when there is one; with an empty list the reversed row's EAN and
        // quantity are used. A row with Qtd_Autorizada 30 and an answer giving qtEstornada 20
        // stores 20, and an answer with no item stores 30.
        const QString ean
            = itemResposta ? itemResposta->coCodigoBarra : Dm->TbAutorizacoesEAN->AsString();
        const QVariant quantidade = itemResposta ? QVariant(itemResposta->qtEstornada)
                                                 : Dm->TbAutorizacoesQtd_Autorizada->Value();

        // Insert starts the new row, every field below is set on it, and Post stores it.
        // Nro_Autorizacao receives the reversal number from the answer, not the original number,
        // and Data_Autorizacao receives today's date.
        aut->Insert();
        Dm->TbAutorizacoesNro_Autorizacao->SetAsString(resposta->nuEstorno);
        Dm->TbAutorizacoesCPF_Paciente->SetAsString(cpfPaciente);
        Dm->TbAutorizacoesNome_Paciente->SetAsString(nomePaciente);
        Dm->TbAutorizacoesData_Autorizacao->SetAsDate(QDate::currentDate());
        Dm->TbAutorizacoesTipo->SetAsString(kTipoEstorno);
        Dm->TbAutorizacoesEAN->SetAsString(ean);
        Dm->TbAutorizacoesMedicamento->SetAsString(medicamento);
        // A double is rounded to the whole number the field holds.
        Dm->TbAutorizacoesQtd_Autorizada->SetValue(quantidade);
        Dm->TbAutorizacoesValor_Estorno_MS->SetAsCurrency(valorMS);
        Dm->TbAutorizacoesCRM_Medico->SetAsString(crmMedico);
        Dm->TbAutorizacoesNome_Medico->SetAsString(nomeMedico);
        // The seller CPF and password come from this window's edits, not from the reversed row.
        Dm->TbAutorizacoesCPF_Vendedor->SetAsString(EdCPFVendedor->Text());
        Dm->TbAutorizacoesSenha_Vendedor->SetAsString(EdSenhaVendedor->Text());
        Dm->TbAutorizacoesNome_Vendedor->SetAsString(nomeVendedor);
        aut->Post();

        FrmAguarde->Esconde();
        // The success message ends with the reversal number.
        ui::ShowMessage(QStringLiteral("Estorno Efetuado com Sucesso. ") + resposta->nuEstorno);
    } catch (...) {
        // The error goes on to the default error box; a row that could not
        // be posted is not left half-made in the shared table.
        FrmAguarde->Esconde();
        if (aut->State() == db::dsInsert)
            aut->Cancel();
        throw;
    }
}
