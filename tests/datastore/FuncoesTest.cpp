// The shared helper routines.
#include "datastore/Funcoes.h"
#include "platform/sys/Exception.h"
#include "platform/sys/Formats.h"
#include "platform/sys/ProgramFolder.h"
#include "tests/support/DialogScript.h"
#include "tests/support/Fixtures.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>

namespace {

// A file that cannot be opened reads as an empty string, so a missing log compares as "".
QString readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Characters with codes 32 and below count as blank, control characters such as 0x1f included.
TEST(FuncoesTest, Vazio)
{
    EXPECT_TRUE(Vazio(""));
    EXPECT_TRUE(Vazio("   "));
    EXPECT_TRUE(Vazio("\t"));
    EXPECT_TRUE(Vazio(QString("\r\n \x1f")));
    EXPECT_FALSE(Vazio(" a "));
    EXPECT_FALSE(Vazio("(  )    -    ")) << "a mask's literals make the text non-blank";
    EXPECT_FALSE(Vazio(QString(QChar(0xA0)))) << "only codes 32 and below count as blank";
}

// ZerosEsquerda pads to the width but never cuts: 1234567 at width 6 keeps all seven digits.
// Replica gives an empty string for a zero or negative count.
TEST(FuncoesTest, ZerosEsquerdaAndReplica)
{
    EXPECT_EQ(ZerosEsquerda(37, 6), "000037");
    EXPECT_EQ(ZerosEsquerda(1234567, 6), "1234567");
    EXPECT_EQ(ZerosEsquerda(0, 6), "000000");
    EXPECT_EQ(ZerosEsquerda(5, 2), "05");
    EXPECT_EQ(ZerosEsquerda(12, 0), "12");
    EXPECT_EQ(Replica("ab", 3), "ababab");
    EXPECT_EQ(Replica("ab", 0), "");
    EXPECT_EQ(Replica("ab", -2), "");
}

// The zero-delay timer is only queued. ran can become true only if Replica processes pending
// events during the call, because no event loop runs here.
TEST(FuncoesTest, ReplicaLetsPendingEventsRun)
{
    bool ran = false;
    QTimer::singleShot(0, [&] { ran = true; });
    Replica("x", 2);
    EXPECT_TRUE(ran);
}

TEST(FuncoesTest, RemoveAcentos)
{
    EXPECT_EQ(RemoveAcentos(QStringLiteral("Ação Médica")), "Acao Medica");
    EXPECT_EQ(RemoveAcentos(
                  QStringLiteral("ÀÁÂÃÄ Ç ÈÉÊË ÌÍÎÏ Ñ ÒÓÔÕÖ ÙÚÛÜ àáâãä ç èéêë ìíîï ñ òóôõö ùúûü")),
        "AAAAA C EEEE IIII N OOOOO UUUU aaaaa c eeee iiii n ooooo uuuu");
    const QString untouched = QStringLiteral("ÅÆØÝßåæøýÿº€");
    EXPECT_EQ(RemoveAcentos(untouched), untouched);
}

// The value is returned exactly as set, trailing slash included, and is empty when TMP is unset.
// The earlier value is put back only if TMP was set before.
TEST(FuncoesTest, DiretorioTempIsTmpExactly)
{
    const QByteArray old = qgetenv("TMP");
    const bool had = qEnvironmentVariableIsSet("TMP");
    qputenv("TMP", "/tmp/tramela/");
    EXPECT_EQ(DiretorioTemp(), "/tmp/tramela/");
    qunsetenv("TMP");
    EXPECT_EQ(DiretorioTemp(), "");
    if (had)
        qputenv("TMP", old);
}

// Each case gives the text, the old texts, the new text and the expected result. The trailing
// notes give the reason for the less obvious outcomes.
TEST(FuncoesTest, SubstituiTextos)
{
    const struct
    {
        const char *texto;
        QStringList antigos;
        const char *novo;
        const char *esperado;
    } cases[] = {
        {"1.2-3", {".", "-"}, "", "123"},
        {"123.456.789-09", {".", "/", "-"}, "", "12345678909"},
        {"aaaa", {"aa"}, "a", "a"}, // passes repeat until no "aa" is left
        {"x", {"x"}, "xy", "xy"}, // one pass: the new text holds the old one
        {"AbC", {"b"}, "B", "AbC"}, // equal ignoring case: skipped
        {"Ação AÇÃO ação", {"ção"}, "cao", "Acao Acao acao"},
        {"abc", {""}, "z", "abc"}, // an empty old text is never found
        {"ab", {"ab"}, "bbaa", "bbaa"},
    };
    // The input text is printed on failure, so the failing case can be identified.
    for (const auto &c : cases)
        EXPECT_EQ(SubstituiTextos(QString::fromUtf8(c.texto), c.antigos, QString::fromUtf8(c.novo)),
            QString::fromUtf8(c.esperado))
            << c.texto;
}

// One pass turns "aab" into "a"+"bbaa" = "abbaa", which holds "ab" again. Repeating passes until
// none is left would never stop, so the test only asks that a result comes back.
TEST(FuncoesTest, SubstituiTextosNeverHangs)
{
    // "ab" -> "ba"+"a" keeps making a new "ab"; it must end anyway.
    const QString r = SubstituiTextos("aab", {"ab"}, "bbaa");
    EXPECT_FALSE(r.isEmpty());
}

// Three calls, each one line ending in CRLF, so splitting gives four parts with an empty last one.
// The date may be today's at the start or at the end, which allows for passing midnight. A
// std::runtime_error is logged under a generic message with its text as detail. Line breaks inside
// a message become " / ".
TEST(FuncoesTest, GravaErroLogAppendsOneLinePerCallBesideTheProgram)
{
    testing_support::TempProgramFolder folder;
    const QString log = folder.File("tramela.log");
    ASSERT_FALSE(QFile::exists(log));
    const QDateTime before = QDateTime::currentDateTime();
    GravaErroLog(sys::Exception(QStringLiteral("Falha ao gravar o comprovante: disco cheio")));
    GravaErroLog(std::runtime_error("segunda falha"));
    // A message of several lines is still one entry, on one line.
    GravaErroLog(sys::Exception(QStringLiteral("Falha na impressão.\r\nDetalhe técnico: x\ny")));
    const QDateTime after = QDateTime::currentDateTime();

    const QString text = readAll(log);
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 4) << text.toStdString();
    EXPECT_EQ(lines.at(3), "");
    EXPECT_TRUE(lines.at(2).endsWith(" -> Falha na impressão. / Detalhe técnico: x / y"))
        << lines.at(2).toStdString();
    static const QRegularExpression shape(
        QStringLiteral("^(\\d\\d/\\d\\d/\\d{4})( \\d\\d:\\d\\d:\\d\\d)? -> (.*)$"));
    const auto first = shape.match(lines.at(0));
    ASSERT_TRUE(first.hasMatch()) << lines.at(0).toStdString();
    EXPECT_EQ(first.captured(3), QStringLiteral("Falha ao gravar o comprovante: disco cheio"));
    const QDate day = QDate::fromString(first.captured(1), "dd/MM/yyyy");
    EXPECT_TRUE(day == before.date() || day == after.date());
    EXPECT_TRUE(shape.match(lines.at(1)).hasMatch());
    EXPECT_TRUE(lines.at(1).endsWith(" -> falha inesperada (detalhe técnico: segunda falha)"));
}

// The format is put back before the check, so a failed expectation does not change later tests.
TEST(FuncoesTest, GravaErroLogUsesTheShortDateFormatInForce)
{
    testing_support::TempProgramFolder folder;
    sys::SetShortDateFormat("yyyy-mm-dd");
    GravaErroLog(sys::Exception("x"));
    sys::SetShortDateFormat("dd/mm/yyyy");
    EXPECT_TRUE(QRegularExpression("^\\d{4}-\\d\\d-\\d\\d")
                    .match(readAll(folder.File("tramela.log")))
                    .hasMatch());
}

TEST(FuncoesTest, GravaErroLogRaisesAnInputOutputError)
{
    testing_support::TempProgramFolder folder;
    // A folder where the log file should be cannot be opened as a file.
    ASSERT_TRUE(QDir(folder.Path()).mkdir("tramela.log"));
    // ADD_FAILURE runs only if no exception is thrown. An exception of another type escapes and
    // fails the test through gtest.
    try {
        GravaErroLog(sys::Exception("x"));
        ADD_FAILURE() << "no error";
    } catch (const sys::EInOutError &e) {
        EXPECT_EQ(e.Message(),
            "Não foi possível gravar o arquivo \"" + folder.File("tramela.log")
                + "\": uma pasta ocupa o lugar do arquivo.");
    }
}

// On a full disk (a file layer that lets no file grow under the program
// folder, in a child run of this test) the line is not written, the log
// keeps what it had, and the error gives the reason in Portuguese.
TEST(FuncoesTest, GravaErroLogOnAFullDiskSaysSoAndLeavesTheLogAsItWas)
{
    // Child branch. It runs when this same test is started again with the fault variables set. It
    // prints the result for the parent to check and returns without any assertion.
    if (qEnvironmentVariableIsSet("TRAMELA_FAULT")) {
        sys::SetProgramFolder(qEnvironmentVariable("TRAMELA_FAULT_DIR"));
        try {
            GravaErroLog(sys::Exception(QStringLiteral("Falha ao gravar o comprovante")));
            std::printf("resultado: gravado\n");
        } catch (const sys::EInOutError &e) {
            std::printf("resultado: %s\n", e.Message().toUtf8().constData());
        }
        std::fflush(stdout);
        sys::SetProgramFolder(QString());
        return;
    }
    QTemporaryDir programa;
    const QString log = programa.filePath(QStringLiteral("tramela.log"));
    {
        QFile f(log);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("01/01/2026 10:00:00 -> antes\r\n");
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The preloaded library acts only in the child. It makes writes under TRAMELA_FAULT_DIR fail
    // as on a full disk.
    env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(FAULT_SHIM));
    env.insert(QStringLiteral("TRAMELA_FAULT_DIR"), programa.path());
    env.insert(QStringLiteral("TRAMELA_FAULT"), QStringLiteral("disco-cheio"));
    QProcess filho;
    filho.setProcessEnvironment(env);
    // The test executable runs itself filtered to this one test, so the child takes only the
    // branch above.
    filho.start(QCoreApplication::applicationFilePath(),
        {QStringLiteral(
            "--gtest_filter=FuncoesTest.GravaErroLogOnAFullDiskSaysSoAndLeavesTheLogAsItWas")});
    // Waits up to 120 seconds for the child to finish.
    ASSERT_TRUE(filho.waitForFinished(120000));
    const QString saida = QString::fromUtf8(filho.readAllStandardOutput());
    // Takes the text after the first "resultado:" up to the end of the line, whether the child
    // wrote the line or caught the error.
    const QRegularExpressionMatch m
        = QRegularExpression(QStringLiteral("resultado: ([^\n]*)")).match(saida);
    ASSERT_TRUE(m.hasMatch()) << saida.toStdString();
    EXPECT_EQ(m.captured(1), "Não foi possível gravar o arquivo \"" + log + "\": disco cheio.");
    // The log must match the line written earlier exactly, so a partly written entry would fail
    // here.
    EXPECT_EQ(readAll(log), QStringLiteral("01/01/2026 10:00:00 -> antes\r\n"));
}

// Neither a connection to local port 1, which has nothing listening, nor a malformed address may
// show a dialog or leave a file behind. Both only return false.
TEST(FuncoesTest, BaixaArquivoFailsQuietly)
{
    testing_support::DialogScript script; // any dialog would fail the test
    testing_support::TempProgramFolder folder;
    EXPECT_FALSE(
        BaixaArquivo("http://127.0.0.1:1/VekSuporte_SC.exe", folder.File("VekSuporte_SC.exe")));
    EXPECT_FALSE(QFile::exists(folder.File("VekSuporte_SC.exe")));
    EXPECT_FALSE(BaixaArquivo("isto não é um endereço", folder.File("x")));
    EXPECT_TRUE(script.Shown().empty());
}

} // namespace
