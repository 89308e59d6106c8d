/*
 * Supplies the medicines' table, data source and grid columns (EAN, name, sale price) to the
 * shared find window, which does the showing, the locating by name and the OK/Cancel handling.
 */
#include "records/LocalizarMedicamentos.h"

#include "datastore/Dados.h"

TFrmLocalizarMedicamentos *FrmLocalizarMedicamentos = nullptr;

TFrmLocalizarMedicamentos::TFrmLocalizarMedicamentos(QWidget *parent)
    : TFrmLocalizarBase(
        QStringLiteral("FrmLocalizarMedicamentos"), QStringLiteral("Localizar Medicamento"), parent)
{ }

db::TTable *TFrmLocalizarMedicamentos::Tabela() const
{
    return Dm->TbMedicamentos;
}

ui::TDataSource *TFrmLocalizarMedicamentos::Fonte() const
{
    return Dm->DsMedicamentos;
}

QStringList TFrmLocalizarMedicamentos::Colunas() const
{
    return {QStringLiteral("EAN"), QStringLiteral("Nome"), QStringLiteral("Valor_Venda")};
}
