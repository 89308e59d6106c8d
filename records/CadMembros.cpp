/*
 * Builds the six address and telephone controls that the person registers append after their key
 * and name; only the telephone's label differs between callers.
 */
#include "records/CadMembros.h"

QList<TControleCad> ControlesEndereco(const QString &rotuloTelefone)
{
    using T = TTipoControle;
    return {
        {QStringLiteral("EdEndereco"), QStringLiteral("Endereço"), QStringLiteral("Endereco"), T::Texto, {}, 45},
        {QStringLiteral("EdBairro"), QStringLiteral("Bairro"), QStringLiteral("Bairro"), T::Texto, {}, 35},
        {QStringLiteral("EdCidade"), QStringLiteral("Cidade"), QStringLiteral("Cidade"), T::Texto, {}, 35},
        {QStringLiteral("EdUF"), QStringLiteral("UF"), QStringLiteral("UF"), T::Texto, {}, 2},
        {QStringLiteral("EdCEP"), QStringLiteral("CEP"), QStringLiteral("CEP"), T::Texto, kMascaraEdCEP, 0},
        {QStringLiteral("EdTelefone"), rotuloTelefone, QStringLiteral("Telefone"), T::Texto, {}, 20},
    };
}
