#pragma once
// The DANFC-e: the consumer receipt of an NFC-e, painted with QPainter on
// a paper roll (80 mm): emitter, items, totals, payment, consultation
// address and access key, consumer, number and protocol, QR code, the
// additional information and the credit line. Printed to a PDF file or
// straight to a named printer (no preview).
#include "platform/nfe/NFeTypes.h"

#include <QFont>
#include <QImage>
#include <QObject>
#include <QString>

class QPainter;
class QPaintDevice;

namespace nfe {

class TNFe;
class TNotaFiscal;

struct TCasasDecimais
{
    int Formato = 0; // 0: fixed number of decimals (tdetInteger)
    int qCom = 2;
    int vUnCom = 2;
    QString MaskqCom = QStringLiteral(",0.00");
    QString MaskvUnCom = QStringLiteral(",0.00");
    int Aliquota = 2;
    QString MaskAliquota = QStringLiteral(",0.00");
};

struct TExpandeLogoMarcaConfig
{
    int Altura = 0;
    int Esquerda = 0;
    int Topo = 0;
    int Largura = 0;
    bool Dimensionar = false;
    bool Esticar = true;
};

class TDANFCe : public QObject
{
    Q_OBJECT
public:
    explicit TDANFCe(QObject *parent = nullptr);

    TNFe *ACBrNFe = nullptr; // the notes come from this component
    TpcnTipoImpressao TipoDANFE = tiNFCe;
    bool MostraPreview = false;
    // Printable width of the roll in pixels of 1/96 inch (302 fills 80 mm).
    int LarguraBobina = 302;
    // Margins in millimetres.
    double MargemSuperior = 0.8;
    double MargemInferior = 0.8;
    double MargemEsquerda = 0.6;
    double MargemDireita = 0.6;
    // Font of the item lines; a missing family falls back to a fixed-pitch one.
    QFont FonteLinhaItem;
    TCasasDecimais CasasDecimais;
    TExpandeLogoMarcaConfig ExpandeLogoMarcaConfig;
    int TamanhoLogoHeight = 0;
    int TamanhoLogoWidth = 0;
    QString Logo; // image file printed at the top, when set
    QString Sistema; // credit line at the foot ("Tramela")
    QString Site; // web address printed with the credit line
    QString PathPDF; // folder of the PDF files
    QString Impressora; // printer name; empty: the system's default printer
    int NumCopias = 1;

    // The PDF of `nota` (every note of the component when null) as
    // PathPDF/<key>-nfe.pdf; the folder is created when missing.
    void ImprimirDANFEPDF(TNotaFiscal *nota = nullptr);
    // Prints `nota` (every note when null) on Impressora. Throws
    // ENFeException when the printer does not exist or cannot print.
    void ImprimirDANFE(TNotaFiscal *nota = nullptr);
    // The file written by the last ImprimirDANFEPDF.
    QString ArquivoPDF() const { return m_arquivoPDF; }

    // The receipt of `nota` as an image at `dpi` (preview and review).
    QImage Renderizar(const TNotaFiscal &nota, int dpi = 203);
    // Paper size of the receipt of `nota`, in millimetres.
    QSizeF TamanhoPapelMM(const TNotaFiscal &nota);

private:
    // Paints (or only measures, with a null painter) the receipt in device
    // pixels at `dpi`; returns its height in pixels.
    qreal paint(QPainter *painter, const TNotaFiscal &nota, qreal dpi);
    QString m_arquivoPDF;
};

// Applies the design-time settings of the data module's NFC-e component
// and of its receipt printer (either may be null), and links the two.
void ApplyDesignSettings(TNFe *nfe, TDANFCe *danfce);

} // namespace nfe
