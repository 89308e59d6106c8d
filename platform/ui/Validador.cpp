/*
 * Computes and checks the check digits of CPF and CNPJ numbers and of GTIN barcodes, and formats
 * CPF and CNPJ strings. Validar cleans m_documento by trimming it and then dropping each m_ignorar
 * character. It then picks the rules by m_tipo and sets m_msgErro to the first check that fails.
 * The Digito functions serve both Validar and outside callers, returning an empty string for a
 * base of the wrong length or with other characters. The digit helpers assume their characters
 * have already been checked as '0' to '9'.
 */
#include "platform/ui/Validador.h"

namespace ui {

namespace {

bool allDigits(const QString &s)
{
    for (const QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    // An empty string yields true, so every caller tests for emptiness first.
    return true;
}

QString digitsOf(const QString &s)
{
    QString out;
    for (const QChar c : s)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            out += c;
    return out;
}

int digit(const QString &s, int i)
{
    // Precondition: position i holds '0' to '9'; any other character gives a value outside 0 to 9.
    return s.at(i).unicode() - '0';
}

// Modulo-11 digit with weights running down from `firstWeight` (wrapping to
// 9 after 2 when `wrap`), as CPF and CNPJ use.
int mod11(const QString &base, int firstWeight, bool wrap)
{
    int sum = 0;
    int weight = firstWeight;
    for (int i = 0; i < base.size(); ++i) {
        sum += digit(base, i) * weight;
        --weight;
        if (wrap && weight < 2)
            weight = 9;
    }
    // Remainders 0 and 1 give digit 0, others give 11 - r; for CPF base 111444777 the sum is 162,
    // and 162 % 11 = 8 gives digit 3.
    const int r = sum % 11;
    return r < 2 ? 0 : 11 - r;
}

bool oneRepeatedDigit(const QString &s)
{
    // Strings like 11111111111 pass the mod-11 test (the CPF sums 54 and 65 both leave 10, giving
    // digits 1 and 1), so Validar refuses them here; an empty string gives false.
    return !s.isEmpty() && s.count(s.at(0)) == s.size();
}

} // namespace

QString TValidador::DigitoCPF(const QString &base9)
{
    if (base9.size() != 9 || !allDigits(base9))
        return {};
    const int d1 = mod11(base9, 10, false);
    // The second digit weighs the base plus the first digit, from 11 down: 1114447773 sums to 204,
    // remainder 6, digit 5, giving "35".
    const int d2 = mod11(base9 + QString::number(d1), 11, false);
    return QString::number(d1) + QString::number(d2);
}

QString TValidador::DigitoCNPJ(const QString &base12)
{
    if (base12.size() != 12 || !allDigits(base12))
        return {};
    // Weights run 5,4,3,2 and then wrap to 9..2: base 112223330001 sums to 102, giving 8, then
    // with the 8 appended sums to 120, giving 1, so "81".
    const int d1 = mod11(base12, 5, true);
    const int d2 = mod11(base12 + QString::number(d1), 6, true);
    return QString::number(d1) + QString::number(d2);
}

QString TValidador::DigitoGTIN(const QString &base)
{
    if (base.isEmpty() || !allDigits(base))
        return {};
    // Weights 3 and 1 alternate from the rightmost digit of the base.
    int sum = 0;
    bool three = true;
    for (int i = int(base.size()) - 1; i >= 0; --i) {
        sum += digit(base, i) * (three ? 3 : 1);
        three = !three;
    }
    // The outer % 10 turns a sum that is already a multiple of 10 into 0 instead of 10; base
    // 400638133393 sums to 89, giving digit 1.
    return QString::number((10 - sum % 10) % 10);
}

bool TValidador::Validar()
{
    m_msgErro.clear();
    // Trimming comes before the m_ignorar removal, so inner spaces stay and fail the all-digits
    // test.
    QString doc = m_documento.trimmed();
    for (const QChar c : m_ignorar)
        doc.remove(c);

    switch (m_tipo) {
    case docCPF:
        if (doc.isEmpty())
            m_msgErro = QStringLiteral("CPF não informado.");
        else if (!allDigits(doc))
            m_msgErro = QStringLiteral("CPF deve conter somente números.");
        else if (doc.size() != 11)
            m_msgErro = QStringLiteral("CPF deve ter 11 dígitos.");
        else if (oneRepeatedDigit(doc) || DigitoCPF(doc.left(9)) != doc.right(2))
            m_msgErro = QStringLiteral("CPF inválido: os dígitos verificadores não conferem.");
        break;
    case docCNPJ:
        if (doc.isEmpty())
            m_msgErro = QStringLiteral("CNPJ não informado.");
        else if (!allDigits(doc))
            m_msgErro = QStringLiteral("CNPJ deve conter somente números.");
        else if (doc.size() != 14)
            m_msgErro = QStringLiteral("CNPJ deve ter 14 dígitos.");
        else if (oneRepeatedDigit(doc) || DigitoCNPJ(doc.left(12)) != doc.right(2))
            m_msgErro = QStringLiteral("CNPJ inválido: os dígitos verificadores não conferem.");
        break;
    case docGTIN:
        if (doc.isEmpty())
            m_msgErro = QStringLiteral("Código GTIN (EAN) não informado.");
        else if (!allDigits(doc))
            m_msgErro = QStringLiteral("Código GTIN (EAN) deve conter somente números.");
        else if (doc.size() != 8 && doc.size() != 12 && doc.size() != 13 && doc.size() != 14)
            m_msgErro = QStringLiteral("Código GTIN (EAN) deve ter 8, 12, 13 ou 14 dígitos.");
        else if (DigitoGTIN(doc.left(doc.size() - 1)) != doc.right(1))
            m_msgErro
                = QStringLiteral("Código GTIN (EAN) inválido: o dígito verificador não confere.");
        break;
    }
    // Each case sets at most one message, and only an unset message means valid.
    return m_msgErro.isEmpty();
}

QString FormatarCPF(const QString &cpf)
{
    QString d = digitsOf(cpf);
    if (d.size() > 11)
        return d;
    // Shorter input is zero-padded on the left: "123" becomes 000.000.001-23, and an empty string
    // becomes 000.000.000-00.
    d = d.rightJustified(11, QLatin1Char('0'));
    return d.left(3) + QLatin1Char('.') + d.mid(3, 3) + QLatin1Char('.') + d.mid(6, 3)
        + QLatin1Char('-') + d.mid(9, 2);
}

QString FormatarCNPJ(const QString &cnpj)
{
    QString d = digitsOf(cnpj);
    if (d.size() > 14)
        return d;
    d = d.rightJustified(14, QLatin1Char('0'));
    return d.left(2) + QLatin1Char('.') + d.mid(2, 3) + QLatin1Char('.') + d.mid(5, 3)
        + QLatin1Char('/') + d.mid(8, 4) + QLatin1Char('-') + d.mid(12, 2);
}

} // namespace ui
