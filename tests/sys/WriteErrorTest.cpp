// The one table of file causes: Portuguese words for the system's errors,
// worded for reading or writing; the system's English only as the
// technical detail after a Portuguese cause.
#include "platform/sys/WriteError.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>

TEST(WriteError, EveryCauseIsWordedInPortuguese)
{
    const struct
    {
        int erro;
        const char *gravacao;
        const char *leitura;
    } casos[] = {
        {ENOSPC, "disco cheio", "disco cheio"},
        {EACCES, "sem permissão de gravação", "sem permissão de leitura"},
        {ENOENT, "a pasta não existe", "o arquivo não existe"},
        {EISDIR, "uma pasta ocupa o lugar do arquivo", "uma pasta ocupa o lugar do arquivo"},
        {EBUSY, "o arquivo está em uso", "o arquivo está em uso"},
        {EMFILE, "há arquivos abertos demais", "há arquivos abertos demais"},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.erro);
        EXPECT_EQ(sys::WriteErrorText(c.erro), QString::fromUtf8(c.gravacao));
        EXPECT_EQ(sys::ReadErrorText(c.erro), QString::fromUtf8(c.leitura));
    }
    // An error the table does not word: a Portuguese cause, the system's
    // words after it.
    EXPECT_EQ(sys::WriteErrorText(EBADF),
        QStringLiteral("erro do sistema (detalhe técnico: %1)")
            .arg(QString::fromLocal8Bit(std::strerror(EBADF))));
    EXPECT_EQ(sys::WriteErrorText(EBADF, sys::ErrorWording::KnownOnly), QString());
}

// A file of Qt's file layer: the cause from errno taken at the failure,
// else from a folder in the file's place, else from the words the layer
// kept, whatever errno says by then.
TEST(WriteError, AFileOfQtsLayerIsWordedFromItsOwnError)
{
    QTemporaryDir pasta;
    ASSERT_TRUE(QDir().mkpath(pasta.filePath(QStringLiteral("pasta"))));
    const struct
    {
        const char *caso;
        QString arquivo;
        bool gravar;
        bool errnoPerdido; // errno changed after the failing call
        const char *causa;
    } casos[] = {
        {"missing file", pasta.filePath(QStringLiteral("nao-existe")), false, false,
            "o arquivo não existe"},
        {"missing file, errno lost", pasta.filePath(QStringLiteral("nao-existe")), false, true,
            "o arquivo não existe"},
        {"missing folder", pasta.filePath(QStringLiteral("nao/existe")), true, false,
            "a pasta não existe"},
        {"missing folder, errno lost", pasta.filePath(QStringLiteral("nao/existe")), true, true,
            "a pasta não existe"},
        {"a folder read", pasta.filePath(QStringLiteral("pasta")), false, false,
            "uma pasta ocupa o lugar do arquivo"},
        {"a folder written", pasta.filePath(QStringLiteral("pasta")), true, false,
            "uma pasta ocupa o lugar do arquivo"},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.caso);
        QString causa;
        errno = 0;
        if (c.gravar) {
            QSaveFile arquivo(c.arquivo);
            ASSERT_FALSE(arquivo.open(QIODevice::WriteOnly));
            const int erro = c.errnoPerdido ? EBADF : errno;
            causa = sys::FileErrorText(arquivo, erro, sys::FileUse::Write);
        } else {
            QFile arquivo(c.arquivo);
            ASSERT_FALSE(arquivo.open(QIODevice::ReadOnly));
            const int erro = c.errnoPerdido ? EBADF : errno;
            causa = sys::FileErrorText(arquivo, erro, sys::FileUse::Read);
        }
        EXPECT_EQ(causa, QString::fromUtf8(c.causa));
    }
}
