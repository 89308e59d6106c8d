/*
 * Supplies the patients' table and data source to the shared find window, with eleven grid columns
 * running from CPF to mobile phone. The base window orders by Nome, locates by name prefix and
 * leaves the choice as the table's current row.
 */
#include "records/LocalizarPaciente.h"

#include "datastore/Dados.h"

TFrmLocalizarPaciente *FrmLocalizarPaciente = nullptr;

TFrmLocalizarPaciente::TFrmLocalizarPaciente(QWidget *parent)
    : TFrmLocalizarBase(
        QStringLiteral("FrmLocalizarPaciente"), QStringLiteral("Localizar Paciente"), parent)
{ }

db::TTable *TFrmLocalizarPaciente::Tabela() const
{
    return Dm->TbPacientes;
}

ui::TDataSource *TFrmLocalizarPaciente::Fonte() const
{
    return Dm->DsPacientes;
}

QStringList TFrmLocalizarPaciente::Colunas() const
{
    return {QStringLiteral("CPF"), QStringLiteral("Nome"), QStringLiteral("Endereco"),
        QStringLiteral("Bairro"), QStringLiteral("Cidade"), QStringLiteral("UF"),
        QStringLiteral("CEP"), QStringLiteral("Telefone"), QStringLiteral("Observacoes"),
        QStringLiteral("Email"), QStringLiteral("TelefoneCel")};
}
