#include "platform/report/Report.h"

#include "platform/db/DataSet.h"
#include "platform/report/DBPipeline.h"
#include "platform/report/PrintDialog.h"
#include "platform/report/PrintPreview.h"
#include "platform/report/Printers.h"
#include "platform/report/Texts.h"
#include "platform/ui/WaitCursor.h"

#include <QDir>
#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QtMath>
#include <algorithm>
#include <memory>

namespace report {

namespace {

// Measures are compared with this allowance (thousandths of a millimetre)
// so rounding never pushes a band that fits onto the next page.
constexpr qreal kSlack = 0.5;

// A device of 600 dots per inch for measuring without printing.
QImage &measureDevice()
{
    static QImage image = [] {
        QImage i(1, 1, QImage::Format_RGB32);
        i.setDotsPerMeterX(qRound(600 / 0.0254));
        i.setDotsPerMeterY(qRound(600 / 0.0254));
        return i;
    }();
    return image;
}

} // namespace

void TppPrinterSetup::SetMargins(double value)
{
    SetMarginTop(value);
    SetMarginBottom(value);
    SetMarginLeft(value);
    SetMarginRight(value);
}

QSize TppPrinterSetup::PageMicrons() const
{
    const int shortSide = qMin(mmPaperWidth, mmPaperHeight);
    const int longSide = qMax(mmPaperWidth, mmPaperHeight);
    if (Orientation == poLandscape)
        return QSize(longSide, shortSide);
    // Portrait keeps the sheet as given (a roll may be wider than long).
    return QSize(mmPaperWidth, mmPaperHeight);
}

TppUnitType TppPrinterSetup::units() const
{
    return m_report ? m_report->Units : utMillimeters;
}

TppReport::TppReport(QObject *parent)
    : QObject(parent)
    , m_header(new TppBand(btHeader, this))
    , m_detail(new TppBand(btDetail, this))
    , m_footer(new TppBand(btFooter, this))
    , m_summary(new TppBand(btSummary, this))
{
    m_header->setObjectName(QStringLiteral("ppHeaderBand1"));
    m_detail->setObjectName(QStringLiteral("ppDetailBand1"));
    m_footer->setObjectName(QStringLiteral("ppFooterBand1"));
    m_summary->setObjectName(QStringLiteral("ppSummaryBand1"));
}

TppReport::~TppReport() = default;

void TppReport::SetPdfFile(const QString &fileName)
{
    PdfFileName = fileName;
    DeviceType = dtPDF;
}

QSizeF TppReport::PaperSizeMM() const
{
    const QSize microns = PrinterSetup.PageMicrons();
    return QSizeF(microns.width() / 1000.0, microns.height() / 1000.0);
}

// Lays out pages one at a time from where a page begins, walking the data
// pipeline's rows. Measuring only (the first pass) skips the items of bands
// whose height is fixed, so counting the pages of a long report costs
// little more than walking its rows.
class TppLayoutEngine
{
public:
    TppLayoutEngine(const TppReport &report, QPaintDevice *device, bool measureOnly)
        : m_report(report)
        , m_device(device)
        , m_measureOnly(measureOnly)
    {
        const TppPrinterSetup &setup = report.PrinterSetup;
        const QSize paper = setup.PageMicrons();
        m_left = setup.mmMarginLeft;
        m_top = setup.mmMarginTop;
        m_headerFixed = report.m_header->FixedHeight();
        m_headerHeight
            = m_headerFixed >= 0 ? m_headerFixed : report.m_header->Layout(device).height;
        m_footerFixed = report.m_footer->FixedHeight();
        m_footerHeight
            = m_footerFixed >= 0 ? m_footerFixed : report.m_footer->Layout(device).height;
        m_detailFixed = report.m_detail->FixedHeight();
        // The body of each page ends where the footer begins.
        m_limit = paper.height() - setup.mmMarginBottom - m_footerHeight;
        m_headerRepeats = m_headerHeight <= m_limit - m_top + kSlack;
        if (report.DataPipeline)
            m_data = report.DataPipeline->DataSet();
        for (TppBand *band : {report.m_header, report.m_detail, report.m_footer, report.m_summary})
            for (TppComponent *c : band->Components()) {
                c->BeginLayout();
                if (auto *calc = qobject_cast<TppDBCalc *>(c))
                    m_calcs.append(calc);
            }
        if (m_data && !m_data->Active())
            throw EReportError(
                QStringLiteral("Os dados do relatório não estão abertos: não há o que imprimir."));
    }

    const QList<TppDBCalc *> &Calcs() const { return m_calcs; }

    // The page that begins at `start`, into `page` unless measuring; the
    // start of the page after it (stage Done when there is none).
    TppPageStart Page(const TppPageStart &start, TppPage *page, bool accumulate)
    {
        m_page = page;
        m_next = start;
        m_y = m_top;
        const bool withHeader = start.stage != TppPageStart::FirstHeader
            && (start.hasCarry ? start.carryRepeatsHeader : true) && m_headerRepeats;
        if (withHeader)
            placeBand(m_report.m_header, m_headerFixed, 0);
        m_bodyTop = m_y;
        if (m_data && start.stage == TppPageStart::Rows && start.rowsStarted
            && m_data->GetBookmark().RowId != start.rowId)
            m_data->GotoBookmark(db::TBookmark {start.rowId});

        bool room = true;
        if (m_next.hasCarry) {
            TppOutput rest;
            rest.items = m_next.carry;
            rest.height = qCeil(m_next.carryHeight);
            const bool repeat = m_next.carryRepeatsHeader;
            m_next.hasCarry = false;
            m_next.carry.clear();
            room = flow(rest, repeat, false);
        }
        while (room && m_next.stage != TppPageStart::Done) {
            switch (m_next.stage) {
            case TppPageStart::FirstHeader: {
                m_next.stage = TppPageStart::Rows;
                // A header taller than the page goes on over the next pages
                // by itself.
                room = flow(m_report.m_header->Layout(m_device), false, false);
                m_bodyTop = m_y;
                break;
            }
            case TppPageStart::Rows:
                room = row(accumulate);
                break;
            case TppPageStart::Summary: {
                m_next.stage = TppPageStart::Done;
                const TppBand *summary = m_report.m_summary;
                if (!summary->Visible)
                    break;
                const int fixed = summary->FixedHeight();
                room = flow(fixed >= 0 && m_measureOnly && fits(fixed) ? TppOutput {{}, fixed}
                                                                      : summary->Layout(m_device),
                    m_headerRepeats, summary->PrintHeight == phStatic);
                break;
            }
            case TppPageStart::Done:
                break;
            }
        }
        // The footer closes every page where the body ends.
        const qreal y = m_y;
        m_y = m_limit;
        placeBand(m_report.m_footer, m_footerFixed, 0);
        m_y = y;
        if (m_data && m_next.stage == TppPageStart::Rows && m_next.rowsStarted)
            m_next.rowId = m_data->GetBookmark().RowId;
        return m_next;
    }

private:
    // One row of the pipeline (or the detail band once without one); false
    // when the page is full.
    bool row(bool accumulate)
    {
        const TppBand *detail = m_report.m_detail;
        if (!m_data) {
            m_next.stage = TppPageStart::Summary;
            return flow(detail->Layout(m_device, 0), m_headerRepeats, false);
        }
        if (!m_next.rowsStarted) {
            m_data->First();
            m_next.rowsStarted = true;
        }
        if (m_data->Eof()) {
            m_next.stage = TppPageStart::Summary;
            return true;
        }
        const bool whole = detail->PrintHeight == phStatic;
        // A row that does not fit starts the next page (unless the page is
        // still empty: then it is printed cut).
        if (whole && m_detailFixed >= 0 && m_y + m_detailFixed > m_limit + kSlack && !fresh())
            return false;
        const TppOutput out = m_measureOnly && m_detailFixed >= 0 && fits(m_detailFixed)
            ? TppOutput {{}, m_detailFixed}
            : detail->Layout(m_device, m_next.rowIndex);
        if (accumulate)
            for (TppDBCalc *calc : std::as_const(m_calcs))
                calc->Accumulate();
        ++m_next.rowIndex;
        m_data->Next();
        if (m_data->Eof())
            m_next.stage = TppPageStart::Summary;
        return flow(out, m_headerRepeats, whole);
    }

    bool fresh() const { return m_y <= m_bodyTop + kSlack; }

    // A band of this height fits in what is left of the page. Measuring may
    // skip the layout only then: what goes on to the next page is carried
    // in the plan, so it must be the band's real output.
    bool fits(qreal height) const { return height <= m_limit - m_y + kSlack; }

    void place(const QList<TppItem> &items, qreal dy)
    {
        if (!m_page)
            return;
        for (TppItem item : items) {
            item.rect.translate(m_left, dy);
            m_page->items.append(item);
        }
    }

    // A band that opens or closes every page, at m_y.
    void placeBand(const TppBand *band, int fixed, int rowIndex)
    {
        if (m_measureOnly && fixed >= 0) {
            m_y += fixed;
            return;
        }
        const TppOutput out = band->Layout(m_device, rowIndex);
        place(out.items, m_y);
        m_y += out.height;
    }

    // Puts a band's output at m_y. What does not fit goes on at the next
    // page: the whole band when it is kept whole, else the items below the
    // page's end (the lines of a memo). False when the page is full.
    bool flow(const TppOutput &band, bool repeatHeader, bool keepWhole)
    {
        const qreal room = m_limit - m_y;
        if (band.height <= room + kSlack) {
            place(band.items, m_y);
            m_y += band.height;
            return true;
        }
        const bool isFresh = fresh();
        if (keepWhole && !isFresh) {
            carry(band.items, band.height, repeatHeader);
            return false;
        }
        QList<TppItem> fit;
        QList<TppItem> rest;
        for (TppItem item : band.items) {
            if (item.rect.bottom() <= room + kSlack) {
                fit.append(item);
            } else if (!item.IsText() && !item.IsImage() && item.rect.top() < room) {
                // A background goes on with its text.
                TppItem after = item;
                item.rect.setBottom(room);
                after.rect.setTop(room);
                fit.append(item);
                rest.append(after);
            } else if (isFresh && item.rect.top() <= kSlack) {
                // Taller than a whole page: printed cut rather than pushed
                // on forever.
                item.rect.setBottom(room);
                fit.append(item);
            } else {
                rest.append(item);
            }
        }
        place(fit, m_y);
        if (rest.isEmpty()) {
            m_y = m_limit;
            return false;
        }
        qreal shift = rest.first().rect.top();
        for (const TppItem &item : std::as_const(rest))
            shift = qMin(shift, item.rect.top());
        for (TppItem &item : rest)
            item.rect.translate(0, -shift);
        carry(rest, band.height - shift, repeatHeader);
        return false;
    }

    void carry(const QList<TppItem> &items, qreal height, bool repeatHeader)
    {
        m_next.hasCarry = true;
        m_next.carry = items;
        m_next.carryHeight = height;
        m_next.carryRepeatsHeader = repeatHeader;
    }

    const TppReport &m_report;
    QPaintDevice *m_device;
    bool m_measureOnly;
    db::TDataSet *m_data = nullptr;
    QList<TppDBCalc *> m_calcs;
    qreal m_left = 0;
    qreal m_top = 0;
    qreal m_limit = 0;
    int m_headerFixed = -1;
    int m_footerFixed = -1;
    int m_detailFixed = -1;
    int m_headerHeight = 0;
    int m_footerHeight = 0;
    bool m_headerRepeats = true;
    TppPage *m_page = nullptr;
    TppPageStart m_next;
    qreal m_y = 0;
    qreal m_bodyTop = 0;
};

namespace {

// The pipeline's data set keeps its row and its controls stay still while
// the report walks it.
class DataWalk
{
public:
    explicit DataWalk(const TppReport &report)
        : m_data(report.DataPipeline ? report.DataPipeline->DataSet() : nullptr)
    {
        if (!m_data || !m_data->Active())
            return;
        m_data->DisableControls();
        m_disabled = true;
        m_row = m_data->GetBookmark();
    }
    ~DataWalk()
    {
        if (!m_disabled)
            return;
        try {
            if (m_row.IsValid() && m_data->GetBookmark() != m_row)
                m_data->GotoBookmark(m_row);
        } catch (...) {
            // The row went away meanwhile: the data set stays where it is.
        }
        m_data->EnableControls();
    }
    DataWalk(const DataWalk &) = delete;
    DataWalk &operator=(const DataWalk &) = delete;

private:
    db::TDataSet *m_data;
    db::TBookmark m_row;
    bool m_disabled = false;
};

} // namespace

QList<TppPageStart> TppReport::PlanPages(QPaintDevice *device) const
{
    DataWalk walk(*this);
    m_printDateTime = QDateTime::currentDateTime();
    m_pageCount = 0;
    TppLayoutEngine engine(*this, device, true);
    for (TppDBCalc *calc : engine.Calcs())
        calc->Reset();
    QList<TppPageStart> plan {TppPageStart()};
    for (;;) {
        m_pageNo = int(plan.size());
        TppPageStart next = engine.Page(plan.last(), nullptr, true);
        if (next.stage == TppPageStart::Done && !next.hasCarry)
            break;
        plan.append(std::move(next));
    }
    m_pageCount = PassSetting == psTwoPass ? int(plan.size()) : 0;
    return plan;
}

TppPage TppReport::LayoutPage(
    QPaintDevice *device, const QList<TppPageStart> &plan, int index) const
{
    TppPage page;
    if (index < 0 || index >= plan.size())
        return page;
    DataWalk walk(*this);
    TppLayoutEngine engine(*this, device, false);
    m_pageNo = index + 1;
    engine.Page(plan.at(index), &page, false);
    return page;
}

QList<TppPage> TppReport::Layout(QPaintDevice *device) const
{
    const QList<TppPageStart> plan = PlanPages(device);
    DataWalk walk(*this);
    TppLayoutEngine engine(*this, device, false);
    QList<TppPage> pages;
    for (int i = 0; i < plan.size(); ++i) {
        m_pageNo = i + 1;
        pages.append(TppPage());
        engine.Page(plan.at(i), &pages.last(), false);
    }
    return pages;
}

void TppReport::PaintPage(QPainter &painter, const TppPage &page, QPaintDevice *device) const
{
    const qreal sx = device->logicalDpiX() / 25400.0;
    const qreal sy = device->logicalDpiY() / 25400.0;
    // Font, pen and clip change only when they must: a list of thousands
    // of rows paints at the speed of plain text.
    bool clipping = false;
    bool haveFont = false;
    QFont font;
    QColor pen;
    for (const TppItem &item : page.items) {
        const QRectF r(item.rect.left() * sx, item.rect.top() * sy, item.rect.width() * sx,
            item.rect.height() * sy);
        if (clipping && !item.IsText()) {
            painter.setClipping(false);
            clipping = false;
        }
        if (item.IsImage()) {
            painter.save();
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(r, item.image);
            painter.restore();
            continue;
        }
        if (!item.IsText()) {
            painter.fillRect(r, item.fill);
            continue;
        }
        if (item.text.isEmpty())
            continue;
        if (!haveFont || !(item.font == font)) {
            font = item.font;
            painter.setFont(font);
            haveFont = true;
        }
        if (item.color != pen || !pen.isValid()) {
            pen = item.color;
            painter.setPen(pen);
        }
        if (item.clip) {
            painter.setClipRect(r);
            clipping = true;
        } else if (clipping) {
            painter.setClipping(false);
            clipping = false;
        }
        painter.drawText(
            QPointF(r.left() + item.indent * sx, r.top() + item.ascent * sy), item.text);
    }
    if (clipping)
        painter.setClipping(false);
}

bool TppReport::Render(QPagedPaintDevice &device)
{
    const QSize microns = PrinterSetup.PageMicrons();
    const bool landscape = microns.width() > microns.height();
    const QSizeF portrait(qMin(microns.width(), microns.height()) / 1000.0,
        qMax(microns.width(), microns.height()) / 1000.0);
    const QPageSize size(portrait, QPageSize::Millimeter,
        PrinterSetup.PaperName.isEmpty() ? QStringLiteral("Custom") : PrinterSetup.PaperName,
        QPageSize::ExactMatch);
    // The report places everything from the sheet's corner itself.
    device.setPageLayout(
        QPageLayout(size, landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
            QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));

    // A long list takes a while to lay out and paint, and nothing shows
    // until the printer or the file has it all.
    ui::TWaitCursor ocupado;
    QPainter painter;
    if (!painter.begin(&device))
        return false;
    // Two passes: the pages are counted first, then laid out and painted
    // one at a time (a long list never lies in memory whole).
    const QList<TppPageStart> plan = PlanPages(&device);
    {
        DataWalk walk(*this);
        TppLayoutEngine engine(*this, &device, false);
        for (int i = 0; i < plan.size(); ++i) {
            if (i > 0)
                device.newPage();
            m_pageNo = i + 1;
            TppPage page;
            engine.Page(plan.at(i), &page, false);
            PaintPage(painter, page, &device);
        }
    }
    return painter.end();
}

void TppReport::PrintToPdf(const QString &fileName)
{
    if (fileName.trimmed().isEmpty())
        throw EReportError(QStringLiteral("Nenhum arquivo PDF foi indicado para o relatório."));
    const QString file = QFileInfo(fileName).absoluteFilePath();
    const QString shown = QDir::toNativeSeparators(file);
    if (!QDir().mkpath(QFileInfo(file).absolutePath()))
        throw EReportError(
            QStringLiteral("Não foi possível criar a pasta do arquivo PDF \"%1\".").arg(shown));
    bool ok = false;
    {
        QPdfWriter writer(file);
        writer.setResolution(600);
        writer.setTitle(PrinterSetup.DocumentName);
        writer.setCreator(QStringLiteral("Tramela"));
        ok = Render(writer);
    }
    if (!ok || QFileInfo(file).size() == 0)
        throw EReportError(
            QStringLiteral("Não foi possível gravar o arquivo PDF \"%1\".").arg(shown));
}

void TppReport::PrintToPrinter(const QString &printerName, int copies)
{
    TPrintJob job;
    job.PrinterName = ResolvePrinter(printerName);
    job.Copies = qMax(1, copies);
    job.DocumentName = PrinterSetup.DocumentName;
    PrinterBackend().Print(*this, job);
}

QImage TppReport::PrintToImage(int page, int dpi)
{
    const QSizeF mm = PaperSizeMM();
    QImage image(qMax(1, qRound(mm.width() * dpi / 25.4)),
        qMax(1, qRound(mm.height() * dpi / 25.4)), QImage::Format_RGB32);
    image.setDotsPerMeterX(qRound(dpi / 0.0254));
    image.setDotsPerMeterY(qRound(dpi / 0.0254));
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QList<TppPageStart> plan = PlanPages(&image);
    if (page >= 0 && page < plan.size())
        PaintPage(painter, LayoutPage(&image, plan, page), &image);
    painter.end();
    return image;
}

int TppReport::PageCount() const
{
    return int(PlanPages(&measureDevice()).size());
}

QStringList TppReport::PrintedLines() const
{
    QStringList lines;
    for (TppPage page : Layout(&measureDevice())) {
        // Reading order: row by row, left to right within a row.
        std::stable_sort(
            page.items.begin(), page.items.end(), [](const TppItem &a, const TppItem &b) {
                if (a.rect.top() != b.rect.top())
                    return a.rect.top() < b.rect.top();
                return a.rect.left() < b.rect.left();
            });
        for (const TppItem &item : std::as_const(page.items))
            if (item.IsText())
                lines.append(item.text);
    }
    return lines;
}

bool TppReport::Print()
{
    switch (DeviceType) {
    case dtPDF:
        PrintToPdf(PdfFileName);
        return true;
    case dtScreen: {
        // The preview counts the pages (a walk over all the data) before it
        // shows.
        std::unique_ptr<TppPrintPreview> preview;
        {
            ui::TWaitCursor ocupado;
            preview = std::make_unique<TppPrintPreview>(this);
        }
        preview->ShowModal();
        return true;
    }
    case dtPrinter:
        break;
    }
    TPrintJob job;
    job.Copies = qMax(1, PrinterSetup.Copies);
    job.DocumentName = PrinterSetup.DocumentName;
    if (ShowPrintDialog) {
        if (!ExecutePrintDialog(*this, job))
            return false;
    } else {
        job.PrinterName = ResolvePrinter(PrinterSetup.PrinterName);
    }
    PrinterBackend().Print(*this, job);
    return true;
}

} // namespace report
