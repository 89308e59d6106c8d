/*
 * Edits the pharmacy's single record in the configuration table. FormShow opens the table if
 * needed and loads each edit. OK checks the CNPJ's digits and checks every other field for
 * emptiness, then writes the values through GravaRegistroConfig, asks the operator to restart and
 * calls EncerraAplicacao; a refused check aborts the click before anything is written. The "..."
 * button copies the city code, city and UF from the row chosen in the municipality search window.
 */
#include "records/CadFarmacia.h"

#include "datastore/Dados.h"
#include "datastore/Funcoes.h"
#include "platform/sys/Exception.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Edit.h"
#include "platform/ui/Guard.h"
#include "platform/ui/Placement.h"
#include "records/Encerramento.h"
#include "records/LocalizarMunIBGE.h"
#include "records/RegistroConfig.h"
#include "shell/VekEnterTab.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

// Starts as nullptr; nothing in this file assigns it.
TFrmCadFarmacia *FrmCadFarmacia = nullptr;

namespace {

// Returns the widget with its own type, so creating, naming and assigning a member fit in one
// expression.
template <class W> W *nomeia(W *widget, const char *name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// Unless told otherwise, the edit forces upper case; maxLength caps the number of characters
// typed.
ui::TEdit *edit(
    QWidget *parent, const char *name, int maxLength, ui::TEditCharCase charCase = ui::ecUpperCase)
{
    auto *e = nomeia(new ui::TEdit(parent), name);
    e->SetCharCase(charCase);
    e->setMaxLength(maxLength);
    return e;
}

// Masked edits get no length limit here, only the mask.
ui::TMaskEdit *maskEdit(QWidget *parent, const char *name, const QString &mask)
{
    auto *e = nomeia(new ui::TMaskEdit(parent), name);
    e->SetCharCase(ui::ecUpperCase);
    e->SetEditMask(mask);
    return e;
}

// Shows the message of a failed check on `edit` and ends the handler.
[[noreturn]] void recusa(QWidget *edit, const QString &mensagem)
{
    ui::ShowMessage(mensagem);
    edit->setFocus();
    // The abort ends BtnOKClick, so after a refusal nothing is saved and the program keeps
    // running.
    sys::Abort();
}

} // namespace

TFrmCadFarmacia::TFrmCadFarmacia(QWidget *parent)
    : ui::TForm(parent)
{
    setObjectName(QStringLiteral("FrmCadFarmacia"));
    SetCaption(QStringLiteral("Cadastro da Farmácia"));

    LblTitulo = nomeia(new QLabel(QStringLiteral("Por favor cadastre a sua farmácia para fazer as "
                                                 "Autorizações da Farmácia Popular"),
                           this),
        "LblTitulo");
    QFont titulo = LblTitulo->font();
    titulo.setBold(true);
    LblTitulo->setFont(titulo);
    LblTitulo->setWordWrap(true);

    EdCNPJ = maskEdit(this, "EdCNPJ", QStringLiteral("99\\.999\\.999\\/9999\\-99;0;_"));
    EdIE = edit(this, "EdIE", 40);
    EdRazaoSocial = edit(this, "EdRazaoSocial", 65);
    EdNomeFantasia = edit(this, "EdNomeFantasia", 65);
    EdEndereco = edit(this, "EdEndereco", 80);
    EdBairro = edit(this, "EdBairro", 50);
    EdCidade = edit(this, "EdCidade", 50);
    EdUF = edit(this, "EdUF", 2);
    EdCEP = maskEdit(this, "EdCEP", QStringLiteral("99\\.999\\-999;0;_"));
    EdTelefone = edit(this, "EdTelefone", 20);
    EdMunIBGE = edit(this, "EdMunIBGE", 20);
    btnLocalizarMunIBGE
        = nomeia(new QPushButton(QStringLiteral("..."), this), "btnLocalizarMunIBGE");
    btnLocalizarMunIBGE->setAutoDefault(false);
    btnLocalizarMunIBGE->setToolTip(QStringLiteral("Clique aqui para localizar uma Cidade"));
    EdEmail = edit(this, "EdEmail", 80, ui::ecLowerCase);
    EdResponsavel = edit(this, "EdResponsavel", 65);
    BtnOK = nomeia(new QPushButton(QStringLiteral("&OK"), this), "BtnOK");
    BtnOK->setAutoDefault(false);

    // With '.', '/' and '-' ignored, a masked 11.222.333/0001-81 reaches the check as
    // 11222333000181, which passes.
    ACBrValidador1.SetTipoDocto(ui::docCNPJ);
    ACBrValidador1.SetIgnorarChar(QStringLiteral("./-"));

    auto *grade = new QGridLayout;
    int linha = 0;
    // Captures grade and linha by reference, so each call adds the next row. buddy is the widget
    // that the label's shortcut focuses; it differs from the control only in the IBGE row.
    auto par = [&](const QString &rotulo, QWidget *controle, QWidget *buddy) {
        auto *l = new QLabel(rotulo, this);
        l->setBuddy(buddy);
        grade->addWidget(l, linha, 0);
        grade->addWidget(controle, linha, 1);
        ++linha;
    };
    par(QStringLiteral("CNPJ Farmácia"), EdCNPJ, EdCNPJ);
    par(QStringLiteral("Inscr.Estadual Farmácia"), EdIE, EdIE);
    par(QStringLiteral("Razão Social"), EdRazaoSocial, EdRazaoSocial);
    par(QStringLiteral("Nome Fantasia"), EdNomeFantasia, EdNomeFantasia);
    par(QStringLiteral("Endereço"), EdEndereco, EdEndereco);
    par(QStringLiteral("Bairro"), EdBairro, EdBairro);
    par(QStringLiteral("Cidade"), EdCidade, EdCidade);
    par(QStringLiteral("UF"), EdUF, EdUF);
    par(QStringLiteral("CEP"), EdCEP, EdCEP);
    par(QStringLiteral("Telefone"), EdTelefone, EdTelefone);
    // The IBGE code and its search button share one row, and the edit takes the extra width.
    auto *ibge = new QWidget(this);
    auto *ibgeLayout = new QHBoxLayout(ibge);
    ibgeLayout->setContentsMargins(0, 0, 0, 0);
    ibgeLayout->addWidget(EdMunIBGE, 1);
    ibgeLayout->addWidget(btnLocalizarMunIBGE);
    par(QStringLiteral("Cód.IBGE"), ibge, EdMunIBGE);
    par(QStringLiteral("E-mail"), EdEmail, EdEmail);
    par(QStringLiteral("Reponsável Legal da Empresa"), EdResponsavel, EdResponsavel);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(LblTitulo);
    layout->addLayout(grade);
    auto *botoes = new QHBoxLayout;
    botoes->addStretch();
    botoes->addWidget(BtnOK);
    layout->addLayout(botoes);
    resize(560, sizeHint().height());
    SetFixedBorder();

    // Tab order follows the screen order, with the search button between the IBGE code and the
    // e-mail.
    const QList<QWidget *> ordem
        = {EdCNPJ, EdIE, EdRazaoSocial, EdNomeFantasia, EdEndereco, EdBairro, EdCidade, EdUF, EdCEP,
            EdTelefone, EdMunIBGE, btnLocalizarMunIBGE, EdEmail, EdResponsavel, BtnOK};
    for (int i = 1; i < ordem.size(); ++i)
        setTabOrder(ordem[i - 1], ordem[i]);

    VekEnterTab1 = nomeia(new TVekEnterTab(this), "VekEnterTab1");
    VekEnterTab1->SetEnterAsTab(true);

    ui::On(BtnOK, &QPushButton::clicked, this, &TFrmCadFarmacia::BtnOKClick);
    ui::On(btnLocalizarMunIBGE, &QPushButton::clicked, this,
        &TFrmCadFarmacia::btnLocalizarMunIBGEClick);
}

void TFrmCadFarmacia::FormShow()
{
    ui::CenterOnScreen(this);
    // The loads below read the config fields, so the table is opened first when it is closed.
    if (!Dm->TbConfig->Active())
        Dm->TbConfig->Open();
    // Every edit shows what the record holds now.
    EdCNPJ->SetText(TextoConfig(Dm->TbConfigCNPJ_Farmacia));
    EdIE->SetText(TextoConfig(Dm->TbConfigIE));
    EdRazaoSocial->SetText(TextoConfig(Dm->TbConfigRazao_Social_Farmacia));
    EdNomeFantasia->SetText(TextoConfig(Dm->TbConfigNome_Fantasia));
    EdEndereco->SetText(TextoConfig(Dm->TbConfigEndereco));
    EdBairro->SetText(TextoConfig(Dm->TbConfigBairro));
    EdCidade->SetText(TextoConfig(Dm->TbConfigCidade));
    EdUF->SetText(TextoConfig(Dm->TbConfigUF));
    EdCEP->SetText(TextoConfig(Dm->TbConfigCEP));
    EdTelefone->SetText(TextoConfig(Dm->TbConfigFone));
    EdMunIBGE->SetText(TextoConfig(Dm->TbConfigCod_IBGE));
    EdEmail->SetText(TextoConfig(Dm->TbConfigE_Mail));
    EdResponsavel->SetText(TextoConfig(Dm->TbConfigResponsavel_Legal));
    EdCNPJ->setFocus();
}

void TFrmCadFarmacia::ValidaCampos()
{
    if (EdCNPJ->Text().isEmpty())
        recusa(EdCNPJ, QStringLiteral("CNPJ da Farmácia é obrigatório."));

    // The type is set again before each check rather than left to the constructor's setting.
    ACBrValidador1.SetTipoDocto(ui::docCNPJ);
    ACBrValidador1.SetDocumento(EdCNPJ->Text());
    if (!ACBrValidador1.Validar())
        recusa(EdCNPJ, ACBrValidador1.MsgErro());

    // These are checked in this order after the CNPJ, so the first empty edit is refused and gets
    // the focus; the IBGE code is checked last, though it sits above the e-mail on screen.
    const std::pair<ui::TEdit *, const char *> obrigatorios[] = {
        {EdIE, "Inscr.Estadual é obrigatória."},
        {EdRazaoSocial, "Razão Social é obrigatório."},
        {EdNomeFantasia, "Nome Fantasia é obrigatório."},
        {EdEndereco, "Endereço é obrigatório."},
        {EdBairro, "Bairro é obrigatório."},
        {EdCidade, "Cidade é obrigatório."},
        {EdUF, "UF é obrigatório."},
        {EdCEP, "CEP é obrigatório."},
        {EdTelefone, "Telefone é obrigatório."},
        {EdEmail, "E-mail é obrigatório."},
        {EdResponsavel, "Responsável Legal é obrigatório."},
        {EdMunIBGE, "Código IBGE é obrigatório."},
    };
    for (const auto &[edit, mensagem] : obrigatorios)
        if (Vazio(edit->Text()))
            recusa(edit, QString::fromUtf8(mensagem));
}

void TFrmCadFarmacia::GravaFarmacia()
{
    // All thirteen fields are assigned inside the callback handed to GravaRegistroConfig.
    GravaRegistroConfig([this] {
        Dm->TbConfigCNPJ_Farmacia->SetAsString(EdCNPJ->Text());
        Dm->TbConfigRazao_Social_Farmacia->SetAsString(EdRazaoSocial->Text());
        Dm->TbConfigNome_Fantasia->SetAsString(EdNomeFantasia->Text());
        Dm->TbConfigResponsavel_Legal->SetAsString(EdResponsavel->Text());
        Dm->TbConfigEndereco->SetAsString(EdEndereco->Text());
        Dm->TbConfigBairro->SetAsString(EdBairro->Text());
        Dm->TbConfigCidade->SetAsString(EdCidade->Text());
        Dm->TbConfigUF->SetAsString(EdUF->Text());
        Dm->TbConfigCEP->SetAsString(EdCEP->Text());
        Dm->TbConfigFone->SetAsString(EdTelefone->Text());
        Dm->TbConfigE_Mail->SetAsString(EdEmail->Text());
        Dm->TbConfigIE->SetAsString(EdIE->Text());
        Dm->TbConfigCod_IBGE->SetAsString(EdMunIBGE->Text());
    });
}

void TFrmCadFarmacia::BtnOKClick()
{
    ValidaCampos();
    // Reached only when ValidaCampos returns normally; the restart message is shown before
    // EncerraAplicacao is called.
    GravaFarmacia();
    ui::ShowMessage(
        QStringLiteral("Reinicie o Programa para que as configurações entrem em vigor."));
    EncerraAplicacao();
}

void TFrmCadFarmacia::btnLocalizarMunIBGEClick()
{
    // Any result but OK from the search window leaves the edits unchanged.
    if (FrmLocalizarMunIBGE->ShowModal() != ui::mrOk)
        return;
    remotedb::TQuery *busca = FrmLocalizarMunIBGE->qrBusca;
    // With no search run, or an empty result, there is no row to copy.
    if (!busca->Active() || busca->IsEmpty())
        return;
    // Copies the current search row's code, city and UF, then moves the focus to CEP, which
    // follows UF in tab order.
    EdMunIBGE->SetText(FrmLocalizarMunIBGE->qrBuscaCOD_IBGE->AsString());
    EdCidade->SetText(FrmLocalizarMunIBGE->qrBuscaMUNICIPIO->AsString());
    EdUF->SetText(FrmLocalizarMunIBGE->qrBuscaUF->AsString());
    EdCEP->setFocus();
}
