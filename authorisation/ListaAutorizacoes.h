#pragma once
// The printed list of authorisations shared by the consultation window and
// the authorisation report: A4 landscape, a header with the period memo and
// sixteen column titles, one silver-or-clear line per row of the shared
// Autorizacoes table, the page number with the page count, and the totals
// of the four money columns. Each window owns one and sets its memo.
#include <QList>
#include <QObject>

namespace ui {
class TDataSource;
}

namespace report {
class TppReport;
class TppDBPipeline;
class TppMemo;
class TppDBCalc;
} // namespace report

class TListaAutorizacoes
{
public:
    // Reads `fonte` (Dm.DsAutorizacoes); the components belong to `dono`.
    TListaAutorizacoes(ui::TDataSource *fonte, QObject *dono);

    report::TppReport *ppReport1 = nullptr;
    report::TppDBPipeline *ppDBPipeline1 = nullptr;
    report::TppMemo *ppMemoPeriodo = nullptr; // "Período:" unless a window fills it
    // Sums of Valor_Apresentacao, Valor_MS, Valor_Paciente, Valor_Estorno_MS.
    QList<report::TppDBCalc *> Totais;
};
