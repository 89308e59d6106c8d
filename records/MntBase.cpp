/*
 * Builds the maintenance window shared by the registers, all of it described by the TMembroMnt it
 * is given. It has a top row of commands with a navigator, a grid, a close button, locate and
 * filter dialogs, and a list report. Data binding waits for the first show, when the member's data
 * source is attached to the grid, the navigator, both dialogs and the report pipeline. Include,
 * change and view open the member's edit window modally with tag 1, 2 or 3; change, view and
 * delete first check that a row exists. Closing clears any filter on the table.
 */
#include "records/MntBase.h"

#include "platform/db/Table.h"
#include "platform/report/DBPipeline.h"
#include "platform/report/Report.h"
#include "platform/ui/DbDataSource.h"
#include "platform/ui/DbGrid.h"
#include "platform/ui/DbNavigator.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/FilterDialog.h"
#include "platform/ui/GridPack.h"
#include "platform/ui/Guard.h"
#include "platform/ui/LocateDialog.h"
#include "platform/ui/Placement.h"
#include "records/CadBase.h"
#include "records/RelatorioCadastro.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

QString TextoSemRegistro()
{
    return QStringLiteral("Não há nenhum registro selecionado.");
}

namespace {

QPushButton *botao(QWidget *parent, const QString &caption, const QString &name)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    return b;
}

QWidget *painel(QWidget *parent, const char *name)
{
    auto *p = new QWidget(parent);
    p->setObjectName(QString::fromLatin1(name));
    return p;
}

} // namespace

TFrmMntBase::TFrmMntBase(TMembroMnt membro, QWidget *parent)
    : ui::TForm(parent)
    , m_membro(std::move(membro))
{
    setObjectName(m_membro.nomeJanela);
    SetCaption(m_membro.caption);

    Panel1 = painel(this, "Panel1");
    Panel2 = painel(this, "Panel2");
    Panel3 = painel(this, "Panel3");

    BitBtn2 = botao(Panel1, QStringLiteral("&Incluir"), QStringLiteral("BitBtn2"));
    BitBtn3 = botao(Panel1, QStringLiteral("&Alterar"), QStringLiteral("BitBtn3"));
    BitBtn4 = botao(Panel1, QStringLiteral("&Excluir"), QStringLiteral("BitBtn4"));
    BitBtn8 = botao(Panel1, QStringLiteral("&Consultar"), m_membro.nomeConsultar);
    BitBtn5 = botao(Panel1, QStringLiteral("&Pesquisar"), QStringLiteral("BitBtn5"));
    BitBtn6 = botao(Panel1, QStringLiteral("&Filtrar"), QStringLiteral("BitBtn6"));
    BitBtn7 = botao(Panel1, QStringLiteral("I&mprimir"), QStringLiteral("BitBtn7"));
    const QList<QPushButton *> comandos = {BitBtn2, BitBtn3, BitBtn4, BitBtn8, BitBtn5, BitBtn6, BitBtn7};
    // Hints go to the commands in this order, Incluir to Imprimir. A shorter hint list leaves the
    // last buttons without a hint, and extra hints are ignored.
    for (int i = 0; i < comandos.size() && i < m_membro.dicas.size(); ++i)
        comandos[i]->setToolTip(m_membro.dicas.at(i));

    DBNavigator1 = new ui::TDBNavigator(Panel1);
    DBNavigator1->setObjectName(QStringLiteral("DBNavigator1"));
    DBNavigator1->SetVisibleButtons({ui::nbFirst, ui::nbPrior, ui::nbNext, ui::nbLast});

    auto *topo = new QHBoxLayout(Panel1);
    // Kept so that AdicionaBotao can reach the top row's layout later.
    m_botoes = Panel1;
    for (QPushButton *b : comandos)
        topo->addWidget(b);
    topo->addStretch();
    topo->addWidget(DBNavigator1);

    JvDBGrid1 = new ui::TDBGrid(Panel2);
    JvDBGrid1->setObjectName(QStringLiteral("JvDBGrid1"));
    JvDBGrid1->SetRowSelect(true);
    // The classic colour value 16776176 ($FFFAF0, blue-green-red).
    JvDBGrid1->SetAlternateRowColor(QColor(0xF0, 0xFA, 0xFF));
    auto *meio = new QVBoxLayout(Panel2);
    meio->setContentsMargins(0, 0, 0, 0);
    meio->addWidget(JvDBGrid1);

    BitBtn1 = botao(Panel3, QStringLiteral("Fecha&r"), QStringLiteral("BitBtn1"));
    SetCancelButton(BitBtn1);
    auto *baixo = new QHBoxLayout(Panel3);
    baixo->addStretch();
    baixo->addWidget(BitBtn1);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Panel1);
    layout->addWidget(Panel2, 1);
    layout->addWidget(Panel3);
    // Gives the window a size before its first show; FormShow works it out again.
    fixaTamanho();

    wwLocateDialog1 = new ui::TwwLocateDialog(this);
    wwLocateDialog1->setObjectName(QStringLiteral("wwLocateDialog1"));
    wwLocateDialog1->SetCaption(QStringLiteral("Pesquisar"));
    wwLocateDialog1->SetSearchField(QStringLiteral("Nome"));
    wwLocateDialog1->SetMatchType(ui::mtPartialMatchStart);
    wwLocateDialog1->SetCaseSensitive(false);
    wwLocateDialog1->SetSortFields(ui::fsSortByFieldName);
    wwLocateDialog1->SetDefaultButton(ui::dbFindNext);
    wwLocateDialog1->SetShowMessages(true);
    // The locate dialog puts focus on its value field when it opens only if the member asks for
    // it.
    if (m_membro.focoNoValor)
        wwLocateDialog1->OnInitDialog
            = [this](ui::TwwLocateDlg *dialog) { wwLocateDialog1InitDialog(dialog); };

    wwFilterDialog1 = new ui::TwwFilterDialog(this);
    wwFilterDialog1->setObjectName(QStringLiteral("wwFilterDialog1"));
    wwFilterDialog1->SetCaption(QStringLiteral("Filtrar"));
    wwFilterDialog1->SetSortFields(ui::fsSortByFieldNo);
    wwFilterDialog1->SetDefaultMatchType(ui::mtPartialMatchStart);
    wwFilterDialog1->SetDefaultFilterBy(ui::fbSmartFilter);
    wwFilterDialog1->SetDefaultField(QStringLiteral("Nome"));

    // The report helper itself is local; only its pipeline and report pointers are kept.
    const TRelatorioCadastro relatorio(m_membro.relatorio(), nullptr, this);
    ppDBPipeline1 = relatorio.ppDBPipeline1;
    ppReport1 = relatorio.ppReport1;

    using F = TFrmMntBase;
    ui::On(BitBtn2, &QPushButton::clicked, this, &F::BitBtn2Click);
    ui::On(BitBtn3, &QPushButton::clicked, this, &F::BitBtn3Click);
    ui::On(BitBtn4, &QPushButton::clicked, this, &F::BitBtn4Click);
    ui::On(BitBtn8, &QPushButton::clicked, this, &F::BitBtn8Click);
    ui::On(BitBtn5, &QPushButton::clicked, this, &F::BitBtn5Click);
    ui::On(BitBtn6, &QPushButton::clicked, this, &F::BitBtn6Click);
    ui::On(BitBtn7, &QPushButton::clicked, this, &F::BitBtn7Click);
    ui::On(BitBtn1, &QPushButton::clicked, this, &F::BitBtn1Click);
}

void TFrmMntBase::AdicionaBotao(QPushButton *button)
{
    // The cast relies on Panel1 holding the QHBoxLayout made in the constructor.
    auto *topo = static_cast<QHBoxLayout *>(m_botoes->layout());
    // After "I&mprimir", before the stretch and the navigator.
    topo->insertWidget(topo->indexOf(BitBtn7) + 1, button);
    // Each added button goes right after Imprimir, so with two buttons added, the later one comes
    // first in both layout and tab order.
    setTabOrder(BitBtn7, button);
}

void TFrmMntBase::fixaTamanho()
{
    // Fixed, as the edit windows, at least as wide as the buttons need.
    setMinimumSize(0, 0);
    // Both limits are cleared before resizing, so a repeat call from FormShow can still change the
    // size.
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    // The window is at least 900 by 560; for example, a hint of 1010 by 500 gives 1010 by 560.
    resize(QSize(900, 560).expandedTo(sizeHint()));
    SetFixedBorder();
}

void TFrmMntBase::ligaDados()
{
    // The data module exists only after the windows may have been made, so
    // the components are bound at the first show.
    if (m_ligado)
        return;
    // m_ligado makes the binding happen once per window, and the member's source is only asked for
    // at this point.
    ui::TDataSource *fonte = m_membro.fonte();
    JvDBGrid1->SetDataSource(fonte);
    JvDBGrid1->ClearColumns();
    for (const QString &campo : std::as_const(m_membro.colunas))
        JvDBGrid1->AddColumn(campo);
    DBNavigator1->SetDataSource(fonte);
    wwLocateDialog1->SetDataSource(fonte);
    wwFilterDialog1->SetDataSource(fonte);
    ppDBPipeline1->SetDataSource(fonte);
    m_ligado = true;
}

void TFrmMntBase::FormShow()
{
    ligaDados();
    // The style gives the buttons their size only now.
    fixaTamanho();
    ui::CenterOnScreen(this);
    // Set at each show, so the grid and the Nome-based dialogs start in name order.
    m_membro.tabela()->SetIndexFieldNames(QStringLiteral("Nome"));
    JvDBGrid1->setFocus();
}

void TFrmMntBase::FormClose()
{
    db::TTable *t = m_membro.tabela();
    // Both the filter text and the filtered flag are reset, so the table's next use starts
    // unfiltered.
    t->SetFilter(QString());
    t->SetFiltered(false);
}

bool TFrmMntBase::TemLinha()
{
    db::TTable *t = m_membro.tabela();
    // An inactive table counts as having no row, just like an empty one: the message is shown and
    // the caller does nothing.
    if (t->Active() && !t->IsEmpty())
        return true;
    ui::ShowMessage(TextoSemRegistro());
    return false;
}

void TFrmMntBase::mostraCadastro(int tag)
{
    TFrmCadBase *cad = m_membro.cadastro();
    // The tag is the only thing that differs between include (1), change (2) and view (3) here.
    cad->SetTag(tag);
    cad->ShowModal();
}

// Including needs no current row, so it skips the TemLinha check.
void TFrmMntBase::BitBtn2Click() { mostraCadastro(1); }

void TFrmMntBase::BitBtn3Click()
{
    if (TemLinha())
        mostraCadastro(2);
}

void TFrmMntBase::BitBtn8Click()
{
    if (TemLinha())
        mostraCadastro(3);
}

void TFrmMntBase::BitBtn4Click()
{
    if (!TemLinha())
        return;
    // The row is deleted only after Yes; answering No leaves it in place.
    if (ui::MessageDlg(m_membro.perguntaExclusao, ui::Icon::Question, ui::btYes | ui::btNo)
        == ui::mrYes)
        m_membro.tabela()->Delete();
}

void TFrmMntBase::BitBtn5Click() { wwLocateDialog1->Execute(); }

void TFrmMntBase::wwLocateDialog1InitDialog(ui::TwwLocateDlg *dialog)
{
    // Focus goes to the value to search, so typing starts at once.
    dialog->SearchValue->setFocus(Qt::OtherFocusReason);
}

void TFrmMntBase::BitBtn6Click() { wwFilterDialog1->Execute(); }

void TFrmMntBase::BitBtn7Click()
{
    db::TTable *t = m_membro.tabela();
    // The guard holds the table's linked controls disabled while the report prints, until it
    // leaves scope.
    const ui::gridpack::ControlsDisabled parado(t);
    ppReport1->Print();
}

// Fechar is also bound to Escape through SetCancelButton in the constructor.
void TFrmMntBase::BitBtn1Click() { Close(); }
