// The image archive: filing a scanned A4 colour page (2480 x 3508 at 300
// dpi) as a quality-90 JPEG through the archive's writer against
// libjpeg-turbo alone writing the same pixels to a file; and the time the
// prescription image list takes to show its grid for a key with 1,000
// images. After the runs the ratios and goals are printed.
#include "bench/Collector.h"
#include "datastore/Dados.h"
#include "imagearchive/ConsImg.h"
#include "imagearchive/PrincipalScanner.h"
#include "platform/db/Table.h"
#include "platform/scan/Jpeg.h"
#include "platform/sys/ProgramFolder.h"
#include "platform/ui/DbGrid.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <memory>
// jpeglib.h needs FILE declared first.
#include <jpeglib.h>

namespace {

// A scanned page as a flat-bed gives it: paper-white with sensor noise and
// dark strokes of text in lines.
const QImage &Pagina()
{
    static const QImage page = [] {
        QImage p(2480, 3508, QImage::Format_RGB888);
        quint32 seed = 12345;
        auto rnd = [&seed] {
            seed = seed * 1664525u + 1013904223u;
            return seed >> 24;
        };
        for (int y = 0; y < p.height(); ++y) {
            uchar *line = p.scanLine(y);
            const bool texto = (y / 40) % 2 == 1 && y > 300 && y < 3200;
            for (int x = 0; x < p.width(); ++x) {
                int v = 235 + int(rnd() % 12);
                if (texto && x > 200 && x < 2280 && ((x / 9 + y / 7) % 5 == 0))
                    v = 30 + int(rnd() % 40);
                line[3 * x] = uchar(v);
                line[3 * x + 1] = uchar(v - 2);
                line[3 * x + 2] = uchar(v - 6);
            }
        }
        return p;
    }();
    return page;
}

QTemporaryDir &Pasta()
{
    static QTemporaryDir d;
    return d;
}

void Filing_Archive(benchmark::State &state)
{
    const QImage &page = Pagina();
    const QString file = Pasta().filePath(QStringLiteral("arquivo.jpg"));
    for (auto _ : state)
        scan::SaveJpeg(page, file, 90);
    state.SetBytesProcessed(state.iterations() * page.sizeInBytes());
}

void Filing_LibjpegTurbo(benchmark::State &state)
{
    const QImage &page = Pagina();
    const QByteArray file = Pasta().filePath(QStringLiteral("libjpeg.jpg")).toLocal8Bit();
    for (auto _ : state) {
        FILE *out = std::fopen(file.constData(), "wb");
        jpeg_compress_struct cinfo;
        jpeg_error_mgr err;
        cinfo.err = jpeg_std_error(&err);
        jpeg_create_compress(&cinfo);
        jpeg_stdio_dest(&cinfo, out);
        cinfo.image_width = JDIMENSION(page.width());
        cinfo.image_height = JDIMENSION(page.height());
        cinfo.input_components = 3;
        cinfo.in_color_space = JCS_RGB;
        jpeg_set_defaults(&cinfo);
        jpeg_set_quality(&cinfo, 90, TRUE);
        jpeg_start_compress(&cinfo, TRUE);
        while (cinfo.next_scanline < cinfo.image_height) {
            JSAMPROW row = const_cast<JSAMPROW>(page.constScanLine(int(cinfo.next_scanline)));
            jpeg_write_scanlines(&cinfo, &row, 1);
        }
        jpeg_finish_compress(&cinfo);
        jpeg_destroy_compress(&cinfo);
        std::fclose(out);
    }
    state.SetBytesProcessed(state.iterations() * page.sizeInBytes());
}

// The data module and the list over a key with 1,000 images (and other
// keys around it), in a program folder of their own.
struct Lista
{
    QTemporaryDir pasta;
    std::unique_ptr<TDm> dm;
    std::unique_ptr<TfrmPrincipalScanner> scanner;
    std::unique_ptr<TFrmConsImg> lista;

    Lista()
    {
        sys::SetProgramFolder(pasta.path());
        TDm::SetArguments({});
        dm = std::make_unique<TDm>();
        scanner = std::make_unique<TfrmPrincipalScanner>();
        frmPrincipalScanner = scanner.get();
        lista = std::make_unique<TFrmConsImg>();
        FrmConsImg = lista.get();
        db::TTable *a = Dm->TbAutorizacoes;
        a->Append();
        Dm->TbAutorizacoesNro_Autorizacao->SetValue(QStringLiteral("500.000.000.000.001"));
        a->Post();
        db::TTable *t = Dm->TbImagens;
        for (int chave = 0; chave < 3; ++chave) {
            const QString numero
                = QStringLiteral("500.000.000.000.%1").arg(chave, 3, 10, QLatin1Char('0'));
            const QString digitos = QString(numero).remove(QLatin1Char('.'));
            for (int s = 1; s <= 1000; ++s) {
                t->Append();
                Dm->tbImagensNro_Autorizacao_Img->SetValue(numero);
                Dm->tbImagensSequencia_Img->SetValue(s);
                Dm->tbImagensPath_Img->SetValue(
                    QStringLiteral(".\\Imagens_Receitas\\2024_05\\Receita_%1_%2.jpg")
                        .arg(digitos)
                        .arg(s));
                t->Post();
            }
        }
    }
    ~Lista()
    {
        lista.reset();
        scanner.reset();
        FrmConsImg = nullptr;
        frmPrincipalScanner = nullptr;
        dm.reset();
        sys::SetProgramFolder(QString());
    }
};

Lista &L()
{
    static Lista l;
    return l;
}

void ImageList_ShowGrid1000(benchmark::State &state)
{
    TFrmConsImg *l = L().lista.get();
    int linhas = 0;
    for (auto _ : state) {
        l->show(); // the show handler filters and opens the grid
        l->dbgImagens->grab(); // the grid painted with its visible rows
        linhas = l->dbgImagens->RowCount();
        state.PauseTiming();
        l->Close();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    if (linhas != 1000)
        state.SkipWithError("the list did not show the key's 1,000 images");
}

void Summary(const Collector &c)
{
    const double arquivo = c.Median("Filing_Archive");
    const double puro = c.Median("Filing_LibjpegTurbo");
    const double grade = c.Median("ImageList_ShowGrid1000");
    // The filing against libjpeg round by round (both run one after the
    // other in each round): the median of the pairs' ratios decides.
    const Collector::Pairs pares = c.Paired("Filing_Archive", "Filing_LibjpegTurbo");
    std::printf(
        "\n%-52s %12s %12s %8s %10s %s\n", "work", "archive", "libjpeg", "ratio", "goal", "met");
    if (arquivo > 0 && puro > 0 && pares.count > 0) {
        const double ratio = pares.median;
        char faixa[48] = "";
        if (pares.count > 1)
            std::snprintf(faixa, sizeof faixa, " [%.2f-%.2fx, %zu pairs]", pares.low, pares.high,
                pares.count);
        std::printf("%-52s %10.1f ms %10.1f ms %7.2fx %10s %s%s\n",
            "JPEG q90 filing, 2480 x 3508 colour", arquivo * 1e3, puro * 1e3, ratio, "<= 1.3x",
            ratio <= 1.3 ? "yes" : "NO", faixa);
    }
    if (grade > 0)
        std::printf("%-52s %10.1f ms %12s %8s %10s %s\n",
            "image list of 1,000 images shows its grid", grade * 1e3, "", "", "< 200 ms",
            grade < 0.2 ? "yes" : "NO");
}

} // namespace

BENCHMARK(Filing_LibjpegTurbo)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(Filing_Archive)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(ImageList_ShowGrid1000)->Unit(benchmark::kMillisecond)->MinTime(1.0);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_QPA_FONTDIR"))
        qputenv("QT_QPA_FONTDIR", "/usr/share/fonts/truetype/dejavu");
    QApplication app(argc, argv);
    const int rounds = TakeRounds(&argc, argv);
    benchmark::Initialize(&argc, argv);
    Pagina();
    L();
    Collector collector;
    RunRounds(collector, rounds);
    Summary(collector);
    benchmark::Shutdown();
    return 0;
}
