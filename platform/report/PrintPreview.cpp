/*
 * Shows a report's pages on screen. TppPreviewPages asks the report for its page plan once, at 96
 * dpi, in its constructor, then lays out and paints a page only when paintEvent finds it in the
 * exposed area, keeping up to twelve recently seen page images. TppPrintPreview puts that widget
 * in a scroll area under a button bar. Every zoom change goes through applyZoom, which turns the
 * setting (whole page, page width or a percentage) into a scale, resizes the page widget and
 * scrolls back to the page that was in view. Viewport resizes rerun applyZoom for the two fitting
 * settings, and scrolling refreshes the page label.
 */
#include "platform/report/PrintPreview.h"

#include "platform/report/PrintDialog.h"
#include "platform/report/Printers.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Guard.h"

#include <QDir>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace report {

namespace {
// Pages at the screen's usual 96 dots per inch (100 %), with a grey margin
// around them as on a desk.
constexpr int kDpi = 96;
// Pixels of grey around and between pages; every page position in the widget, and the scroll
// steps, are derived from it.
constexpr int kGap = 12;
// How many drawn page images stay cached; past this count the least recently seen one is dropped.
constexpr int kKeptPages = 12;
// The steps of "Ampliar" and "Reduzir", in per cent.
constexpr int kSteps[] = {10, 25, 50, 75, 100, 125, 150, 200, 300, 400};
// The zoom range, applied to the report's saved percentage, to every SetZoomPercent call and to
// the fitted zooms in SetZoom.
constexpr int kMinPercent = 10;
constexpr int kMaxPercent = 400;

QPushButton *button(QWidget *parent, const char *name, const QString &text, const QString &hint)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    b->setToolTip(hint);
    return b;
}
} // namespace

TppPreviewPages::TppPreviewPages(TppReport *report, QWidget *parent)
    : QWidget(parent)
    , m_report(report)
    , m_device(1, 1, QImage::Format_RGB32)
{
    // The measuring image carries 96 dpi, so the plan counts pages at the resolution of a 100 %
    // page; dots per metre are dpi / 0.0254, about 3780 here.
    m_device.setDotsPerMeterX(qRound(kDpi / 0.0254));
    m_device.setDotsPerMeterY(qRound(kDpi / 0.0254));
    // The whole report is planned before the widget shows; only each page's starting point is
    // kept, not its contents.
    m_plan = report->PlanPages(&m_device);
    const QSizeF mm = report->PaperSizeMM();
    // Millimetres to pixels at 96 dpi: a 210 mm width gives 210 * 96 / 25.4 ≈ 794; qMax keeps a
    // degenerate paper at least one pixel.
    m_pageSize100 = QSize(
        qMax(1, qRound(mm.width() * kDpi / 25.4)), qMax(1, qRound(mm.height() * kDpi / 25.4)));
    // m_pageSize starts invalid, so this first call always sets the widget's fixed size.
    SetZoom(1.0);
}

int TppPreviewPages::Gap()
{
    return kGap;
}

void TppPreviewPages::SetZoom(double zoom)
{
    // Fitting a page into a tiny viewport can yield zero or a negative scale; clamping turns that
    // into 10 %.
    zoom = qBound(kMinPercent / 100.0, zoom, kMaxPercent / 100.0);
    // Floor keeps the page no larger than the fit computed for it: at 0.75 a 794-pixel width gives
    // 595, where rounding would give 596.
    const QSize size(qMax(1, int(std::floor(m_pageSize100.width() * zoom))),
        qMax(1, int(std::floor(m_pageSize100.height() * zoom))));
    // Stored even when the pixel size does not change, so ZoomPercent reports the zoom asked for.
    m_zoom = zoom;
    if (size == m_pageSize)
        return;
    m_pageSize = size;
    // Drawn pages belong to the old size: each is drawn again, sharp, at
    // the new one when it is seen.
    m_cache.clear();
    m_cacheOrder.clear();
    // Width is one page plus a gap each side; height stacks each page with a gap under it plus one
    // on top: 3 pages of 1123 pixels give 3 * 1135 + 12 = 3417.
    setFixedSize(
        m_pageSize.width() + 2 * kGap, int(m_plan.size()) * (m_pageSize.height() + kGap) + kGap);
    update();
}

int TppPreviewPages::PageTop(int index) const
{
    // Page 0 begins one gap from the top; each later page lies one page height plus a gap further
    // down.
    return kGap + index * (m_pageSize.height() + kGap);
}

int TppPreviewPages::PageAt(int y) const
{
    // Inverse of PageTop by integer division: a y in the gap under a page maps to that page, and
    // the result is clamped to the valid pages, 0 when there are none.
    return qBound(0, (y - kGap) / (m_pageSize.height() + kGap), qMax(0, PageCount() - 1));
}

QImage TppPreviewPages::PageImage(int index)
{
    // An index out of range gives a null image, which paintEvent paints as a plain white page.
    if (index < 0 || index >= PageCount())
        return QImage();
    const auto cached = m_cache.constFind(index);
    if (cached != m_cache.constEnd()) {
        // A hit moves the index to the end of the order list, making it the most recently seen.
        m_cacheOrder.removeOne(index);
        m_cacheOrder.append(index);
        return *cached;
    }
    // Laid out at the zoomed resolution, so text stays sharp at any zoom.
    const double dpi = kDpi * double(m_pageSize.width()) / m_pageSize100.width();
    QImage image(m_pageSize, QImage::Format_RGB32);
    image.setDotsPerMeterX(qRound(dpi / 0.0254));
    image.setDotsPerMeterY(qRound(dpi / 0.0254));
    image.fill(Qt::white);
    {
        // Scoped so the painter ends before the image is cached and returned.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::TextAntialiasing);
        // LayoutPage starts again from this page's entry in the plan, so pages can be drawn in any
        // order.
        m_report->PaintPage(painter, m_report->LayoutPage(&image, m_plan, index), &image);
    }
    // Counts real layouts only; cache hits leave PagesDrawn unchanged.
    ++m_drawn;
    // The last pages seen are kept; the oldest goes first.
    if (m_cacheOrder.size() >= kKeptPages)
        m_cache.remove(m_cacheOrder.takeFirst());
    m_cache.insert(index, image);
    m_cacheOrder.append(index);
    return image;
}

void TppPreviewPages::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    // The exposed area is filled dark first, so the gaps show as background around the white
    // pages.
    painter.fillRect(event->rect(), palette().color(QPalette::Dark));
    if (PageCount() == 0)
        return;
    // Only pages from the one at the exposed top to the one at its bottom are visited, so
    // scrolling a long report lays out just the pages that appear.
    const int first = PageAt(event->rect().top());
    const int last = PageAt(event->rect().bottom());
    for (int i = first; i <= last; ++i) {
        const QRect r(QPoint(kGap, PageTop(i)), m_pageSize);
        // An exposed strip that only covers the gap beside a page leaves that page alone.
        if (!r.intersects(event->rect()))
            continue;
        QImage page;
        // A page that stays null, whether from an empty index or because the call run through
        // ui::Guard did not assign it, is painted white with its frame.
        ui::Guard([&] { page = PageImage(i); });
        if (page.isNull())
            painter.fillRect(r, Qt::white);
        else
            painter.drawImage(r.topLeft(), page);
        painter.setPen(Qt::black);
        // Adjusted by one pixel so the frame's right and bottom edges fall on the page's last
        // pixels.
        painter.drawRect(r.adjusted(0, 0, -1, -1));
    }
}

// The starting setting and percentage come from the report; the percentage is clamped to the zoom
// range.
TppPrintPreview::TppPrintPreview(TppReport *report, QWidget *parent)
    : ui::TForm(parent)
    , m_report(report)
    , m_setting(report->PreviewZoomSetting)
    , m_percent(qBound(kMinPercent, report->PreviewZoomPercentage, kMaxPercent))
{
    SetCaption(QStringLiteral("Visualizar Impressão"));
    BtnImprimir = button(this, "BtnImprimir", QStringLiteral("&Imprimir"),
        QStringLiteral("Imprimir em uma impressora"));
    BtnSalvarPDF = button(this, "BtnSalvarPDF", QStringLiteral("Salvar &PDF"),
        QStringLiteral("Salvar as páginas em um arquivo PDF"));
    // Each button answers its own Alt+letter: two buttons on one letter
    // would only take turns at the focus, and Alt+I must print.
    BtnPaginaInteira = button(this, "BtnPaginaInteira", QStringLiteral("Pá&gina inteira"),
        QStringLiteral("Mostrar a página inteira"));
    BtnLarguraPagina = button(this, "BtnLarguraPagina", QStringLiteral("&Largura"),
        QStringLiteral("Ajustar à largura da página"));
    Btn100 = button(this, "Btn100", QStringLiteral("&100 %"), QStringLiteral("Tamanho real"));
    BtnReduzir
        = button(this, "BtnReduzir", QStringLiteral("&Reduzir"), QStringLiteral("Reduzir o zoom"));
    BtnAmpliar
        = button(this, "BtnAmpliar", QStringLiteral("&Ampliar"), QStringLiteral("Ampliar o zoom"));
    BtnFechar = button(this, "BtnFechar", QStringLiteral("&Fechar"), QStringLiteral("Fechar a visualização"));
    // The zoom buttons as narrow as their captions: the bar must fit the
    // width of a 1024-pixel screen.
    for (QPushButton *b : {Btn100, BtnReduzir, BtnAmpliar})
        b->setFixedWidth(qMax(b->sizeHint().height(),
            b->fontMetrics().horizontalAdvance(b->text().remove(QLatin1Char('&')))
                + 2 * b->fontMetrics().averageCharWidth() + 8));
    // Fechar closes the form with mrClose and also serves as its cancel button.
    SetButtonModalResult(BtnFechar, ui::mrClose);
    SetCancelButton(BtnFechar);
    lbZoom = new QLabel(this);
    lbZoom->setObjectName(QStringLiteral("lbZoom"));
    // Wide enough for the widest reading, 400 %, so the bar does not shift as the zoom changes.
    lbZoom->setMinimumWidth(lbZoom->fontMetrics().horizontalAdvance(QStringLiteral("400 %")) + 4);
    lbZoom->setAlignment(Qt::AlignCenter);
    lbPaginas = new QLabel(this);
    lbPaginas->setObjectName(QStringLiteral("lbPaginas"));

    // Created without a parent: setWidget below reparents it to the scroll area, which then owns
    // it.
    Paginas = new TppPreviewPages(report);
    Paginas->setObjectName(QStringLiteral("Paginas"));
    sbPaginas = new QScrollArea(this);
    sbPaginas->setObjectName(QStringLiteral("sbPaginas"));
    sbPaginas->setBackgroundRole(QPalette::Dark);
    // Always there, so fitting a page to the width does not make the bar
    // appear and the page no longer fit.
    sbPaginas->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    sbPaginas->setWidget(Paginas);
    // Centres the column of pages when it is narrower than the viewport.
    sbPaginas->setAlignment(Qt::AlignHCenter);
    // Lets eventFilter see the viewport's resizes and refit the pages.
    sbPaginas->viewport()->installEventFilter(this);

    auto *barra = new QHBoxLayout;
    barra->addWidget(BtnImprimir);
    barra->addWidget(BtnSalvarPDF);
    barra->addSpacing(12);
    barra->addWidget(BtnPaginaInteira);
    barra->addWidget(BtnLarguraPagina);
    barra->addWidget(Btn100);
    barra->addWidget(BtnReduzir);
    barra->addWidget(lbZoom);
    barra->addWidget(BtnAmpliar);
    barra->addSpacing(12);
    barra->addWidget(lbPaginas);
    barra->addStretch();
    barra->addWidget(BtnFechar);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(barra);
    layout->addWidget(sbPaginas, 1);

    // Not maximised (a caller's choice), the window still fits the screen.
    const QScreen *screen = this->screen();
    // Without a screen an area of 800 x 600 is assumed.
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 800, 600);
    // At most 900 pixels wide and nine tenths of the available height: a 768-pixel-high area gives
    // 691.
    resize(qMin(900, area.width()), qMin(area.height() * 9 / 10, area.height()));
    if (report->PreviewMaximized)
        setWindowState(windowState() | Qt::WindowMaximized);

    ui::On(BtnImprimir, &QPushButton::clicked, this, &TppPrintPreview::BtnImprimirClick);
    ui::On(BtnSalvarPDF, &QPushButton::clicked, this, &TppPrintPreview::BtnSalvarPDFClick);
    ui::OnCall(BtnPaginaInteira, &QPushButton::clicked, this, [this] { SetZoomSetting(zsWholePage); });
    ui::OnCall(BtnLarguraPagina, &QPushButton::clicked, this, [this] { SetZoomSetting(zsPageWidth); });
    ui::OnCall(Btn100, &QPushButton::clicked, this, [this] { SetZoomPercent(100); });
    ui::On(BtnReduzir, &QPushButton::clicked, this, &TppPrintPreview::ZoomOut);
    ui::On(BtnAmpliar, &QPushButton::clicked, this, &TppPrintPreview::ZoomIn);
    // Each scroll refreshes the page label.
    connect(sbPaginas->verticalScrollBar(), &QScrollBar::valueChanged, this,
        &TppPrintPreview::showPageNumber);
    applyZoom();
}

int TppPrintPreview::CurrentPage() const
{
    // No pages gives 0; applyZoom turns that into page 1.
    if (PageCount() == 0)
        return 0;
    // The page that takes most of the view (the first of equals).
    const int top = sbPaginas->verticalScrollBar()->value();
    const int bottom = top + sbPaginas->viewport()->height();
    const int height = Paginas->PageSize().height();
    int best = Paginas->PageAt(top), most = -1;
    for (int i = Paginas->PageAt(top); i <= Paginas->PageAt(bottom); ++i) {
        // Pixels of page i inside the view; with the view at 1000–1700 and 1123-pixel pages, page
        // 0 shows 135 and page 1 shows 553, so page 2 is reported.
        const int seen = qMin(bottom, Paginas->PageTop(i) + height) - qMax(top, Paginas->PageTop(i));
        if (seen > most) {
            most = seen;
            best = i;
        }
    }
    return best + 1;
}

int TppPrintPreview::ZoomPercent() const
{
    // The zoom actually in force, so under whole page or page width this is the fitted value,
    // rounded.
    return qRound(Paginas->Zoom() * 100);
}

void TppPrintPreview::SetZoomSetting(TppZoomSetting setting)
{
    m_setting = setting;
    applyZoom();
}

void TppPrintPreview::SetZoomPercent(int percent)
{
    // An explicit percentage leaves the fitting settings, so later resizes no longer change the
    // zoom.
    m_setting = zsPercentage;
    m_percent = qBound(kMinPercent, percent, kMaxPercent);
    applyZoom();
}

void TppPrintPreview::ZoomIn()
{
    const int now = ZoomPercent();
    // The first step strictly above the current zoom: 100 goes to 125, a fitted 87 to 100; past
    // the last step it stays at the maximum.
    const int *next = std::upper_bound(std::begin(kSteps), std::end(kSteps), now);
    SetZoomPercent(next == std::end(kSteps) ? kMaxPercent : *next);
}

void TppPrintPreview::ZoomOut()
{
    const int now = ZoomPercent();
    const int *first = std::lower_bound(std::begin(kSteps), std::end(kSteps), now);
    // lower_bound finds the first step not below the zoom and the one before it is taken: both 87
    // and 100 go to 75; at or under 10 it stays at the minimum.
    SetZoomPercent(first == std::begin(kSteps) ? kMinPercent : *(first - 1));
}

void TppPrintPreview::applyZoom()
{
    // Read before the zoom changes, so the view can return to the same page afterwards.
    const int page = qMax(1, CurrentPage());
    const QSize view = sbPaginas->viewport()->size();
    const QSize page100 = Paginas->PageSize100();
    const int gap = TppPreviewPages::Gap();
    // Fitting divides the viewport less a gap on each side by the 100 % page: a 1000 x 700
    // viewport and a 794 x 1123 page give 0.60 for whole page, 1.23 for page width.
    double zoom = m_percent / 100.0;
    if (m_setting == zsWholePage)
        zoom = qMin(double(view.width() - 2 * gap) / page100.width(),
            double(view.height() - 2 * gap) / page100.height());
    else if (m_setting == zsPageWidth)
        zoom = double(view.width() - 2 * gap) / page100.width();
    Paginas->SetZoom(zoom);
    lbZoom->setText(QStringLiteral("%1 %").arg(ZoomPercent()));
    // Each button is disabled at its end of the range.
    BtnReduzir->setEnabled(ZoomPercent() > kMinPercent);
    BtnAmpliar->setEnabled(ZoomPercent() < kMaxPercent);
    // A scroll step of a line, a page step of a page; the page in view stays.
    QScrollBar *bar = sbPaginas->verticalScrollBar();
    // A line is a twentieth of a page height, at least one pixel.
    bar->setSingleStep(qMax(1, Paginas->PageSize().height() / 20));
    bar->setPageStep(Paginas->PageSize().height() + gap);
    // Scrolls so the remembered page's upper gap opens the view; page 1 gives 0.
    bar->setValue(Paginas->PageTop(page - 1) - gap);
    showPageNumber();
}

void TppPrintPreview::showPageNumber()
{
    lbPaginas->setText(QStringLiteral("Página %1 de %2").arg(CurrentPage()).arg(PageCount()));
}

bool TppPrintPreview::eventFilter(QObject *watched, QEvent *event)
{
    // Whole page and page width follow the window's size.
    if (watched == sbPaginas->viewport() && event->type() == QEvent::Resize && m_setting != zsPercentage)
        applyZoom();
    // The event always goes on to the base filter; nothing is consumed here.
    return ui::TForm::eventFilter(watched, event);
}

void TppPrintPreview::BtnImprimirClick()
{
    TPrintJob job;
    job.DocumentName = m_report->PrinterSetup.DocumentName;
    // A false result from the dialog ends here with nothing printed.
    if (!ExecutePrintDialog(*m_report, job))
        return;
    // Goes through the installed backend, which a test may have replaced.
    PrinterBackend().Print(*m_report, job);
}

void TppPrintPreview::BtnSalvarPDFClick()
{
    QString nome = m_report->PrinterSetup.DocumentName;
    // Characters that file names may not hold on common systems are stripped from the suggested
    // name.
    static const QRegularExpression proibidos(QStringLiteral("[\\\\/:*?\"<>|]"));
    nome.remove(proibidos);
    nome = nome.trimmed();
    // A name emptied by the stripping, or left as "Report", becomes "Relatorio".
    if (nome.isEmpty() || nome == QStringLiteral("Report"))
        nome = QStringLiteral("Relatorio");
    ui::FileRequest pedido;
    pedido.kind = ui::FileDialogKind::Save;
    pedido.caption = QStringLiteral("Salvar em PDF");
    pedido.initialDir = QDir::currentPath();
    pedido.fileName = nome + QStringLiteral(".pdf");
    pedido.filter = QStringLiteral("Arquivo PDF (*.pdf)");
    pedido.defaultExt = QStringLiteral("pdf");
    const QString arquivo = ui::SaveFileName(pedido);
    if (arquivo.isEmpty())
        return;
    // PrintToPdf creates the folder and writes every page, throwing EReportError on failure, so
    // the message below follows only a written file.
    m_report->PrintToPdf(arquivo);
    ui::MessageDlg(QStringLiteral("Arquivo PDF gravado em ") + QDir::toNativeSeparators(arquivo),
        ui::Icon::Information, ui::btOk);
}

} // namespace report
