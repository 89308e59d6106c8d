#pragma once
// The print dialog of a report: the printer (installed ones only) and the
// number of copies. Cancelling prints nothing.
#include "platform/report/Printers.h"
#include "platform/ui/Form.h"

class QComboBox;
class QPushButton;
class QSpinBox;

namespace report {

class TppReport;

class TppPrintDialog : public ui::TForm
{
    Q_OBJECT
public:
    TppPrintDialog(
        const QStringList &printers, const QString &printer, int copies, QWidget *parent = nullptr);

    QComboBox *cbImpressora = nullptr;
    QSpinBox *edCopias = nullptr;
    QPushButton *BtnOK = nullptr;
    QPushButton *BtnCancelar = nullptr;

    QString PrinterName() const;
    int Copies() const;
};

// Shows the dialog for `report` with its printer (or the default one when
// its printer is not installed) and its copies; on OK fills the job's
// printer and copies and answers true. Throws EReportError when no printer
// is installed at all. The report's own settings stay as they were.
bool ExecutePrintDialog(const TppReport &report, TPrintJob &job);

} // namespace report
