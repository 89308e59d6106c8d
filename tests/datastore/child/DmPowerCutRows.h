#pragma once
// The rows the data module's power-cut child posts, so that the test can
// check every field of what it finds against what was posted.
#include "platform/db/Currency.h"

#include <QDate>
#include <QString>

namespace dmcorte {

struct Linha
{
    QString nro;
    QString paciente;
    QDate data;
    Currency valorMS;
    Currency valorPaciente;
    QString comprovante;
};

inline Linha LinhaNumero(int i)
{
    Linha l;
    l.nro = QStringLiteral("%1").arg(100000000000000LL + i, 19, 10, QLatin1Char('0'));
    l.paciente = QStringLiteral("PACIENTE %1 %2").arg((i * 7919) % 1000).arg(i);
    l.data = QDate(2024, 1, 1).addDays(i % 366);
    l.valorMS = Currency::FromRaw(123456 + i); // four decimals, all of them kept
    l.valorPaciente = Currency::FromRaw(7 + 10000 * i);
    // A receipt of a few lines, long enough to take more than one page now
    // and then.
    l.comprovante = QStringLiteral("COMPROVANTE %1\r\n").arg(l.nro)
        + QString(40 + (i * 37) % 900, QLatin1Char('a' + i % 26)) + QStringLiteral("\r\nFIM");
    return l;
}

} // namespace dmcorte
