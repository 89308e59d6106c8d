#include "platform/report/PrintPreview.h"

#include "platform/report/PrintDialog.h"
#include "platform/report/Printers.h"
#include "platform/ui/Guard.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace report {

namespace {
// Pages at the screen's usual 96 dots per inch (100 %), with a grey margin
// around them as on a desk.
constexpr int kDpi = 96;
constexpr int kGap = 12;
} // namespace

TppPreviewPages::TppPreviewPages(TppReport *report, QWidget *parent)
    : QWidget(parent)
    , m_report(report)
    , m_device(1, 1, QImage::Format_RGB32)
    , m_cache(12)
{
    m_device.setDotsPerMeterX(qRound(kDpi / 0.0254));
    m_device.setDotsPerMeterY(qRound(kDpi / 0.0254));
    m_plan = report->PlanPages(&m_device);
    const QSizeF mm = report->PaperSizeMM();
    m_pageSize = QSize(
        qMax(1, qRound(mm.width() * kDpi / 25.4)), qMax(1, qRound(mm.height() * kDpi / 25.4)));
    setFixedSize(
        m_pageSize.width() + 2 * kGap, int(m_plan.size()) * (m_pageSize.height() + kGap) + kGap);
}

int TppPreviewPages::PageTop(int index) const
{
    return kGap + index * (m_pageSize.height() + kGap);
}

int TppPreviewPages::PageAt(int y) const
{
    return qBound(0, (y - kGap) / (m_pageSize.height() + kGap), qMax(0, PageCount() - 1));
}

QImage TppPreviewPages::PageImage(int index)
{
    if (index < 0 || index >= PageCount())
        return QImage();
    if (QImage *cached = m_cache.object(index))
        return *cached;
    auto *image = new QImage(m_pageSize, QImage::Format_RGB32);
    image->setDotsPerMeterX(qRound(kDpi / 0.0254));
    image->setDotsPerMeterY(qRound(kDpi / 0.0254));
    image->fill(Qt::white);
    {
        QPainter painter(image);
        painter.setRenderHint(QPainter::TextAntialiasing);
        m_report->PaintPage(painter, m_report->LayoutPage(image, m_plan, index), image);
    }
    ++m_drawn;
    const QImage copy = *image;
    m_cache.insert(index, image);
    return copy;
}

void TppPreviewPages::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(), palette().color(QPalette::Dark));
    if (PageCount() == 0)
        return;
    const int first = PageAt(event->rect().top());
    const int last = PageAt(event->rect().bottom());
    for (int i = first; i <= last; ++i) {
        const QRect r(QPoint(kGap, PageTop(i)), m_pageSize);
        if (!r.intersects(event->rect()))
            continue;
        QImage page;
        ui::Guard([&] { page = PageImage(i); });
        if (page.isNull())
            painter.fillRect(r, Qt::white);
        else
            painter.drawImage(r.topLeft(), page);
        painter.setPen(Qt::black);
        painter.drawRect(r.adjusted(0, 0, -1, -1));
    }
}

TppPrintPreview::TppPrintPreview(TppReport *report, QWidget *parent)
    : ui::TForm(parent)
    , m_report(report)
{
    SetCaption(QStringLiteral("Visualizar Impressão"));
    BtnImprimir = new QPushButton(QStringLiteral("&Imprimir"), this);
    BtnImprimir->setObjectName(QStringLiteral("BtnImprimir"));
    BtnFechar = new QPushButton(QStringLiteral("&Fechar"), this);
    BtnFechar->setObjectName(QStringLiteral("BtnFechar"));
    SetButtonModalResult(BtnFechar, ui::mrClose);
    SetCancelButton(BtnFechar);
    lbPaginas = new QLabel(this);
    lbPaginas->setObjectName(QStringLiteral("lbPaginas"));

    Paginas = new TppPreviewPages(report);
    Paginas->setObjectName(QStringLiteral("Paginas"));
    sbPaginas = new QScrollArea(this);
    sbPaginas->setObjectName(QStringLiteral("sbPaginas"));
    sbPaginas->setBackgroundRole(QPalette::Dark);
    sbPaginas->setWidget(Paginas);
    sbPaginas->setAlignment(Qt::AlignHCenter);
    const int pages = Paginas->PageCount();
    lbPaginas->setText(
        pages == 1 ? QStringLiteral("1 página") : QStringLiteral("%1 páginas").arg(pages));

    auto *barra = new QHBoxLayout;
    barra->addWidget(BtnImprimir);
    barra->addWidget(BtnFechar);
    barra->addSpacing(12);
    barra->addWidget(lbPaginas);
    barra->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(barra);
    layout->addWidget(sbPaginas, 1);
    resize(720, 760);
    if (report->PreviewMaximized)
        setWindowState(windowState() | Qt::WindowMaximized);

    ui::On(BtnImprimir, &QPushButton::clicked, this, &TppPrintPreview::BtnImprimirClick);
}

void TppPrintPreview::BtnImprimirClick()
{
    TPrintJob job;
    job.DocumentName = m_report->PrinterSetup.DocumentName;
    if (!ExecutePrintDialog(*m_report, job))
        return;
    PrinterBackend().Print(*m_report, job);
}

} // namespace report
