#include "platform/report/Report.h"

#include "platform/report/PrintDialog.h"
#include "platform/report/PrintPreview.h"
#include "platform/report/Printers.h"

#include <QDir>
#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <algorithm>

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
{
    m_header->setObjectName(QStringLiteral("ppHeaderBand1"));
    m_detail->setObjectName(QStringLiteral("ppDetailBand1"));
    m_footer->setObjectName(QStringLiteral("ppFooterBand1"));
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

QList<TppPage> TppReport::Layout(QPaintDevice *device) const
{
    const QSize paper = PrinterSetup.PageMicrons();
    const qreal left = PrinterSetup.mmMarginLeft;
    const qreal top = PrinterSetup.mmMarginTop;
    const TppOutput header = m_header->Layout(device);
    const TppOutput footer = m_footer->Layout(device);
    // The body of each page ends where the footer begins.
    const qreal limit = paper.height() - PrinterSetup.mmMarginBottom - footer.height;
    const bool headerRepeats = header.height <= limit - top + kSlack;

    QList<TppPage> pages;
    qreal y = top;
    qreal bodyTop = top;
    auto place = [&](QList<TppItem> items, qreal dy) {
        for (TppItem &item : items) {
            item.rect.translate(left, dy);
            pages.last().items.append(item);
        }
    };
    auto newPage = [&](bool withHeader) {
        if (!pages.isEmpty())
            place(footer.items, limit);
        pages.append(TppPage());
        y = top;
        if (withHeader) {
            place(header.items, y);
            y += header.height;
        }
        bodyTop = y;
    };

    // Puts a band's output at y; what does not fit goes on the next pages,
    // broken between items (between the lines of a memo).
    auto flow = [&](const TppOutput &band, bool repeatHeader) {
        QList<TppItem> items = band.items;
        qreal height = band.height;
        for (;;) {
            const qreal room = limit - y;
            if (height <= room + kSlack) {
                place(items, y);
                y += height;
                return;
            }
            const bool fresh = y <= bodyTop + kSlack;
            QList<TppItem> fit;
            QList<TppItem> rest;
            for (TppItem item : std::as_const(items)) {
                if (item.rect.bottom() <= room + kSlack) {
                    fit.append(item);
                } else if (!item.IsText() && !item.IsImage() && item.rect.top() < room) {
                    // A background goes on with its text.
                    TppItem after = item;
                    item.rect.setBottom(room);
                    after.rect.setTop(room);
                    fit.append(item);
                    rest.append(after);
                } else if (fresh && item.rect.top() <= kSlack) {
                    // Taller than a whole page: printed cut rather than
                    // pushed on forever.
                    item.rect.setBottom(room);
                    fit.append(item);
                } else {
                    rest.append(item);
                }
            }
            place(fit, y);
            if (rest.isEmpty()) {
                y = limit;
                return;
            }
            qreal shift = rest.first().rect.top();
            for (const TppItem &item : std::as_const(rest))
                shift = qMin(shift, item.rect.top());
            for (TppItem &item : rest)
                item.rect.translate(0, -shift);
            items = rest;
            height -= shift;
            newPage(repeatHeader);
        }
    };

    newPage(false);
    // A header taller than the page goes on over the next pages by itself.
    flow(header, false);
    bodyTop = y;
    // Without a data set the detail band prints once.
    flow(m_detail->Layout(device), headerRepeats);
    place(footer.items, limit);
    return pages;
}

void TppReport::PaintPage(QPainter &painter, const TppPage &page, QPaintDevice *device) const
{
    const qreal sx = device->logicalDpiX() / 25400.0;
    const qreal sy = device->logicalDpiY() / 25400.0;
    for (const TppItem &item : page.items) {
        const QRectF r(item.rect.left() * sx, item.rect.top() * sy, item.rect.width() * sx,
            item.rect.height() * sy);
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
        painter.save();
        painter.setClipRect(r);
        painter.setFont(item.font);
        painter.setPen(item.color);
        painter.drawText(QPointF(r.left(), r.top() + item.ascent * sy), item.text);
        painter.restore();
    }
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

    QPainter painter;
    if (!painter.begin(&device))
        return false;
    const QList<TppPage> pages = Layout(&device);
    for (int i = 0; i < pages.size(); ++i) {
        if (i > 0)
            device.newPage();
        PaintPage(painter, pages.at(i), &device);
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
    const QList<TppPage> pages = Layout(&image);
    if (page >= 0 && page < pages.size())
        PaintPage(painter, pages.at(page), &image);
    painter.end();
    return image;
}

int TppReport::PageCount() const
{
    return int(Layout(&measureDevice()).size());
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
        TppPrintPreview preview(this);
        preview.ShowModal();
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
