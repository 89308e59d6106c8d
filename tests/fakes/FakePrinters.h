#pragma once
// Printers for tests of printed reports: while the object lives, the
// names given are the installed printers (the default one chosen by name,
// or none) and every job is kept with the lines it printed instead of
// going to a print queue; with a folder, each job is also written there as
// a PDF (job1.pdf, job2.pdf, ...) for review.
#include "platform/report/Printers.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace testing_support {

class FakePrinters : public report::TPrinterBackend
{
public:
    explicit FakePrinters(const QStringList &names = {}, const QString &defaultName = {},
        const QString &pdfFolder = {});
    ~FakePrinters() override;
    FakePrinters(const FakePrinters &) = delete;
    FakePrinters &operator=(const FakePrinters &) = delete;

    struct Job
    {
        QString printer;
        int copies = 1;
        QString document;
        QStringList lines; // every text line printed, in order, over all pages
        int pages = 0;
        QString pdf; // the job's PDF when a folder was given
    };

    QStringList names;
    QString defaultName;
    QString pdfFolder;
    QList<Job> jobs;
    // When set, the next jobs fail with this message (as a jammed printer).
    QString failure;
    // When set, only painted pages (the DANFC-e) fail with this message.
    QString pageFailure;

    QStringList PrinterNames() override { return names; }
    QString DefaultPrinterName() override { return defaultName; }
    void Print(report::TppReport &report, const report::TPrintJob &job) override;
    // A painted page (the DANFC-e): its text lines are read from what it
    // paints, top to bottom.
    void PrintPage(const report::TPaintedPage &page, const report::TPrintJob &job) override;
};

} // namespace testing_support
