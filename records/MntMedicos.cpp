/*
 * Fills the doctors' list window with the doctors table, source, edit window, grid columns and
 * delete question. For printing it uses the shared two-line person layout. The base class does the
 * rest.
 */
#include "records/MntMedicos.h"

#include "datastore/Dados.h"
#include "records/CadMedicos.h"
#include "records/MntMembros.h"

TFrmMntMedicos *FrmMntMedicos = nullptr;

namespace {

TMembroMnt membro()
{
    TMembroMnt m;
    m.nomeJanela = QStringLiteral("FrmMntMedicos");
    m.caption = QStringLiteral("Cadastro de Médicos");
    m.tabela = [] { return Dm->TbMedicos; };
    m.fonte = [] { return Dm->DsMedicos; };
    m.cadastro = [] { return FrmCadMedicos; };
    m.colunas = {QStringLiteral("CRM"), QStringLiteral("Nome"), QStringLiteral("Endereco"),
        QStringLiteral("Bairro"), QStringLiteral("Cidade"), QStringLiteral("UF"), QStringLiteral("CEP"),
        QStringLiteral("Telefone"), QStringLiteral("Email")};
    m.perguntaExclusao = QStringLiteral("Confirma a Exclusão do Médico?");
    // The key column is the CRM, written as stored because the mask is empty, and the summary
    // counts it. The layout is built anew each time this lambda is called.
    m.relatorio = [] {
        return ModeloPessoa(QStringLiteral("Relatório de Médicos"), QStringLiteral("Nome Médico"),
            QStringLiteral("CRM / RMS"), QStringLiteral("CRM"), {},
            QStringLiteral("Total de Médicos Impressos:"));
    };
    return m;
}

} // namespace

TFrmMntMedicos::TFrmMntMedicos(QWidget *parent)
    : TFrmMntBase(membro(), parent)
{ }
