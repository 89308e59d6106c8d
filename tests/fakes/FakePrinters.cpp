#include "tests/fakes/FakePrinters.h"

#include "platform/report/Report.h"

#include <QDir>

namespace testing_support {

FakePrinters::FakePrinters(
    const QStringList &names_, const QString &defaultName_, const QString &pdfFolder_)
    : names(names_)
    , defaultName(defaultName_)
    , pdfFolder(pdfFolder_)
{
    report::SetPrinterBackend(this);
}

FakePrinters::~FakePrinters()
{
    report::SetPrinterBackend(nullptr);
}

void FakePrinters::Print(report::TppReport &report, const report::TPrintJob &job)
{
    if (!failure.isEmpty())
        throw report::EReportError(failure);
    Job j;
    j.printer = job.PrinterName;
    j.copies = job.Copies;
    j.document = job.DocumentName;
    j.lines = report.PrintedLines();
    j.pages = report.PageCount();
    if (!pdfFolder.isEmpty()) {
        j.pdf = QDir(pdfFolder).filePath(QStringLiteral("job%1.pdf").arg(jobs.size() + 1));
        report.PrintToPdf(j.pdf);
    }
    jobs.append(j);
}

} // namespace testing_support
