/*
 * Fills the medicines' list window. It gives the shared list base a one-line print layout and the
 * medicines table, source, edit window and grid columns; the base does all the work.
 */
#include "records/MntMedicamentos.h"

#include "datastore/Dados.h"
#include "records/CadMedicamentos.h"
#include "records/RelatorioCadastro.h"

TFrmMntMedicamentos *FrmMntMedicamentos = nullptr;

namespace {

// Columns are in mm from the left margin, each starting two or three mm after the one before it
// ends: EAN at 87 follows the name's 0 + 85. The sale value is the only column here flush right,
// through the trailing `true`. It is written with the money format.
TModeloRelatorio relatorio()
{
    TModeloRelatorio m;
    m.titulo = QStringLiteral("Relatório de Medicamentos");
    m.linha1 = {
        {QStringLiteral("Nome Medicamento"), 0, 85, QStringLiteral("Nome"), {}},
        {QStringLiteral("EAN"), 87, 30, QStringLiteral("EAN"), {}},
        {QStringLiteral("Valor de Venda"), 119, 30, QStringLiteral("Valor_Venda"),
            QStringLiteral("R$ ,0.00;-R$ ,0.00"), true},
        {QStringLiteral("NCM"), 152, 20, QStringLiteral("NCM"), {}},
        {QStringLiteral("CEST"), 174, 23, QStringLiteral("CEST"), {}},
    };
    m.rotuloResumo = QStringLiteral("Total de Medicamentos Impressos:");
    // With linha2 left empty, each row prints on one line. The summary counts the EAN field.
    m.campoContado = QStringLiteral("EAN");
    return m;
}

TMembroMnt membro()
{
    TMembroMnt m;
    m.nomeJanela = QStringLiteral("FrmMntMedicamentos");
    m.caption = QStringLiteral("Cadastro de Medicamentos");
    m.tabela = [] { return Dm->TbMedicamentos; };
    m.fonte = [] { return Dm->DsMedicamentos; };
    m.cadastro = [] { return FrmCadMedicamentos; };
    m.colunas = {QStringLiteral("EAN"), QStringLiteral("Nome"), QStringLiteral("Valor_Venda"),
        QStringLiteral("NCM"), QStringLiteral("CEST")};
    m.perguntaExclusao = QStringLiteral("Confirma a Exclusão do Medicamento?");
    // Here the consult button gets this object name instead of the default.
    m.nomeConsultar = QStringLiteral("btn1");
    m.relatorio = relatorio;
    return m;
}

} // namespace

// btn1 is a second name for the base's consult button, so both point at one widget. BitBtn8 is
// already built because the base constructor runs first.
TFrmMntMedicamentos::TFrmMntMedicamentos(QWidget *parent)
    : TFrmMntBase(membro(), parent)
    , btn1(BitBtn8)
{ }
