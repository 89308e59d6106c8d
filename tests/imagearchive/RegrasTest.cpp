// Keys, stored paths and their reading back, where stored paths lie, the
// temporary copy and the JPEG files of the archive.
#include "imagearchive/ArquivoImagens.h"
#include "platform/scan/Jpeg.h"
#include "platform/sys/Exception.h"
#include "platform/sys/ProgramFolder.h"
#include "tests/support/Fixtures.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace imagens;

// Receipt paths take a year_month folder from the date and the key's digits; document paths ignore
// the date. Worked: 1 December 2025, key 000.000.000.000.007, sequence 12 gives 2025_12 and
// Receita_000000000000007_12.jpg. Every path starts with ".\" and uses backslashes.
TEST(RegrasImagens, StoredPathsOfBothFamilies)
{
    struct Caso
    {
        const Familia &f;
        QDate dia;
        QString chave;
        int sequencia;
        QString esperado;
    };
    const Caso casos[] = {
        {Receitas(), QDate(2024, 5, 17), QStringLiteral("123.456.789.012.345"), 1,
            QStringLiteral(".\\Imagens_Receitas\\2024_05\\Receita_123456789012345_1.jpg")},
        {Receitas(), QDate(2025, 12, 1), QStringLiteral("000.000.000.000.007"), 12,
            QStringLiteral(".\\Imagens_Receitas\\2025_12\\Receita_000000000000007_12.jpg")},
        {Documentos(), QDate(2024, 5, 17), QStringLiteral("123.456.789-01"), 1,
            QStringLiteral(".\\Imagens_Documentos\\Documento_12345678901_1.jpg")},
        {Documentos(), QDate(2030, 1, 2), QStringLiteral("123.456.789-01"), 2,
            QStringLiteral(".\\Imagens_Documentos\\Documento_12345678901_2.jpg")},
    };
    for (const Caso &c : casos)
        EXPECT_EQ(CaminhoRelativo(c.f, c.dia, c.chave, c.sequencia), c.esperado);
}

// Receipt keys group fifteen digits in dots; document keys take eleven digits with a dash before
// the last two, and DigitosChave strips both back to digits.
TEST(RegrasImagens, KeysFromDigitsAndBack)
{
    EXPECT_EQ(ChaveDosDigitos(Receitas(), QStringLiteral("123456789012345")),
        QStringLiteral("123.456.789.012.345"));
    EXPECT_EQ(ChaveDosDigitos(Documentos(), QStringLiteral("12345678901")),
        QStringLiteral("123.456.789-01"));
    EXPECT_EQ(DigitosChave(Documentos(), QStringLiteral("123.456.789-01")),
        QStringLiteral("12345678901"));
    EXPECT_EQ(DigitosChave(Receitas(), QStringLiteral("123.456.789.012.345")),
        QStringLiteral("123456789012345"));
}

// LeCaminho fills its two outputs only on success; a three-digit sequence, or a name with no key
// before "_1", is refused.
TEST(RegrasImagens, PathReadBackTakesOneAndTwoDigitSequencesOnly)
{
    struct Caso
    {
        const Familia &f;
        QString caminho;
        bool lido;
        QString digitos;
        QString sequencia;
    };
    const Caso casos[] = {
        {Receitas(), QStringLiteral(".\\Imagens_Receitas\\2024_05\\Receita_123456789012345_1.jpg"),
            true, QStringLiteral("123456789012345"), QStringLiteral("1")},
        {Receitas(), QStringLiteral(".\\Imagens_Receitas\\2024_05\\Receita_123456789012345_12.jpg"),
            true, QStringLiteral("123456789012345"), QStringLiteral("12")},
        {Receitas(),
            QStringLiteral(".\\Imagens_Receitas\\2024_05\\Receita_123456789012345_123.jpg"), false,
            {}, {}},
        {Documentos(), QStringLiteral(".\\Imagens_Documentos\\Documento_12345678901_7.jpg"), true,
            QStringLiteral("12345678901"), QStringLiteral("7")},
        {Documentos(), QStringLiteral(".\\Imagens_Documentos\\Documento_12345678901_34.jpg"), true,
            QStringLiteral("12345678901"), QStringLiteral("34")},
        {Documentos(), QStringLiteral("_1.jpg"), false, {}, {}},
    };
    for (const Caso &c : casos) {
        // "antes" marks an output that LeCaminho must leave untouched when it refuses.
        QString d = QStringLiteral("antes"), s = QStringLiteral("antes");
        EXPECT_EQ(LeCaminho(c.f, c.caminho, d, s), c.lido) << c.caminho.toStdString();
        EXPECT_EQ(d, c.lido ? c.digitos : QStringLiteral("antes")) << c.caminho.toStdString();
        EXPECT_EQ(s, c.lido ? c.sequencia : QStringLiteral("antes")) << c.caminho.toStdString();
    }
}

TEST(RegrasImagens, StoredPathsLieUnderTheProgramFolderWhateverTheCurrentFolder)
{
    testing_support::TempProgramFolder pasta;
    QTemporaryDir outra;
    const QString antes = QDir::currentPath();
    // With the current folder elsewhere, a relative stored path must still resolve under the
    // program folder.
    QDir::setCurrent(outra.path());
    EXPECT_EQ(CaminhoLocal(QStringLiteral(".\\Imagens_Receitas\\2024_05\\Receita_1_1.jpg")),
        pasta.Path() + QStringLiteral("/Imagens_Receitas/2024_05/Receita_1_1.jpg"));
    // An absolute path comes back unchanged.
    EXPECT_EQ(CaminhoLocal(QStringLiteral("/tmp/x/Receita_1_1.jpg")),
        QStringLiteral("/tmp/x/Receita_1_1.jpg"));
    CriaPasta(QStringLiteral(".\\Imagens_Documentos"));
    EXPECT_TRUE(QFileInfo(pasta.File(QStringLiteral("Imagens_Documentos"))).isDir());
    // CriaPasta made the folder under the program folder, not under the current one.
    EXPECT_FALSE(QFileInfo::exists(outra.filePath(QStringLiteral("Imagens_Documentos"))));
    // Restores the current folder; EXPECT failures do not return early, so this always runs.
    QDir::setCurrent(antes);
}

TEST(RegrasImagens, TemporaryCopyAlwaysEndsInSequenceOne)
{
    QTemporaryDir tmp;
    // TMPDIR is pointed at a fresh folder so the copy's full path can be predicted.
    qputenv("TMPDIR", tmp.path().toLocal8Bit());
    // In the program's private folder for the user.
    const QString privada = tmp.path() + QStringLiteral("/tramela-%1").arg(::geteuid());
    EXPECT_EQ(CaminhoTemporario(Receitas(), QStringLiteral("123456789012345")),
        privada + QStringLiteral("/Receita_123456789012345_1.jpg"));
    EXPECT_EQ(CaminhoTemporario(Documentos(), QStringLiteral("12345678901")),
        privada + QStringLiteral("/Documento_12345678901_1.jpg"));
    // Unset so later tests use the default temporary folder.
    qunsetenv("TMPDIR");
}

TEST(RegrasImagens, JpegKeepsSizeAndGreyOrColour)
{
    QTemporaryDir tmp;
    QImage cinza(157, 196, QImage::Format_Grayscale8);
    cinza.fill(128);
    QImage cor(64, 48, QImage::Format_RGB32);
    cor.fill(QColor(200, 30, 30));
    scan::SaveJpeg(cinza, tmp.filePath(QStringLiteral("c.jpg")));
    scan::SaveJpeg(cor, tmp.filePath(QStringLiteral("r.jpg")));
    const QImage c = scan::LoadJpeg(tmp.filePath(QStringLiteral("c.jpg")));
    const QImage r = scan::LoadJpeg(tmp.filePath(QStringLiteral("r.jpg")));
    EXPECT_EQ(c.size(), QSize(157, 196));
    // A grey image is read back as grey, not widened to colour.
    EXPECT_EQ(c.format(), QImage::Format_Grayscale8);
    EXPECT_NEAR(qGray(c.pixel(80, 100)), 128, 2);
    EXPECT_EQ(r.size(), QSize(64, 48));
    const QColor px = r.pixelColor(30, 20);
    EXPECT_NEAR(px.red(), 200, 6);
    EXPECT_NEAR(px.green(), 30, 6);
    // Quality 90: a noisy page is far smaller than at 100 and far larger
    // than at 50, and Qt's own reader reads it.
    QImage ruido(200, 200, QImage::Format_RGB888);
    // A fixed, busy pattern, so the encoded size depends strongly on the quality.
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x)
            ruido.setPixelColor(x, y, QColor((x * 7 + y * 13) % 256, (x * y) % 256, (x ^ y) % 256));
    const qsizetype q90 = scan::EncodeJpeg(ruido, 90).size();
    EXPECT_LT(q90, scan::EncodeJpeg(ruido, 100).size());
    EXPECT_GT(q90, scan::EncodeJpeg(ruido, 50).size());
    EXPECT_FALSE(QImage::fromData(scan::EncodeJpeg(ruido, 90), "JPEG").isNull());
}

TEST(RegrasImagens, JpegErrorsNameTheFile)
{
    QTemporaryDir tmp;
    QFile lixo(tmp.filePath(QStringLiteral("lixo.jpg")));
    lixo.open(QIODevice::WriteOnly);
    lixo.write("não é jpeg");
    lixo.close();
    // A missing file and a file that is not JPEG must both throw EInOutError naming the file.
    for (const QString &nome : {tmp.filePath(QStringLiteral("falta.jpg")), lixo.fileName()}) {
        try {
            scan::LoadJpeg(nome);
            // Reached only when LoadJpeg did not throw.
            ADD_FAILURE() << "no error for " << nome.toStdString();
        } catch (const sys::EInOutError &e) {
            EXPECT_TRUE(e.Message().contains(QFileInfo(nome).fileName())) << e.what();
        }
    }
    QImage page(10, 10, QImage::Format_Grayscale8);
    page.fill(0);
    try {
        // Saving into a folder that does not exist must throw too, naming the target file.
        scan::SaveJpeg(page, tmp.filePath(QStringLiteral("nao/existe/x.jpg")));
        ADD_FAILURE() << "no error for a file in a missing folder";
    } catch (const sys::EInOutError &e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("x.jpg"))) << e.what();
    }
}
