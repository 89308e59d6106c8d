#pragma once
// An offscreen screen of a given size for a test program, described in the
// platform's configuration file; and a test run again as a child on such a
// screen, where its windows meet a screen smaller than the usual one.
#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace testing_support {

// The offscreen platform's description of one screen of `largura` x `altura`.
inline QByteArray DescricaoDaTela(int largura, int altura)
{
    return QByteArray(R"({"screens": [{"name": "tela", "x": 0, "y": 0, "width": )")
        + QByteArray::number(largura) + R"(, "height": )" + QByteArray::number(altura)
        + R"(, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})";
}

// Writes that description to `arquivo`; false when it could not.
inline bool GravaTela(const QString &arquivo, int largura, int altura)
{
    QFile f(arquivo);
    const QByteArray descricao = DescricaoDaTela(largura, altura);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate)
        && f.write(descricao) == descricao.size() && f.flush();
}

// Runs the test `filtro` (Suite.Test) of this program again as a child on
// a screen of `largura` x `altura`, with `marca` set so that the test knows
// it is the child, and expects it to pass within `espera` milliseconds.
inline void RodaFilhoNaTela(
    int largura, int altura, const QString &marca, const QString &filtro, int espera)
{
    QTemporaryDir pasta;
    const QString config = pasta.filePath(QStringLiteral("tela.json"));
    ASSERT_TRUE(GravaTela(config, largura, altura));
    QProcess filho;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + config);
    env.insert(marca, QStringLiteral("1"));
    filho.setProcessEnvironment(env);
    filho.setProcessChannelMode(QProcess::MergedChannels);
    filho.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + filtro});
    ASSERT_TRUE(filho.waitForFinished(espera));
    const QString saida = QString::fromUtf8(filho.readAll());
    EXPECT_EQ(filho.exitCode(), 0) << saida.toStdString();
    EXPECT_TRUE(saida.contains(QStringLiteral("[  PASSED  ] 1 test"))) << saida.toStdString();
}

} // namespace testing_support
