// Image files that are not what their row says: empty, of another kind,
// cut short, corrupt, or claiming more pixels than any scanned page has.
// The reader refuses them with a true message before taking memory for the
// pixels, and the scanner window says the file is damaged (not deleted),
// keeping the file and its row.
#include "tests/imagearchive/ImagensFixture.h"

#include <QBuffer>

#include <cstdio>
#include <cstdlib>
#include <vector>
// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

using namespace imagens_teste;

namespace {

// A small real JPEG (grey or colour).
QByteArray jpegPequeno(bool cor)
{
    QImage page(16, 16, cor ? QImage::Format_RGB888 : QImage::Format_Grayscale8);
    page.fill(cor ? QColor(200, 40, 40) : QColor(120, 120, 120));
    return scan::EncodeJpeg(page, 90);
}

// The same JPEG with its frame header claiming `largura` x `altura`.
QByteArray comDimensoes(QByteArray bytes, int largura, int altura)
{
    const qsizetype sof = bytes.indexOf(QByteArray("\xFF\xC0", 2));
    if (sof < 0)
        return {};
    // FF C0, length (2), precision (1), height (2), width (2).
    bytes[sof + 5] = char(altura >> 8);
    bytes[sof + 6] = char(altura & 0xFF);
    bytes[sof + 7] = char(largura >> 8);
    bytes[sof + 8] = char(largura & 0xFF);
    return bytes;
}

QByteArray png()
{
    QImage page(8, 8, QImage::Format_RGB32);
    page.fill(Qt::white);
    QByteArray bytes;
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    page.save(&b, "PNG");
    return bytes;
}

// The corrupt file: a real JPEG whose Huffman table marker is overwritten.
QByteArray corrompido()
{
    QByteArray bytes = jpegPequeno(true);
    const qsizetype dht = bytes.indexOf(QByteArray("\xFF\xC4", 2));
    if (dht < 0)
        return {};
    bytes[dht + 4] = char(0x7F); // a table class and number that do not exist
    return bytes;
}

void grava(const QString &arquivo, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(arquivo).absolutePath());
    QFile f(arquivo);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

struct Caso
{
    const char *nome;
    QByteArray bytes;
    QString causa; // the message after the file's name
};

QString danificada(const QString &causa)
{
    return QStringLiteral(" está danificada e não pode ser exibida: ") + causa;
}

std::vector<Caso> casos()
{
    const QByteArray cor = jpegPequeno(true);
    return {
        {"empty", QByteArray(), danificada(QStringLiteral("o arquivo está vazio."))},
        {"png", png(), danificada(QStringLiteral("o arquivo não é uma imagem JPEG."))},
        {"text", QByteArray("Receita de 12/05"),
            danificada(QStringLiteral("o arquivo não é uma imagem JPEG."))},
        {"cut short", cor.left(cor.size() - 40),
            danificada(QStringLiteral("o arquivo está incompleto (termina antes do fim da "
                                      "imagem)."))},
        {"corrupt", corrompido(),
            danificada(
                QStringLiteral("os dados da imagem estão corrompidos (Bogus DHT index 111)."))},
        {"65000 x 65000 colour", comDimensoes(cor, 65000, 65000),
            QStringLiteral(" é grande demais para ser exibida: 65000 x 65000 pixels ocupariam "
                           "12675 MB de memória, e o limite é de 128 MB.")},
        {"30000 x 30000 grey", comDimensoes(jpegPequeno(false), 30000, 30000),
            QStringLiteral(" é grande demais para ser exibida: 30000 x 30000 pixels ocupariam "
                           "900 MB de memória, e o limite é de 128 MB.")},
        // An A4 page at 600 dpi in colour is within the limit: this one is
        // refused only because its data ends long before its pixels.
        {"A4 at 600 dpi, data cut", comDimensoes(cor, 4961, 7016),
            danificada(QStringLiteral("o arquivo está incompleto (termina antes do fim da "
                                      "imagem)."))},
    };
}

// How a CMYK JPEG is written: as Adobe's programs do (APP14 marker, inks
// inverted), in its YCCK form, or plain (no marker, 255 is full ink).
enum class Cmyk { Adobe, AdobeYcck, SemMarcador };

// A 32 x 32 CMYK JPEG in four quadrants of ink: magenta and yellow (red),
// cyan, black, and none (white). `componentes` other than 4 makes a picture
// of that many unnamed components instead.
QByteArray jpegCmyk(Cmyk tipo, int componentes = 4)
{
    constexpr int lado = 32;
    const unsigned char tintas[4][4] = {{0, 255, 255, 0}, {255, 0, 0, 0}, {0, 0, 0, 255}, {}};
    std::vector<unsigned char> amostras(lado * lado * componentes);
    for (int y = 0; y < lado; ++y)
        for (int x = 0; x < lado; ++x)
            for (int i = 0; i < componentes; ++i) {
                const unsigned char tinta = tintas[(y >= 16) * 2 + (x >= 16)][i % 4];
                amostras[(y * lado + x) * componentes + i]
                    = tipo == Cmyk::SemMarcador ? tinta : 255 - tinta;
            }
    jpeg_compress_struct c;
    jpeg_error_mgr erro;
    c.err = jpeg_std_error(&erro);
    jpeg_create_compress(&c);
    unsigned char *saida = nullptr;
    unsigned long tamanho = 0;
    jpeg_mem_dest(&c, &saida, &tamanho);
    c.image_width = lado;
    c.image_height = lado;
    c.input_components = componentes;
    c.in_color_space = componentes == 4 ? JCS_CMYK : JCS_UNKNOWN;
    jpeg_set_defaults(&c);
    if (componentes == 4)
        jpeg_set_colorspace(&c, tipo == Cmyk::AdobeYcck ? JCS_YCCK : JCS_CMYK);
    if (tipo == Cmyk::SemMarcador)
        c.write_Adobe_marker = FALSE;
    jpeg_set_quality(&c, 95, TRUE);
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        JSAMPROW linha = &amostras[c.next_scanline * lado * componentes];
        jpeg_write_scanlines(&c, &linha, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    const QByteArray bytes(reinterpret_cast<const char *>(saida), qsizetype(tamanho));
    std::free(saida);
    return bytes;
}

// The quadrants of jpegCmyk as the screen must show them.
void confereQuadrantes(const QImage &imagem)
{
    ASSERT_EQ(imagem.size(), QSize(32, 32));
    const struct
    {
        QPoint ponto;
        QColor cor;
    } esperados[] = {{{8, 8}, QColor(255, 0, 0)}, {{24, 8}, QColor(0, 255, 255)},
        {{8, 24}, QColor(0, 0, 0)}, {{24, 24}, QColor(255, 255, 255)}};
    for (const auto &e : esperados) {
        const QColor lida = imagem.pixelColor(e.ponto);
        EXPECT_NEAR(lida.red(), e.cor.red(), 12) << e.cor.name().toStdString();
        EXPECT_NEAR(lida.green(), e.cor.green(), 12) << e.cor.name().toStdString();
        EXPECT_NEAR(lida.blue(), e.cor.blue(), 12) << e.cor.name().toStdString();
    }
}

} // namespace

TEST(ArquivosDanificados, SoundCmykFilesAreShownInTheirColours)
{
    const struct
    {
        const char *nome;
        Cmyk tipo;
    } casos[] = {{"Adobe CMYK", Cmyk::Adobe}, {"Adobe YCCK", Cmyk::AdobeYcck},
        {"CMYK without Adobe's marker", Cmyk::SemMarcador}};
    for (const auto &c : casos) {
        SCOPED_TRACE(c.nome);
        const QByteArray bytes = jpegCmyk(c.tipo);
        EXPECT_EQ(bytes.contains("Adobe"), c.tipo != Cmyk::SemMarcador);
        confereQuadrantes(scan::DecodeJpeg(bytes, QStringLiteral("cmyk.jpg")));
    }
}

TEST(ArquivosDanificados, AnUnsupportedColourFormatIsSaidPlainly)
{
    try {
        const QImage lida
            = scan::DecodeJpeg(jpegCmyk(Cmyk::SemMarcador, 2), QStringLiteral("x.jpg"));
        ADD_FAILURE() << "read as " << lida.width() << " x " << lida.height();
    } catch (const scan::EImagemInvalida &e) {
        EXPECT_EQ(e.Message(),
            QStringLiteral("A imagem \"x.jpg\" não pode ser exibida: o seu formato de cor (2 "
                           "componentes por pixel) não é suportado; o programa exibe imagens em "
                           "tons de cinza, RGB e CMYK."));
    }
}

TEST(ArquivosDanificados, ReaderRefusesEachWithItsCause)
{
    QTemporaryDir tmp;
    for (const Caso &c : casos()) {
        SCOPED_TRACE(c.nome);
        const QString arquivo = tmp.filePath(QStringLiteral("Receita_123456789012345_1.jpg"));
        grava(arquivo, c.bytes);
        if (c.bytes.size() > 0) {
            EXPECT_LT(c.bytes.size(), 1000); // a few hundred bytes each
        }
        try {
            const QImage lida = scan::LoadJpeg(arquivo);
            ADD_FAILURE() << "read as " << lida.width() << " x " << lida.height();
        } catch (const scan::EImagemInvalida &e) {
            EXPECT_EQ(e.Message(),
                QStringLiteral("A imagem \"") + QDir::toNativeSeparators(arquivo) + QLatin1Char('"')
                    + c.causa);
        }
    }
}

TEST(ArquivosDanificados, PagesWithinTheLimitStillOpen)
{
    // A real colour page of 2480 x 3508 (A4 at 300 dpi) opens whole.
    QTemporaryDir tmp;
    QImage page(2480, 3508, QImage::Format_RGB888);
    page.fill(QColor(10, 200, 30));
    const QString arquivo = tmp.filePath(QStringLiteral("a4.jpg"));
    scan::SaveJpeg(page, arquivo);
    const QImage lida = scan::LoadJpeg(arquivo);
    EXPECT_EQ(lida.size(), QSize(2480, 3508));
    EXPECT_NEAR(lida.pixelColor(1200, 1700).green(), 200, 6);
    EXPECT_GE(scan::kLimiteBytesImagem, qint64(4961) * 7016 * 3);
    EXPECT_LT(scan::kLimiteBytesImagem, qint64(30000) * 30000);
}

namespace {

class DanificadasTest : public ImagensTest
{
protected:
    // The scanner is asked for the stored image of the first sequence of
    // kAut, as a list opens it.
    static void PedeImagemGuardada()
    {
        frmPrincipalScanner->xPathImagemMontada.clear();
        frmPrincipalScanner->edtCaminhoImagem->Clear();
        frmPrincipalScanner->xPar1 = kAut;
        frmPrincipalScanner->xPar2 = 1;
        frmPrincipalScanner->xPar3.clear();
    }
};

} // namespace

// The scanner opened on a row whose file is damaged: it says so (with the
// cause), asks whether to scan again, and keeps the file and the row. It is
// never asked whether the image was deleted, and it never crashes.
TEST_F(DanificadasTest, ScannerReportsADamagedFileAndKeepsItWithItsRow)
{
    for (const Caso &c : casos()) {
        SCOPED_TRACE(c.nome);
        SoAutorizacao(kAut);
        const QString rel = Imagem(kAut, 1, false);
        const QString arquivo = imagens::CaminhoLocal(rel);
        grava(arquivo, c.bytes);
        DialogScript script;
        script.Ok().No(); // the damage told; no new scan
        ModalScript modal;
        bool fechou = false;
        bool apagada = false;
        PedeImagemGuardada();
        modal.When(QStringLiteral("TfrmPrincipalScanner"), [&](ui::TForm &f) {
            auto &s = static_cast<TScannerImagens &>(f);
            if (s.isVisible()) {
                apagada = s.xImagemApagada;
                fechou = Espera([&] { return !s.isVisible(); }, 300);
            }
            return int(ui::mrNone);
        });
        frmPrincipalScanner->ShowModal();
        EXPECT_TRUE(fechou);
        EXPECT_TRUE(apagada);
        ASSERT_EQ(script.Shown().size(), 2u);
        EXPECT_EQ(script.Texts().at(0),
            QStringLiteral("A imagem \"") + QDir::toNativeSeparators(arquivo) + QLatin1Char('"')
                + c.causa
                + QStringLiteral("\rO arquivo e o seu endereço na Tabela de Imagens foram "
                                 "mantidos."));
        EXPECT_EQ(script.Shown().at(0).message.icon, ui::Icon::Warning);
        EXPECT_EQ(script.Texts().at(1), QStringLiteral("Você Deseja Escanear uma Receita?"));
        EXPECT_EQ(Linhas(), QStringList {kAut + QStringLiteral("|1|") + rel});
        QFile f(arquivo);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), c.bytes);
    }
}

// Answering Yes scans again: the new page replaces the damaged file under
// the same row, without the add-or-replace question.
TEST_F(DanificadasTest, ANewScanReplacesTheDamagedFile)
{
    SoAutorizacao(kAut);
    const QString rel = Imagem(kAut, 1, false);
    grava(imagens::CaminhoLocal(rel), comDimensoes(jpegPequeno(true), 65000, 65000));
    DialogScript script;
    script.Ok().Yes();
    ModalScript modal;
    HooksDeEscaneamento(modal);
    PedeImagemGuardada();
    modal.When(QStringLiteral("TfrmPrincipalScanner"), [&](ui::TForm &f) {
        auto &s = static_cast<TScannerImagens &>(f);
        if (s.isVisible()) {
            QImage page(90, 120, QImage::Format_Grayscale8);
            page.fill(33);
            bool cancel = false;
            s.TwainAcquire(nullptr, 0, page, cancel);
            s.Close();
        }
        return int(ui::mrNone);
    });
    frmPrincipalScanner->ShowModal();
    ASSERT_EQ(script.Texts().size(), 2); // no add-or-replace question
    EXPECT_TRUE(script.Texts().at(0).contains(QStringLiteral("é grande demais para ser exibida")))
        << script.Texts().at(0).toStdString();
    EXPECT_EQ(script.Texts().at(1), QStringLiteral("Você Deseja Escanear uma Receita?"));
    EXPECT_EQ(Linhas(), QStringList {kAut + QStringLiteral("|1|") + rel});
    const QImage agoraNoArquivo = scan::LoadJpeg(imagens::CaminhoLocal(rel));
    EXPECT_EQ(agoraNoArquivo.size(), QSize(90, 120));
    EXPECT_NEAR(qGray(agoraNoArquivo.pixel(40, 60)), 33, 3);
}

// A filed CMYK page opens in the scanner window in its colours, without a
// word about damage.
TEST_F(DanificadasTest, AFiledCmykPageIsShown)
{
    SoAutorizacao(kAut);
    const QString rel = Imagem(kAut, 1, false);
    grava(imagens::CaminhoLocal(rel), jpegCmyk(Cmyk::Adobe));
    DialogScript script;
    ModalScript modal;
    QImage mostrada;
    PedeImagemGuardada();
    modal.When(QStringLiteral("TfrmPrincipalScanner"), [&](ui::TForm &f) {
        auto &s = static_cast<TScannerImagens &>(f);
        if (s.isVisible()) {
            mostrada = s.imgHolder->Picture();
            s.Close();
        }
        return int(ui::mrNone);
    });
    frmPrincipalScanner->ShowModal();
    EXPECT_EQ(script.Texts(), QStringList());
    confereQuadrantes(mostrada);
}

// Printing reads the file through the viewer's checked reader: a filed
// image damaged on disk after it was shown is refused with the viewer's
// message, no preview opens, and the view keeps the picture it had.
TEST_F(DanificadasTest, PrintOfADamagedFileIsRefusedWithTheViewersMessage)
{
    for (const Caso &c : casos()) {
        SCOPED_TRACE(c.nome);
        SoAutorizacao(kAut);
        const QString rel = Imagem(kAut, 1);
        const QString arquivo = imagens::CaminhoLocal(rel);
        DialogScript script;
        script.Ok(); // the refusal
        ModalScript modal;
        int previas = 0;
        modal.When(QStringLiteral("report::TppPrintPreview"), [&](ui::TForm &) {
            ++previas;
            return int(ui::mrClose);
        });
        QSize antes;
        QSize depois;
        PedeImagemGuardada();
        modal.When(QStringLiteral("TfrmPrincipalScanner"), [&](ui::TForm &f) {
            auto &s = static_cast<TScannerImagens &>(f);
            if (!s.isVisible())
                return int(ui::mrNone);
            antes = s.imgHolder->Picture().size();
            grava(arquivo, c.bytes);
            s.btnImprimir->click();
            depois = s.imgHolder->Picture().size();
            s.Close();
            return int(ui::mrNone);
        });
        frmPrincipalScanner->ShowModal();
        EXPECT_EQ(previas, 0);
        EXPECT_EQ(script.Texts(),
            QStringList {QStringLiteral("A imagem \"") + QDir::toNativeSeparators(arquivo)
                + QLatin1Char('"') + c.causa});
        EXPECT_EQ(antes, QSize(40, 60));
        EXPECT_EQ(depois, antes);
        EXPECT_EQ(Linhas(), QStringList {kAut + QStringLiteral("|1|") + rel});
    }
}
