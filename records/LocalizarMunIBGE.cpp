#include "records/LocalizarMunIBGE.h"

#include "datastore/Dados.h"
#include "datastore/Funcoes.h"
#include "platform/ui/DbDataSource.h"
#include "platform/ui/DbGrid.h"
#include "platform/ui/Edit.h"
#include "platform/ui/Guard.h"
#include "platform/ui/Placement.h"
#include "platform/ui/WaitCursor.h"
#include "records/LocalizarBase.h"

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

    EdNome = new ui::TEdit(this);
    const TControlesLocalizar c = MontaLocalizar(
        this, EdNome, QStringLiteral("btn1"), QStringLiteral("btn2"), QSize(560, 400));
    Label1 = c.Label1;
    JvDBGrid1 = c.JvDBGrid1;
    btn1 = c.ok;
    btn2 = c.cancelar;
    VekEnterTab1 = c.VekEnterTab1;
    // "%" + name + "%" must fit the 60 characters the server compares.
    EdNome->setMaxLength(58);
    JvDBGrid1->SetAlternateRowColor(QColor(0xEE, 0xF3, 0xFA));
    JvDBGrid1->SetDataSource(dsBusca);
    JvDBGrid1->AddColumn(QStringLiteral("COD_IBGE"), QStringLiteral("Cód.IBGE"));
    JvDBGrid1->AddColumn(QStringLiteral("MUNICIPIO"), QStringLiteral("Cidade"));
    JvDBGrid1->AddColumn(QStringLiteral("UF"), QStringLiteral("UF"));

    ui::On(EdNome, &QLineEdit::textChanged, this, &TFrmLocalizarMunIBGE::EdNomeChange);
}

void TFrmLocalizarMunIBGE::FormShow()
{
    ui::CenterOnScreen(this);
    m_pronto = false;

    // The server is reached over the network: a first connection, or one
    // to a server that does not answer, takes a while.
    ui::TWaitCursor ocupado;

    // The connection stays open from one lookup to the next.
    remotedb::TConnection *conexao = Dm->Coneccao;
    if (!conexao->Connected()) {
        conexao->Disconnect();
        conexao->SetUseMetadata(false);
        conexao->Connect();
    }

    // The search query, prepared once for every lookup of this showing.
    qrBusca->Close();
    qrBusca->SetConnection(conexao);
    qrBusca->SetSQL(kBusca);
    qrBusca->SetParam(
        QStringLiteral("BUSCA"), QStringLiteral("%") + EdNome->Text() + QStringLiteral("%"));
    qrBusca->Prepare();
    m_pronto = true;

    // Emptying the edit runs the search handler, which leaves the query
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
    ui::TWaitCursor ocupado;
    qrBusca->Open();
}
