/*
 * Builds and runs the manual reversal window: a note on when to use it, a masked authorisation
 * number, ten EAN and quantity pairs laid out in a grid, and the seller's CPF and password.
 * FormShow empties every field each time the window appears. The reverse button asks for
 * confirmation, checks that the authorisation service is configured, then fills an EstornoDTO from
 * the pharmacy CNPJ setting, the typed number and the pairs, sends it, and only shows the answer.
 * The edits of each pair are reachable three ways: the numbered fields, the m_ean and m_qtAut
 * arrays, and EAN(n) and QtAut(n); all of them point at the same widgets.
 */
#include "authorisation/EstornoAutManual.h"

#include "authorisation/ServicoSolicitacaoWS1.h"
#include "authorisation/TelasAutorizacao.h"
#include "datastore/Dados.h"
#include "platform/ui/Edit.h"
#include "platform/ui/Fonts.h"
#include "platform/ui/Guard.h"
#include "platform/ui/Memo.h"
#include "platform/ui/Placement.h"
#include "shell/Aguarde.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <memory>

// Cleared by the destructor, but only while it still points at the instance being destroyed.
TFrmEstornoManual *FrmEstornoManual = nullptr;

namespace {

// The quantity of pair `par` as a whole decimal number; anything else (an
// empty text included) is a conversion error and nothing is sent.
int quantidade(const QString &texto, int par)
{
    bool ok = false;
    // Leading and trailing blanks are trimmed first, so " 3 " gives 3, while "3.5" or "3a" fails
    // and raises the error below.
    const int n = texto.trimmed().toInt(&ok, 10);
    // Raised inside BitBtn4Click's try block while the request is still being built, before the
    // service is called.
    if (!ok)
        throw sys::Exception(
            QStringLiteral("\"%1\" não é um número inteiro válido (Qtd. Autorizada do %2º) "
                           "medicamento).")
                .arg(texto)
                .arg(par));
    return n;
}

} // namespace

TFrmEstornoManual::TFrmEstornoManual(QWidget *parent)
    : ui::TForm(parent)
{
    setObjectName(QStringLiteral("FrmEstornoManual"));
    setFont(ui::FormFont(10));
    SetCaption(QStringLiteral("Estorno Manual de Autorização"));
    montaTela();
}

TFrmEstornoManual::~TFrmEstornoManual()
{
    // A second window destroyed later leaves the global alone, because it points at some other
    // instance.
    if (FrmEstornoManual == this)
        FrmEstornoManual = nullptr;
}

void TFrmEstornoManual::montaTela()
{
    auto *raiz = new QVBoxLayout(this);

    Memo1 = Nomeado(new ui::TMemo, QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->SetTabStop(false);
    Memo1->SetLines({
        QStringLiteral("Atenção: Usar este estorno somente se ocorreu um erro na Autorização do "),
        QStringLiteral(
            "Medicamento, onde o cupom fiscal foi cancelado e não foi registrado no programa, "),
        QStringLiteral("mas a autorização está registrada no site da Farmácia Popular."),
        QString(),
        QStringLiteral(
            "Os dados a ser informados devem ser consultados no site da Farmácia Popular, em "),
        QStringLiteral("\"Consulta das Autorizações Consolidadas\"."),
    });
    QFont negrito = Memo1->font();
    negrito.setBold(true);
    Memo1->setFont(negrito);
    // Leaves room for seven line spacings, one more than the six lines set above, plus 12 pixels.
    Memo1->setFixedHeight(Memo1->fontMetrics().lineSpacing() * 7 + 12);
    raiz->addWidget(Memo1);

    EdAutorizacao = Nomeado(new ui::TMaskEdit, QStringLiteral("EdAutorizacao"));
    EdAutorizacao->SetEditMask(QStringLiteral("999\\.999\\.999\\.999\\.999;1;_"));
    EdAutorizacao->SetCharCase(ui::ecUpperCase);
    // 19 characters are fifteen digits plus the four dots of the mask.
    EdAutorizacao->setMaxLength(19);
    auto *rotuloAut = new QLabel(QStringLiteral("Número da Autorização"));
    rotuloAut->setBuddy(EdAutorizacao);
    auto *linhaAut = new QHBoxLayout;
    linhaAut->addWidget(rotuloAut);
    linhaAut->addWidget(EdAutorizacao);
    linhaAut->addStretch();
    raiz->addLayout(linhaAut);

    // Ten pairs in two columns of five: number, EAN, quantity.
    auto *pares = new QGridLayout;
    for (int coluna = 0; coluna < 2; ++coluna) {
        pares->addWidget(new QLabel(QStringLiteral("EAN Medicamento")), 0, coluna * 3 + 1);
        pares->addWidget(new QLabel(QStringLiteral("Qtd. Autorizada")), 0, coluna * 3 + 2);
    }
    for (int i = 0; i < kPares; ++i) {
        // The first pair has no suffix, so its names are "EdEAN" and "EdQtAut"; the second gets
        // "2", up to "10" for the tenth.
        const QString sufixo = i == 0 ? QString() : QString::number(i + 1);
        auto *ean = Nomeado(new ui::TEdit, QStringLiteral("EdEAN") + sufixo);
        ean->SetCharCase(ui::ecUpperCase);
        auto *qt = Nomeado(new ui::TEdit, QStringLiteral("EdQtAut") + sufixo);
        qt->SetCharCase(ui::ecUpperCase);
        m_ean[i] = ean;
        m_qtAut[i] = qt;
        auto *rotulo = new QLabel(QStringLiteral("%1º)").arg(i + 1));
        rotulo->setBuddy(ean);
        // Pairs 1 to 5 fill rows 1 to 5 of the left block and pairs 6 to 10 the right block. For
        // example, i = 7 gives row 3 and columns 3, 4 and 5. Row 0 holds the column titles.
        const int linha = 1 + i % 5;
        const int coluna = (i / 5) * 3;
        pares->addWidget(rotulo, linha, coluna);
        pares->addWidget(ean, linha, coluna + 1);
        pares->addWidget(qt, linha, coluna + 2);
    }
    // The named fields and the arrays must keep pointing at the same edits: FormShow and
    // BitBtn4Click go through the arrays only.
    EdEAN = m_ean[0];
    EdEAN2 = m_ean[1];
    EdEAN3 = m_ean[2];
    EdEAN4 = m_ean[3];
    EdEAN5 = m_ean[4];
    EdEAN6 = m_ean[5];
    EdEAN7 = m_ean[6];
    EdEAN8 = m_ean[7];
    EdEAN9 = m_ean[8];
    EdEAN10 = m_ean[9];
    EdQtAut = m_qtAut[0];
    EdQtAut2 = m_qtAut[1];
    EdQtAut3 = m_qtAut[2];
    EdQtAut4 = m_qtAut[3];
    EdQtAut5 = m_qtAut[4];
    EdQtAut6 = m_qtAut[5];
    EdQtAut7 = m_qtAut[6];
    EdQtAut8 = m_qtAut[7];
    EdQtAut9 = m_qtAut[8];
    EdQtAut10 = m_qtAut[9];
    raiz->addLayout(pares);

    EdCPFVendedor = Nomeado(new ui::TMaskEdit, QStringLiteral("EdCPFVendedor"));
    EdCPFVendedor->SetEditMask(QStringLiteral("999\\.999\\.999\\-99;0;_"));
    EdCPFVendedor->SetCharCase(ui::ecUpperCase);
    // 14 characters are the eleven CPF digits plus the two dots and the dash of the mask.
    EdCPFVendedor->setMaxLength(14);
    EdSenhaVendedor = Nomeado(new ui::TEdit, QStringLiteral("EdSenhaVendedor"));
    EdSenhaVendedor->SetPasswordChar(QLatin1Char('#'));
    auto *linhaVendedor = new QHBoxLayout;
    for (auto [rotulo, edit] :
        {std::pair<QString, QWidget *> {QStringLiteral("CPF Vendedor"), EdCPFVendedor},
            {QStringLiteral("Senha Vendedor"), EdSenhaVendedor}}) {
        auto *l = new QLabel(rotulo);
        l->setBuddy(edit);
        linhaVendedor->addWidget(l);
        linhaVendedor->addWidget(edit);
    }
    linhaVendedor->addStretch();
    raiz->addLayout(linhaVendedor);

    BitBtn4 = Nomeado(
        new QPushButton(QStringLiteral("&Estornar Autorização")), QStringLiteral("BitBtn4"));
    BitBtn4->setAutoDefault(false);
    BitBtn4->setIcon(style()->standardIcon(QStyle::SP_DialogApplyButton));
    BitBtn1 = Nomeado(new QPushButton(QStringLiteral("Fecha&r")), QStringLiteral("BitBtn1"));
    BitBtn1->setAutoDefault(false);
    BitBtn1->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
    // Makes Close the button that Escape triggers; it only closes the window.
    SetCancelButton(BitBtn1);
    auto *botoes = new QHBoxLayout;
    botoes->addWidget(BitBtn4);
    botoes->addStretch();
    botoes->addWidget(BitBtn1);
    raiz->addLayout(botoes);

    // Tab order: number, the pairs in order, seller, buttons.
    QList<QWidget *> ordem {EdAutorizacao};
    for (int i = 0; i < kPares; ++i)
        ordem << m_ean[i] << m_qtAut[i];
    ordem << EdCPFVendedor << EdSenhaVendedor << BitBtn4 << BitBtn1;
    // Chains each widget to the one after it, so Tab goes from the number through EAN 1, quantity
    // 1, EAN 2 and so on to the buttons.
    for (int i = 1; i < ordem.size(); ++i)
        setTabOrder(ordem[i - 1], ordem[i]);

    ui::On(BitBtn4, &QPushButton::clicked, this, &TFrmEstornoManual::BitBtn4Click);
    ui::On(BitBtn1, &QPushButton::clicked, this, &TFrmEstornoManual::BitBtn1Click);
}

void TFrmEstornoManual::FormShow()
{
    // Everything typed earlier is cleared on every show, so a reversal sent before never stays
    // filled in for the next one.
    ui::CenterOnScreen(this);
    EdAutorizacao->Clear();
    for (ui::TEdit *e : m_ean)
        e->Clear();
    for (ui::TEdit *e : m_qtAut)
        e->Clear();
    EdCPFVendedor->Clear();
    EdSenhaVendedor->Clear();
    EdAutorizacao->setFocus(Qt::OtherFocusReason);
}

void TFrmEstornoManual::BitBtn1Click()
{
    Close();
}

void TFrmEstornoManual::BitBtn4Click()
{
    // Only an explicit No stops here; the service check below can still end the click without
    // sending anything.
    if (ui::MessageDlg(
            QStringLiteral("Confirma o Estorno?"), ui::Icon::Question, ui::btYes | ui::btNo)
        == ui::mrNo)
        return;
    // Not a failure to reach the service: nothing would be sent.
    if (!ServicoAutorizacaoConfigurado(ClienteServicoAutorizacao()))
        return;

    try {
        // Both endings below hide the wait window again: after the answer and in the catch block.
        FrmAguarde->Mostra(kComunicandoServico);

        std::shared_ptr<ServicoSolicitacaoWS> servico
            = GetServicoSolicitacaoWS(ClienteServicoAutorizacao());
        UsuarioFarmaciaDTO usuario;
        // Seller credentials are read from the edits as typed; no local check of the CPF is done
        // here.
        PreencheUsuario(usuario, EdCPFVendedor->Text(), EdSenhaVendedor->Text());

        EstornoDTO estorno;
        estorno.nuCnpj = Dm->TbConfigCNPJ_Farmacia->AsString();
        // As shown: with its dots, blanks for digits not typed.
        estorno.nuAutorizacao = EdAutorizacao->Text();
        // Pair 1 always; a later pair only with an EAN.
        for (int i = 0; i < kPares; ++i) {
            // A later pair whose EAN is blank is skipped even if its quantity is filled, so that
            // quantity is never parsed. The first pair's quantity is always parsed, so leaving it
            // empty stops the whole request.
            if (i > 0 && m_ean[i]->Text().isEmpty())
                continue;
            auto item = std::make_shared<MedicamentoDTO>();
            item->coCodigoBarra = m_ean[i]->Text();
            // The pair number shown in the error message is counted from 1 (i + 1).
            item->qtDevolvida = quantidade(m_qtAut[i]->Text(), i + 1);
            estorno.arrMedicamentoDTO.push_back(std::move(item));
        }

        std::unique_ptr<ConfirmacaoEstornoDTO> resposta
            = CallWithRetry([&] { return servico->executarEstorno(estorno, usuario); });

        FrmAguarde->Esconde();

        // Only the situation "00E" counts as success; any other value is shown through
        // MensagemErroEstorno.
        if (resposta->inSituacaoEstorno != QStringLiteral("00E")) {
            ui::ShowMessage(MensagemErroEstorno(*resposta));
        } else {
            // On success the service's reversal number is appended to the message.
            ui::ShowMessage(QStringLiteral("Estorno Efetuado com Sucesso. ") + resposta->nuEstorno);
        }
    } catch (const std::exception &e) {
        FrmAguarde->Esconde();
        ui::ShowMessage(QStringLiteral("Ocorreu um Erro na Comunicação com o DataSus.\r\n"
                                       "Descrição do Erro: ")
            + sys::MessageOf(e));
    }
}
