/*
 * Shared helpers for the authorisation windows. They build the operator's message texts, lay out
 * labelled fields with locate buttons, and fill the seller's fields from the sellers' table. They
 * also take the pharmacy's credentials from the settings, set up search and filter dialogs over
 * the authorisations, and cancel a table's pending edit. Most read the global `Dm` tables, so
 * those tables must be open. A service call should first get the counter window's client and check
 * it with `ServicoAutorizacaoConfigurado`.
 */
#include "authorisation/TelasAutorizacao.h"

#include "authorisation/FarmaciaPopular.h"
#include "authorisation/ServicoSolicitacaoWS1.h"
#include "datastore/Dados.h"
#include "platform/db/DataSet.h"
#include "platform/soap/HTTPRIO.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Edit.h"
#include "platform/ui/FilterDialog.h"
#include "platform/ui/LocateDialog.h"
#include "records/LocalizarVendedor.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

QString MensagemFeitoMas(const QString &feito, const QString &falha, const QString &descricao,
    const QStringList &linhas, Seguimento seguimento)
{
    // Builds the first line as "feito, mas falha", e.g. "A NFC-e nº 42 foi autorizada, mas a venda
    // não pôde ser gravada.", then the description line and one line per entry of `linhas`.
    QString texto
        = feito + QStringLiteral(", mas ") + falha + kQuebra + kDescricaoErro + descricao + kQuebra;
    for (const QString &linha : linhas)
        texto += linha + kQuebra;
    // The closing advice ends without a line break, so callers can append further lines after it.
    return texto
        + (seguimento == Seguimento::NaoRefacaVenda
                ? QStringLiteral("Não refaça a venda.")
                : QStringLiteral("A autorização será confirmada normalmente."));
}

QWidget *CampoRotulado(const QString &rotulo, QWidget *controle, QWidget *ao_lado)
{
    auto *box = new QWidget;
    auto *v = new QVBoxLayout(box);
    // With zero margins and a 2-pixel gap, the label sits tight above its field.
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(2);
    auto *label = new QLabel(rotulo);
    // Makes the label's mnemonic move the focus to the field.
    label->setBuddy(controle);
    v->addWidget(label);
    if (ao_lado) {
        auto *h = new QHBoxLayout;
        h->setSpacing(2);
        // The stretch factor gives the field all the spare width; the button keeps its own size.
        h->addWidget(controle, 1);
        h->addWidget(ao_lado);
        v->addLayout(h);
    } else {
        v->addWidget(controle);
    }
    return box;
}

QToolButton *BotaoLocalizar(const QString &name, const QString &hint)
{
    auto *b = Nomeado(new QToolButton, name);
    b->setAutoRaise(true);
    // Tabbing between fields skips the button, which is reached only by the mouse.
    b->setFocusPolicy(Qt::NoFocus);
    b->setToolTip(hint);
    b->setText(QStringLiteral("..."));
    b->setIcon(b->style()->standardIcon(QStyle::SP_FileDialogContentsView));
    return b;
}

void MostraVendedor(const QString &cpf, ui::TEdit *nome, ui::TEdit *senha)
{
    // `Locate` moves the sellers' table to the matching row, and the fields are read from that
    // current row. With no match, both edits are cleared so the previous seller's name and
    // password do not stay shown.
    if (Dm->TbVendedores->Locate(QStringLiteral("CPF"), cpf)) {
        nome->SetText(Dm->TbVendedoresNome->AsString());
        senha->SetText(Dm->TbVendedoresSenha_Vendedor->AsString());
    } else {
        nome->Clear();
        senha->Clear();
    }
}

void EscolheVendedor(ui::TMaskEdit *cpf, ui::TEdit *nome, ui::TEdit *senha)
{
    if (FrmLocalizarVendedor->ShowModal() != ui::mrOk)
        return;
    // Reads the sellers' table's current row, which the locate window left on the chosen seller.
    cpf->SetText(Dm->TbVendedoresCPF->AsString());
    nome->SetText(Dm->TbVendedoresNome->AsString());
    senha->SetText(Dm->TbVendedoresSenha_Vendedor->AsString());
    senha->setFocus(Qt::OtherFocusReason);
}

void PreencheUsuario(
    UsuarioFarmaciaDTO &usuario, const QString &cpfVendedor, const QString &senhaVendedor)
{
    usuario.usuarioFarmacia = Dm->TbConfigUsuario_FP->AsString();
    usuario.senhaFarmacia = Dm->TbConfigSenha_FP->AsString();
    usuario.usuarioVendedor = cpfVendedor;
    usuario.senhaVendedor = senhaVendedor;
}

soap::THTTPRIO *ClienteServicoAutorizacao()
{
    // Throws instead of returning null, so callers never need to check the client.
    if (!FrmFarmaciaPopular)
        throw sys::Exception(
            QStringLiteral("A janela de Autorização não existe: o serviço não pode ser chamado."));
    return FrmFarmaciaPopular->HR1;
}

bool ServicoAutorizacaoConfigurado(soap::THTTPRIO *cliente)
{
    // An empty endpoint means the address was never configured; the message names the configured
    // environment and service version.
    if (!cliente->Endpoint().isEmpty())
        return true;
    ui::ShowMessage(MensagemServicoNaoConfigurado(
        Dm->TbConfigAmbiente->AsString(), Dm->TbConfigVersao_WS->AsString()));
    return false;
}

QString MensagemErroEstorno(const ConfirmacaoEstornoDTO &resposta)
{
    QString mensagem = QStringLiteral("Ocorreu um Erro no Estorno.\r\n")
        + resposta.inSituacaoEstorno + QLatin1Char(' ') + resposta.descMensagemErro;
    // An answer may carry no item: nothing is read past its list.
    if (!resposta.arrMedicamentoDTO.empty() && resposta.arrMedicamentoDTO.front())
        mensagem
            += QStringLiteral("\r\n") + resposta.arrMedicamentoDTO.front()->inAutorizacaoEstorno;
    return mensagem;
}

ui::TwwLocateDialog *PesquisaAutorizacoes(QObject *dono)
{
    auto *d = new ui::TwwLocateDialog(dono);
    d->setObjectName(QStringLiteral("wwLocateDialog1"));
    d->SetCaption(QStringLiteral("Pesquisar"));
    d->SetDataSource(Dm->DsAutorizacoes);
    d->SetSearchField(QStringLiteral("Nome_Paciente"));
    // Matches from the start of the name, ignoring case, so "mar" finds "Maria".
    d->SetMatchType(ui::mtPartialMatchStart);
    d->SetCaseSensitive(false);
    d->SetSortFields(ui::fsSortByFieldName);
    d->SetDefaultButton(ui::dbFindNext);
    d->SetShowMessages(true);
    return d;
}

ui::TwwFilterDialog *FiltroAutorizacoes(QObject *dono)
{
    auto *d = new ui::TwwFilterDialog(dono);
    d->setObjectName(QStringLiteral("wwFilterDialog1"));
    d->SetCaption(QStringLiteral("Filtrar"));
    d->SetDataSource(Dm->DsAutorizacoes);
    d->SetDefaultField(QStringLiteral("Nome_Paciente"));
    d->SetDefaultMatchType(ui::mtPartialMatchStart);
    d->SetDefaultFilterBy(ui::fbSmartFilter);
    d->SetSortFields(ui::fsSortByFieldNo);
    return d;
}

QString MaiusculasAZ(const QString &texto)
{
    QString r = texto;
    for (QChar &c : r)
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - (u'a' - u'A'));
    return r;
}

void DescartaPendente(db::TDataSet *tabela)
{
    // Cancels only an open insert or edit, so calling this after a successful post, or on a closed
    // table, does nothing.
    if (tabela->Active() && (tabela->State() == db::dsInsert || tabela->State() == db::dsEdit))
        tabela->Cancel();
}
