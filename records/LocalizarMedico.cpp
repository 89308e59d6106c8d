/*
 * Supplies the doctors' table, data source and grid columns (CRM, name, state) to the shared find
 * window, which does the showing, the locating by name and the OK/Cancel handling.
 */
#include "records/LocalizarMedico.h"

#include "datastore/Dados.h"

TFrmLocalizarMedico *FrmLocalizarMedico = nullptr;

TFrmLocalizarMedico::TFrmLocalizarMedico(QWidget *parent)
    : TFrmLocalizarBase(
        QStringLiteral("FrmLocalizarMedico"), QStringLiteral("Localizar Médico"), parent)
{ }

db::TTable *TFrmLocalizarMedico::Tabela() const
{
    return Dm->TbMedicos;
}

ui::TDataSource *TFrmLocalizarMedico::Fonte() const
{
    return Dm->DsMedicos;
}

QStringList TFrmLocalizarMedico::Colunas() const
{
    return {QStringLiteral("CRM"), QStringLiteral("Nome"), QStringLiteral("UF")};
}
