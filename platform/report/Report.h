#pragma once
// A banded report painted with QPainter: header, detail and footer bands
// laid out on pages of the paper in PrinterSetup, then sent to a printer,
// a PDF file or the screen preview. The same painting serves any paint
// device, so tests and reviews render it into images and PDF files.
//
// Printers: "Default" (or an empty name) is the system's default printer;
// any other name must be an installed printer, found ignoring letter case.
// What is missing is reported with an EReportError in Portuguese.
#include "platform/report/Band.h"
#include "platform/report/ReportError.h"
#include "platform/report/Units.h"

#include <QDateTime>
#include <QImage>
#include <QList>
#include <QObject>
#include <QSizeF>
#include <QString>
#include <QStringList>

class QPagedPaintDevice;
class QPainter;

namespace report {

class TppReport;
class TppDBPipeline;
class TppDBCalc;

enum TppDeviceType {
    dtPrinter, // straight to PrinterSetup's printer (after the dialog, if shown)
    dtScreen, // the preview window, from which the operator may print
    dtPDF, // the file PdfFileName
};

enum TppOrientation { poPortrait, poLandscape };

// Two passes: the pages are counted before any is printed, so "page N of
// M" can be printed. With one pass the count is not printed.
enum TppPassSetting { psOnePass, psTwoPass };

// How the screen preview sizes its pages when it opens.
enum TppZoomSetting { zsWholePage, zsPageWidth, zsPercentage };

// Paper, margins and printer of a report. Measures are kept in thousandths
// of a millimetre (`mm...`) and read or written in the report's units.
class TppPrinterSetup
{
public:
    explicit TppPrinterSetup(const TppReport *report)
        : m_report(report)
    { }
    TppPrinterSetup(const TppPrinterSetup &) = delete;
    TppPrinterSetup &operator=(const TppPrinterSetup &) = delete;

    QString PrinterName = QStringLiteral("Default");
    QString BinName = QStringLiteral("Default"); // the printer's own choice on this system
    QString DocumentName = QStringLiteral("Report"); // name of the print job and the PDF title
    QString PaperName = QStringLiteral("A4");
    int PaperSize = 9; // the classic paper code: 9 A4, 256 custom
    TppOrientation Orientation = poPortrait;
    int Copies = 1;
    bool SaveDeviceSettings = false;

    int mmPaperWidth = 210000;
    int mmPaperHeight = 297000;
    int mmMarginTop = 6350;
    int mmMarginBottom = 6350;
    int mmMarginLeft = 6350;
    int mmMarginRight = 6350;

    double PaperWidth() const { return FromMicrons(mmPaperWidth, units()); }
    double PaperHeight() const { return FromMicrons(mmPaperHeight, units()); }
    double MarginTop() const { return FromMicrons(mmMarginTop, units()); }
    double MarginBottom() const { return FromMicrons(mmMarginBottom, units()); }
    double MarginLeft() const { return FromMicrons(mmMarginLeft, units()); }
    double MarginRight() const { return FromMicrons(mmMarginRight, units()); }
    void SetPaperWidth(double value) { mmPaperWidth = ToMicrons(value, units()); }
    void SetPaperHeight(double value) { mmPaperHeight = ToMicrons(value, units()); }
    void SetMarginTop(double value) { mmMarginTop = ToMicrons(value, units()); }
    void SetMarginBottom(double value) { mmMarginBottom = ToMicrons(value, units()); }
    void SetMarginLeft(double value) { mmMarginLeft = ToMicrons(value, units()); }
    void SetMarginRight(double value) { mmMarginRight = ToMicrons(value, units()); }
    // The same margin on the four sides.
    void SetMargins(double value);

    // The sheet as it lies for printing (landscape puts the long side
    // across), in thousandths of a millimetre.
    QSize PageMicrons() const;

private:
    TppUnitType units() const;
    const TppReport *m_report;
};

// One laid-out page: its items in thousandths of a millimetre from the
// sheet's top left corner.
struct TppPage
{
    QList<TppItem> items;
};

// Where the layout of a page begins: which band comes next (and the row of
// the data pipeline it prints), and what of a band broken at the end of the
// page before goes on here. A plan keeps one per page, so any page can be
// laid out alone.
struct TppPageStart
{
    enum Stage { FirstHeader, Rows, Summary, Done };
    Stage stage = FirstHeader;
    bool rowsStarted = false; // the pipeline's data set was moved to its first row
    qint64 rowId = 0; // bookmark of the next row to print
    int rowIndex = 0; // rows printed before
    QList<TppItem> carry; // rest of a broken band, from its new top
    qreal carryHeight = 0;
    bool carryRepeatsHeader = true;
    bool hasCarry = false;
};

class TppReport : public QObject
{
    Q_OBJECT
public:
    explicit TppReport(QObject *parent = nullptr);
    ~TppReport() override;

    TppUnitType Units = utMillimeters;
    TppPrinterSetup PrinterSetup {this};
    TppDeviceType DeviceType = dtScreen;
    // Printer device: let the operator choose the printer and the number
    // of copies first (cancelling prints nothing).
    bool ShowPrintDialog = true;
    // Screen device: the preview window opens maximised (on the screen's
    // available area), showing whole pages unless told otherwise.
    bool PreviewMaximized = true;
    TppZoomSetting PreviewZoomSetting = zsWholePage;
    int PreviewZoomPercentage = 100; // with zsPercentage
    // PDF device: the file written.
    QString PdfFileName;
    // Sends the next Print to this PDF file.
    void SetPdfFile(const QString &fileName);

    TppBand *HeaderBand() const { return m_header; }
    TppBand *DetailBand() const { return m_detail; }
    TppBand *FooterBand() const { return m_footer; }
    TppBand *SummaryBand() const { return m_summary; }

    // The rows the detail band prints, one band per row (none: the detail
    // band prints once). The data set is walked with its controls disabled
    // and goes back to its row afterwards.
    TppDBPipeline *DataPipeline = nullptr;
    TppPassSetting PassSetting = psOnePass;

    // While pages are laid out: the page (from 1), the page count (0 when
    // not known: one pass, or still counting) and when printing began.
    int CurrentPageNo() const { return m_pageNo; }
    int CurrentPageCount() const { return m_pageCount; }
    QDateTime PrintDateTime() const { return m_printDateTime; }

    // Prints on the chosen device. False when the operator cancelled the
    // print dialog; errors (printer missing, file not written) throw
    // EReportError.
    bool Print();

    // Writes the report to a PDF file whatever the device (the folder is
    // created when missing).
    void PrintToPdf(const QString &fileName);
    // Prints on an installed printer by name ("Default": the default one),
    // bypassing the dialog.
    void PrintToPrinter(const QString &printerName, int copies = 1);
    // One page as an image at `dpi`, white behind the print.
    QImage PrintToImage(int page = 0, int dpi = 203);
    // Paints every page on a printer or PDF writer whose painting has not
    // begun: sets its page size, begins, paints, ends. False when the
    // device refused to begin or to end.
    bool Render(QPagedPaintDevice &device);
    // Paints one laid-out page on a painter active on `device`.
    void PaintPage(QPainter &painter, const TppPage &page, QPaintDevice *device) const;

    // The pages with text measured at the resolution of `device`.
    QList<TppPage> Layout(QPaintDevice *device) const;
    // The first pass: where each page begins (the sums of the report's
    // calculations are complete afterwards). Page layouts follow with
    // LayoutPage, in any order.
    QList<TppPageStart> PlanPages(QPaintDevice *device) const;
    TppPage LayoutPage(QPaintDevice *device, const QList<TppPageStart> &plan, int index) const;
    // Pages and printed text lines, measured at 600 dots per inch.
    int PageCount() const;
    QStringList PrintedLines() const;

    // Paper size as it lies for printing, in millimetres.
    QSizeF PaperSizeMM() const;

private:
    friend class TppLayoutEngine;
    TppBand *m_header;
    TppBand *m_detail;
    TppBand *m_footer;
    TppBand *m_summary;
    mutable int m_pageNo = 0;
    mutable int m_pageCount = 0;
    mutable QDateTime m_printDateTime;
};

} // namespace report
