/*
 * Supplies the sellers' table, data source and two grid columns, CPF and name, to the shared find
 * window, which does the showing, the locating by name and the OK/Cancel handling.
 */
#include "records/LocalizarVendedor.h"

#include "datastore/Dados.h"

TFrmLocalizarVendedor *FrmLocalizarVendedor = nullptr;

TFrmLocalizarVendedor::TFrmLocalizarVendedor(QWidget *parent)
    : TFrmLocalizarBase(
        QStringLiteral("FrmLocalizarVendedor"), QStringLiteral("Localizar Vendedor"), parent)
{ }

db::TTable *TFrmLocalizarVendedor::Tabela() const
{
    return Dm->TbVendedores;
}

ui::TDataSource *TFrmLocalizarVendedor::Fonte() const
{
    return Dm->DsVendedores;
}

QStringList TFrmLocalizarVendedor::Colunas() const
{
    return {QStringLiteral("CPF"), QStringLiteral("Nome")};
}
