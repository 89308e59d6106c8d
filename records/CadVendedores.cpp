/*
 * Describes the sellers' register for TFrmCadBase: the CPF key, the name and a password edit, then
 * the shared address controls, e-mail and notes. No validacao is set, so, unlike the patients'
 * register, the CPF's check digits are not tested here. The password edit is the one entry listed
 * in naoMostradosNaConsulta.
 */
#include "records/CadVendedores.h"

#include "datastore/Dados.h"
#include "platform/ui/Edit.h"
#include "records/CadMembros.h"

TFrmCadVendedores *FrmCadVendedores = nullptr;

namespace {

TMembroCad membro()
{
    using T = TTipoControle;
    TMembroCad m;
    m.nomeJanela = QStringLiteral("FrmCadVendedores");
    m.cadastro = QStringLiteral("Cadastro de Vendedores");
    m.tabela = [] { return Dm->TbVendedores; };
    m.controles = {
        {QStringLiteral("EdCPF"), QStringLiteral("CPF"), QStringLiteral("CPF"), T::Texto, kMascaraEdCPF, 0},
        {QStringLiteral("EdNome"), QStringLiteral("Nome do Vendedor"), QStringLiteral("Nome"), T::Texto, {}, 65},
        {QStringLiteral("EdSenha"), QStringLiteral("Senha Farmácia Popular"), QStringLiteral("Senha_Vendedor"),
            T::Senha, {}, 20},
    };
    m.controles += ControlesEndereco(QStringLiteral("Telefone"));
    m.controles += {
        {QStringLiteral("EdEmail"), QStringLiteral("E-mail"), QStringLiteral("Email"), T::Email, {}, 100},
        {QStringLiteral("EdObs"), QStringLiteral("Observações"), QStringLiteral("Observacoes"), T::Memo, {}, 0},
    };
    // The password is written second, right after the CPF, although its control follows the name.
    m.ordemGravacao = {QStringLiteral("CPF"), QStringLiteral("Senha_Vendedor"), QStringLiteral("Nome"),
        QStringLiteral("Endereco"), QStringLiteral("Bairro"), QStringLiteral("Cidade"), QStringLiteral("UF"),
        QStringLiteral("CEP"), QStringLiteral("Telefone"), QStringLiteral("Observacoes"), QStringLiteral("Email")};
    // Only the CPF edit's leaving runs the key check, through EdCPFExit.
    m.saidasChave = {QStringLiteral("EdCPF")};
    m.msgDuplicado = QStringLiteral("CPF já cadastrado.");
    m.msgChaveObrigatoria = QStringLiteral("CPF do Vendedor é obrigatório.");
    m.msgNomeObrigatorio = QStringLiteral("Nome do Vendedor é obrigatório.");
    // Names the edit by its object name, as in the controls table.
    m.naoMostradosNaConsulta = {QStringLiteral("EdSenha")};
    return m;
}

} // namespace

TFrmCadVendedores::TFrmCadVendedores(QWidget *parent)
    : TFrmCadBase(membro(), parent)
    , EdCPF(Edit(QStringLiteral("EdCPF")))
    , EdNome(Edit(QStringLiteral("EdNome")))
    , EdSenha(Edit(QStringLiteral("EdSenha")))
{ }
