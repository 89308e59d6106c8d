// A picture of a report that cannot be read is named with the cause in
// Portuguese: a missing file, a folder, a file that is no picture.
#include "platform/report/Image.h"
#include "platform/report/ReportError.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(ReportImage, APictureThatCannotBeReadIsToldWhyInPortuguese)
{
    QTemporaryDir pasta;
    // A folder created under a .png name puts a directory where a file is expected.
    ASSERT_TRUE(QDir().mkpath(pasta.filePath(QStringLiteral("pasta.png"))));
    QFile texto(pasta.filePath(QStringLiteral("texto.png")));
    ASSERT_TRUE(texto.open(QIODevice::WriteOnly));
    // The file exists and opens but holds text, so no image format recognises it.
    texto.write("isto não é uma imagem");
    texto.close();
    const struct
    {
        const char *caso;
        QString arquivo;
        QString causa;
    } casos[] = {
        {"a missing file", pasta.filePath(QStringLiteral("nao-existe.png")),
            QStringLiteral("o arquivo não existe")},
        {"a folder", pasta.filePath(QStringLiteral("pasta.png")),
            QStringLiteral("uma pasta ocupa o lugar do arquivo")},
        {"not a picture", texto.fileName(),
            QStringLiteral("o arquivo não é uma imagem num formato reconhecido")},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.caso);
        // A new image per case, so each Picture check sees only that case's load.
        report::TppImage imagem(nullptr);
        QString mensagem;
        // The message stays empty if nothing is thrown, which makes the comparison below fail.
        try {
            imagem.LoadFromFile(c.arquivo);
        } catch (const report::EReportError &e) {
            mensagem = e.Message();
        }
        // Expected form: the path in native separators, then the cause, then a final period.
        EXPECT_EQ(mensagem,
            QStringLiteral("Não foi possível ler a imagem \"%1\": %2.")
                .arg(QDir::toNativeSeparators(c.arquivo), c.causa));
        // A failed load leaves Picture null.
        EXPECT_TRUE(imagem.Picture.isNull());
    }
}
