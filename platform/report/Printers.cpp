/*
 * Picks and drives the printers that reports go to. PrinterBackend returns a backend installed
 * through SetPrinterBackend or, when none is, a built-in one over Qt's printer list. Printing a
 * whole report or a self-painted page opens a high-resolution QPrinter on the named queue, sets
 * name, copies and full-page mode, and turns any failure into EReportError. FindPrinter and
 * ResolvePrinter map a configured name to an installed one, with empty or any letter case of
 * "Default" meaning the default printer.
 */
#include "platform/report/Printers.h"

#include "platform/report/Report.h"

#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>

namespace report {

namespace {

// The queue the job names; an error when this computer has none so named.
QPrinterInfo queueOf(const TPrintJob &job)
{
    // A name Qt does not know gives a null info, reported by name as an EReportError.
    const QPrinterInfo info = QPrinterInfo::printerInfo(job.PrinterName);
    if (info.isNull())
        throw EReportError(QStringLiteral("Impressora \"%1\" não encontrada. Verifique se ela "
                                          "está instalada neste computador.")
                               .arg(job.PrinterName));
    return info;
}

// The job's name and copies, painted on the whole sheet.
void setUpJob(QPrinter &printer, const TPrintJob &job)
{
    printer.setDocName(job.DocumentName);
    // Zero or negative copies still print once.
    printer.setCopyCount(qMax(1, job.Copies));
    // Full page puts the painter's origin at the sheet's corner; the report places everything from
    // there itself.
    printer.setFullPage(true);
}

// The system's print queues, through Qt's printing support (CUPS).
class SystemPrinters : public TPrinterBackend
{
public:
    QStringList PrinterNames() override { return QPrinterInfo::availablePrinterNames(); }
    QString DefaultPrinterName() override { return QPrinterInfo::defaultPrinterName(); }

    void Print(TppReport &report, const TPrintJob &job) override
    {
        QPrinter printer(queueOf(job), QPrinter::HighResolution);
        setUpJob(printer, job);
        // Render returns false when its painter cannot begin or end on the printer.
        if (!report.Render(printer))
            throw EReportError(QStringLiteral("Não foi possível imprimir na impressora \"%1\".")
                                   .arg(job.PrinterName));
    }
};

TPrinterBackend *&installed()
{
    // Null means no backend is installed; the pointer is not owned.
    static TPrinterBackend *backend = nullptr;
    return backend;
}

bool isDefaultName(const QString &name)
{
    return name.isEmpty() || name.compare(QLatin1String("Default"), Qt::CaseInsensitive) == 0;
}

} // namespace

void TPrinterBackend::PrintPage(const TPaintedPage &page, const TPrintJob &job)
{
    QPrinter printer(queueOf(job), QPrinter::HighResolution);
    setUpJob(printer, job);
    // The sheet is exactly the page's size, named after the document, and the next line removes
    // all margins.
    printer.setPageSize(
        QPageSize(page.SizeMM, QPageSize::Millimeter, job.DocumentName, QPageSize::ExactMatch));
    printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    QPainter painter;
    if (!painter.begin(&printer))
        throw EReportError(
            QStringLiteral("Não foi possível imprimir na impressora \"%1\".").arg(job.PrinterName));
    // The page paints at the printer's resolution in dots per inch.
    page.Paint(painter, printer.resolution());
    if (!painter.end())
        throw EReportError(
            QStringLiteral("Falha ao imprimir na impressora \"%1\".").arg(job.PrinterName));
}

void SetPrinterBackend(TPrinterBackend *backend)
{
    installed() = backend;
}

TPrinterBackend &PrinterBackend()
{
    static SystemPrinters system;
    // The system backend is a static local, made on first use and used whenever none is installed.
    return installed() ? *installed() : system;
}

QString FindPrinter(const QString &name)
{
    TPrinterBackend &backend = PrinterBackend();
    const QString wanted = name.trimmed();
    // Blanks or any case of "Default" give the default printer, which may be an empty name.
    if (isDefaultName(wanted))
        return backend.DefaultPrinterName();
    const QStringList names = backend.PrinterNames();
    for (const QString &n : names)
        if (n.compare(wanted, Qt::CaseInsensitive) == 0)
            return n;
    return QString();
}

QString ResolvePrinter(const QString &name)
{
    const QString found = FindPrinter(name);
    if (!found.isEmpty())
        return found;
    const QString wanted = name.trimmed();
    // Separate messages: no default printer at all, or a named printer not found.
    if (isDefaultName(wanted))
        throw EReportError(QStringLiteral(
            "Nenhuma impressora padrão está definida neste computador. Instale uma impressora "
            "ou indique o nome da impressora nas configurações."));
    throw EReportError(QStringLiteral("Impressora \"%1\" não encontrada. Verifique se ela está "
                                      "instalada neste computador e se o nome nas configurações "
                                      "está correto.")
                           .arg(wanted));
}

} // namespace report
