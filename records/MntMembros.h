#pragma once
// The printed lists' layouts shared by the register lists.
#include "records/RelatorioCadastro.h"

// Person registers: two lines per row (name, key, address / district,
// town, state, postal code, telephone, e-mail); `mascaraChave` writes the
// key (empty: as stored). The summary counts the key.
TModeloRelatorio ModeloPessoa(const QString &titulo, const QString &rotuloNome,
    const QString &rotuloChave, const QString &campoChave, const QString &mascaraChave,
    const QString &rotuloResumo);
