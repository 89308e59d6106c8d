#pragma once
// The disk-fault switch (child/DiskFaultSwitch.c) from a test: the test runs
// itself again in a child process with the switch loaded, and arms it at
// the moment it names.
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <dlfcn.h>
#include <functional>
#include <gtest/gtest.h>

#include "platform/db/DataSet.h"

namespace disk_fault {

using ArmaFn = void (*)(const char *, int);
using DesarmaFn = void (*)();

inline bool Carregado()
{
    return dlsym(RTLD_DEFAULT, "tramela_falha_arma") != nullptr;
}

// From now on every write under `caminho` (a folder or a file) fails with
// `erro`; arming again adds a place.
inline void Arma(const QString &caminho, int erro)
{
    auto arma = reinterpret_cast<ArmaFn>(dlsym(RTLD_DEFAULT, "tramela_falha_arma"));
    ASSERT_NE(arma, nullptr);
    arma(QFile::encodeName(caminho).constData(), erro);
}

inline void Desarma()
{
    auto desarma = reinterpret_cast<DesarmaFn>(dlsym(RTLD_DEFAULT, "tramela_falha_desarma"));
    ASSERT_NE(desarma, nullptr);
    desarma();
}

// Runs `acao` with `arma` called right after the first row `tabela` posts
// (after the table's own AfterPost), then turns the switch off and gives
// the table its AfterPost back. Returns how many rows were posted.
inline int ArmaAposPrimeiroPost(
    db::TDataSet *tabela, const std::function<void()> &arma, const std::function<void()> &acao)
{
    const db::TDataSetNotifyEvent depoisDoPost = tabela->AfterPost;
    int postadas = 0;
    tabela->AfterPost = [&](db::TDataSet *ds) {
        if (depoisDoPost)
            depoisDoPost(ds);
        if (++postadas == 1)
            arma();
    };
    acao();
    Desarma();
    tabela->AfterPost = depoisDoPost;
    return postadas;
}

// True in the child, where the test goes on with the switch loaded. In the
// parent it runs the current test in the child, checks that it ran and
// passed, and returns false.
inline bool NoFilho()
{
    if (Carregado())
        return true;
    const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
    const QString nome = QString::fromUtf8(info->test_suite_name()) + QLatin1Char('.')
        + QString::fromUtf8(info->name());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(DISK_FAULT_SWITCH));
    QProcess filho;
    filho.setProcessEnvironment(env);
    filho.setProcessChannelMode(QProcess::MergedChannels);
    filho.start(QCoreApplication::applicationFilePath(),
        {QStringLiteral("--gtest_filter=") + nome});
    const bool terminou = filho.waitForFinished(240000);
    const QString saida = QString::fromUtf8(filho.readAll());
    EXPECT_TRUE(terminou) << saida.toStdString();
    EXPECT_EQ(filho.exitStatus(), QProcess::NormalExit) << saida.toStdString();
    EXPECT_EQ(filho.exitCode(), 0) << saida.toStdString();
    EXPECT_TRUE(saida.contains(QStringLiteral("[  PASSED  ] 1 test"))) << saida.toStdString();
    return false;
}

} // namespace disk_fault
