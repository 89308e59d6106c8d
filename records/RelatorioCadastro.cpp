/*
 * Builds a register's printed list from a TModeloRelatorio: an A4 portrait report bound to the
 * data source. Header, detail, footer and summary bands are laid out in millimetres. The header
 * repeats the detail's column positions, so each label sits over its field.
 */
#include "records/RelatorioCadastro.h"

#include "platform/report/Build.h"
#include "platform/report/DBPipeline.h"
#include "platform/report/Label.h"
#include "platform/report/Report.h"
#include "platform/report/Shapes.h"
#include "platform/report/Texts.h"

namespace {

using namespace report;

constexpr double kLargura = 197.3; // 210 mm less two margins of 6.35 mm
constexpr double kLinha = 4.6; // one 10 pt line

QFont letra(int pontos, bool negrito = false)
{
    QFont f(QStringLiteral("Arial"));
    f.setPointSize(pontos);
    f.setBold(negrito);
    return f;
}

template <class T>
T *texto(TppBand *banda, double esquerda, double topo, double largura, const QFont &f,
    bool direita = false)
{
    // Height is one line, plus 1 mm for fonts above 10 pt: the 12 pt title lines get 5.6 mm.
    return AddText<T>(banda, esquerda, topo, largura, kLinha + (f.pointSize() > 10 ? 1 : 0), f,
        direita ? taRightJustify : taLeftJustify);
}

void linha(TppBand *banda, double topo)
{
    AddRule(banda, topo, kLargura);
}

} // namespace

TRelatorioCadastro::TRelatorioCadastro(
    const TModeloRelatorio &modelo, ui::TDataSource *fonte, QObject *dono)
{
    const TA4Report a4 = NewA4Report(fonte, dono, poPortrait, modelo.titulo);
    ppDBPipeline1 = a4.pipeline;
    ppReport1 = a4.report;
    TppReport *r = ppReport1;
    r->PrinterSetup.PrinterName = QStringLiteral("Default");

    // One or two lines per entry, depending on whether linha2 is empty. The same list drives both
    // header labels and detail fields.
    const QList<const QList<TColunaRelatorio> *> linhas = modelo.linha2.isEmpty()
        ? QList<const QList<TColunaRelatorio> *> {&modelo.linha1}
        : QList<const QList<TColunaRelatorio> *> {&modelo.linha1, &modelo.linha2};

    // Header: product and title (the date and time on the title's line),
    // then the column labels, in the detail's layout, between two rules.
    TppBand *cab = r->HeaderBand();
    texto<TppLabel>(cab, 0, 0, 100, letra(12))->Caption = QStringLiteral("Tramela");
    texto<TppLabel>(cab, 0, 6, 130, letra(12))->Caption = modelo.titulo;
    // The print date and time are right-aligned, from 130 mm to the page width.
    texto<TppSystemVariable>(cab, 130, 6, kLargura - 130, letra(12), true)->VarType = vtPrintDateTime;
    linha(cab, 12.5);
    // Labels start 1 mm below the rule at 12.5 mm, and each line adds 4.6. With two lines y ends
    // at 22.7, giving a closing rule at 23.2 and a band height of 24.7.
    double y = 13.5;
    for (const QList<TColunaRelatorio> *l : linhas) {
        for (const TColunaRelatorio &c : *l)
            texto<TppLabel>(cab, c.esquerda, y, c.largura, letra(10), c.direita)->Caption = c.rotulo;
        y += kLinha;
    }
    linha(cab, y + 0.5);
    cab->SetHeight(y + 2);

    // Detail: one entry per row, a little room after two-line entries.
    TppBand *det = r->DetailBand();
    // A static height keeps each entry at the height set below.
    det->PrintHeight = phStatic;
    y = 0.3;
    for (const QList<TColunaRelatorio> *l : linhas) {
        for (const TColunaRelatorio &c : *l) {
            auto *campo = texto<TppDBText>(det, c.esquerda, y, c.largura, letra(10), c.direita);
            campo->DataField = c.campo;
            campo->DisplayFormat = c.formato;
        }
        y += kLinha;
    }
    // The detail height is 0.3 plus 4.6 per line, plus 1.5 for two lines (11.0 in all) or 0.3 for
    // one (5.2).
    det->SetHeight(y + (linhas.size() > 1 ? 1.5 : 0.3));

    TppBand *rod = r->FooterBand();
    rod->SetHeight(7);
    linha(rod, 1);
    // The page number text is right-aligned from 120 mm.
    texto<TppSystemVariable>(rod, 120, 2, kLargura - 120, letra(10), true)->VarType = vtPageNoDesc;

    TppBand *sum = r->SummaryBand();
    sum->PrintHeight = phStatic;
    sum->SetHeight(8);
    linha(sum, 1);
    texto<TppLabel>(sum, 0, 2.5, 90, letra(10, true))->Caption = modelo.rotuloResumo;
    auto *total = texto<TppDBCalc>(sum, 90, 2.5, 25, letra(10, true), true);
    // The summary counts the model's counted field over the printed rows. The format "0" writes
    // the total with no decimals.
    total->DBCalcType = ctCount;
    total->DataField = modelo.campoContado;
    total->DisplayFormat = QStringLiteral("0");
}
