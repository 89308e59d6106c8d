// A filed image that cannot be opened is named with the cause in
// Portuguese, from the system's error.
#include "platform/scan/Jpeg.h"
#include "platform/sys/Exception.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(Jpeg, AnImageThatCannotBeOpenedIsToldWhyInPortuguese)
{
    QTemporaryDir pasta;
    // mkpath makes a directory named pasta.jpg inside the temporary folder, so the second case
    // finds a folder where an image is expected; the first case's file is never created.
    ASSERT_TRUE(QDir().mkpath(pasta.filePath(QStringLiteral("pasta.jpg"))));
    const struct
    {
        const char *caso;
        QString arquivo;
        QString causa;
    } casos[] = {
        {"a missing file", pasta.filePath(QStringLiteral("nao-existe.jpg")),
            QStringLiteral("o arquivo não existe")},
        {"a folder", pasta.filePath(QStringLiteral("pasta.jpg")),
            QStringLiteral("uma pasta ocupa o lugar do arquivo")},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.caso);
        // Stays empty when LoadJpeg returns normally, so an image that opens fails the comparison
        // below.
        QString mensagem;
        try {
            scan::LoadJpeg(c.arquivo);
        } catch (const sys::EInOutError &e) {
            mensagem = e.Message();
        }
        // The path is expected with native separators, such as backslashes on Windows, and the
        // cause follows a colon and ends with a full stop.
        EXPECT_EQ(mensagem,
            QStringLiteral("Não foi possível abrir a imagem \"%1\": %2.")
                .arg(QDir::toNativeSeparators(c.arquivo), c.causa));
    }
}
