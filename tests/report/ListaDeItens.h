#pragma once
// A list report over rows "ITEM 001".."ITEM n" (each with the value
// i * 1.25 when asked) on A4 landscape sheets: a header with the page
// number and the page count, a 5 mm detail band with the name.
#include "platform/db/ClientDataSet.h"
#include "platform/db/Currency.h"
#include "platform/report/DBPipeline.h"
#include "platform/report/Report.h"
#include "platform/report/Texts.h"
#include "platform/ui/DbDataSource.h"

namespace report_test {

struct ListaDeItens
{
    db::TClientDataSet dados;
    ui::TDataSource fonte {&dados};
    report::TppDBPipeline pipeline;
    report::TppReport report;
    const bool comValor;

    ListaDeItens(int linhas, bool valor)
        : comValor(valor)
    {
        dados.FieldDefs().Add(QStringLiteral("Nome"), db::ftString, 20);
        if (comValor)
            dados.FieldDefs().Add(QStringLiteral("Valor"), db::ftCurrency);
        dados.CreateDataSet();
        preenche(linhas);
        pipeline.SetDataSource(&fonte);
        report.DataPipeline = &pipeline;
        report.PassSetting = report::psTwoPass;
        report.PrinterSetup.Orientation = report::poLandscape;
        report.HeaderBand()->SetHeight(10);
        auto *pagina = new report::TppSystemVariable(report.HeaderBand());
        pagina->VarType = report::vtPageNoDesc;
        pagina->SetWidth(60);
        pagina->SetHeight(5);
        report.DetailBand()->SetHeight(5);
        auto *nome = new report::TppDBText(report.DetailBand());
        nome->DataField = QStringLiteral("Nome");
        nome->SetWidth(40);
        nome->SetHeight(5);
    }

    // Appends rows "ITEM 001".."ITEM n".
    void preenche(int linhas)
    {
        for (int i = 1; i <= linhas; ++i) {
            dados.Append();
            dados.FieldByName(QStringLiteral("Nome"))
                ->SetAsString(QStringLiteral("ITEM %1").arg(i, 3, 10, QLatin1Char('0')));
            if (comValor)
                dados.FieldByName(QStringLiteral("Valor"))
                    ->SetAsCurrency(Currency::FromDouble(i * 1.25));
            dados.Post();
        }
    }
};

} // namespace report_test
