/*
 * Builds the consultation window over the shared Autorizacoes table in Dm and sends each button to
 * a handler that works on the table's current row. The grid, the navigator and the seven read-only
 * edits all follow Dm->DsAutorizacoes, so moving the row in any of them changes what the others
 * show and what the handlers read. FormShow orders the table by date and goes to the last row, the
 * name search switches the order to Nome_Paciente, and FormClose drops any filter but leaves the
 * order. The list report comes from the embedded TListaAutorizacoes; the receipt and image actions
 * use other Dm tables and the FrmConsImg window.
 */
#include "authorisation/ConsAut.h"

#include "authorisation/TelasAutorizacao.h"
#include "datastore/Dados.h"
#include "datastore/Funcoes.h"
#include "imagearchive/ConsImg.h"
#include "platform/db/Export.h"
#include "platform/report/Memo.h"
#include "platform/report/Report.h"
#include "platform/ui/DbControls.h"
#include "platform/ui/DbGrid.h"
#include "platform/ui/DbNavigator.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Edit.h"
#include "platform/ui/FilterDialog.h"
#include "platform/ui/GridPack.h"
#include "platform/ui/Guard.h"
#include "platform/ui/LocateDialog.h"
#include "platform/ui/ThemeColors.h"
#include "shell/Aguarde.h"
#include "shell/VekEnterTab.h"

#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

TFrmConsAut *FrmConsAut = nullptr;

namespace {

// Value of the Tipo field that marks an authorised item; only a row with exactly this text can
// open the prescription images.
const QString kAutorizacao = QStringLiteral("Autorização");
const QString kSelecioneAutorizacao
    = QStringLiteral("Selecione uma \"Autorização\" para escanear a receita!");

// Makes a field edit bound to the current row of DsAutorizacoes for the information box. It is
// read-only, drawn as read-only and left out of the tab order, so the operator can read the stored
// authorisation but not change it.
ui::TDBEdit *dbEdit(QWidget *pai, const char *nome, const char *campo)
{
    auto *e = new ui::TDBEdit(pai);
    e->setObjectName(QLatin1String(nome));
    e->SetDataSource(Dm->DsAutorizacoes);
    e->SetDataField(QLatin1String(campo));
    e->setReadOnly(true);
    ui::SetReadOnlyLook(e);
    e->SetTabStop(false);
    return e;
}

QPushButton *botao(QWidget *pai, const char *nome, const QString &texto)
{
    auto *b = new QPushButton(texto, pai);
    b->setObjectName(QLatin1String(nome));
    b->setIconSize(QSize(24, 24));
    return b;
}

} // namespace

// Lista is built on the same data source as the grid, so its report reads the same Autorizacoes
// rows. ppReport1 and ppDBPipeline1 only point into Lista, which keeps owning them.
TFrmConsAut::TFrmConsAut(QWidget *parent)
    : ui::TForm(parent)
    , Lista(Dm->DsAutorizacoes, this)
{
    setObjectName(QStringLiteral("FrmConsAut"));
    SetCaption(QStringLiteral("Consultar Autorizações e Escanear Receitas da Farmácia Popular"));
    ppReport1 = Lista.ppReport1;
    ppDBPipeline1 = Lista.ppDBPipeline1;

    auto *lbNome = new QLabel(QStringLiteral("Pesquisar Paciente"), this);
    EdNome = new ui::TEdit(this);
    EdNome->setObjectName(QStringLiteral("EdNome"));
    // Typed names become upper case, at most 65 characters, before EdNomeExit searches for them.
    EdNome->SetCharCase(ui::ecUpperCase);
    EdNome->setMaxLength(65);
    lbNome->setBuddy(EdNome);

    DBNavigator1 = new ui::TDBNavigator(this);
    DBNavigator1->setObjectName(QStringLiteral("DBNavigator1"));
    DBNavigator1->SetDataSource(Dm->DsAutorizacoes);
    DBNavigator1->SetVisibleButtons({ui::nbFirst, ui::nbPrior, ui::nbNext, ui::nbLast});

    JvDBGrid1 = new ui::TDBGrid(this);
    JvDBGrid1->setObjectName(QStringLiteral("JvDBGrid1"));
    JvDBGrid1->SetDataSource(Dm->DsAutorizacoes);
    for (const char *campo :
        {"Nro_Autorizacao", "CPF_Paciente", "Nome_Paciente", "Data_Autorizacao", "Tipo",
            "Cupom_Fiscal", "EAN", "Medicamento", "Qtd_Autorizada", "Valor_Apresentacao",
            "Valor_MS", "Valor_Paciente", "Valor_Estorno_MS", "CPF_Vendedor", "Nome_Vendedor"})
        JvDBGrid1->AddColumn(QLatin1String(campo));
    JvDBGrid1->AddColumn(QStringLiteral("Chave"), QStringLiteral("Chave NFC-e"));
    JvDBGrid1->AddColumn(QStringLiteral("Protocolo"), QStringLiteral("Nº Protocolo NFC-e"));
    JvDBGrid1->SetAlternateRowColor(QColor(0xE8, 0xF0, 0xF8));
    JvDBGrid1->SetRowSelect(true);
    JvDBGrid1->setMinimumHeight(260);

    GroupBox1 = new QGroupBox(QStringLiteral("Informações Adicionais da Autorização"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    DBEdit1 = dbEdit(GroupBox1, "DBEdit1", "CRM_Medico");
    DBEdit2 = dbEdit(GroupBox1, "DBEdit2", "Nome_Medico");
    DBEdit3 = dbEdit(GroupBox1, "DBEdit3", "Data_Prescricao");
    DBEdit4 = dbEdit(GroupBox1, "DBEdit4", "UF_Medico");
    DBEdit5 = dbEdit(GroupBox1, "DBEdit5", "Qtd_Diaria_Presc");
    DBEdit6 = dbEdit(GroupBox1, "DBEdit6", "Qtd_Solicitada");
    DBEdit7 = dbEdit(GroupBox1, "DBEdit7", "Qtd_Autorizada");
    auto *info = new QGridLayout(GroupBox1);
    // Each label and edit pair takes one row of the grid layout, label in column 0 and edit in
    // column 1, in the order listed here.
    const std::pair<const char *, ui::TDBEdit *> rotulos[] = {
        {"CRM / RMS", DBEdit1},
        {"Nome Médico", DBEdit2},
        {"Data Prescrição", DBEdit3},
        {"UF", DBEdit4},
        {"Qtd.Diar.Prescrita", DBEdit5},
        {"Qtd.Solicitada", DBEdit6},
        {"Qtd.Autorizada", DBEdit7},
    };
    int linha = 0;
    for (const auto &[rotulo, edit] : rotulos) {
        info->addWidget(new QLabel(QString::fromUtf8(rotulo), GroupBox1), linha, 0);
        info->addWidget(edit, linha, 1);
        ++linha;
    }

    GroupBox2 = new QGroupBox(QStringLiteral("Comprovante Autorização"), this);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    DBMemo1 = new ui::TDBMemo(GroupBox2);
    DBMemo1->setObjectName(QStringLiteral("DBMemo1"));
    // The memo reads DsComprovantes_FP, not DsAutorizacoes; the print handler reads the same
    // Comprovante text through Dm->TbComprovantes_FPComprovante.
    DBMemo1->SetDataSource(Dm->DsComprovantes_FP);
    DBMemo1->SetDataField(QStringLiteral("Comprovante"));
    DBMemo1->setReadOnly(true);
    DBMemo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    DBMemo1->setFont(QFont(QStringLiteral("Courier New"), 8));
    auto *comprovante = new QVBoxLayout(GroupBox2);
    comprovante->addWidget(DBMemo1);

    BtnImprimirComprovanteFP
        = botao(this, "BtnImprimirComprovanteFP", QStringLiteral("Imprimir\nComprovante"));
    btn_Imagens_Receitas = botao(this, "btn_Imagens_Receitas", QStringLiteral("Escanear Receitas"));
    BitBtn2 = botao(this, "BitBtn2", QStringLiteral("&Imprimir Autorizações"));
    BitBtn3 = botao(this, "BitBtn3", QStringLiteral("Exportar para TXT"));
    BitBtn5 = botao(this, "BitBtn5", QStringLiteral("&Pesquisa Avançada"));
    BitBtn6 = botao(this, "BitBtn6", QStringLiteral("&Filtrar"));
    BitBtn1 = botao(this, "BitBtn1", QStringLiteral("Fecha&r"));
    BitBtn1->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
    SetCancelButton(BitBtn1);

    // The locate and filter dialogs come from shared factories; when the locate dialog opens,
    // wwLocateDialog1InitDialog gives focus to its search value.
    wwLocateDialog1 = PesquisaAutorizacoes(this);
    wwLocateDialog1->OnInitDialog = [this](ui::TwwLocateDlg *d) { wwLocateDialog1InitDialog(d); };

    wwFilterDialog1 = FiltroAutorizacoes(this);

    VekEnterTab1 = new TVekEnterTab(this);
    VekEnterTab1->setObjectName(QStringLiteral("VekEnterTab1"));
    VekEnterTab1->SetEnterAsTab(true);

    auto *topo = new QHBoxLayout;
    topo->addWidget(lbNome);
    topo->addWidget(EdNome, 1);
    topo->addSpacing(12);
    topo->addWidget(DBNavigator1);
    auto *baixo = new QHBoxLayout;
    baixo->addWidget(GroupBox1, 2);
    baixo->addWidget(GroupBox2, 3);
    auto *botoes = new QVBoxLayout;
    // Button column order on screen; FormCreate's picture list follows this same order, without
    // the first and the last button.
    for (QPushButton *b : {BtnImprimirComprovanteFP, btn_Imagens_Receitas, BitBtn2, BitBtn3,
             BitBtn5, BitBtn6, BitBtn1})
        botoes->addWidget(b);
    botoes->addStretch();
    baixo->addLayout(botoes);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(topo);
    layout->addWidget(JvDBGrid1, 1);
    layout->addLayout(baixo);
    resize(1000, 640);

    ui::OnExit(EdNome, this, [this] { EdNomeExit(); });
    ui::On(BitBtn2, &QPushButton::clicked, this, &TFrmConsAut::BitBtn2Click);
    ui::On(BitBtn3, &QPushButton::clicked, this, &TFrmConsAut::BitBtn3Click);
    ui::On(BtnImprimirComprovanteFP, &QPushButton::clicked, this,
        &TFrmConsAut::BtnImprimirComprovanteFPClick);
    ui::On(
        btn_Imagens_Receitas, &QPushButton::clicked, this, &TFrmConsAut::btn_Imagens_ReceitasClick);
    ui::On(JvDBGrid1, &ui::TDBGrid::DblClick, this, &TFrmConsAut::JvDBGrid1DblClick);
    ui::On(BitBtn5, &QPushButton::clicked, this, &TFrmConsAut::BitBtn5Click);
    ui::On(BitBtn6, &QPushButton::clicked, this, &TFrmConsAut::BitBtn6Click);
    ui::On(BitBtn1, &QPushButton::clicked, this, &TFrmConsAut::BitBtn1Click);

    // FormCreate runs here, after every button exists, because it sets their pictures.
    ui::Guard([this] { FormCreate(); });
}

TFrmConsAut::~TFrmConsAut() = default;

// Builds ImgL1 from five standard pictures and gives picture i to button i, so the two arrays are
// paired by position: btn_Imagens_Receitas gets the contents view, BitBtn2 the file, BitBtn3 the
// save, BitBtn5 the detailed view and BitBtn6 the list view. The loop count 5 must match both
// arrays, so a new button needs a new picture too.
void TFrmConsAut::FormCreate()
{
    const QStyle::StandardPixmap figuras[]
        = {QStyle::SP_FileDialogContentsView, QStyle::SP_FileIcon, QStyle::SP_DialogSaveButton,
            QStyle::SP_FileDialogDetailedView, QStyle::SP_FileDialogListView};
    // Cleared first, so that a second call does not leave old pictures ahead of the new ones and
    // shift the pairing.
    ImgL1.clear();
    for (QStyle::StandardPixmap f : figuras)
        ImgL1.append(QIcon(style()->standardIcon(f).pixmap(24, 24)));
    QPushButton *const botoes[] = {btn_Imagens_Receitas, BitBtn2, BitBtn3, BitBtn5, BitBtn6};
    for (int i = 0; i < 5; ++i) {
        botoes[i]->setIcon(QIcon());
        botoes[i]->setIcon(ImgL1.at(i));
    }
}

// Each showing restores date order and moves to the last row, even after a name search changed the
// order; the search field is then emptied and focused.
void TFrmConsAut::FormShow()
{
    Dm->TbAutorizacoes->SetIndexFieldNames(QStringLiteral("Data_Autorizacao"));
    Dm->TbAutorizacoes->Last();
    EdNome->Clear();
    SetActiveControl(EdNome);
}

// Only the filter is dropped; the index this window set stays on the table.
void TFrmConsAut::FormClose()
{
    Dm->TbAutorizacoes->SetFilter(QString());
    Dm->TbAutorizacoes->SetFiltered(false);
}

// An empty field does nothing, so tabbing through it keeps the current order and row. Otherwise
// the table is reordered by Nome_Paciente, and stays that way until the next FormShow, before a
// partial-key locate on that field.
void TFrmConsAut::EdNomeExit()
{
    if (EdNome->Text().isEmpty())
        return;
    Dm->TbAutorizacoes->SetIndexFieldNames(QStringLiteral("Nome_Paciente"));
    Dm->TbAutorizacoes->Locate(QStringLiteral("Nome_Paciente"), EdNome->Text(), db::loPartialKey);
}

// ppReport1 is Lista's report. The ControlsDisabled object parado is held on Dm->TbAutorizacoes
// for the whole print and is released when the function returns, also when Print throws.
void TFrmConsAut::BitBtn2Click()
{
    const ui::gridpack::ControlsDisabled parado(Dm->TbAutorizacoes);
    ppReport1->Print();
}

void TFrmConsAut::BitBtn3Click()
{
    ExportaAutorizacoes();
}

// Asks for a file name, then writes every row of TbAutorizacoes to it: fields split by '|', no
// header line, dates and times in the formats set below and '.' as the decimal point. A cancelled
// dialog gives an empty name and only a message. The wait window is hidden on both the success and
// the error path, and any std::exception becomes a message instead of leaving this handler.
void TFrmConsAut::ExportaAutorizacoes()
{
    ui::FileRequest dialogo;
    dialogo.kind = ui::FileDialogKind::Save;
    dialogo.caption = QStringLiteral("Gravar Arquivo de Exportação");
    dialogo.initialDir = QDir::currentPath();
    dialogo.filter = QStringLiteral("Arquivo Texto (*.txt)");
    dialogo.fileName = QStringLiteral("Autorizacoes.txt");
    dialogo.defaultExt = QStringLiteral("txt");
    // An existing file is replaced without a question.
    dialogo.confirmOverwrite = false;
    const QString arquivo = ui::SaveFileName(dialogo);
    if (arquivo.isEmpty()) {
        ui::ShowMessage(QStringLiteral("Exportação não foi realizada."));
        return;
    }
    // The absolute path goes into the success message, so the operator sees where the file went
    // even when a relative name came back.
    const QString nome = QFileInfo(arquivo).absoluteFilePath();
    try {
        FrmAguarde->Mostra(QStringLiteral("Gravando arquivo..."));
        db::TExportOptions opcoes;
        opcoes.Delimiter = QLatin1Char('|');
        opcoes.WithHeaders = false;
        // Every field in the table's definition order.
        for (const db::TFieldDef &def : Dm->TbAutorizacoes->FieldDefs().Items())
            opcoes.Fields << def.Name;
        opcoes.DateFormat = QStringLiteral("yyyymmdd");
        opcoes.TimeFormat = QStringLiteral("hh:mm:ss.zzz ampm");
        opcoes.DecimalSeparator = QLatin1Char('.');
        Dm->TbAutorizacoes->ExportTable(nome, opcoes);
        FrmAguarde->Esconde();
        ui::ShowMessage(QStringLiteral("Arquivo gravado com sucesso em ") + nome);
    } catch (const std::exception &e) {
        FrmAguarde->Esconde();
        ui::ShowMessage(QStringLiteral("Ocorreu um Erro na exportação do arquivo. Erro : ")
            + sys::MessageOf(e));
    }
}

// Prints the stored receipt twice, with a cut line between the copies, on the printer named in the
// configuration's IMPRESSORA_CUPOM field, with the print dialog shown. The memo ends up as: the
// receipt, four blank lines, the cut line, two blank lines, the receipt again, two blank lines.
void TFrmConsAut::BtnImprimirComprovanteFPClick()
{
    try {
        report::TppReport *r = Dm->ppReportComprovanteFP;
        r->DeviceType = report::dtPrinter;
        r->ShowPrintDialog = true;
        r->PrinterSetup.PrinterName = Dm->TbConfigIMPRESSORA_CUPOM->AsString();
        report::TppLines &linhas = Dm->pmLinha->Lines;
        const QString comprovante = Dm->TbComprovantes_FPComprovante->AsString();
        linhas.Clear();
        linhas.SetText(comprovante);
        for (int i = 0; i < 4; ++i)
            linhas.Add(QString());
        linhas.Add(QStringLiteral("-------------- CORTE AQUI --------------"));
        linhas.Add(QString());
        linhas.Add(QString());
        // Setting the current text plus the receipt appends the second copy after the blank lines
        // that follow the cut line.
        linhas.SetText(linhas.Text() + comprovante);
        linhas.Add(QString());
        linhas.Add(QString());
        r->Print();
    } catch (const std::exception &e) {
        try {
            GravaErroLog(e);
        } catch (const std::exception &) {
            // A log that cannot be written must not hide the failed print.
        }
        ui::ShowMessage(QStringLiteral("Ocorreu um erro na Impressão do Comprovante. Erro: ")
            + sys::MessageOf(e));
    }
}

// Only a row whose Tipo is exactly "Autorização" may open the images. The row's number is handed
// to FrmConsImg before TbImagens is closed and reopened, and the image window then opens modally.
void TFrmConsAut::btn_Imagens_ReceitasClick()
{
    if (Dm->TbAutorizacoesTipo->AsString() != kAutorizacao) {
        ui::ShowMessage(kSelecioneAutorizacao);
        return;
    }
    FrmConsImg->xNro_Autorizacao_Img = Dm->TbAutorizacoesNro_Autorizacao->AsString();
    Dm->TbImagens->Close();
    Dm->TbImagens->Open();
    FrmConsImg->ShowModal();
}

// A double click on an authorisation does what the button does; an Estorno gets its own hint, and
// any other Tipo gets the general one.
void TFrmConsAut::JvDBGrid1DblClick()
{
    const QString tipo = Dm->TbAutorizacoesTipo->AsString();
    if (tipo == kAutorizacao) {
        btn_Imagens_ReceitasClick();
    } else if (tipo == QLatin1String("Estorno")) {
        ui::ShowMessage(QStringLiteral("Você clicou num \"Estorno\", para escanear a receita")
            + QLatin1Char('\n') + QLatin1Char('\r')
            + QStringLiteral("Selecione uma \"Autorização\""));
    } else {
        ui::ShowMessage(kSelecioneAutorizacao);
    }
}

void TFrmConsAut::BitBtn5Click()
{
    wwLocateDialog1->Execute();
}

void TFrmConsAut::BitBtn6Click()
{
    wwFilterDialog1->Execute();
}

void TFrmConsAut::BitBtn1Click()
{
    Close();
}

// Runs as the locate dialog opens, putting focus on its search value so the operator can type at
// once.
void TFrmConsAut::wwLocateDialog1InitDialog(ui::TwwLocateDlg *dialog)
{
    dialog->SetActiveControl(dialog->SearchValue);
}
