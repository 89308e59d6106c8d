// A file written into a folder that has to be made first, where this user
// may not make folders: the failure names the folder and the lack of
// permission, not a missing folder (which is all that the file's own open
// would find). The refusal is played by a file layer (LD_PRELOAD) in a
// child run of this test, so it holds for root as well.
#include "platform/sys/DurableFile.h"
#include "platform/sys/Exception.h"
#include "platform/sys/IniFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>

namespace {

struct Escrita
{
    const char *caso;
    const char *pasta; // made by the write, inside the refusing folder
    std::function<QString(const QString &pasta)> escreve; // the error, or empty
};

const Escrita kEscritas[] = {
    {"a record kept in its first place", "VendasNaoGravadas",
        [](const QString &pasta) {
            QStringList erros;
            sys::WriteToFirstPlace(
                {QDir(pasta).filePath(QStringLiteral("venda.txt"))},
                [](const QString &p) { sys::WriteFileDurably(p, "venda"); }, &erros);
            return erros.join(QLatin1Char('|'));
        }},
    {"a settings file", "Config",
        [](const QString &pasta) {
            try {
                sys::TIniFile(QDir(pasta).filePath(QStringLiteral("ENV.INI")))
                    .WriteString(QStringLiteral("EnviaSMS"), QStringLiteral("Usuario"),
                        QStringLiteral("farmacia"));
            } catch (const std::exception &e) {
                return sys::MessageOf(e);
            }
            return QString();
        }},
};

} // namespace

TEST(FolderNotMade, TheFailureSaysThePermissionIsMissing)
{
    const QString noFilho = qEnvironmentVariable("TRAMELA_PASTA_RECUSADA");
    if (!noFilho.isEmpty()) {
        for (const Escrita &e : kEscritas)
            std::printf("%s: %s\n", e.pasta,
                e.escreve(QDir(noFilho).filePath(QLatin1String(e.pasta))).toUtf8().constData());
        std::fflush(stdout);
        return;
    }
    QTemporaryDir raiz;
    const QString recusada = raiz.filePath(QStringLiteral("recusada"));
    ASSERT_TRUE(QDir().mkpath(recusada));
    QProcess filho;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(FAULT_SHIM));
    env.insert(QStringLiteral("TRAMELA_FAULT_DIR"), recusada);
    env.insert(QStringLiteral("TRAMELA_FAULT"), QStringLiteral("sem-pastas"));
    env.insert(QStringLiteral("TRAMELA_PASTA_RECUSADA"), recusada);
    filho.setProcessEnvironment(env);
    filho.start(QCoreApplication::applicationFilePath(),
        {QStringLiteral("--gtest_filter=FolderNotMade.")
            + QString::fromUtf8(::testing::UnitTest::GetInstance()->current_test_info()->name())});
    ASSERT_TRUE(filho.waitForFinished(60000));
    const QString saida = QString::fromUtf8(filho.readAllStandardOutput());
    for (const Escrita &e : kEscritas) {
        SCOPED_TRACE(e.caso);
        const QString pasta = QDir(recusada).filePath(QLatin1String(e.pasta));
        const QString esperado = QStringLiteral("%1: Não foi possível criar a pasta \"%2\": sem "
                                                "permissão de gravação.")
                                     .arg(QLatin1String(e.pasta), QDir::toNativeSeparators(pasta));
        EXPECT_TRUE(saida.split(QLatin1Char('\n')).contains(esperado))
            << "expected: " << esperado.toStdString() << "\noutput:\n" << saida.toStdString();
        EXPECT_FALSE(QFileInfo::exists(pasta));
    }
}
