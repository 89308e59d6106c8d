/*
 * Stands in for the printer backend while it lives. Print records the lines and page count the
 * report gives about itself, while PrintPage paints the page onto a TextDevice, whose TextEngine
 * keeps only text with its position and rebuilds lines from it. Either path can also write the job
 * as a PDF in pdfFolder, and both throw EReportError before recording anything when a failure
 * message is set.
 */
#include "tests/fakes/FakePrinters.h"

#include "platform/report/Report.h"

#include <QDir>
#include <QMap>
#include <QPageSize>
#include <QPaintEngine>
#include <QPainter>
#include <QPdfWriter>
#include <QTextItem>

#include <cmath>

namespace testing_support {

namespace {

// A paint device that keeps the text painted on it, with its position.
class TextEngine : public QPaintEngine
{
public:
    // Claiming every feature makes QPainter hand its drawing calls to this engine as they are,
    // instead of emulating them.
    TextEngine()
        : QPaintEngine(QPaintEngine::AllFeatures)
    { }
    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState &state) override
    {
        // Only the transform is tracked; it turns text positions into device coordinates.
        if (state.state() & QPaintEngine::DirtyTransform)
            m_transform = state.transform();
    }
    // Lines, boxes and pictures are not text: dropped (the base class
    // would turn them into one another without end).
    void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override { }
    void drawPolygon(const QPointF *, int, PolygonDrawMode) override { }
    void drawPath(const QPainterPath &) override { }
    void drawImage(
        const QRectF &, const QImage &, const QRectF &, Qt::ImageConversionFlags) override
    { }
    void drawTextItem(const QPointF &p, const QTextItem &item) override
    {
        // The position is mapped to device dots and then divided into 4-dot bands: base lines at y
        // 98 and 101 both round to band 25 and merge, while 102.5 rounds to 26 and starts another
        // line.
        const QPointF at = m_transform.map(p);
        // Runs whose base lines lie within a few dots are one line.
        const int line = int(std::lround(at.y() / 4.0));
        // Within a band, runs are ordered by x, so text painted right to left still reads left to
        // right; runs at an equal x are both kept.
        m_runs[line].insert(at.x(), item.text());
    }
    Type type() const override { return QPaintEngine::User; }

    QStringList Lines() const
    {
        QStringList lines;
        // QMap keeps bands in ascending y, giving lines top to bottom; simplified collapses the
        // doubled spaces the join adds between runs that already end or start with spaces.
        for (const auto &runs : m_runs) {
            QStringList parts;
            for (const QString &text : runs)
                parts << text;
            lines << parts.join(QLatin1Char(' ')).simplified();
        }
        return lines;
    }

private:
    QTransform m_transform;
    QMap<int, QMultiMap<qreal, QString>> m_runs;
};

class TextDevice : public QPaintDevice
{
public:
    TextDevice(const QSizeF &sizeMM, int dpi)
        : m_sizeMM(sizeMM)
        , m_dpi(dpi)
    { }
    // The engine is mutable because paintEngine is const but must hand out an engine it can write
    // to.
    QPaintEngine *paintEngine() const override { return &m_engine; }
    QStringList Lines() const { return m_engine.Lines(); }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
            // The pixel size follows from millimetres and dpi: 80 mm at 203 dpi gives int(639.37)
            // = 639 dots.
            return int(m_sizeMM.width() / 25.4 * m_dpi);
        case PdmHeight:
            return int(m_sizeMM.height() / 25.4 * m_dpi);
        case PdmWidthMM:
            return int(m_sizeMM.width());
        case PdmHeightMM:
            return int(m_sizeMM.height());
        case PdmNumColors:
            return 0x7fffffff;
        case PdmDepth:
            return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return m_dpi;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(devicePixelRatioFScale());
        default:
            return 0;
        }
    }

private:
    QSizeF m_sizeMM;
    int m_dpi;
    mutable TextEngine m_engine;
};

} // namespace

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
    // A set failure throws before anything is recorded, so failed jobs are absent from jobs and
    // take no PDF number.
    if (!failure.isEmpty())
        throw report::EReportError(failure);
    Job j;
    j.printer = job.PrinterName;
    j.copies = job.Copies;
    j.document = job.DocumentName;
    j.lines = report.PrintedLines();
    j.pages = report.PageCount();
    if (!pdfFolder.isEmpty()) {
        // Files are numbered from the count of recorded jobs, so the first recorded job becomes
        // job1.pdf.
        j.pdf = QDir(pdfFolder).filePath(QStringLiteral("job%1.pdf").arg(jobs.size() + 1));
        report.PrintToPdf(j.pdf);
    }
    jobs.append(j);
}

void FakePrinters::PrintPage(const report::TPaintedPage &page, const report::TPrintJob &job)
{
    // failure is checked before pageFailure, so the general failure wins when both are set.
    if (!failure.isEmpty())
        throw report::EReportError(failure);
    if (!pageFailure.isEmpty())
        throw report::EReportError(pageFailure);
    Job j;
    j.printer = job.PrinterName;
    j.copies = job.Copies;
    j.document = job.DocumentName;
    j.pages = 1;
    {
        // The text is read at 203 dpi, while the PDF below is painted at 300, so the page is
        // painted once for each.
        const int dpi = 203;
        TextDevice device(page.SizeMM, dpi);
        QPainter painter(&device);
        page.Paint(painter, dpi);
        // Ending the painter flushes all text into the engine before its lines are read; the block
        // then destroys the device.
        painter.end();
        j.lines = device.Lines();
    }
    if (!pdfFolder.isEmpty()) {
        j.pdf = QDir(pdfFolder).filePath(QStringLiteral("job%1.pdf").arg(jobs.size() + 1));
        QPdfWriter writer(j.pdf);
        writer.setResolution(300);
        // The PDF page takes the painted page's size with no margins, so the content keeps its
        // millimetre placement.
        writer.setPageSize(QPageSize(page.SizeMM, QPageSize::Millimeter));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter painter(&writer);
        page.Paint(painter, 300);
    }
    jobs.append(j);
}

} // namespace testing_support
