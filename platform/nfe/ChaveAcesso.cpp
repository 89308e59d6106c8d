/*
 * Builds, checks and formats the 44-digit access key and draws its random code. MontarChave joins
 * fixed-width fields through fixed() into 43 digits and appends the digit from DigitoChave, which
 * ChaveValida also uses to check a key.
 */
#include "platform/nfe/ChaveAcesso.h"

#include "platform/nfe/NFeTypes.h"

#include <QRandomGenerator>

namespace nfe {

int DigitoChave(const QString &digits43)
{
    if (digits43.size() != 43 || OnlyDigits(digits43).size() != 43)
        return -1;
    int sum = 0;
    int weight = 2;
    // Walks from the last digit to the first, with weights 2, 3, …, 9 and then back to 2. If the
    // sum leaves remainder 7, the digit is 11 - 7 = 4; remainder 0 or 1 gives 0.
    for (int i = digits43.size() - 1; i >= 0; --i) {
        sum += (digits43.at(i).unicode() - '0') * weight;
        weight = weight == 9 ? 2 : weight + 1;
    }
    const int rest = sum % 11;
    return rest < 2 ? 0 : 11 - rest;
}

namespace {

// Zero-pads to exactly `width` digits. rightJustified never truncates, so a value too wide is
// caught by the size test: fixed(7, 3) gives "007", while fixed(1234, 3) gives "1234" and throws.
// Negative values also throw.
QString fixed(qint64 value, int width, const char *what)
{
    const QString text = QString::number(value).rightJustified(width, QLatin1Char('0'));
    if (value < 0 || text.size() != width)
        throw ENFeException(QStringLiteral("Chave de acesso: %1 inválido (%2).")
                                .arg(QLatin1String(what))
                                .arg(value));
    return text;
}

} // namespace

QString MontarChave(int cUF, const QDateTime &emissao, const QString &cnpj, int modelo, int serie,
    int nNF, int tpEmis, int cNF)
{
    const QString doc = OnlyDigits(cnpj);
    if (doc.isEmpty() || doc.size() > 14)
        throw ENFeException(
            QStringLiteral("Chave de acesso: CNPJ do emitente inválido (%1).").arg(cnpj));
    if (!emissao.isValid())
        throw ENFeException(QStringLiteral("Chave de acesso: data de emissão não informada."));
    // The widths add up to 2 + 4 + 14 + 2 + 3 + 9 + 1 + 8 = 43 digits.
    const QString base = fixed(cUF, 2, "código da UF") + emissao.toString(QStringLiteral("yyMM"))
        + doc.rightJustified(14, QLatin1Char('0')) + fixed(modelo, 2, "modelo")
        + fixed(serie, 3, "série") + fixed(nNF, 9, "número") + fixed(tpEmis, 1, "tipo de emissão")
        + fixed(cNF, 8, "código numérico");
    return base + QString::number(DigitoChave(base));
}

bool ChaveValida(const QString &chave)
{
    if (chave.size() != 44 || OnlyDigits(chave).size() != 44)
        return false;
    return DigitoChave(chave.left(43)) == chave.at(43).unicode() - '0';
}

QString FormatarChave(const QString &chave)
{
    QString out;
    // Works for any length; a 44-digit key gives eleven groups.
    for (int i = 0; i < chave.size(); i += 4) {
        if (i)
            out += QLatin1Char(' ');
        out += chave.mid(i, 4);
    }
    return out;
}

int GerarCodigoNumerico(int nNF)
{
    for (;;) {
        // Draws from 1 to 99999999. The comparison is against nNF modulo 10^8 because cNF has only
        // eight digits; on a clash it draws again.
        const int code = int(QRandomGenerator::global()->bounded(1, 100000000));
        if (code != nNF % 100000000)
            return code;
    }
}

} // namespace nfe
