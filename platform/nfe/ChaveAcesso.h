#pragma once
// The 44-digit access key of an NF-e/NFC-e and its check digit.
#include <QDateTime>
#include <QString>

namespace nfe {

// Mod-11 check digit (weights 2..9 from the right) of the first 43 digits;
// 0 when the remainder is 0 or 1. -1 when `digits43` is not 43 digits.
int DigitoChave(const QString &digits43);

// The key: cUF, AAMM of `emissao`, CNPJ (14 digits, zero-padded), model,
// series (3), number (9), emission type (1), cNF (8) and the check digit.
// Throws ENFeException when a part does not fit its width.
QString MontarChave(int cUF, const QDateTime &emissao, const QString &cnpj, int modelo, int serie,
    int nNF, int tpEmis, int cNF);

// True for 44 digits whose last digit is the check digit of the others.
bool ChaveValida(const QString &chave);

// The key in groups of four digits ("1234 5678 ..."), as printed.
QString FormatarChave(const QString &chave);

// A random eight-digit code for cNF that differs from the note's number
// (the authorities reject a cNF equal to nNF).
int GerarCodigoNumerico(int nNF);

} // namespace nfe
