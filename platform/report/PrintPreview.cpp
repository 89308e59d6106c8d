#include "platform/report/PrintPreview.h"

#include "platform/report/PrintDialog.h"
#include "platform/report/Report.h"
#include "platform/ui/Guard.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace report {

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

    // Pages at the screen's usual 96 dots per inch, with a grey margin
    // around them as on a desk.
    auto *paginas = new QWidget;
    auto *coluna = new QVBoxLayout(paginas);
    coluna->setSpacing(12);
    m_pages = report->PageCount();
    for (int i = 0; i < m_pages; ++i) {
        auto *pagina = new QLabel;
        pagina->setObjectName(QStringLiteral("Pagina%1").arg(i + 1));
        pagina->setPixmap(QPixmap::fromImage(report->PrintToImage(i, 96)));
        pagina->setFrameShape(QFrame::Box);
        coluna->addWidget(pagina, 0, Qt::AlignHCenter);
    }
    sbPaginas = new QScrollArea(this);
    sbPaginas->setObjectName(QStringLiteral("sbPaginas"));
    sbPaginas->setBackgroundRole(QPalette::Dark);
    sbPaginas->setWidget(paginas);
    sbPaginas->setAlignment(Qt::AlignHCenter);
    lbPaginas->setText(
        m_pages == 1 ? QStringLiteral("1 página") : QStringLiteral("%1 páginas").arg(m_pages));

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
