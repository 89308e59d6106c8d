/*
 * Describes the doctors' register for TFrmCadBase: the CRM key and name, the shared address
 * controls, then e-mail and notes. No validacao is set, so the CRM gets no check-digit test here.
 */
#include "records/CadMedicos.h"

#include "datastore/Dados.h"
#include "records/CadMembros.h"

TFrmCadMedicos *FrmCadMedicos = nullptr;

namespace {

TMembroCad membro()
{
    using T = TTipoControle;
    TMembroCad m;
    m.nomeJanela = QStringLiteral("FrmCadMedicos");
    m.cadastro = QStringLiteral("Cadastro de Médicos");
    m.tabela = [] { return Dm->TbMedicos; };
    m.controles = {
        {QStringLiteral("EdCRM"), QStringLiteral("CRM / RMS"), QStringLiteral("CRM"), T::Texto,
            QStringLiteral("9999999999;0;_"), 0},
        {QStringLiteral("EdNome"), QStringLiteral("Nome do Médico"), QStringLiteral("Nome"), T::Texto, {}, 65},
    };
    // The telephone label is plain "Telefone"; the patients' register passes "Telefone Fixo".
    m.controles += ControlesEndereco(QStringLiteral("Telefone"));
    m.controles += {
        {QStringLiteral("EdEmail"), QStringLiteral("E-mail"), QStringLiteral("Email"), T::Email, {}, 100},
        {QStringLiteral("EdObs"), QStringLiteral("Observações"), QStringLiteral("Observacoes"), T::Memo, {}, 0},
    };
    // Observacoes is written before Email, although their controls come in the opposite order.
    m.ordemGravacao = {QStringLiteral("CRM"), QStringLiteral("Nome"), QStringLiteral("Endereco"),
        QStringLiteral("Bairro"), QStringLiteral("Cidade"), QStringLiteral("UF"), QStringLiteral("CEP"),
        QStringLiteral("Telefone"), QStringLiteral("Observacoes"), QStringLiteral("Email")};
    m.saidasChave = {QStringLiteral("EdCRM")};
    m.msgDuplicado = QStringLiteral("CRM já cadastrado.");
    m.msgChaveObrigatoria = QStringLiteral("CRM do Médico é obrigatório.");
    m.msgNomeObrigatorio = QStringLiteral("Nome do Médico é obrigatório.");
    return m;
}

} // namespace

TFrmCadMedicos::TFrmCadMedicos(QWidget *parent)
    : TFrmCadBase(membro(), parent)
    , EdCRM(Edit(QStringLiteral("EdCRM")))
    , EdNome(Edit(QStringLiteral("EdNome")))
{ }
