/*
 * Builds the controls shared by the find windows and gives the classes derived from
 * TFrmLocalizarBase their find-by-name behaviour. MontaLocalizar creates the caption, the grid,
 * the OK/Cancel pair and the Enter-as-Tab helper around an edit the caller made, and returns them
 * for the caller to keep. At each show the base class binds the grid to the subclass's data
 * source, orders the table by Nome and clears the edit. Leaving the edit moves the table to the
 * first name beginning with its text.
 */
#include "records/LocalizarBase.h"

#include "platform/db/Table.h"
#include "platform/ui/DbDataSource.h"
#include "platform/ui/DbGrid.h"
#include "platform/ui/Edit.h"
#include "platform/ui/Placement.h"
#include "shell/VekEnterTab.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

TControlesLocalizar MontaLocalizar(ui::TForm *form, ui::TEdit *edNome, const QString &nomeOk,
    const QString &nomeCancelar, const QSize &tamanho)
{
    TControlesLocalizar c;
    c.Label1 = new QLabel(QStringLiteral("Pesquisar Nome"), form);
    c.Label1->setObjectName(QStringLiteral("Label1"));
    edNome->setObjectName(QStringLiteral("EdNome"));
    edNome->SetCharCase(ui::ecUpperCase);
    c.Label1->setBuddy(edNome);

    c.JvDBGrid1 = new ui::TDBGrid(form);
    c.JvDBGrid1->setObjectName(QStringLiteral("JvDBGrid1"));
    c.JvDBGrid1->SetRowSelect(true);

    c.ok = new QPushButton(QStringLiteral("&OK"), form);
    c.ok->setObjectName(nomeOk);
    // Auto-default is off, so neither button turns into the default on focus and catches Enter.
    c.ok->setAutoDefault(false);
    // Both buttons end the modal window with their result, so the caller can tell mrOk from
    // mrCancel.
    form->SetButtonModalResult(c.ok, ui::mrOk);
    c.cancelar = new QPushButton(QStringLiteral("&Cancelar"), form);
    c.cancelar->setObjectName(nomeCancelar);
    c.cancelar->setAutoDefault(false);
    form->SetButtonModalResult(c.cancelar, ui::mrCancel);
    form->SetCancelButton(c.cancelar);

    auto *layout = new QVBoxLayout(form);
    layout->addWidget(c.Label1);
    layout->addWidget(edNome);
    // Stretch factor 1 gives the grid all the spare height.
    layout->addWidget(c.JvDBGrid1, 1);
    auto *botoes = new QHBoxLayout;
    botoes->addStretch();
    botoes->addWidget(c.ok);
    botoes->addWidget(c.cancelar);
    layout->addLayout(botoes);
    form->resize(tamanho);

    // Name edit first, grid second in the tab order.
    QWidget::setTabOrder(edNome, c.JvDBGrid1);
    QWidget::setTabOrder(c.JvDBGrid1, c.ok);
    QWidget::setTabOrder(c.ok, c.cancelar);

    c.VekEnterTab1 = new TVekEnterTab(form);
    c.VekEnterTab1->setObjectName(QStringLiteral("VekEnterTab1"));
    c.VekEnterTab1->SetEnterAsTab(true);
    return c;
}

TFrmLocalizarBase::TFrmLocalizarBase(
    const QString &formName, const QString &caption, QWidget *parent)
    : ui::TForm(parent)
{
    setObjectName(formName);
    SetCaption(caption);

    EdNome = new ui::TMaskEdit(this);
    const TControlesLocalizar c = MontaLocalizar(
        this, EdNome, QStringLiteral("BitBtn1"), QStringLiteral("BitBtn2"), QSize(640, 420));
    Label1 = c.Label1;
    JvDBGrid1 = c.JvDBGrid1;
    BitBtn1 = c.ok;
    BitBtn2 = c.cancelar;
    VekEnterTab1 = c.VekEnterTab1;

    // The locate runs when focus leaves the edit, for example when Enter moves on to the grid, not
    // at every key.
    ui::OnExit(EdNome, this, [this] { EdNomeExit(); });
}

void TFrmLocalizarBase::ligaGrade()
{
    // The grid is bound only once: later shows find it already on this source and keep its
    // columns.
    if (JvDBGrid1->DataSource() == Fonte())
        return;
    JvDBGrid1->SetDataSource(Fonte());
    JvDBGrid1->ClearColumns();
    for (const QString &campo : Colunas())
        JvDBGrid1->AddColumn(campo);
}

void TFrmLocalizarBase::FormShow()
{
    // The data module exists only after the windows' constructors may
    // have run, so the grid is bound at the first show.
    ligaGrade();
    ui::CenterOnScreen(this);
    db::TTable *tabela = Tabela();
    // Name order is the order the partial locate in EdNomeExit searches.
    tabela->SetIndexFieldNames(QStringLiteral("Nome"));
    tabela->First();
    EdNome->Clear();
    EdNome->setFocus();
}

void TFrmLocalizarBase::EdNomeExit()
{
    // Partial key only: the names are kept in capitals by this edit and by
    // the register windows.
    Tabela()->Locate(QStringLiteral("Nome"), EdNome->Text(), db::loPartialKey);
}
