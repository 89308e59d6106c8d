/*
 * Fills the sellers' list window with the sellers table, source, edit window, grid columns and
 * delete question. It also sets the shared two-line person print layout keyed by CPF.
 */
#include "records/MntVendedores.h"

#include "datastore/Dados.h"
#include "records/CadVendedores.h"
#include "records/CadMembros.h"
#include "records/MntMembros.h"

TFrmMntVendedores *FrmMntVendedores = nullptr;

namespace {

TMembroMnt membro()
{
    TMembroMnt m;
    m.nomeJanela = QStringLiteral("FrmMntVendedores");
    m.caption = QStringLiteral("Cadastro de Vendedores");
    m.tabela = [] { return Dm->TbVendedores; };
    m.fonte = [] { return Dm->DsVendedores; };
    m.cadastro = [] { return FrmCadVendedores; };
    m.colunas = {QStringLiteral("CPF"), QStringLiteral("Nome"), QStringLiteral("Endereco"),
        QStringLiteral("Bairro"), QStringLiteral("Cidade"), QStringLiteral("UF"), QStringLiteral("CEP"),
        QStringLiteral("Telefone"), QStringLiteral("Email")};
    m.perguntaExclusao = QStringLiteral("Confirma a Exclusão do Vendedor?");
    // Unlike the other three lists, this one's search dialog does not open with focus on its value
    // edit.
    m.focoNoValor = false;
    m.relatorio = [] {
        // The key column writes the CPF through the CPF mask, and the summary counts the CPF
        // field.
        return ModeloPessoa(QStringLiteral("Relatório de Vendores"), QStringLiteral("Nome Vendedor"),
            QStringLiteral("CPF"), QStringLiteral("CPF"), kMascaraEdCPF,
            QStringLiteral("Total de Vendedores Impressos:"));
    };
    return m;
}

} // namespace

// Everything comes from the data above; the constructor adds nothing.
TFrmMntVendedores::TFrmMntVendedores(QWidget *parent)
    : TFrmMntBase(membro(), parent)
{ }
