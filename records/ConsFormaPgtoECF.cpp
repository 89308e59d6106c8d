/*
 * Each time the window opens, it reads the payment forms from the fiscal printer and lists them.
 * The data module configures and activates the printer, then loads its forms. Each form with a
 * description becomes one memo line showing its index and whether it allows a linked receipt. The
 * printer is deactivated whether the read succeeds or fails, and a failure is reported in a
 * message box.
 */
#include "records/ConsFormaPgtoECF.h"

#include "datastore/Dados.h"
#include "platform/ecf/ECF.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Guard.h"
#include "platform/ui/Memo.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

TFrmConsFormaPgtoECF *FrmConsFormaPgtoECF = nullptr;

TFrmConsFormaPgtoECF::TFrmConsFormaPgtoECF(QWidget *parent)
    : ui::TForm(parent)
{
    setObjectName(QStringLiteral("FrmConsFormaPgtoECF"));
    SetCaption(QStringLiteral("Formas de Pagamento Cadastradas na ECF"));

    Memo1 = new ui::TMemo(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setFixedSize(449, 196);
    Memo1->SetTabStop(false);
    Memo1->setLineWrapMode(QTextEdit::NoWrap);
    BitBtn1 = new QPushButton(QStringLiteral("Fe&char"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Memo1);
    auto *botoes = new QHBoxLayout;
    botoes->addStretch();
    botoes->addWidget(BitBtn1);
    layout->addLayout(botoes);

    // Escape closes the window through the Fechar button.
    SetCancelButton(BitBtn1);
    ui::On(BitBtn1, &QPushButton::clicked, this, &TFrmConsFormaPgtoECF::BitBtn1Click);
}

void TFrmConsFormaPgtoECF::FormShow()
{
    try {
        // Configuration, activation and loading run in this order, and an exception from any of
        // them jumps straight to the handler below.
        Dm->ConfiguraECF();
        Dm->ECF->Ativar();
        Dm->ECF->CarregaFormasPagamento();
        Memo1->Clear();
        // Slots with an empty description are skipped. For example, index "01" with "DINHEIRO" and
        // linking allowed gives "Forma Pagto: 01 -> DINHEIRO  Permite Vinculado: S".
        for (const ecf::TFormaPagamento &forma : Dm->ECF->FormasPagamento()) {
            if (forma.Descricao.isEmpty())
                continue;
            Memo1->AddLine(QStringLiteral("Forma Pagto: ") + forma.Indice + QStringLiteral(" -> ")
                + forma.Descricao + QStringLiteral("  Permite Vinculado: ")
                + (forma.PermiteVinculado ? QStringLiteral("S") : QStringLiteral("N")));
        }
        // The dashed line closes the list, so a memo holding only this line means no slot had a
        // description.
        Memo1->AddLine(QStringLiteral("-------------------------------------------"));
        Dm->ECF->Desativar();
    } catch (const std::exception &e) {
        // Deactivated here too, so a failed read does not leave the printer active; only
        // std::exception is caught.
        Dm->ECF->Desativar();
        ui::ShowMessage(
            QStringLiteral("Ocorreu um Erro na Consulta das Formas de Pagamento.\nErro: ")
            + sys::MessageOf(e));
    }
}

void TFrmConsFormaPgtoECF::BitBtn1Click()
{
    Close();
}
