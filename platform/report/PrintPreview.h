#pragma once
// The screen preview of a report: its pages one under the other, opened
// maximised on the screen's available area, with the usual zoom (whole
// page, page width, 100 %, in and out), the page count, a button that
// prints on a printer chosen in the print dialog and one that saves a PDF
// file (which works with no printer installed). Pages are counted first
// (the report's first pass) and each is laid out and drawn only when it
// scrolls into view, so the first page of a long list shows at once.
#include "platform/report/Report.h"
#include "platform/ui/Form.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QWidget>

class QLabel;
class QPushButton;
class QScrollArea;

namespace report {

// The pages of a preview, drawn on demand at the zoom in force.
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

    // Scale of the pages: 1.0 shows them at their real size (100 %).
    double Zoom() const { return m_zoom; }
    void SetZoom(double zoom);
    // A page's size in pixels at 100 % and at the zoom in force.
    QSize PageSize100() const { return m_pageSize100; }
    QSize PageSize() const { return m_pageSize; }
    // The blank around and between pages, in pixels.
    static int Gap();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    TppReport *m_report;
    QImage m_device; // the resolution pages are measured at
    QList<TppPageStart> m_plan;
    QSize m_pageSize100;
    QSize m_pageSize;
    double m_zoom = 1.0;
    QHash<int, QImage> m_cache;
    QList<int> m_cacheOrder; // least recently seen first
    int m_drawn = 0;
};

class TppPrintPreview : public ui::TForm
{
    Q_OBJECT
public:
    explicit TppPrintPreview(TppReport *report, QWidget *parent = nullptr);

    QPushButton *BtnImprimir = nullptr;
    QPushButton *BtnSalvarPDF = nullptr;
    QPushButton *BtnPaginaInteira = nullptr;
    QPushButton *BtnLarguraPagina = nullptr;
    QPushButton *Btn100 = nullptr;
    QPushButton *BtnReduzir = nullptr;
    QPushButton *BtnAmpliar = nullptr;
    QPushButton *BtnFechar = nullptr;
    QLabel *lbZoom = nullptr;
    QLabel *lbPaginas = nullptr;
    QScrollArea *sbPaginas = nullptr;
    TppPreviewPages *Paginas = nullptr;

    int PageCount() const { return Paginas->PageCount(); }
    // The page at the top of the view (from 1), as the page label shows.
    int CurrentPage() const;
    // The zoom in force, in per cent of the real size.
    int ZoomPercent() const;
    TppZoomSetting ZoomSetting() const { return m_setting; }

    // The print dialog, then the printer (nothing when cancelled).
    void BtnImprimirClick();
    // Asks for a file name and writes every page to that PDF file.
    void BtnSalvarPDFClick();
    void SetZoomSetting(TppZoomSetting setting);
    void SetZoomPercent(int percent);
    void ZoomIn();
    void ZoomOut();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void applyZoom();
    void showPageNumber();

    TppReport *m_report;
    TppZoomSetting m_setting = zsWholePage;
    int m_percent = 100;
};

} // namespace report
