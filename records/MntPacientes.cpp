/*
 * The patients' list window: the shared list base plus two more buttons added after the base's
 * own. One sends a text message to the current patient's mobile number. The other opens the
 * patient's document images. Both act on the current row of the patients table in Dm. The file
 * also defines the sentence shown when a window is not available.
 */
#include "records/MntPacientes.h"

#include "datastore/Dados.h"
#include "imagearchive/ConsImgDoc.h"
#include "platform/db/Table.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Guard.h"
#include "platform/ui/CheckListBox.h"
#include "platform/ui/Validador.h"
#include "records/CadBase.h"
#include "records/CadPacientes.h"
#include "records/CadMembros.h"
#include "records/MntMembros.h"
#include "sms/AvisoCadastroSMS.h"
#include "sms/PrincipalSMS.h"

#include <memory>

TFrmMntPacientes *FrmMntPacientes = nullptr;

// Puts the window's description into a fixed sentence, for example "documentos do paciente".
QString TextoJanelaIndisponivel(const QString &janela)
{
    return QStringLiteral("A janela de %1 não está disponível nesta versão do programa.").arg(janela);
}

namespace {

TMembroMnt membro()
{
    TMembroMnt m;
    m.nomeJanela = QStringLiteral("FrmMntPacientes");
    m.caption = QStringLiteral("Cadastro de Pacientes");
    m.tabela = [] { return Dm->TbPacientes; };
    m.fonte = [] { return Dm->DsPacientes; };
    m.cadastro = [] { return FrmCadPacientes; };
    m.colunas = {QStringLiteral("CPF"), QStringLiteral("Nome"), QStringLiteral("Endereco"),
        QStringLiteral("Bairro"), QStringLiteral("Cidade"), QStringLiteral("UF"), QStringLiteral("CEP"),
        QStringLiteral("Telefone"), QStringLiteral("TelefoneCel"), QStringLiteral("Email")};
    m.perguntaExclusao = QStringLiteral("Confirma a Exclusão do Paciente?");
    // Seven tips, in the button order from Incluir to Imprimir.
    m.dicas = {QStringLiteral("Incluir um novo paciente"), QStringLiteral("Alterar dados do paciente"),
        QStringLiteral("Excluir paciente"), QStringLiteral("Consultar cadastro do paciente"),
        QStringLiteral("Pesquisar paciente"), QStringLiteral("Filtrar dados do paciente"),
        QStringLiteral("Imprimir o cadastro de paciente")};
    m.relatorio = [] {
        return ModeloPessoa(QStringLiteral("Relatório de Pacientes"), QStringLiteral("Nome Paciente"),
            QStringLiteral("CPF"), QStringLiteral("CPF"), kMascaraEdCPF,
            QStringLiteral("Total de Pacientes Impressos:"));
    };
    return m;
}

} // namespace

TFrmMntPacientes::TFrmMntPacientes(QWidget *parent)
    : TFrmMntBase(membro(), parent)
{
    // Neither new button is auto-default, so Enter does not press them by default.
    BitBtn9 = new QPushButton(QStringLiteral("&SMS"), Panel1);
    BitBtn9->setObjectName(QStringLiteral("BitBtn9"));
    BitBtn9->setAutoDefault(false);
    BitBtn9->setToolTip(QStringLiteral("Enviar SMS para pacientes"));
    BtnEscanear = new QPushButton(QStringLiteral("Es&canear"), Panel1);
    BtnEscanear->setObjectName(QStringLiteral("BtnEscanear"));
    BtnEscanear->setAutoDefault(false);
    BtnEscanear->setToolTip(QStringLiteral("Escanear documentos do paciente"));
    // Added in this order: Escanear first, then SMS.
    AdicionaBotao(BtnEscanear);
    AdicionaBotao(BitBtn9);
    ui::On(BitBtn9, &QPushButton::clicked, this, &TFrmMntPacientes::BitBtn9Click);
    ui::On(BtnEscanear, &QPushButton::clicked, this, &TFrmMntPacientes::BtnEscanearClick);
}

void TFrmMntPacientes::BitBtn9Click()
{
    // Opens the settings table if it is closed and moves to its first record, where the SMS user
    // and password are kept.
    if (!Dm->TbConfig->Active())
        Dm->TbConfig->Open();
    Dm->TbConfig->First();
    // Both credentials are needed. If either is empty, the user gets the registration notice and
    // no message window opens.
    if (Dm->TbConfig->FieldByName(QStringLiteral("UsuarioSMS"))->AsString().isEmpty()
        || Dm->TbConfig->FieldByName(QStringLiteral("SenhaSMS"))->AsString().isEmpty()) {
        ui::MessageBox(TextoCadastroSMS(), TituloCadastroSMS(), ui::Icon::None, ui::btOk);
        return;
    }
    // A window of its own for each press, addressed to the current patient.
    // It goes when it closes: nothing of it is used afterwards, and windows
    // kept until the program ends would only pile up.
    auto sms = std::make_unique<TfrmPrincipalSMS>();
    // The list is cleared first, so the current patient's number is its only entry. That number
    // passes through SoNumeros and is trimmed, then checked so it is selected for sending.
    sms->clbTelefones->Clear();
    const int i = sms->clbTelefones->Add(SoNumeros(Dm->TbPacientesTelefoneCel->AsString()).trimmed());
    sms->clbTelefones->SetChecked(i, true);
    sms->ShowModal();
}

void TFrmMntPacientes::BtnEscanearClick()
{
    // The images are filed under the CPF. With an empty CPF there is nothing to show, so the user
    // is asked to select one.
    const QString cpf = Dm->TbPacientesCPF->AsString();
    if (cpf.isEmpty()) {
        ui::ShowMessage(QStringLiteral("Selecione um \"CPF\" para Escanear Documentos!"));
        return;
    }
    // FrmConsImgDoc may be null. In that case the user is told the window is not available.
    if (!FrmConsImgDoc) {
        ui::ShowMessage(TextoJanelaIndisponivel(QStringLiteral("documentos do paciente")));
        return;
    }
    // The document list files the patient's images under the CPF written
    // with its dots and hyphen.
    FrmConsImgDoc->xNro_CPF_Img = ui::FormatarCPF(cpf);
    // Closing and reopening the images table refreshes it before the modal document list shows.
    Dm->TbImagens->Close();
    Dm->TbImagens->Open();
    FrmConsImgDoc->ShowModal();
}
