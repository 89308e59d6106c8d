#pragma once
// The printed list of a register: A4 portrait, the product's name and the
// title over the column labels, one entry per row the table presents (two
// lines for the person registers, one for medicines), "Página n de m" in
// the footer and the count of rows printed in the summary.
#include <QList>
#include <QObject>
#include <QString>

namespace report {
class TppDBPipeline;
class TppReport;
} // namespace report
namespace ui {
class TDataSource;
}

// One printed column: its label, where it starts and how wide it is (mm),
// its field and how the field is written (an edit mask for texts, a number
// format for money; empty: as stored).
struct TColunaRelatorio
{
    QString rotulo;
    double esquerda = 0;
    double largura = 0;
    QString campo;
    QString formato;
    bool direita = false; // flush right (money)
};

// What differs between the four registers' lists.
struct TModeloRelatorio
{
    QString titulo; // "Relatório de Pacientes"
    QList<TColunaRelatorio> linha1;
    QList<TColunaRelatorio> linha2; // empty: one line per row
    QString rotuloResumo; // "Total de Pacientes Impressos:"
    QString campoContado; // the field the summary counts
};

// Builds the report and its data pipeline, owned by `dono`.
struct TRelatorioCadastro
{
    TRelatorioCadastro(const TModeloRelatorio &modelo, ui::TDataSource *fonte, QObject *dono);

    report::TppDBPipeline *ppDBPipeline1;
    report::TppReport *ppReport1;
};
