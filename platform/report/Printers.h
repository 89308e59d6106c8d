#pragma once
// The printers a report can print on. The program uses the system's
// printers; tests install a backend of their own that lists printers and
// receives the jobs instead of a print queue.
#include "platform/report/ReportError.h"

#include <QSizeF>
#include <QString>
#include <QStringList>
#include <functional>

class QPainter;

namespace report {

class TppReport;

struct TPrintJob
{
    QString PrinterName; // an installed printer, as the backend names it
    int Copies = 1;
    QString DocumentName;
};

// A page its owner paints itself (a receipt that is not a banded report).
struct TPaintedPage
{
    QSizeF SizeMM;
    // Paints the page; the painter's device has `dpi` dots per inch.
    std::function<void(QPainter &painter, qreal dpi)> Paint;
};

class TPrinterBackend
{
public:
    virtual ~TPrinterBackend() = default;
    virtual QStringList PrinterNames() = 0;
    // Empty when no default printer is set.
    virtual QString DefaultPrinterName() = 0;
    // Prints every page of `report`; throws EReportError on failure.
    virtual void Print(TppReport &report, const TPrintJob &job) = 0;
    // Prints one painted page, full page without margins; throws
    // EReportError on failure. By default through the system's printing.
    virtual void PrintPage(const TPaintedPage &page, const TPrintJob &job);
};

// Installs a backend (not owned); nullptr restores the system's printers.
void SetPrinterBackend(TPrinterBackend *backend);
TPrinterBackend &PrinterBackend();

// The installed printer for `name`: "Default" or empty is the default
// printer; another name is matched ignoring letter case and surrounding
// blanks. Throws EReportError when there is none.
QString ResolvePrinter(const QString &name);
// Same, answering an empty text instead of throwing.
QString FindPrinter(const QString &name);

} // namespace report
