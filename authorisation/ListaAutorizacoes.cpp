#include "authorisation/ListaAutorizacoes.h"

#include "platform/report/Build.h"
#include "platform/report/DBPipeline.h"
#include "platform/report/Label.h"
#include "platform/report/Memo.h"
#include "platform/report/Report.h"
#include "platform/report/Shapes.h"
#include "platform/report/Texts.h"

namespace {

using namespace report;

struct Coluna
{
    const char *titulo;
    const char *campo;
    double largura; // mm
    bool numero; // right-aligned
    const char *formato;
};

// Sixteen columns across the 284 mm between the margins. Each is wide
// enough for its title in the header's bold type and for the values it
// holds whole (number, CPF, date, type, EAN, NFC-e key); names take what is
// left and are cut at their column's end.
const Coluna kColunas[] = {
    {"Nº Autorização", "Nro_Autorizacao", 23.6, false, ""},
    {"CPF", "CPF_Paciente", 18.1, false, "999\\.999\\.999\\-99;0;_"},
    {"Paciente", "Nome_Paciente", 24.7, false, ""},
    {"Data", "Data_Autorizacao", 13.6, false, ""},
    {"Tipo", "Tipo", 14.2, false, ""},
    {"Cupom", "Cupom_Fiscal", 10.2, false, ""},
    {"EAN", "EAN", 18.6, false, ""},
    {"Medicamento", "Medicamento", 22.7, false, ""},
    {"Qtde.", "Qtd_Autorizada", 8, true, ""},
    {"Vlr.Apres.", "Valor_Apresentacao", 12.8, true, ""},
    {"Vlr.MS", "Valor_MS", 12.3, true, ""},
    {"Vlr.Pac.", "Valor_Paciente", 12.3, true, ""},
    {"Vlr.Est.", "Valor_Estorno_MS", 12.3, true, ""},
    {"Médico", "Nome_Medico", 17.5, false, ""},
    {"Vendedor", "Nome_Vendedor", 19.2, false, ""},
    {"Chave NFC-e", "Chave", 44.2, false, ""},
};
constexpr double kLargura = 284.3; // 297 mm less two margins of 6.35 mm
// Between columns. With less, a right-aligned amount and the name in the
// next column read as one title ("Vlr.Est. Médico").
constexpr double kEspaco = 2.2;

QFont fonte(double pontos, bool negrito = false)
{
    QFont f(QStringLiteral("Arial"));
    f.setPointSizeF(pontos);
    f.setBold(negrito);
    return f;
}

void linha(TppBand *banda, double topo)
{
    AddRule(banda, topo, kLargura);
}

} // namespace

TListaAutorizacoes::TListaAutorizacoes(ui::TDataSource *fonteDados, QObject *dono)
{
    const TA4Report a4
        = NewA4Report(fonteDados, dono, poLandscape, QStringLiteral("Relatório de Autorizações"));
    ppDBPipeline1 = a4.pipeline;
    ppReport1 = a4.report;
    TppReport *r = ppReport1;
    r->PreviewMaximized = true;

    // Header: product, title, date and time, period, column titles between
    // two lines.
    TppBand *cab = r->HeaderBand();
    cab->SetHeight(27);
    AddText<TppLabel>(cab, 0, 0, 80, 7, fonte(14, true))->Caption = QStringLiteral("Tramela");
    AddText<TppLabel>(cab, 80, 0, 124.3, 7, fonte(14, true), taCenter)->Caption
        = QStringLiteral("Relatório de Autorizações");
    auto *quando = AddText<TppSystemVariable>(cab, 214.3, 1, 70, 5, fonte(8), taRightJustify);
    quando->VarType = vtPrintDateTime;
    ppMemoPeriodo = new TppMemo(cab);
    ppMemoPeriodo->setObjectName(QStringLiteral("ppMemoPeriodo"));
    ppMemoPeriodo->SetLeft(0);
    ppMemoPeriodo->SetTop(9);
    ppMemoPeriodo->SetWidth(kLargura);
    ppMemoPeriodo->SetHeight(9);
    ppMemoPeriodo->Font = fonte(8, true);
    ppMemoPeriodo->Transparent = true;
    ppMemoPeriodo->Lines.SetStrings({QStringLiteral("Período:")});
    linha(cab, 19);
    linha(cab, 25.5);

    TppBand *det = r->DetailBand();
    det->SetHeight(4);
    det->PrintHeight = phStatic;
    // Silver on the first row, clear on the next, and so on.
    det->Color = QColor(0xC0, 0xC0, 0xC0);
    det->AlternateColor = QColor(Qt::transparent);

    TppBand *sum = r->SummaryBand();
    sum->SetHeight(10);
    sum->PrintHeight = phStatic;
    sum->Color = QColor(0xC0, 0xC0, 0xC0);

    double x = 0;
    for (const Coluna &c : kColunas) {
        const TppAlignment al = c.numero ? taRightJustify : taLeftJustify;
        const double w = c.largura - kEspaco;
        AddText<TppLabel>(cab, x, 20.5, w, 4, fonte(6, true), al)->Caption
            = QString::fromUtf8(c.titulo);
        const QString nome = QString::fromLatin1(c.campo);
        // The 44 digits of the NFC-e key in a smaller type.
        const double pontos = nome == QLatin1String("Chave") ? 4.7 : 6;
        auto *campo = AddText<TppDBText>(det, x, 0.3, w, 3.7, fonte(pontos), al);
        campo->DataField = nome;
        campo->DisplayFormat = QString::fromLatin1(c.formato);
        if (nome.startsWith(QLatin1String("Valor_"))) {
            // Totals on two lines, every second one below, so each may grow
            // to the left over its neighbour's column.
            const double topo = Totais.size() % 2 == 0 ? 1 : 5;
            auto *total = AddText<TppDBCalc>(sum, x + w - 29, topo, 29, 4, fonte(6, true), al);
            total->DataField = nome;
            total->DisplayFormat = QStringLiteral("R$ #,0.00;-#,0.00");
            Totais.append(total);
        }
        x += c.largura;
    }
    AddText<TppLabel>(sum, 100, 3, 26, 4, fonte(7, true))->Caption = QStringLiteral("TOTAIS:");

    TppBand *rod = r->FooterBand();
    rod->SetHeight(7);
    linha(rod, 1);
    auto *pagina = AddText<TppSystemVariable>(rod, 214.3, 2, 70, 4, fonte(7), taRightJustify);
    pagina->VarType = vtPageNoDesc;
}
