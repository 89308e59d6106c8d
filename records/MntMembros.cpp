/*
 * Builds the two-line print layout the person registers share. The caller chooses the title, the
 * name label, the key column, its mask and the summary label.
 */
#include "records/MntMembros.h"

#include "records/CadMembros.h"

TModeloRelatorio ModeloPessoa(const QString &titulo, const QString &rotuloNome,
    const QString &rotuloChave, const QString &campoChave, const QString &mascaraChave,
    const QString &rotuloResumo)
{
    TModeloRelatorio m;
    m.titulo = titulo;
    // The first line holds name, key and address. Each line ends by 197 mm, inside the 197.3 mm
    // print width: the address runs from 117 to 117 + 80.
    m.linha1 = {
        {rotuloNome, 0, 78, QStringLiteral("Nome"), {}},
        {rotuloChave, 80, 35, campoChave, mascaraChave},
        {QStringLiteral("Endereço"), 117, 80, QStringLiteral("Endereco"), {}},
    };
    m.linha2 = {
        {QStringLiteral("Bairro"), 0, 40, QStringLiteral("Bairro"), {}},
        {QStringLiteral("Cidade"), 42, 40, QStringLiteral("Cidade"), {}},
        {QStringLiteral("UF"), 84, 8, QStringLiteral("UF"), {}},
        {QStringLiteral("CEP"), 94, 22, QStringLiteral("CEP"), kMascaraEdCEP},
        {QStringLiteral("Telefone"), 118, 30, QStringLiteral("Telefone"), {}},
        {QStringLiteral("E-mail"), 150, 47, QStringLiteral("Email"), {}},
    };
    m.rotuloResumo = rotuloResumo;
    // The summary counts the same field the key column shows.
    m.campoContado = campoChave;
    return m;
}
