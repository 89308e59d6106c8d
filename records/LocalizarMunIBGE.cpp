#include "records/LocalizarMunIBGE.h"

#include "datastore/Dados.h"
#include "datastore/Funcoes.h"
#include "platform/ui/DbDataSource.h"
#include "platform/ui/DbGrid.h"
#include "platform/ui/Edit.h"
#include "platform/ui/Guard.h"
#include "platform/ui/Placement.h"
#include "shell/VekEnterTab.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

TFrmLocalizarMunIBGE *FrmLocalizarMunIBGE = nullptr;

namespace {
// The collation compares accents and case loosely; the cast gives the name
// a character set the collation belongs to.
const QString kBusca = QStringLiteral(
    "select * from MUNICIPIOS where CAST(MUNICIPIO AS VARCHAR(60) CHARACTER SET ISO8859_1) "
    "COLLATE PT_BR like :BUSCA ");
} // namespace

TFrmLocalizarMunIBGE::TFrmLocalizarMunIBGE(QWidget *parent)
    : ui::TForm(parent)
{
    setObjectName(QStringLiteral("FrmLocalizarMunIBGE"));
    SetCaption(QStringLiteral("Localizar Cidade"));

    qrBusca = new remotedb::TQuery(this);
    qrBusca->setObjectName(QStringLiteral("qrBusca"));
    qrBuscaCOD_IBGE = qrBusca->AddField(QStringLiteral("COD_IBGE"), db::ftString, 7);
    qrBuscaCOD_IBGE->SetName(QStringLiteral("qrBuscaCOD_IBGE"));
    qrBuscaCOD_IBGE->SetRequired(true);
    qrBuscaCOD_IBGE->SetDisplayLabel(QStringLiteral("Cód.IBGE"));
    qrBuscaMUNICIPIO = qrBusca->AddField(QStringLiteral("MUNICIPIO"), db::ftString, 60);
    qrBuscaMUNICIPIO->SetName(QStringLiteral("qrBuscaMUNICIPIO"));
    qrBuscaMUNICIPIO->SetDisplayLabel(QStringLiteral("Cidade"));
    qrBuscaUF = qrBusca->AddField(QStringLiteral("UF"), db::ftString, 2);
    qrBuscaUF->SetName(QStringLiteral("qrBuscaUF"));
    qrBuscaUF->SetDisplayLabel(QStringLiteral("UF"));
    dsBusca = new ui::TDataSource(qrBusca, this);
    dsBusca->setObjectName(QStringLiteral("dsBusca"));

    Label1 = new QLabel(QStringLiteral("Pesquisar Nome"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    EdNome = new ui::TEdit(this);
    EdNome->setObjectName(QStringLiteral("EdNome"));
    EdNome->SetCharCase(ui::ecUpperCase);
    // "%" + name + "%" must fit the 60 characters the server compares.
    EdNome->setMaxLength(58);
    Label1->setBuddy(EdNome);

    JvDBGrid1 = new ui::TDBGrid(this);
    JvDBGrid1->setObjectName(QStringLiteral("JvDBGrid1"));
    JvDBGrid1->SetRowSelect(true);
    JvDBGrid1->SetAlternateRowColor(QColor(0xEE, 0xF3, 0xFA));
    JvDBGrid1->SetDataSource(dsBusca);
    JvDBGrid1->AddColumn(QStringLiteral("COD_IBGE"), QStringLiteral("Cód.IBGE"));
    JvDBGrid1->AddColumn(QStringLiteral("MUNICIPIO"), QStringLiteral("Cidade"));
    JvDBGrid1->AddColumn(QStringLiteral("UF"), QStringLiteral("UF"));

    btn1 = new QPushButton(QStringLiteral("&OK"), this);
    btn1->setObjectName(QStringLiteral("btn1"));
    btn1->setAutoDefault(false);
    SetButtonModalResult(btn1, ui::mrOk);
    btn2 = new QPushButton(QStringLiteral("&Cancelar"), this);
    btn2->setObjectName(QStringLiteral("btn2"));
    btn2->setAutoDefault(false);
    SetButtonModalResult(btn2, ui::mrCancel);
    SetCancelButton(btn2);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(EdNome);
    layout->addWidget(JvDBGrid1, 1);
    auto *botoes = new QHBoxLayout;
    botoes->addStretch();
    botoes->addWidget(btn1);
    botoes->addWidget(btn2);
    layout->addLayout(botoes);
    resize(560, 400);

    setTabOrder(EdNome, JvDBGrid1);
    setTabOrder(JvDBGrid1, btn1);
    setTabOrder(btn1, btn2);

    VekEnterTab1 = new TVekEnterTab(this);
    VekEnterTab1->setObjectName(QStringLiteral("VekEnterTab1"));
    VekEnterTab1->SetEnterAsTab(true);

    ui::On(EdNome, &QLineEdit::textChanged, this, &TFrmLocalizarMunIBGE::EdNomeChange);
}

void TFrmLocalizarMunIBGE::FormShow()
{
    ui::CenterOnScreen(this);
    m_pronto = false;

    // 1. The connection stays open from one lookup to the next.
    remotedb::TConnection *conexao = Dm->Coneccao;
    if (!conexao->Connected()) {
        conexao->Disconnect();
        conexao->SetUseMetadata(false);
        conexao->Connect();
    }

    // 2.
    qrBusca->Close();
    qrBusca->SetConnection(conexao);
    qrBusca->SetSQL(kBusca);
    qrBusca->SetParam(
        QStringLiteral("BUSCA"), QStringLiteral("%") + EdNome->Text() + QStringLiteral("%"));
    qrBusca->Prepare();
    m_pronto = true;

    // 3. Emptying the edit runs the search handler, which leaves the query
    // closed.
    EdNome->Clear();
    EdNome->setFocus();
}

void TFrmLocalizarMunIBGE::EdNomeChange()
{
    qrBusca->Close();
    // A show that could not reach the server has already said so; the
    // operator types the codes by hand instead of meeting the error again
    // at every key.
    if (!m_pronto)
        return;
    const QString texto = EdNome->Text();
    if (Vazio(texto))
        return;
    qrBusca->SetParam(QStringLiteral("BUSCA"), QStringLiteral("%") + texto + QStringLiteral("%"));
    qrBusca->Open();
}
