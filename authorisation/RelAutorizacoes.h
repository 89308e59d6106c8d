#pragma once
// The authorisation report: the rows of a period, optionally of one
// patient, doctor and seller and of one type, printed in the list layout
// with the chosen period and names as its heading. The shared Autorizacoes
// table is filtered only while the report runs.
#include "authorisation/ListaAutorizacoes.h"
#include "platform/ui/Form.h"

#include <QDate>

class QPushButton;
class TVekEnterTab;

namespace ui {
class TDateEdit;
class TDBLookupCombo;
class TRadioGroup;
} // namespace ui

// The filter text and heading of the report for its choices (empty names:
// every one; tipo 0 authorisations, 1 reversals, else both). Values are
// quoted with their single quotes doubled.
struct FiltroRelatorio
{
    QString filtro;
    QString titulo;
};
FiltroRelatorio MontaFiltroRelatorio(const QDate &inicial, const QDate &final,
    const QString &paciente, const QString &medico, const QString &vendedor, int tipo);

class TFrmRelAutorizacoes : public ui::TForm
{
    Q_OBJECT
public:
    explicit TFrmRelAutorizacoes(QWidget *parent = nullptr);
    ~TFrmRelAutorizacoes() override;

    ui::TDateEdit *EdDataInicial = nullptr;
    ui::TDateEdit *EdDataFinal = nullptr;
    ui::TDBLookupCombo *DblPaciente = nullptr;
    ui::TDBLookupCombo *DblMedico = nullptr;
    ui::TDBLookupCombo *DblVendedor = nullptr;
    ui::TRadioGroup *RdTipo = nullptr;
    QPushButton *BtnImprimir = nullptr;
    TListaAutorizacoes Lista;
    report::TppReport *ppReport1 = nullptr;
    report::TppDBPipeline *ppDBPipeline1 = nullptr;
    report::TppMemo *ppMemoPeriodo = nullptr;
    TVekEnterTab *JvEnterAsTab1 = nullptr;

    void BtnImprimirClick();

protected:
    void FormShow() override;
};

extern TFrmRelAutorizacoes *FrmRelAutorizacoes;
