// The station fingerprint: the tool found in the program folder is run with
// the request's five values and whatever it prints comes back unchanged.
// Tools are small shell scripts written into the temporary program folder.
#include "authorisation/ComandoOculto.h"
#include "authorisation/FarmaciaPopular.h"
#include "platform/sys/IniFile.h"
#include "tests/support/Fixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace testing_support;

namespace {

// Prints every argument it receives between brackets, one per line.
const char *kEcoArgumentos = "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done\n";

// Each test gets a fresh form and its own TempProgramFolder, which is where the tools and
// tramela.ini are written.
class Fingerprint : public ::testing::Test
{
protected:
    void SetUp() override { janela = std::make_unique<TFrmFarmaciaPopular>(); }

    // Writes a /bin/sh script under the given name, truncating any earlier one, and makes it
    // readable, writable and runnable by the owner only. The default name is vazavez.
    void Ferramenta(const QString &corpo, const QString &nome = QStringLiteral("vazavez"))
    {
        const QString caminho = pasta.File(nome);
        QFile f(caminho);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("#!/bin/sh\n");
        f.write(corpo.toUtf8());
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    QString Dna(const QString &cpf, const QString &cnpj, const QString &crm, const QString &uf,
        const QString &data)
    {
        // Every test reaches the tool only through VAZAVEZ on the fixture's form.
        return janela->VAZAVEZ(cpf, cnpj, crm, uf, data);
    }

    TempProgramFolder pasta;
    std::unique_ptr<TFrmFarmaciaPopular> janela;
};

} // namespace

TEST_F(Fingerprint, ToolGetsTheOptionAndTheFiveValuesInOrder)
{
    // The echo script shows each argument as received: "--solicitacao" first, then the five values
    // in call order.
    Ferramenta(QString::fromLatin1(kEcoArgumentos));
    EXPECT_EQ(Dna("12345678909", "11222333000181", "123456", "SP", "05/03/2024"),
        QStringLiteral("[--solicitacao]\n[12345678909]\n[11222333000181]\n[123456]\n[SP]\n"
                       "[05/03/2024]\n"));
}

TEST_F(Fingerprint, ValuesAreSplitOnBlanksLikeACommandLine)
{
    Ferramenta(QString::fromLatin1(kEcoArgumentos));
    struct Caso
    {
        const char *nome;
        QString crm, uf, data;
        QString esperado;
    } casos[] = {
        // A value with a blank becomes two words.
        {"blank", "123", "S P", "05/03/2024",
            "[--solicitacao]\n[1]\n[2]\n[123]\n[S]\n[P]\n[05/03/2024]\n"},
        // An empty date leaves no word behind (the line just ends in a blank).
        {"empty date", "123", "SP", "", "[--solicitacao]\n[1]\n[2]\n[123]\n[SP]\n"},
        // An empty value in the middle: the following values move up.
        {"empty crm", "", "SP", "05/03/2024", "[--solicitacao]\n[1]\n[2]\n[SP]\n[05/03/2024]\n"},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        // The CPF and CNPJ are fixed at "1" and "2", so only the split of crm, uf and date changes
        // from case to case.
        EXPECT_EQ(Dna("1", "2", c.crm, c.uf, c.data), c.esperado);
    }
}

TEST_F(Fingerprint, ShellCharactersTypedIntoAFieldAreNeverExecuted)
{
    Ferramenta(QString::fromLatin1(kEcoArgumentos));
    // The text holds a separator, a pipe, "&&", "$()", backticks and a redirection. Each one would
    // create an INVADIDO file if a shell interpreted it.
    const QString uf = QStringLiteral("SP;touch${IFS}INVADIDO1|touch${IFS}INVADIDO2&&"
                                      "$(touch${IFS}INVADIDO3)`touch${IFS}INVADIDO4`>INVADIDO5");
    const QString dna = Dna("1", "2", "3", uf, "05/03/2024");
    // The text reaches the tool as one literal word.
    EXPECT_EQ(dna,
        QStringLiteral("[--solicitacao]\n[1]\n[2]\n[3]\n[") + uf
            + QStringLiteral("]\n[05/03/2024]\n"));
    // None of the five marker files exists in the program folder, so none of those constructs ran.
    for (int i = 1; i <= 5; ++i)
        EXPECT_FALSE(QFileInfo::exists(pasta.File(QStringLiteral("INVADIDO%1").arg(i)))) << i;
}

TEST_F(Fingerprint, OutputComesBackExactlyAsPrinted)
{
    struct Caso
    {
        const char *nome;
        const char *script;
        QString esperado;
    } casos[] = {
        {"three letters and a line break", "printf 'abc\\n'\n", "abc\n"},
        {"standard error only", "printf 'falhou aqui\\n' >&2\n", "falhou aqui\n"},
        {"both streams in writing order", "printf a; printf b >&2; printf c\n", "abc"},
        {"blanks kept", "printf '  x  \\r\\n\\n'\n", "  x  \r\n\n"},
        {"accented text", "printf 'Ação\\n'\n", QStringLiteral("Ação\n")},
        {"nothing printed", "exit 3\n", ""},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        // The same tool name is rewritten for each case. Both output streams arrive merged in
        // writing order, and an exit code of 3 with no output gives an empty string.
        Ferramenta(QString::fromUtf8(c.script));
        EXPECT_EQ(Dna("1", "2", "3", "SP", "05/03/2024"), c.esperado);
    }
}

TEST_F(Fingerprint, LongOutputIsAssembledFromManyReadsInOrder)
{
    // Far more than one read and more than a pipe holds, so the tool blocks
    // until the program reads.
    Ferramenta(QStringLiteral("i=0\nwhile [ $i -lt 6000 ]; do\n"
                              "  printf 'linha %05d do identificador\\n' $i\n"
                              "  i=$((i+1))\ndone\n"));
    QString esperado;
    for (int i = 0; i < 6000; ++i)
        esperado += QStringLiteral("linha %1 do identificador\n").arg(i, 5, 10, QLatin1Char('0'));
    const QString dna = Dna("1", "2", "3", "SP", "05/03/2024");
    // The size is compared first, so a truncated read shows up as a plain length mismatch.
    EXPECT_EQ(dna.size(), esperado.size());
    EXPECT_EQ(dna, esperado);
}

TEST_F(Fingerprint, RunsInTheProgramFolder)
{
    // pwd -P prints the physical path, so it is compared with the canonical path of the temporary
    // folder.
    Ferramenta(QStringLiteral("pwd -P\n"));
    EXPECT_EQ(Dna("1", "2", "3", "SP", "05/03/2024"),
        QFileInfo(pasta.Path()).canonicalFilePath() + QLatin1Char('\n'));
}

TEST_F(Fingerprint, ToolThatCannotStartGivesEmptyText)
{
    // No tool at all.
    EXPECT_EQ(Dna("1", "2", "3", "SP", "05/03/2024"), QString());
    // A file that is not executable.
    QFile f(pasta.File(QStringLiteral("vazavez")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("#!/bin/sh\necho nunca\n");
    f.close();
    // Without owner execute permission the tool cannot start, and the result is the same empty
    // text as when there is no file at all.
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_EQ(Dna("1", "2", "3", "SP", "05/03/2024"), QString());
}

TEST_F(Fingerprint, ToolNameComesFromTheInstallationSettings)
{
    Ferramenta(QStringLiteral("printf padrao\n"));
    // Two tools exist. The name stored in tramela.ini selects the second one over the default
    // vazavez.
    Ferramenta(QStringLiteral("printf configurada\n"), QStringLiteral("identificador-estacao"));
    sys::TIniFile ini(pasta.File(QStringLiteral("tramela.ini")));
    ini.WriteString(QLatin1String(kDnaSecao), QLatin1String(kDnaChaveFerramenta),
        QStringLiteral("identificador-estacao"));
    EXPECT_EQ(Dna("1", "2", "3", "SP", "05/03/2024"), QStringLiteral("configurada"));
}

TEST_F(Fingerprint, ToolThatNeverEndsIsStoppedAndItsOutputSoFarSent)
{
    sys::TIniFile ini(pasta.File(QStringLiteral("tramela.ini")));
    // A limit of 1 here becomes 1000 ms, by the scaling that maps "7" to 7000 in the next test.
    ini.WriteInteger(QLatin1String(kDnaSecao), QLatin1String(kDnaChaveTempoLimite), 1);
    // The tool prints and then sleeps. The time-out stops it, and the text printed before that is
    // still returned.
    Ferramenta(QStringLiteral("printf 'parcial\\n'\nexec sleep 600\n"));
    EXPECT_EQ(Dna("1", "2", "3", "SP", "05/03/2024"), QStringLiteral("parcial\n"));
}

TEST_F(Fingerprint, TimeOutIsTwoMinutesUnlessTheInstallationSaysOtherwise)
{
    // The time-out the runner receives, without waiting for it.
    QList<int> timeouts;
    // Replaces the runner, so the time-out it is given can be recorded without starting a process
    // or waiting.
    SetExecutorComando([&](const QString &, const QStringList &, const QString &, int ms) {
        timeouts << ms;
        sys::ProcessResult r;
        r.started = r.finished = true;
        r.exitCode = 0;
        r.output = "ok";
        return r;
    });
    struct Restore
    {
        // The destructor puts the default runner back when the test's scope ends, so later tests
        // run real processes again.
        ~Restore() { SetExecutorComando({}); }
    } restore;
    const QString ini = pasta.File(QStringLiteral("tramela.ini"));
    const struct
    {
        const char *valor; // nullptr: key absent
        int esperado;
    } casos[] = {{nullptr, 120000}, {"0", 120000}, {"-5", 120000}, {"abc", 120000}, {"7", 7000}};
    for (const auto &c : casos) {
        // The ini file is removed for every case, so the absent-key case starts with no file at
        // all.
        QFile::remove(ini);
        if (c.valor) {
            sys::TIniFile f(ini);
            f.WriteString(QLatin1String(kDnaSecao), QLatin1String(kDnaChaveTempoLimite),
                QString::fromLatin1(c.valor));
        }
        timeouts.clear();
        EXPECT_EQ(ExecutaComandoOculto(QStringLiteral("ferramenta"), {}, pasta.Path()),
            QStringLiteral("ok"));
        EXPECT_EQ(timeouts, QList<int>({c.esperado})) << (c.valor ? c.valor : "(none)");
    }
}
