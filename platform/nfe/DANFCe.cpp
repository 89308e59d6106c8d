/*
 * Lays out and renders the NFC-e receipt on an 80 mm roll. Every output goes through paint(),
 * which walks the note top to bottom with Layout. With no painter, paint() only measures against
 * an image of the same dpi and returns the height. TamanhoPapelMM, Renderizar, the PDF writer and
 * the printer path first measure to size the page and then paint. ApplyDesignSettings links a TNFe
 * and a TDANFCe and gives both their fixed settings.
 */
#include "platform/nfe/DANFCe.h"

#include "platform/nfe/ChaveAcesso.h"
#include "platform/nfe/NFe.h"
#include "platform/nfe/QRCode.h"
#include "platform/nfe/Servicos.h"
#include "platform/report/Printers.h"
#include "platform/sys/DurableFile.h"
#include "platform/sys/Exception.h"
#include "platform/sys/Installation.h"
#include "platform/sys/ProgramFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QLocale>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

namespace nfe {

namespace {

// Width of the page in millimetres. The printable width comes from LarguraBobina, capped at this
// value and centred in it.
constexpr qreal kRollMM = 80.0;
// Target side of the QR symbol. The drawn side is rounded down to a whole number of pixels per
// module.
constexpr qreal kQrMM = 32.0;

QLocale brasil()
{
    return QLocale(QLocale::Portuguese, QLocale::Brazil);
}

QString dinheiro(double value)
{
    return brasil().toString(value, 'f', 2);
}

QString decimais(double value, int casas)
{
    // The number of decimals is kept between 0 and 10.
    return brasil().toString(value, 'f', qBound(0, casas, 10));
}

// Masks 11 digits as a CPF and 14 as a CNPJ; any other text comes back trimmed, as typed. For
// example, "12345678000195" becomes "12.345.678/0001-95".
QString documento(const QString &text)
{
    const QString d = OnlyDigits(text);
    if (d.size() == 11)
        return QStringLiteral("%1.%2.%3-%4")
            .arg(d.mid(0, 3), d.mid(3, 3), d.mid(6, 3), d.mid(9, 2));
    if (d.size() == 14)
        return QStringLiteral("%1.%2.%3/%4-%5")
            .arg(d.mid(0, 2), d.mid(2, 3), d.mid(5, 3), d.mid(8, 4), d.mid(12, 2));
    return text.trimmed();
}

// fpOutro and any value not listed print as "Outros".
QString formaPagamento(TpcnFormaPagamento forma)
{
    switch (forma) {
    case fpDinheiro:
        return QStringLiteral("Dinheiro");
    case fpCheque:
        return QStringLiteral("Cheque");
    case fpCartaoCredito:
        return QStringLiteral("Cartão de Crédito");
    case fpCartaoDebito:
        return QStringLiteral("Cartão de Débito");
    case fpCreditoLoja:
        return QStringLiteral("Crédito Loja");
    case fpValeAlimentacao:
        return QStringLiteral("Vale Alimentação");
    case fpValeRefeicao:
        return QStringLiteral("Vale Refeição");
    case fpValePresente:
        return QStringLiteral("Vale Presente");
    case fpValeCombustivel:
        return QStringLiteral("Vale Combustível");
    case fpSemPagamento:
        return QStringLiteral("Sem Pagamento");
    case fpOutro:
        break;
    }
    return QStringLiteral("Outros");
}

QFont textFont(qreal points, bool bold = false)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

// Lays the receipt out top to bottom; with no painter it only measures.
class Layout
{
public:
    // The left edge, width and top are in device pixels. All later positions advance the vertical
    // cursor y only.
    Layout(QPainter *painter, QPaintDevice *device, qreal dpi, qreal left, qreal width, qreal top)
        : p(painter)
        , dev(device)
        , dpi(dpi)
        , x(left)
        , w(width)
        , y(top)
    { }

    // 1 mm at 300 dpi is 300 / 25.4 ≈ 11.81 pixels.
    qreal mm(qreal value) const { return value * dpi / 25.4; }

    void text(const QString &value, const QFont &font, Qt::Alignment align = Qt::AlignHCenter)
    {
        if (value.trimmed().isEmpty())
            return;
        const QFontMetricsF fm(font, dev);
        const int flags = int(align) | Qt::TextWordWrap | Qt::AlignTop;
        // Measures the wrapped text in a box with no practical height limit. y advances whether or
        // not anything is drawn, so the measuring pass and the painting pass give the same height.
        const QRectF box = fm.boundingRect(QRectF(x, y, w, 1e6), flags, value);
        if (p) {
            p->setFont(font);
            p->drawText(QRectF(x, y, w, box.height()), flags, value);
        }
        y += box.height();
    }

    // A label on the left and a value on the right of the same line.
    void pair(const QString &left, const QString &right, const QFont &font)
    {
        const QFontMetricsF fm(font, dev);
        // Reserves the right value's width plus a 1 mm gap. The left label wraps inside what is
        // left, and the line is at least one font height tall.
        const qreal rightWidth = fm.horizontalAdvance(right) + mm(1);
        const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;
        const QRectF box = fm.boundingRect(QRectF(x, y, w - rightWidth, 1e6), flags, left);
        const qreal height = qMax(box.height(), fm.height());
        if (p) {
            p->setFont(font);
            p->drawText(QRectF(x, y, w - rightWidth, height), flags, left);
            p->drawText(QRectF(x, y, w, fm.height()), Qt::AlignRight | Qt::AlignTop, right);
        }
        y += height;
    }

    void separator()
    {
        y += mm(0.8);
        if (p) {
            QPen pen(Qt::black);
            // The line is at least one device pixel wide, so it does not disappear at low dpi.
            pen.setWidthF(qMax<qreal>(1.0, mm(0.15)));
            pen.setStyle(Qt::DashLine);
            p->setPen(pen);
            p->drawLine(QPointF(x, y), QPointF(x + w, y));
            // Puts back a solid pen for the text drawn after it.
            p->setPen(Qt::black);
        }
        y += mm(1.0);
    }

    void space(qreal millimetres) { y += mm(millimetres); }

    void image(const QImage &source, qreal widthMM)
    {
        if (source.isNull())
            return;
        const qreal width = qMin(mm(widthMM), w);
        // Keeps the aspect ratio; qMax avoids dividing by zero for an image with no width.
        const qreal height = width * source.height() / qMax(1, source.width());
        if (p)
            p->drawImage(QRectF(x + (w - width) / 2, y, width, height), source);
        y += height;
    }

    // The QR symbol with whole device pixels per module, so that the
    // modules stay sharp and square.
    void qrcode(const QString &data)
    {
        if (data.isEmpty())
            return;
        const QImage modules = QRCodeImage(data, 0);
        // At 300 dpi kQrMM is about 377.95 pixels. For a symbol image 29 pixels wide, scale =
        // int(377.95 / 29) = 13 and side = 377. The scale is never below 2.
        const int scale = qMax(2, int(mm(kQrMM) / modules.width()));
        const qreal side = qreal(modules.width() * scale);
        if (p) {
            // FastTransformation copies pixels without smoothing, and qRound puts the symbol on
            // whole pixels, so the modules keep hard edges.
            const QImage big = modules.scaled(modules.width() * scale, modules.height() * scale,
                Qt::IgnoreAspectRatio, Qt::FastTransformation);
            p->drawImage(QPointF(qRound(x + (w - side) / 2), qRound(y)), big);
        }
        y += side;
    }

    qreal bottom() const { return y; }

private:
    QPainter *p;
    QPaintDevice *dev;
    qreal dpi;
    qreal x;
    qreal w;
    qreal y;
};

// A 1×1 image whose dots per metre match `dpi`. Font metrics taken against it match those of the
// real device at the same dpi. At 300 dpi this is qRound(300 / 0.0254) = 11811 dots per metre.
QImage measuringDevice(qreal dpi)
{
    QImage image(1, 1, QImage::Format_RGB32);
    const int dpm = qRound(dpi / 0.0254);
    image.setDotsPerMeterX(dpm);
    image.setDotsPerMeterY(dpm);
    return image;
}

} // namespace

// The same default item font that ApplyDesignSettings sets.
TDANFCe::TDANFCe(QObject *parent)
    : QObject(parent)
{
    FonteLinhaItem.setFamilies(
        {QStringLiteral("Lucida Console"), QStringLiteral("DejaVu Sans Mono")});
    FonteLinhaItem.setStyleHint(QFont::Monospace);
    FonteLinhaItem.setPointSizeF(6.75);
}

// Returns the bottom of the content plus the bottom margin, in device pixels at `dpi`. A null
// painter only measures.
qreal TDANFCe::paint(QPainter *painter, const TNotaFiscal &nota, qreal dpi)
{
    QImage measure = measuringDevice(dpi);
    QPaintDevice *device = painter ? painter->device() : &measure;
    // LarguraBobina is taken as pixels at 96 dpi. For 280, that is 280 × 25.4 / 96 ≈ 74.08 mm, so
    // left = (80 - 74.08) / 2 + 0.6 ≈ 3.56 mm and width = 74.08 - 0.6 - 0.51 ≈ 72.97 mm.
    const qreal printable = qMin<qreal>(LarguraBobina * 25.4 / 96.0, kRollMM);
    const qreal left = (kRollMM - printable) / 2 + MargemEsquerda;
    const qreal width = printable - MargemEsquerda - MargemDireita;
    Layout l(
        painter, device, dpi, left * dpi / 25.4, width * dpi / 25.4, MargemSuperior * dpi / 25.4);
    if (painter)
        painter->setPen(Qt::black);

    const TNFeDados &n = nota.NFe;
    const QFont normal = textFont(7);
    const QFont bold = textFont(7, true);
    const QFont small = textFont(6);
    const QFont title = textFont(8, true);
    QFont item = FonteLinhaItem;
    QFont itemBold = item;
    itemBold.setBold(true);
    // The settings' line separator splits the additional information into printed lines; with no
    // separator, each text stays one line.
    const QString quebra = ACBrNFe ? ACBrNFe->Configuracoes.WebServices.QuebradeLinha : QString();
    auto lines = [&](const QString &text) {
        if (quebra.isEmpty())
            return QStringList {text};
        return text.split(quebra);
    };

    // Emitter.
    if (!Logo.isEmpty() && QFileInfo::exists(Logo)) {
        // The logo is drawn at most 40 mm wide, and only when its file exists.
        l.image(QImage(Logo), 40);
        l.space(1);
    }
    l.text(n.Emit.xNome, title);
    QString ids = QStringLiteral("CNPJ: ") + documento(n.Emit.CNPJCPF);
    if (!n.Emit.IE.trimmed().isEmpty())
        ids += QStringLiteral("  IE: ") + n.Emit.IE.trimmed();
    l.text(ids, normal);
    const TEndereco &e = n.Emit.EnderEmit;
    QStringList address;
    for (const QString &part :
        {e.xLgr.trimmed(), e.nro.trimmed(), e.xCpl.trimmed(), e.xBairro.trimmed()})
        if (!part.isEmpty())
            address << part;
    QString city = e.xMun.trimmed();
    if (!e.UF.trimmed().isEmpty())
        city += QStringLiteral(" - ") + e.UF.trimmed().toUpper();
    if (!city.isEmpty())
        address << city;
    l.text(address.join(QStringLiteral(", ")), normal);
    if (!e.fone.trimmed().isEmpty())
        l.text(QStringLiteral("Fone: ") + e.fone.trimmed(), normal);
    l.separator();
    l.text(QStringLiteral("Documento Auxiliar da Nota Fiscal de Consumidor Eletrônica"), bold);
    l.separator();

    // Items.
    l.pair(QStringLiteral("# CÓDIGO DESCRIÇÃO"), QStringLiteral("QTDE UN x VL.UNIT.  VL.TOTAL"),
        itemBold);
    // The total shown is the sum of the items' vProd, converted to double. The amount to pay
    // printed later comes from vNF instead. Discounts are summed as Currency and printed only when
    // they are not zero.
    double total = 0;
    Currency desconto;
    for (const TDetItem &det : n.Det) {
        const TProd &prod = det.Prod;
        l.text(QStringLiteral("%1 %2 %3")
                   .arg(prod.nItem, 3, 10, QLatin1Char('0'))
                   .arg(prod.cProd.trimmed(), prod.xProd.trimmed()),
            item, Qt::AlignLeft);
        // The second item line is indented and shows quantity, unit and unit price, with decimals
        // from CasasDecimais.
        l.pair(QStringLiteral("    %1 %2 x %3")
                   .arg(decimais(prod.qCom, CasasDecimais.qCom), prod.uCom.trimmed(),
                       decimais(prod.vUnCom, CasasDecimais.vUnCom)),
            dinheiro(prod.vProd.ToDouble()), item);
        total += prod.vProd.ToDouble();
        desconto += prod.vDesc;
    }
    l.separator();

    // Totals and payment.
    l.pair(QStringLiteral("Qtde. total de itens"), QString::number(n.Det.Count()), normal);
    l.pair(QStringLiteral("Valor total R$"), dinheiro(total), normal);
    if (!desconto.IsZero())
        l.pair(QStringLiteral("Desconto R$"), dinheiro(desconto.ToDouble()), normal);
    l.pair(QStringLiteral("Valor a Pagar R$"), dinheiro(n.Total.ICMSTot.vNF.ToDouble()), bold);
    l.pair(QStringLiteral("FORMA PAGAMENTO"), QStringLiteral("VALOR PAGO R$"), bold);
    for (const TPagItem &pag : n.pag)
        l.pair(formaPagamento(pag.tPag), dinheiro(pag.vPag.ToDouble()), normal);
    if (!n.vTroco.IsZero())
        l.pair(QStringLiteral("Troco R$"), dinheiro(n.vTroco.ToDouble()), normal);
    if (!n.Total.ICMSTot.vTotTrib.IsZero())
        l.pair(QStringLiteral("Tributos Totais Incidentes (Lei Federal 12.741/2012) R$"),
            dinheiro(n.Total.ICMSTot.vTotTrib.ToDouble()), small);
    l.separator();

    // Consultation address and access key.
    QString url = n.infNFeSupl.urlChave;
    // Without a URL in infNFeSupl, it looks up the state's consultation address. If that throws,
    // url stays empty and text() skips the line.
    if (url.isEmpty()) {
        try {
            url = UrlConsultaChave(CUFtoUF(n.Ide.cUF), n.Ide.tpAmb);
        } catch (const ENFeException &) { }
    }
    l.text(QStringLiteral("Consulte pela Chave de Acesso em"), bold);
    l.text(url, normal);
    // The key on one line: eleven groups of four in a narrower fixed font.
    QFont keyFont = itemBold;
    // Caps the key at 6 points so that 44 digits and 10 spaces fit on one line.
    keyFont.setPointSizeF(qMin<qreal>(itemBold.pointSizeF(), 6.0));
    l.text(FormatarChave(nota.Chave()), keyFont);
    l.separator();

    // Consumer.
    const QString doc = OnlyDigits(n.Dest.CNPJCPF);
    if (doc.isEmpty() && n.Dest.idEstrangeiro.trimmed().isEmpty()) {
        l.text(QStringLiteral("CONSUMIDOR NÃO IDENTIFICADO"), bold);
    } else {
        QString consumer = QStringLiteral("CONSUMIDOR - ");
        if (doc.size() == 11)
            consumer += QStringLiteral("CPF ") + documento(doc);
        else if (!doc.isEmpty())
            consumer += QStringLiteral("CNPJ ") + documento(doc);
        else
            consumer += QStringLiteral("Id. Estrangeiro ") + n.Dest.idEstrangeiro.trimmed();
        if (!n.Dest.xNome.trimmed().isEmpty())
            consumer += QStringLiteral(" - ") + n.Dest.xNome.trimmed();
        l.text(consumer, bold);
        const TEndereco &d = n.Dest.EnderDest;
        // The consumer's address is printed only when a street is given.
        if (!d.xLgr.trimmed().isEmpty())
            l.text(QStringLiteral("%1, %2, %3, %4 - %5")
                       .arg(d.xLgr.trimmed(), d.nro.trimmed(), d.xBairro.trimmed(),
                           d.xMun.trimmed(), d.UF.trimmed()),
                normal);
    }
    l.separator();

    // Number, series, issue and protocol.
    l.text(QStringLiteral("NFC-e nº %1 Série %2 %3")
               .arg(n.Ide.nNF, 9, 10, QLatin1Char('0'))
               .arg(n.Ide.serie, 3, 10, QLatin1Char('0'))
               .arg(n.Ide.dEmi.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"))),
        bold);
    // Offline contingency notes carry the pending-authorisation notice.
    if (n.Ide.tpEmis == teOffLine) {
        l.text(QStringLiteral("EMITIDA EM CONTINGÊNCIA"), bold);
        l.text(QStringLiteral("Pendente de autorização"), normal);
    }
    // The protocol lines appear only once the note has an authorisation number.
    if (!n.procNFe.nProt.isEmpty()) {
        l.text(QStringLiteral("Protocolo de autorização: ") + n.procNFe.nProt, normal);
        if (n.procNFe.dhRecbto.isValid())
            l.text(QStringLiteral("Data de autorização: ")
                    + n.procNFe.dhRecbto.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")),
                normal);
    }
    if (n.Ide.tpAmb == taHomologacao)
        l.text(QStringLiteral("EMITIDA EM AMBIENTE DE HOMOLOGAÇÃO - SEM VALOR FISCAL"), bold);
    l.space(1.5);

    // QR code.
    l.qrcode(n.infNFeSupl.qrCode);
    l.space(1.5);

    // Additional information.
    for (const QString &text : {n.InfAdic.infAdFisco, n.InfAdic.infCpl})
        for (const QString &line : lines(text))
            l.text(line.trimmed(), small);

    // Credit line.
    QString credit = Sistema.trimmed();
    // The separator joins Sistema and Site only when both are present.
    if (!Site.trimmed().isEmpty())
        credit += (credit.isEmpty() ? QString() : QStringLiteral(" - ")) + Site.trimmed();
    if (!credit.isEmpty()) {
        l.separator();
        l.text(credit, small);
    }
    return l.bottom() + MargemInferior * dpi / 25.4;
}

QSizeF TDANFCe::TamanhoPapelMM(const TNotaFiscal &nota)
{
    const qreal dpi = 300;
    return QSizeF(kRollMM, paint(nullptr, nota, dpi) * 25.4 / dpi);
}

QImage TDANFCe::Renderizar(const TNotaFiscal &nota, int dpi)
{
    // The first call only measures the height. The image is then kRollMM wide (945 pixels at 300
    // dpi) and carries the same dpi, so the second, painting call lays it out identically.
    const qreal height = paint(nullptr, nota, dpi);
    QImage image(qCeil(kRollMM * dpi / 25.4), qCeil(height), QImage::Format_RGB32);
    const int dpm = qRound(dpi / 0.0254);
    image.setDotsPerMeterX(dpm);
    image.setDotsPerMeterY(dpm);
    image.fill(Qt::white);
    QPainter painter(&image);
    paint(&painter, nota, dpi);
    painter.end();
    return image;
}

void TDANFCe::ImprimirDANFEPDF(TNotaFiscal *nota)
{
    // With no note, each note of ACBrNFe gets its own PDF, and m_arquivoPDF is left with the last
    // one written.
    if (!nota) {
        if (!ACBrNFe)
            throw ENFeException(QStringLiteral("Nenhuma NFC-e para gerar o PDF."));
        for (int i = 0; i < ACBrNFe->NotasFiscais.Count(); ++i)
            ImprimirDANFEPDF(&ACBrNFe->NotasFiscais.Items(i));
        return;
    }
    // The folder comes from PathPDF, or the program's folder when that is empty. It is created
    // first, and an I/O error is rethrown as ENFeException.
    QString folder = TNFe::Pasta(PathPDF);
    if (folder.isEmpty())
        folder = sys::ProgramFolder();
    try {
        sys::MakeFolders(folder);
    } catch (const sys::EInOutError &e) {
        throw ENFeException(sys::MessageOf(e));
    }
    // The file is named after the access key, or "NFCe-" and the number when the note has no key
    // yet.
    const QString name = nota->Chave().isEmpty() ? QStringLiteral("NFCe-%1").arg(nota->NFe.Ide.nNF)
                                                 : nota->Chave();
    const QString file = QDir(folder).filePath(name + QStringLiteral("-nfe.pdf"));
    const int dpi = 300;
    const QSizeF size = TamanhoPapelMM(*nota);
    {
        // The writer lives in its own block, so it is destroyed before the file is checked below.
        QPdfWriter writer(file);
        writer.setResolution(dpi);
        writer.setTitle(QStringLiteral("DANFC-e ") + name);
        writer.setCreator(Sistema.isEmpty() ? QStringLiteral("Tramela") : Sistema);
        // The page has exactly the measured size, with no margins, so paint's coordinates fall on
        // the page as measured.
        writer.setPageSize(QPageSize(
            size, QPageSize::Millimeter, QStringLiteral("DANFC-e"), QPageSize::ExactMatch));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter painter;
        if (!painter.begin(&writer))
            throw ENFeException(QStringLiteral("Não foi possível gravar o PDF da NFC-e em \"%1\".")
                                    .arg(QDir::toNativeSeparators(file)));
        paint(&painter, *nota, dpi);
        painter.end();
    }
    // A missing or empty file counts as a failure even after painting went through.
    if (!QFileInfo(file).isFile() || QFileInfo(file).size() == 0)
        throw ENFeException(QStringLiteral("Não foi possível gravar o PDF da NFC-e em \"%1\".")
                                .arg(QDir::toNativeSeparators(file)));
    m_arquivoPDF = file;
}

void TDANFCe::ImprimirDANFE(TNotaFiscal *nota)
{
    // With no note, each note of ACBrNFe is printed in turn.
    if (!nota) {
        if (!ACBrNFe)
            throw ENFeException(QStringLiteral("Nenhuma NFC-e para imprimir."));
        for (int i = 0; i < ACBrNFe->NotasFiscais.Count(); ++i)
            ImprimirDANFE(&ACBrNFe->NotasFiscais.Items(i));
        return;
    }
    // The printers the program prints on (the receipt report's as well).
    const QString printer = report::FindPrinter(Impressora);
    // The message depends on whether a printer name was set or the default printer was sought.
    if (printer.isEmpty())
        throw ENFeException(Impressora.trimmed().isEmpty()
                ? QStringLiteral("Nenhuma impressora padrão instalada para imprimir a NFC-e.")
                : QStringLiteral("Impressora \"%1\" não encontrada para imprimir a NFC-e.")
                      .arg(Impressora.trimmed()));
    report::TPaintedPage page;
    page.SizeMM = TamanhoPapelMM(*nota);
    // The page size is measured at 300 dpi, while the backend calls paint at its own dpi. The
    // lambda holds `this` and the note pointer, which must stay valid while PrintPage runs.
    page.Paint = [this, nota](QPainter &painter, qreal dpi) { paint(&painter, *nota, dpi); };
    report::TPrintJob job;
    job.PrinterName = printer;
    // Always at least one copy.
    job.Copies = qMax(1, NumCopias);
    job.DocumentName = QStringLiteral("DANFC-e ") + nota->Chave();
    try {
        report::PrinterBackend().PrintPage(page, job);
    } catch (const report::EReportError &e) {
        throw ENFeException(e.Message());
    }
}

// Either pointer may be null. When both are given, they point at each other, through DANFE and
// ACBrNFe.
void ApplyDesignSettings(TNFe *nfe, TDANFCe *danfce)
{
    if (nfe) {
        TConfiguracoes &c = nfe->Configuracoes;
        c.Geral.ModeloDF = moNFCe;
        c.Geral.FormatoAlerta = QStringLiteral("Campo:%DESCRICAO% - %MSG%");
        c.Geral.ValidarDigest = false;
        c.Geral.IdCSC = QStringLiteral("000001");
        // A sample code: never used for a real note (the settings replace it).
        c.Geral.CSC = QStringLiteral("5A3E1C7B-0D9F-4E2A-8B6C-1F0E2D3C4B5A");
        c.Arquivos.AdicionarLiteral = true;
        c.Arquivos.EmissaoPathNFe = true;
        c.Arquivos.OrdenacaoPath.clear();
        c.WebServices.UF = QStringLiteral("RS");
        c.WebServices.AguardarConsultaRet = 15000;
        c.WebServices.AjustaAguardaConsultaRet = true;
        // The separator that paint() splits the additional information on.
        c.WebServices.QuebradeLinha = QStringLiteral("|");
        c.RespTec.IdCSRT = 0;
        nfe->DANFE = danfce;
    }
    if (danfce) {
        danfce->ACBrNFe = nfe;
        danfce->TipoDANFE = tiNFCe;
        danfce->MostraPreview = false;
        // 280 pixels at 96 dpi, about 74 mm printable on the 80 mm roll.
        danfce->LarguraBobina = 280;
        danfce->MargemSuperior = 0.8;
        danfce->MargemInferior = 0.8;
        danfce->MargemEsquerda = 0.6;
        danfce->MargemDireita = 0.51;
        QFont font;
        font.setFamilies({QStringLiteral("Lucida Console"), QStringLiteral("DejaVu Sans Mono")});
        font.setStyleHint(QFont::Monospace);
        font.setPointSizeF(6.75); // 9 pixels at 96 dpi
        font.setBold(false);
        font.setItalic(false);
        danfce->FonteLinhaItem = font;
        danfce->CasasDecimais = TCasasDecimais();
        danfce->ExpandeLogoMarcaConfig = TExpandeLogoMarcaConfig();
        danfce->TamanhoLogoHeight = 0;
        danfce->TamanhoLogoWidth = 0;
        const sys::TInstallation &install = sys::Installation();
        // The credit line's system name and site come from the installation's "NFCe" section.
        danfce->Sistema = install.ReadString(
            QStringLiteral("NFCe"), QStringLiteral("Sistema"), QStringLiteral("Tramela"));
        danfce->Site = install.ReadString(QStringLiteral("NFCe"), QStringLiteral("Site"));
    }
}

} // namespace nfe
