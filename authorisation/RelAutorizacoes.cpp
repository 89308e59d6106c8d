/*
 * Builds the filter and heading of the authorisation report from the window's choices and prints
 * the list layout over the shared Autorizacoes table. MontaFiltroRelatorio turns the dates, the
 * three names and the type into one filter expression and one heading line. BtnImprimirClick puts
 * that heading in the period memo, sorts and filters the table, prints, and then clears the filter
 * again on every exit path. FormShow orders the three lookup tables, and the report objects are
 * borrowed from the embedded list.
 */
#include "authorisation/RelAutorizacoes.h"

#include "datastore/Dados.h"
#include "platform/report/Memo.h"
#include "platform/report/Report.h"
#include "platform/sys/Formats.h"
#include "platform/ui/DateEdit.h"
#include "platform/ui/DbLookupCombo.h"
#include "platform/ui/Guard.h"
#include "platform/ui/RadioGroup.h"
#include "shell/VekEnterTab.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// Starts null. Nothing in this file assigns it.
TFrmRelAutorizacoes *FrmRelAutorizacoes = nullptr;

namespace {

// A filter value in single quotes, its own single quotes doubled, so a
// name such as D'ÁVILA stays one value.
QString entreAspas(const QString &valor)
{
    QString v = valor;
    v.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + v + QLatin1Char('\'');
}

// Year-month-day without leading zeros (5 January 2024: 2024-1-5).
QString dataFiltro(const QDate &data)
{
    return QStringLiteral("%1-%2-%3").arg(data.year()).arg(data.month()).arg(data.day());
}

// Builds a lookup combo over one of the people tables. Both the list field and the key field are
// Nome, so the choice is the name itself, which MontaFiltroRelatorio compares with the Nome_*
// columns of the table.
ui::TDBLookupCombo *combo(QWidget *pai, const char *nome, ui::TDataSource *fonte)
{
    auto *c = new ui::TDBLookupCombo(pai);
    c->setObjectName(QLatin1String(nome));
    c->SetListSource(fonte);
    c->SetListField(QStringLiteral("Nome"));
    c->SetKeyField(QStringLiteral("Nome"));
    c->setMinimumWidth(320);
    return c;
}

} // namespace

FiltroRelatorio MontaFiltroRelatorio(const QDate &inicial, const QDate &final,
    const QString &paciente, const QString &medico, const QString &vendedor, int tipo)
{
    FiltroRelatorio r;
    // Both date bounds are inclusive and quoted. For 5 to 31 January 2024 this gives
    // Data_Autorizacao >= '2024-1-5' and Data_Autorizacao <= '2024-1-31'.
    r.filtro = QStringLiteral("Data_Autorizacao >= ") + entreAspas(dataFiltro(inicial))
        + QStringLiteral(" and Data_Autorizacao <= ") + entreAspas(dataFiltro(final));
    r.titulo = QStringLiteral("Período: ") + sys::DateToStr(inicial) + QStringLiteral(" até ")
        + sys::DateToStr(final);
    // An empty name adds no clause, so that column is not restricted. Each name that is filled in
    // appends both an and-clause and a heading part.
    if (!paciente.isEmpty()) {
        r.filtro += QStringLiteral(" and Nome_Paciente = ") + entreAspas(paciente);
        r.titulo += QStringLiteral(" - Paciente: ") + paciente;
    }
    if (!medico.isEmpty()) {
        r.filtro += QStringLiteral(" and Nome_Medico = ") + entreAspas(medico);
        r.titulo += QStringLiteral(" - Médico: ") + medico;
    }
    if (!vendedor.isEmpty()) {
        r.filtro += QStringLiteral(" and Nome_Vendedor = ") + entreAspas(vendedor);
        r.titulo += QStringLiteral(" - Vendedor: ") + vendedor;
    }
    // Only 0 and 1 restrict the type. Any other index, such as 2 for "Tudo", adds nothing, and the
    // heading never names the type.
    if (tipo == 0)
        r.filtro += QStringLiteral(" and Tipo = ") + entreAspas(QStringLiteral("Autorização"));
    else if (tipo == 1)
        r.filtro += QStringLiteral(" and Tipo = ") + entreAspas(QStringLiteral("Estorno"));
    return r;
}

// Lista is built over DsAutorizacoes with this form as its owner. The three report pointers below
// are aliases into Lista and live exactly as long as it does.
TFrmRelAutorizacoes::TFrmRelAutorizacoes(QWidget *parent)
    : ui::TForm(parent)
    , Lista(Dm->DsAutorizacoes, this)
{
    setObjectName(QStringLiteral("FrmRelAutorizacoes"));
    SetCaption(QStringLiteral("Relatório de Autorizações"));
    ppReport1 = Lista.ppReport1;
    ppDBPipeline1 = Lista.ppDBPipeline1;
    ppMemoPeriodo = Lista.ppMemoPeriodo;

    EdDataInicial = new ui::TDateEdit(this);
    EdDataInicial->setObjectName(QStringLiteral("EdDataInicial"));
    EdDataFinal = new ui::TDateEdit(this);
    EdDataFinal->setObjectName(QStringLiteral("EdDataFinal"));
    // The date the window was laid out with; the operator's last choice
    // stays while the program runs.
    EdDataInicial->SetDate(QDate(2016, 8, 26));
    EdDataFinal->SetDate(QDate(2016, 8, 26));
    DblPaciente = combo(this, "DblPaciente", Dm->DsPacientes);
    DblMedico = combo(this, "DblMedico", Dm->DsMedicos);
    DblVendedor = combo(this, "DblVendedor", Dm->DsVendedores);
    RdTipo = new ui::TRadioGroup(this);
    RdTipo->setObjectName(QStringLiteral("RdTipo"));
    RdTipo->SetCaption(QStringLiteral("Tipo"));
    RdTipo->SetColumns(3);
    RdTipo->SetItems(
        {QStringLiteral("Autorizações"), QStringLiteral("Estornos"), QStringLiteral("Tudo")});
    // Authorisations only is the default, which is tipo 0 in MontaFiltroRelatorio.
    RdTipo->SetItemIndex(0);
    BtnImprimir = new QPushButton(QStringLiteral("Imprimir"), this);
    BtnImprimir->setObjectName(QStringLiteral("BtnImprimir"));

    JvEnterAsTab1 = new TVekEnterTab(this);
    JvEnterAsTab1->setObjectName(QStringLiteral("JvEnterAsTab1"));
    JvEnterAsTab1->SetEnterAsTab(true);

    auto *datas = new QHBoxLayout;
    datas->addWidget(new QLabel(QStringLiteral("Data Inicial"), this));
    datas->addWidget(EdDataInicial);
    datas->addSpacing(12);
    datas->addWidget(new QLabel(QStringLiteral("Data Final"), this));
    datas->addWidget(EdDataFinal);
    datas->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(datas);
    layout->addWidget(new QLabel(QStringLiteral("Paciente (Em Branco para Todos)"), this));
    layout->addWidget(DblPaciente);
    layout->addWidget(new QLabel(QStringLiteral("Médico (Em Branco para Todos)"), this));
    layout->addWidget(DblMedico);
    layout->addWidget(new QLabel(QStringLiteral("Vendedor (Em Branco para Todos)"), this));
    layout->addWidget(DblVendedor);
    layout->addWidget(RdTipo);
    auto *botoes = new QHBoxLayout;
    botoes->addStretch();
    botoes->addWidget(BtnImprimir);
    layout->addLayout(botoes);

    // Printing runs only through this connection.
    ui::On(BtnImprimir, &QPushButton::clicked, this, &TFrmRelAutorizacoes::BtnImprimirClick);
}

TFrmRelAutorizacoes::~TFrmRelAutorizacoes() = default;

void TFrmRelAutorizacoes::FormShow()
{
    // Sorts the patient, doctor and seller tables by name, so the combos fed from them list names
    // in that order.
    Dm->TbPacientes->SetIndexFieldNames(QStringLiteral("nome"));
    Dm->TbMedicos->SetIndexFieldNames(QStringLiteral("nome"));
    Dm->TbVendedores->SetIndexFieldNames(QStringLiteral("nome"));
}

void TFrmRelAutorizacoes::BtnImprimirClick()
{
    // This table is shared through Dm, so other users see whatever filter is on it while the
    // report runs.
    db::TTable *tb = Dm->TbAutorizacoes;
    // However the report ends, the shared table is left unfiltered.
    struct Limpa
    {
        db::TTable *tb;
        // Runs whether Print returns or throws. Any exception from clearing the filter is
        // swallowed, because a destructor that throws during unwinding would end the program. The
        // index set below is not restored here.
        ~Limpa()
        {
            try {
                tb->SetFilter(QString());
                tb->SetFiltered(false);
            } catch (...) { }
        }
    } limpa {tb};
    const FiltroRelatorio f = MontaFiltroRelatorio(EdDataInicial->Date(), EdDataFinal->Date(),
        DblPaciente->Text(), DblMedico->Text(), DblVendedor->Text(), RdTipo->ItemIndex());
    // The heading must be in place before Print for it to appear on the report.
    ppMemoPeriodo->Lines.SetText(f.titulo);
    tb->SetIndexFieldNames(QStringLiteral("Data_Autorizacao"));
    // The filter text is set before filtering is switched on, so the table is never filtered by an
    // old expression.
    tb->SetFilter(f.filtro);
    tb->SetFiltered(true);
    ppReport1->Print();
}
