#pragma once
// Tests of a full disk run their checks in a child: this same test program
// started again over the file layer (LD_PRELOAD) that refuses writes as a
// full disk does, so that the parent's own files are never refused.
#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <gtest/gtest.h>

namespace testing_support {

// Runs the test `filtro` (Suite.Test) of this program again as a child over
// the layer `camada`, with TRAMELA_FILHO_DISCO_CHEIO set, and expects it to
// pass (not skipped).
inline void RodaFilhoComDiscoCheio(const char *camada, const QString &filtro)
{
    QProcess filho;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LD_PRELOAD"), QString::fromLocal8Bit(camada));
    env.insert(QStringLiteral("TRAMELA_FILHO_DISCO_CHEIO"), QStringLiteral("1"));
    filho.setProcessEnvironment(env);
    filho.setProcessChannelMode(QProcess::MergedChannels);
    filho.start(
        QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + filtro});
    ASSERT_TRUE(filho.waitForFinished(120000));
    const QString saida = QString::fromUtf8(filho.readAll());
    EXPECT_EQ(filho.exitStatus(), QProcess::NormalExit) << saida.toStdString();
    EXPECT_EQ(filho.exitCode(), 0) << saida.toStdString();
    EXPECT_TRUE(saida.contains(QStringLiteral("[  PASSED  ] 1 test"))) << saida.toStdString();
    EXPECT_FALSE(saida.contains(QStringLiteral("SKIPPED"))) << saida.toStdString();
}

} // namespace testing_support
