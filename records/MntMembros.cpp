#include "records/MntMembros.h"

#include "platform/db/DataSet.h"

namespace {

std::function<QString(db::TDataSet *)> campo(const QString &nome, const QString &mascara = {})
{
    return [nome, mascara](db::TDataSet *d) {
        const QString texto = d->FieldByName(nome)->AsString();
        return mascara.isEmpty() ? texto : FormataMascara(texto, mascara);
    };
}

} // namespace

TModeloRelatorio ModeloPessoa(const QString &titulo, const QString &rotuloNome,
    const QString &rotuloChave, const QString &campoChave, const QString &mascaraChave,
    const QString &rotuloResumo)
{
    TModeloRelatorio m;
    m.titulo = titulo;
    m.linha1 = {
        {rotuloNome, 0, 78, campo(QStringLiteral("Nome"))},
        {rotuloChave, 80, 35, campo(campoChave, mascaraChave)},
        {QStringLiteral("Endereço"), 117, 80, campo(QStringLiteral("Endereco"))},
    };
    m.linha2 = {
        {QStringLiteral("Bairro"), 0, 40, campo(QStringLiteral("Bairro"))},
        {QStringLiteral("Cidade"), 42, 40, campo(QStringLiteral("Cidade"))},
        {QStringLiteral("UF"), 84, 8, campo(QStringLiteral("UF"))},
        {QStringLiteral("CEP"), 94, 22, campo(QStringLiteral("CEP"), kFormatoCEP)},
        {QStringLiteral("Telefone"), 118, 30, campo(QStringLiteral("Telefone"))},
        {QStringLiteral("E-mail"), 150, 47, campo(QStringLiteral("Email"))},
    };
    m.rotuloResumo = rotuloResumo;
    return m;
}
