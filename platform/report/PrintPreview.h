#pragma once
// The screen preview of a report: its pages one under the other at their
// real size (100 %), and a button that prints them on a printer chosen in
// the print dialog. Pages are counted first (the report's first pass) and
// each is laid out and drawn only when it scrolls into view, so the first
// page of a long list shows at once.
#include "platform/report/Report.h"
#include "platform/ui/Form.h"

#include <QCache>
#include <QImage>
#include <QList>
#include <QWidget>

class QLabel;
class QPushButton;
class QScrollArea;

namespace report {

// The pages of a preview, drawn on demand.
class TppPreviewPages : public QWidget
{
    Q_OBJECT
public:
    TppPreviewPages(TppReport *report, QWidget *parent = nullptr);

    int PageCount() const { return int(m_plan.size()); }
    // Page `index` (from 0) as shown, laid out and drawn when first asked.
    QImage PageImage(int index);
    // Top of a page in the widget.
    int PageTop(int index) const;
    // The page at a height of the widget.
    int PageAt(int y) const;
    // Pages drawn so far (checks that the preview draws only what is seen).
    int PagesDrawn() const { return m_drawn; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    TppReport *m_report;
    QImage m_device; // the resolution pages are measured at
    QList<TppPageStart> m_plan;
    QSize m_pageSize;
    QCache<int, QImage> m_cache;
    int m_drawn = 0;
};

class TppPrintPreview : public ui::TForm
{
    Q_OBJECT
public:
    explicit TppPrintPreview(TppReport *report, QWidget *parent = nullptr);

    QPushButton *BtnImprimir = nullptr;
    QPushButton *BtnFechar = nullptr;
    QLabel *lbPaginas = nullptr;
    QScrollArea *sbPaginas = nullptr;
    TppPreviewPages *Paginas = nullptr;

    int PageCount() const { return Paginas->PageCount(); }

    // The print dialog, then the printer (nothing when cancelled).
    void BtnImprimirClick();

private:
    TppReport *m_report;
};

} // namespace report
