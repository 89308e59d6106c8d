#include "records/RelatorioCadastro.h"

#include "platform/db/DataSet.h"
#include "platform/report/Band.h"
#include "platform/report/Component.h"
#include "platform/report/SystemVariable.h"
#include "platform/ui/MaskFormat.h"

#include <QFontMetricsF>
#include <QPaintDevice>
#include <QtMath>

namespace {

// A component whose items come from a function of the report.
class TBloco : public report::TppComponent
{
public:
    TBloco(report::TppBand *band, std::function<report::TppOutput(QPaintDevice *)> layout)
        : report::TppComponent(band)
        , m_layout(std::move(layout))
    { }
    report::TppOutput Layout(QPaintDevice *device) const override { return m_layout(device); }

private:
    std::function<report::TppOutput(QPaintDevice *)> m_layout;
};

QFont fonte(int pontos, bool negrito = false)
{
    QFont f;
    f.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans"),
        QStringLiteral("DejaVu Sans")});
    f.setPointSize(pontos);
    f.setBold(negrito);
    return f;
}

constexpr int kLarguraUtil = 210000 - 2 * 6350; // microns between the margins

// Places texts line by line in microns.
class Escritor
{
public:
    explicit Escritor(QPaintDevice *device)
        : m_device(device)
    { }

    // The height of a line of `font`.
    qreal altura(const QFont &font) const
    {
        return QFontMetricsF(font, m_device).lineSpacing() * 25400.0 / m_device->logicalDpiY();
    }

    void texto(report::TppOutput &out, const QString &text, qreal x, qreal y, qreal w,
        const QFont &font, bool direita = false) const
    {
        const QFontMetricsF fm(font, m_device);
        const qreal sx = 25400.0 / m_device->logicalDpiX();
        const qreal sy = 25400.0 / m_device->logicalDpiY();
        report::TppItem item;
        qreal left = x;
        if (direita)
            left = qMax(x, x + w - fm.horizontalAdvance(text) * sx - 1);
        item.rect = QRectF(left, y, x + w - left, fm.lineSpacing() * sy);
        item.text = text;
        item.font = font;
        item.color = Qt::black;
        item.ascent = fm.ascent() * sy;
        out.items.append(item);
    }

    static void regua(report::TppOutput &out, qreal y)
    {
        report::TppItem item;
        item.rect = QRectF(0, y, kLarguraUtil, 300);
        item.fill = Qt::black;
        out.items.append(item);
    }

private:
    QPaintDevice *m_device;
};

constexpr qreal mm(double v) { return v * 1000.0; }

} // namespace

QString FormataMascara(const QString &texto, const QString &mascara)
{
    if (texto.isEmpty())
        return {};
    return ui::MaskFormat(mascara).EditTextFromText(texto).trimmed();
}

TRelatorioCadastro::TRelatorioCadastro(QObject *parent)
    : report::TppReport(parent)
{
    setObjectName(QStringLiteral("ppReport1"));
    Units = report::utMillimeters;
    PrinterSetup.PrinterName = QStringLiteral("Default");
    PrinterSetup.PaperName = QStringLiteral("A4");
    PrinterSetup.PaperSize = 9;
    PrinterSetup.Orientation = report::poPortrait;
    PrinterSetup.mmPaperWidth = 210000;
    PrinterSetup.mmPaperHeight = 297000;
    PrinterSetup.SetMargins(6.35);
    DeviceType = report::dtScreen;

    HeaderBand()->PrintHeight = report::phDynamic;
    DetailBand()->PrintHeight = report::phDynamic;
    FooterBand()->PrintHeight = report::phStatic;
    FooterBand()->SetHeight(8);
    new TBloco(HeaderBand(), [this](QPaintDevice *d) { return cabecalho(d); });
    new TBloco(DetailBand(), [this](QPaintDevice *d) { return corpo(d); });
    new TBloco(FooterBand(), [this](QPaintDevice *d) { return rodape(d); });
    auto *pagina = new report::TppSystemVariable(FooterBand());
    pagina->setObjectName(QStringLiteral("ppSystemVariable1"));
    pagina->VarType = report::vtPageSetDesc;
    pagina->AlignRight = true;
    pagina->Font = fonte(10);
    pagina->SetLeft(120);
    pagina->SetTop(1.5);
    pagina->SetWidth(kLarguraUtil / 1000.0 - 120);
    pagina->SetHeight(5);
}

report::TppOutput TRelatorioCadastro::cabecalho(QPaintDevice *device) const
{
    const Escritor e(device);
    const QFont titulo = fonte(12, true);
    const QFont rotulo = fonte(10, true);
    report::TppOutput out;
    qreal y = 0;
    e.texto(out, QStringLiteral("Tramela"), 0, y, mm(100), titulo);
    y += e.altura(titulo);
    e.texto(out, Modelo.titulo, 0, y, mm(130), titulo);
    e.texto(out, m_emissao.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")), mm(130), y,
        kLarguraUtil - mm(130), titulo, true);
    y += e.altura(titulo) + mm(1);
    Escritor::regua(out, y);
    y += mm(1);
    for (const QList<TColunaRelatorio> *linha : {&Modelo.linha1, &Modelo.linha2}) {
        if (linha->isEmpty())
            continue;
        for (const TColunaRelatorio &c : *linha)
            e.texto(out, c.rotulo, mm(c.esquerda), y, mm(c.largura), rotulo, c.direita);
        y += e.altura(rotulo);
    }
    y += mm(0.5);
    Escritor::regua(out, y);
    y += mm(1.5);
    out.height = qCeil(y);
    return out;
}

report::TppOutput TRelatorioCadastro::corpo(QPaintDevice *device) const
{
    const Escritor e(device);
    const QFont detalhe = fonte(10);
    const qreal linha = e.altura(detalhe);
    report::TppOutput out;
    qreal y = 0;
    for (const Linha &l : m_linhas) {
        for (int i = 0; i < Modelo.linha1.size(); ++i) {
            const TColunaRelatorio &c = Modelo.linha1.at(i);
            e.texto(out, l.l1.value(i), mm(c.esquerda), y, mm(c.largura), detalhe, c.direita);
        }
        y += linha;
        if (!Modelo.linha2.isEmpty()) {
            for (int i = 0; i < Modelo.linha2.size(); ++i) {
                const TColunaRelatorio &c = Modelo.linha2.at(i);
                e.texto(out, l.l2.value(i), mm(c.esquerda), y, mm(c.largura), detalhe, c.direita);
            }
            // A little room between the entries of two lines.
            y += linha + mm(1);
        }
    }
    // The summary follows the last entry.
    y += mm(1);
    Escritor::regua(out, y);
    y += mm(1);
    const QFont resumo = fonte(10, true);
    e.texto(out, Modelo.rotuloResumo, 0, y, mm(120), resumo);
    e.texto(out, QString::number(m_linhas.size()), mm(120), y, mm(30), resumo, true);
    y += e.altura(resumo);
    out.height = qCeil(y);
    return out;
}

report::TppOutput TRelatorioCadastro::rodape(QPaintDevice *) const
{
    report::TppOutput out;
    Escritor::regua(out, mm(0.5));
    out.height = FooterBand()->mmHeight;
    return out;
}

void TRelatorioCadastro::LeLinhas(db::TDataSet *dataSet)
{
    m_linhas.clear();
    m_emissao = QDateTime::currentDateTime();
    const db::TBookmark volta = dataSet->GetBookmark();
    dataSet->First();
    while (!dataSet->Eof()) {
        Linha l;
        for (const TColunaRelatorio &c : std::as_const(Modelo.linha1))
            l.l1 << c.valor(dataSet);
        for (const TColunaRelatorio &c : std::as_const(Modelo.linha2))
            l.l2 << c.valor(dataSet);
        m_linhas.append(l);
        dataSet->Next();
    }
    if (volta.IsValid() && dataSet->BookmarkValid(volta))
        dataSet->GotoBookmark(volta);
}

void TRelatorioCadastro::PrintReport(db::TDataSet *dataSet)
{
    LeLinhas(dataSet);
    Print();
}
