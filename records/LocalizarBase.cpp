#include "records/LocalizarBase.h"

#include "platform/db/Table.h"
#include "platform/ui/DbDataSource.h"
#include "platform/ui/DbGrid.h"
#include "platform/ui/Edit.h"
#include "platform/ui/Placement.h"
#include "shell/VekEnterTab.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

TFrmLocalizarBase::TFrmLocalizarBase(
    const QString &formName, const QString &caption, QWidget *parent)
    : ui::TForm(parent)
{
    setObjectName(formName);
    SetCaption(caption);

    Label1 = new QLabel(QStringLiteral("Pesquisar Nome"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    EdNome = new ui::TMaskEdit(this);
    EdNome->setObjectName(QStringLiteral("EdNome"));
    EdNome->SetCharCase(ui::ecUpperCase);
    Label1->setBuddy(EdNome);

    JvDBGrid1 = new ui::TDBGrid(this);
    JvDBGrid1->setObjectName(QStringLiteral("JvDBGrid1"));
    JvDBGrid1->SetRowSelect(true);

    BitBtn1 = new QPushButton(QStringLiteral("&OK"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setAutoDefault(false);
    SetButtonModalResult(BitBtn1, ui::mrOk);
    BitBtn2 = new QPushButton(QStringLiteral("&Cancelar"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn2->setAutoDefault(false);
    SetButtonModalResult(BitBtn2, ui::mrCancel);
    SetCancelButton(BitBtn2);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(EdNome);
    layout->addWidget(JvDBGrid1, 1);
    auto *botoes = new QHBoxLayout;
    botoes->addStretch();
    botoes->addWidget(BitBtn1);
    botoes->addWidget(BitBtn2);
    layout->addLayout(botoes);
    resize(640, 420);

    // Name edit first, grid second in the tab order.
    setTabOrder(EdNome, JvDBGrid1);
    setTabOrder(JvDBGrid1, BitBtn1);
    setTabOrder(BitBtn1, BitBtn2);

    VekEnterTab1 = new TVekEnterTab(this);
    VekEnterTab1->setObjectName(QStringLiteral("VekEnterTab1"));
    VekEnterTab1->SetEnterAsTab(true);

    ui::OnExit(EdNome, this, [this] { EdNomeExit(); });
}

void TFrmLocalizarBase::ligaGrade()
{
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
