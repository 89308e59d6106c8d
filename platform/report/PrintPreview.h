#pragma once
// The screen preview of a report: its pages one under the other, and a
// button that prints them on a printer chosen in the print dialog.
#include "platform/ui/Form.h"

class QLabel;
class QPushButton;
class QScrollArea;

namespace report {

class TppReport;

class TppPrintPreview : public ui::TForm
{
    Q_OBJECT
public:
    explicit TppPrintPreview(TppReport *report, QWidget *parent = nullptr);

    QPushButton *BtnImprimir = nullptr;
    QPushButton *BtnFechar = nullptr;
    QLabel *lbPaginas = nullptr;
    QScrollArea *sbPaginas = nullptr;

    int PageCount() const { return m_pages; }

    // The print dialog, then the printer (nothing when cancelled).
    void BtnImprimirClick();

private:
    TppReport *m_report;
    int m_pages = 0;
};

} // namespace report
