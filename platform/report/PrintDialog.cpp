/*
 * A modal print dialog with a printer list and a copy count. ExecutePrintDialog runs it for a
 * report: it lists the installed printers, preselects the report's printer or the backend's
 * default, and on OK copies the chosen printer and copies into the job.
 */
#include "platform/report/PrintDialog.h"

#include "platform/report/Report.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace report {

TppPrintDialog::TppPrintDialog(
    const QStringList &printers, const QString &printer, int copies, QWidget *parent)
    : ui::TForm(parent)
{
    SetCaption(QStringLiteral("Imprimir"));
    cbImpressora = new QComboBox(this);
    cbImpressora->setObjectName(QStringLiteral("cbImpressora"));
    cbImpressora->addItems(printers);
    // A printer not in the list gives index -1, which becomes the first printer.
    cbImpressora->setCurrentIndex(qMax(0, int(printers.indexOf(printer))));
    cbImpressora->setMinimumWidth(260);
    edCopias = new QSpinBox(this);
    edCopias->setObjectName(QStringLiteral("edCopias"));
    edCopias->setRange(1, 999);
    // Copies outside 1 to 999 are clamped into that range before being shown.
    edCopias->setValue(qBound(1, copies, 999));
    BtnOK = new QPushButton(QStringLiteral("OK"), this);
    BtnOK->setObjectName(QStringLiteral("BtnOK"));
    BtnCancelar = new QPushButton(QStringLiteral("Cancelar"), this);
    BtnCancelar->setObjectName(QStringLiteral("BtnCancelar"));
    // OK answers mrOk and Cancelar answers mrCancel, the result ExecutePrintDialog checks.
    SetButtonModalResult(BtnOK, ui::mrOk);
    SetButtonModalResult(BtnCancelar, ui::mrCancel);
    SetDefaultButton(BtnOK);
    SetCancelButton(BtnCancelar);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Impressora:"), cbImpressora);
    form->addRow(QStringLiteral("Cópias:"), edCopias);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BtnOK);
    buttons->addWidget(BtnCancelar);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    SetActiveControl(cbImpressora);
}

QString TppPrintDialog::PrinterName() const
{
    return cbImpressora->currentText();
}

int TppPrintDialog::Copies() const
{
    return edCopias->value();
}

bool ExecutePrintDialog(const TppReport &report, TPrintJob &job)
{
    TPrinterBackend &backend = PrinterBackend();
    const QStringList printers = backend.PrinterNames();
    if (printers.isEmpty())
        throw EReportError(QStringLiteral(
            "Nenhuma impressora está instalada neste computador. Instale uma impressora para "
            "imprimir."));
    // An empty answer from FindPrinter means the report's printer is not installed, so the
    // backend's default is preselected instead.
    QString chosen = FindPrinter(report.PrinterSetup.PrinterName);
    if (chosen.isEmpty())
        chosen = backend.DefaultPrinterName();
    // A report with zero or negative copies opens the dialog at one.
    TppPrintDialog dialog(printers, chosen, qMax(1, report.PrinterSetup.Copies));
    // Cancel, or OK with no printer name, leaves the job untouched and returns false.
    if (dialog.ShowModal() != ui::mrOk || dialog.PrinterName().isEmpty())
        return false;
    job.PrinterName = dialog.PrinterName();
    job.Copies = dialog.Copies();
    return true;
}

} // namespace report
