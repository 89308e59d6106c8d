#pragma once
// The printed list of a register: A4 portrait, the product's name and the
// title over the column labels, one entry per row the table presents (two
// lines for the person registers, one for medicines), "Página n de m" in
// the footer and the count of rows printed at the end.
#include "platform/report/Report.h"

#include <QDateTime>
#include <QList>
#include <QStringList>
#include <functional>

namespace db {
class TDataSet;
}

// One printed column: its label, where it starts and how wide it is (mm),
// and how a row's value is written.
struct TColunaRelatorio
{
    QString rotulo;
    double esquerda = 0;
    double largura = 0;
    std::function<QString(db::TDataSet *)> valor;
    bool direita = false; // flush right (money)
};

// What differs between the four registers' lists.
struct TModeloRelatorio
{
    QString titulo; // "Relatório de Pacientes"
    QList<TColunaRelatorio> linha1;
    QList<TColunaRelatorio> linha2; // empty: one line per row
    QString rotuloResumo; // "Total de Pacientes Impressos:"
};

class TRelatorioCadastro : public report::TppReport
{
    Q_OBJECT
public:
    explicit TRelatorioCadastro(QObject *parent = nullptr);

    TModeloRelatorio Modelo;

    // Reads the rows the data set presents now (its order and filter), from
    // its first row, and leaves the data set on the row it was on. Printing
    // shows what was read last.
    void LeLinhas(db::TDataSet *dataSet);
    // Reads the rows, then prints on the report's device.
    void PrintReport(db::TDataSet *dataSet);

    int LinhasLidas() const { return int(m_linhas.size()); }

private:
    struct Linha
    {
        QStringList l1;
        QStringList l2;
    };
    report::TppOutput cabecalho(QPaintDevice *device) const;
    report::TppOutput corpo(QPaintDevice *device) const;
    report::TppOutput rodape(QPaintDevice *device) const;

    QList<Linha> m_linhas;
    QDateTime m_emissao;
};

// Writes a text through a display mask whose literals are not stored
// ("999.999.999-99" for a CPF held as 11 digits).
QString FormataMascara(const QString &texto, const QString &mascara);
