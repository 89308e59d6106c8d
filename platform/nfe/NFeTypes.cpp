/*
 * Implements the state-code lookups and the text formatters declared in the header. The two
 * lookups scan the same state table, one in each direction. The variable-precision decimal
 * formatter builds on the fixed-precision one.
 */
#include "platform/nfe/NFeTypes.h"

#include <cmath>

namespace nfe {

namespace {

// One row of the state table: the abbreviation and its IBGE number.
struct UFCode
{
    const char *uf;
    int code;
};

// IBGE codes of the 27 federation units.
constexpr UFCode kUFs[] = {
    {"RO", 11},
    {"AC", 12},
    {"AM", 13},
    {"RR", 14},
    {"PA", 15},
    {"AP", 16},
    {"TO", 17},
    {"MA", 21},
    {"PI", 22},
    {"CE", 23},
    {"RN", 24},
    {"PB", 25},
    {"PE", 26},
    {"AL", 27},
    {"SE", 28},
    {"BA", 29},
    {"MG", 31},
    {"ES", 32},
    {"RJ", 33},
    {"SP", 35},
    {"PR", 41},
    {"SC", 42},
    {"RS", 43},
    {"MS", 50},
    {"MT", 51},
    {"GO", 52},
    {"DF", 53},
};

} // namespace

int UFtoCUF(const QString &uf)
{
    // The input is trimmed and upper-cased, so " rs" finds the same row as "RS". Each call scans
    // all 27 rows in turn.
    const QString key = uf.trimmed().toUpper();
    for (const auto &entry : kUFs)
        if (key == QLatin1String(entry.uf))
            return entry.code;
    return -1;
}

QString CUFtoUF(int cUF)
{
    for (const auto &entry : kUFs)
        if (entry.code == cUF)
            return QLatin1String(entry.uf);
    return QString();
}

QString VersaoDFToStr(TpcnVersaoDF versao)
{
    // Any value other than ve310 gives "4.00".
    return versao == ve310 ? QStringLiteral("3.10") : QStringLiteral("4.00");
}

QString DateTimeTZ(const QDateTime &dateTime)
{
    const int offset = dateTime.offsetFromUtc();
    // The offset is taken in whole minutes and its sign is written separately: -10800 s gives 180
    // minutes, printed as "-03:00".
    const int minutes = std::abs(offset) / 60;
    return dateTime.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"))
        + (offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
        + QStringLiteral("%1:%2")
              .arg(minutes / 60, 2, 10, QLatin1Char('0'))
              .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

QString FormatDec(double value, int decimals)
{
    // Round half away from zero on the decimal value, not on its binary
    // image ("2.675" must give "2.68").
    const double scale = std::pow(10.0, decimals);
    // The tiny nudge toward the value's sign pushes a decimal half stored just below itself over
    // the edge: 2.675 * 100 is 267.4999..., plus 1e-7 it rounds to 268, giving 2.68.
    double rounded = std::round(value * scale + (value >= 0 ? 1e-7 : -1e-7)) / scale;
    if (rounded == 0)
        rounded = 0.0; // never "-0.00"
    return QString::number(rounded, 'f', decimals);
}

QString FormatDecVar(double value, int minDecimals, int maxDecimals)
{
    QString text = FormatDec(value, maxDecimals);
    const int dot = text.indexOf(QLatin1Char('.'));
    if (dot < 0)
        return text;
    int keep = text.size();
    // Trailing zeros are stripped but minDecimals places are kept. "12.3000" with minimum 2 stops
    // at "12.30". With minimum 0 it reaches "12.", and the dot is then chopped.
    while (keep > dot + 1 + minDecimals && text.at(keep - 1) == QLatin1Char('0'))
        --keep;
    text.truncate(keep);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

QString OnlyDigits(const QString &text)
{
    QString digits;
    digits.reserve(text.size());
    for (QChar c : text)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits.append(c);
    return digits;
}

} // namespace nfe
