// Captured program runs: one stream for output and error, no shell between
// the caller and the program, a working folder, a time-out that kills.
#include "platform/sys/Process.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Shell syntax in the scripts below is read by this program, given after "-c"; the tests check
// that RunCaptured itself passes arguments through without a shell.
const QString kSh = QStringLiteral("/bin/sh");

TEST(ProcessTest, OutputAndErrorArriveInOneStreamInWritingOrder)
{
    // Bytes go to standard output, then standard error, then standard output again. Only one
    // merged stream, read in writing order, yields "abcERRdef\n".
    const auto r
        = sys::RunCaptured(kSh, {"-c", "printf abc; printf ERR >&2; printf 'def\\n'"}, {}, 20000);
    EXPECT_TRUE(r.started);
    EXPECT_TRUE(r.finished);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.output, QByteArray("abcERRdef\n"));
}

TEST(ProcessTest, LongOutputComesWhole)
{
    // Each '%04d,' is four digits and a comma, so 2000 numbers make 10000 bytes. The size and both
    // ends show that no part of a long output is lost.
    const auto r = sys::RunCaptured(kSh,
        {"-c", "i=0; while [ $i -lt 2000 ]; do printf '%04d,' $i; i=$((i+1)); done"}, {}, 20000);
    ASSERT_EQ(r.output.size(), 2000 * 5);
    EXPECT_TRUE(r.output.startsWith("0000,0001,"));
    EXPECT_TRUE(r.output.endsWith("1998,1999,"));
}

TEST(ProcessTest, ArgumentsReachTheProgramAsTheyAre)
{
    // The format "%s|" is reused for each of the four arguments. Without a shell, "$HOME" stays
    // literal, the empty argument still gives "||", and "*;rm" is neither expanded nor split.
    const auto r = sys::RunCaptured(
        QStringLiteral("printf"), {"%s|", "a b", "$HOME", "", "*;rm"}, {}, 20000);
    EXPECT_EQ(r.output, QByteArray("a b|$HOME||*;rm|"));
}

TEST(ProcessTest, RunsInTheWorkingFolderAndFindsItsToolThere)
{
    QTemporaryDir dir;
    const QString tool = dir.filePath(QStringLiteral("ferramenta"));
    {
        QFile f(tool);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\necho \"pasta=$(pwd) args=$*\"\n");
    }
    // The script must be executable by its owner to run at all.
    QFile::setPermissions(tool, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The tool is named without a folder, so it is found only because the run happens in dir; the
    // script prints pwd and its arguments.
    const auto r = sys::RunCaptured(
        QStringLiteral("ferramenta"), {"--solicitacao", "123"}, dir.path(), 20000);
    ASSERT_TRUE(r.started) << r.error.toStdString();
    EXPECT_EQ(QString::fromUtf8(r.output),
        QStringLiteral("pasta=%1 args=--solicitacao 123\n").arg(QDir(dir.path()).canonicalPath()));
}

TEST(ProcessTest, ExitCodeIsReported)
{
    const auto r = sys::RunCaptured(kSh, {"-c", "printf x; exit 3"}, {}, 20000);
    EXPECT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(r.output, QByteArray("x"));
}

TEST(ProcessTest, AProgramThatNeverEndsIsKilledAndItsOutputSoFarKept)
{
    // exec makes sleep take the shell's place. The "antes" printed before the time-out of 500 must
    // survive the kill, and error must explain it.
    const auto r = sys::RunCaptured(kSh, {"-c", "printf antes; exec sleep 60"}, {}, 500);
    EXPECT_TRUE(r.started);
    EXPECT_TRUE(r.timedOut);
    EXPECT_FALSE(r.finished);
    EXPECT_EQ(r.output, QByteArray("antes"));
    EXPECT_FALSE(r.error.isEmpty());
}

TEST(ProcessTest, AProgramThatCannotStartIsReportedAsSuch)
{
    const auto r = sys::RunCaptured(QStringLiteral("/nao/existe/vazavez"), {}, {}, 20000);
    EXPECT_FALSE(r.started);
    EXPECT_FALSE(r.finished);
    EXPECT_TRUE(r.output.isEmpty());
    EXPECT_TRUE(r.error.contains(QStringLiteral("/nao/existe/vazavez"))) << r.error.toStdString();
}

// Why a program did not start is said in Portuguese; Qt's own words come
// only after it, as the detail.
TEST(ProcessTest, WhyAProgramDidNotStartIsSaidInPortugueseFirst)
{
    const auto r = sys::RunCaptured(QStringLiteral("/nao/existe/vazavez"), {}, {}, 20000);
    const QString inicio = QStringLiteral("Não foi possível executar \"/nao/existe/vazavez\": o "
                                          "programa não existe ou não pode ser executado (detalhe "
                                          "técnico: ");
    EXPECT_TRUE(r.error.startsWith(inicio)) << r.error.toStdString();
    EXPECT_TRUE(r.error.endsWith(QLatin1Char(')'))) << r.error.toStdString();
    // The error must be longer than the prefix plus the closing ")", so Qt's detail cannot be
    // empty.
    EXPECT_GT(r.error.size(), inicio.size() + 1) << r.error.toStdString();
}

} // namespace
