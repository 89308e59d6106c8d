/*
 * Window that programs a payment form, named in an upper-case edit, into the fiscal printer. OK
 * asks for confirmation, then goes through Dm: configure the ECF, activate it, program the form,
 * deactivate it. Cancelar only closes.
 */
#include "records/ProgFormaPG.h"

#include "datastore/Dados.h"
#include "platform/ecf/ECF.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Edit.h"
#include "platform/ui/Guard.h"
#include "shell/VekEnterTab.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

TFrmProgFormaPG *FrmProgFormaPG = nullptr;

TFrmProgFormaPG::TFrmProgFormaPG(QWidget *parent)
    : ui::TForm(parent)
{
    setObjectName(QStringLiteral("FrmProgFormaPG"));
    SetCaption(QStringLiteral("Programar Forma de Pagamento na ECF"));

    Label1 = new QLabel(QStringLiteral("Forma Pagamento"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    EdForma = new ui::TEdit(this);
    EdForma->setObjectName(QStringLiteral("EdForma"));
    // Typed text is turned to upper case, and the edit starts with a default form name.
    EdForma->SetCharCase(ui::ecUpperCase);
    EdForma->SetText(QStringLiteral("DINHEIRO FP"));
    Label1->setBuddy(EdForma);
    OK = new QPushButton(QStringLiteral("OK"), this);
    OK->setObjectName(QStringLiteral("OK"));
    OK->setAutoDefault(false);
    BitBtn1 = new QPushButton(QStringLiteral("Cancelar"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setAutoDefault(false);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(EdForma);
    auto *botoes = new QHBoxLayout;
    botoes->addStretch();
    botoes->addWidget(OK);
    botoes->addWidget(BitBtn1);
    layout->addLayout(botoes);
    setMinimumWidth(300);

    VekEnterTab1 = new TVekEnterTab(this);
    VekEnterTab1->setObjectName(QStringLiteral("VekEnterTab1"));
    // Enter works as Tab, so it moves focus between controls. Neither button is auto-default.
    VekEnterTab1->SetEnterAsTab(true);

    ui::On(OK, &QPushButton::clicked, this, &TFrmProgFormaPG::OKClick);
    ui::On(BitBtn1, &QPushButton::clicked, this, &TFrmProgFormaPG::BitBtn1Click);
}

void TFrmProgFormaPG::OKClick()
{
    if (!ui::Confirm(QStringLiteral("Confirma a Programação da Forma de Pagamento?")))
        return;
    // The ECF must be configured and activated before programming. It is deactivated on both the
    // success path and the error path.
    try {
        Dm->ConfiguraECF();
        Dm->ECF->Ativar();
        Dm->ECF->ProgramaFormaPagamento(EdForma->Text(), true, QString());
        Dm->ECF->Desativar();
        ui::ShowMessage(QStringLiteral("Forma de Pagamento Programada"));
        // The window closes only on success. After an error it stays open with the typed name,
        // ready for another try.
        Close();
    } catch (const std::exception &e) {
        // Only std::exception is caught here. If Desativar throws inside this handler, that
        // exception leaves for the caller and the error message is not shown.
        Dm->ECF->Desativar();
        ui::ShowMessage(
            QStringLiteral("Ocorreu um Erro na Programação da Forma de Pagamento.\nErro: ")
            + sys::MessageOf(e));
    }
}

void TFrmProgFormaPG::BitBtn1Click()
{
    Close();
}
