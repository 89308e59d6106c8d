/*
 * Describes the medicines' register as a TMembroCad and hands it to TFrmCadBase, which builds the
 * edits from that description. The constructor then fetches the edits it names back by their
 * object names.
 */
#include "records/CadMedicamentos.h"

#include "datastore/Dados.h"
#include "platform/ui/NumEdit.h"

TFrmCadMedicamentos *FrmCadMedicamentos = nullptr;

namespace {

TMembroCad membro()
{
    using T = TTipoControle;
    TMembroCad m;
    m.nomeJanela = QStringLiteral("FrmCadMedicamentos");
    m.cadastro = QStringLiteral("Cadastro de Medicamentos");
    // A lambda, so Dm->TbMedicamentos is read when the base calls it, not when membro() runs.
    m.tabela = [] { return Dm->TbMedicamentos; };
    m.controles = {
        {QStringLiteral("EdEAN"), QStringLiteral("Cód. EAN"), QStringLiteral("EAN"), T::Texto,
            QStringLiteral("9999999999999;0;_"), 0},
        {QStringLiteral("EdNome"), QStringLiteral("Nome Medicamento"), QStringLiteral("Nome"), T::Texto, {}, 65},
        {QStringLiteral("EdValorVenda"), QStringLiteral("Valor Venda"), QStringLiteral("Valor_Venda"), T::Preco, {}, 0},
        {QStringLiteral("EdNCM"), QStringLiteral("Cód. NCM"), QStringLiteral("NCM"), T::Texto,
            QStringLiteral("99999999;0;_"), 0},
        {QStringLiteral("edCEST"), QStringLiteral("Cód. CEST"), QStringLiteral("CEST"), T::Texto,
            QStringLiteral("9999999;0;_"), 0},
    };
    m.ordemGravacao = {QStringLiteral("EAN"), QStringLiteral("Nome"), QStringLiteral("Valor_Venda"),
        QStringLiteral("NCM"), QStringLiteral("CEST")};
    // The three edits whose leaving runs the key check, as the header's note on EdEANExit says.
    m.saidasChave = {QStringLiteral("EdEAN"), QStringLiteral("EdNCM"), QStringLiteral("edCEST")};
    m.msgDuplicado = QStringLiteral("Código EAN do Medicamento já está cadastrado.");
    m.msgChaveObrigatoria = QStringLiteral("Código EAN do Medicamento é obrigatório.");
    // GTIN is this register's key check; the doctors' and sellers' registers set no validacao.
    m.validacao = TValidacaoChave::GTIN;
    m.msgNomeObrigatorio = QStringLiteral("Nome do Medicamento é Obrigatório.");
    return m;
}

} // namespace

TFrmCadMedicamentos::TFrmCadMedicamentos(QWidget *parent)
    : TFrmCadBase(membro(), parent)
    , EdEAN(Edit(QStringLiteral("EdEAN")))
    , EdNome(Edit(QStringLiteral("EdNome")))
    , EdValorVenda(qobject_cast<ui::TNumEdit *>(Controle(QStringLiteral("EdValorVenda"))))
    , EdNCM(Edit(QStringLiteral("EdNCM")))
    , edCEST(Edit(QStringLiteral("edCEST")))
{ }
