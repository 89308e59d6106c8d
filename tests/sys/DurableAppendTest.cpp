// A record appended to a file the durable way (the sale log's way) on a
// disk that fills in the middle of it: the part of the record the disk took
// is cut off again, so the file holds exactly the bytes it held before, and
// the failure names the full disk; a file the append made is gone again. The
// disk is played by a file layer (LD_PRELOAD) in a child run of this test,
// with a number of bytes still free: the write that needs more is cut short
// at the last free byte, as the system cuts it, and the next one fails.
#include "platform/sys/DurableFile.h"
#include "platform/sys/Exception.h"
#include "platform/sys/Pausa.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <future>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

namespace {

QByteArray Le(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A record of a sale, a couple of kilobytes with its end line last.
QByteArray Registro()
{
    QByteArray r = "01/02/2025 10:00:00 -> VENDA CONFIRMADA NO FARMÁCIA POPULAR E NÃO GRAVADA\r\n";
    for (int i = 0; i < 40; ++i)
        r += "7891000001" + QByteArray::number(10 + i)
            + " | DIPIRONA 500MG | 2 | 1 | 2 | 10,0000\r\n";
    return r + "-- fim do registro da autorização 201400000012345 --\r\n";
}

// In the child: the append, and its outcome on the standard output.
void AcrescentaNoFilho(const QString &arquivo)
{
    try {
        sys::AppendFileDurably(arquivo, Registro());
        std::printf("resultado: gravado\n");
    } catch (const std::exception &e) {
        std::printf("resultado: erro: %s\n", sys::MessageOf(e).toUtf8().constData());
    }
    std::fflush(stdout);
}

// Starts the running test again in `filho`, appending to `arquivo` over the
// file layer: the disk of `pasta` holds `livres` more bytes of tramela.log.
// With `pausa`, the layer makes that file when the disk fills and holds the
// child there until it is removed.
void IniciaFilhoComDiscoCheio(QProcess &filho, const QString &pasta, int livres,
    const QString &arquivo, const QString &pausa = {})
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(FAULT_SHIM));
    env.insert(QStringLiteral("TRAMELA_FAULT_DIR"), pasta);
    env.insert(QStringLiteral("TRAMELA_FAULT"), QStringLiteral("disco-cheio"));
    env.insert(QStringLiteral("TRAMELA_FAULT_LIVRE"), QString::number(livres));
    env.insert(QStringLiteral("TRAMELA_FAULT_NOME"), QStringLiteral("tramela.log"));
    if (!pausa.isEmpty())
        env.insert(QStringLiteral("TRAMELA_FAULT_PAUSA"), pausa);
    env.insert(QStringLiteral("TRAMELA_ACRESCIMO_ARQUIVO"), arquivo);
    filho.setProcessEnvironment(env);
    filho.setProcessChannelMode(QProcess::MergedChannels);
    filho.start(QCoreApplication::applicationFilePath(),
        {QStringLiteral("--gtest_filter=DurableAppend.")
            + QString::fromUtf8(::testing::UnitTest::GetInstance()->current_test_info()->name())});
}

} // namespace

TEST(DurableAppend, ADiskThatFillsInTheMiddleOfARecordLeavesTheFileAsItWas)
{
    const QString noFilho = qEnvironmentVariable("TRAMELA_ACRESCIMO_ARQUIVO");
    if (!noFilho.isEmpty()) {
        AcrescentaNoFilho(noFilho);
        return;
    }
    const QByteArray antigo = "31/01/2025 09:00:00 -> registro anterior\r\n-- fim --\r\n";
    const QByteArray registro = Registro();
    ASSERT_GT(registro.size(), 2000);
    struct Caso
    {
        const char *nome;
        bool existia; // the file holds `antigo` before the append
        int livres; // bytes the disk still takes
        bool gravado;
    } casos[] = {
        {"room for the whole record", true, 100000, true},
        {"full after 100 bytes of the record", true, 100, false},
        {"full after 100 bytes, new file", false, 100, false},
        {"full after all but the last byte", true, 0, false},
        {"full from the start", true, 0, false},
    };
    casos[3].livres = int(registro.size()) - 1;
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        QTemporaryDir pasta;
        const QString arquivo = pasta.filePath(QStringLiteral("tramela.log"));
        if (c.existia) {
            QFile f(arquivo);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(antigo);
        }
        QProcess filho;
        IniciaFilhoComDiscoCheio(filho, pasta.path(), c.livres, arquivo);
        ASSERT_TRUE(filho.waitForFinished(60000));
        const QString saida = QString::fromUtf8(filho.readAll());
        ASSERT_EQ(filho.exitCode(), 0) << saida.toStdString();
        const qsizetype at = saida.indexOf(QStringLiteral("resultado: "));
        ASSERT_GE(at, 0) << saida.toStdString();
        const QString resultado = saida.mid(at + 11).section(QLatin1Char('\n'), 0, 0);

        if (c.gravado) {
            EXPECT_EQ(resultado, QStringLiteral("gravado"));
            EXPECT_EQ(Le(arquivo), antigo + registro);
            continue;
        }
        EXPECT_EQ(resultado,
            QStringLiteral("erro: Não foi possível gravar o arquivo \"%1\": disco cheio.")
                .arg(QDir::toNativeSeparators(arquivo)));
        if (c.existia)
            EXPECT_EQ(Le(arquivo), antigo) << "the half record stayed in the file";
        else
            EXPECT_FALSE(QFileInfo::exists(arquivo)) << "the file the append made stayed";
    }
}

// Two copies append to one log. The disk fills in the middle of the first
// one's record; right then the other appends its own. The first cuts off
// only its half record, and the other's, reported written, stays whole.
// The first copy is a child run of this test over the file layer, stopped
// by it at the moment the disk fills; the other is this process.
TEST(DurableAppend, AnotherCopysRecordSurvivesThisOnesRollBack)
{
    const QString noFilho = qEnvironmentVariable("TRAMELA_ACRESCIMO_ARQUIVO");
    if (!noFilho.isEmpty()) {
        AcrescentaNoFilho(noFilho);
        return;
    }
    const QByteArray antigo = "31/01/2025 09:00:00 -> registro anterior\r\n";
    const QByteArray daOutra = "01/02/2025 10:00:01 -> registro da outra cópia\r\n";
    QTemporaryDir pasta;
    QTemporaryDir sinais;
    const QString arquivo = pasta.filePath(QStringLiteral("tramela.log"));
    const QString cheio = sinais.filePath(QStringLiteral("cheio"));
    {
        QFile f(arquivo);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(antigo);
    }
    QProcess filho;
    IniciaFilhoComDiscoCheio(filho, pasta.path(), 100, arquivo, cheio);
    // The first copy's half record is in the file, and the disk is full.
    const QDeadlineTimer prazo(std::chrono::minutes(2));
    while (!QFileInfo::exists(cheio) && filho.state() != QProcess::NotRunning && !prazo.hasExpired())
        filho.waitForFinished(5);
    ASSERT_TRUE(QFileInfo::exists(cheio)) << QString::fromUtf8(filho.readAll()).toStdString();

    // The other copy appends now. Should it have to wait, it waits (its
    // pause is held) until the first copy is done.
    std::atomic<bool> esperou {false};
    std::atomic<bool> acabou {false};
    std::promise<void> primeiraAcabou;
    std::shared_future<void> fimDaPrimeira = primeiraAcabou.get_future().share();
    const sys::Sleeper sonoAntigo = sys::SetSleeper([&](int) {
        esperou = true;
        fimDaPrimeira.wait_for(std::chrono::minutes(2));
    });
    QString resultadoDaOutra;
    std::thread outra([&] {
        try {
            sys::AppendFileDurably(arquivo, daOutra);
            resultadoDaOutra = QStringLiteral("gravado");
        } catch (const std::exception &e) {
            resultadoDaOutra = sys::MessageOf(e);
        }
        acabou = true;
    });
    while (!esperou && !acabou && !prazo.hasExpired())
        QThread::msleep(1);
    const bool outraAcabouAntes = acabou;
    QFile::remove(cheio);
    const bool primeiraTerminou = filho.waitForFinished(120000);
    primeiraAcabou.set_value();
    outra.join();
    sys::SetSleeper(sonoAntigo);

    ASSERT_TRUE(primeiraTerminou);
    const QString saida = QString::fromUtf8(filho.readAll());
    EXPECT_TRUE(saida.contains(
        QStringLiteral("resultado: erro: Não foi possível gravar o arquivo \"%1\": disco cheio.")
            .arg(QDir::toNativeSeparators(arquivo))))
        << saida.toStdString();
    EXPECT_EQ(resultadoDaOutra, QStringLiteral("gravado"));
    EXPECT_FALSE(outraAcabouAntes) << "the other copy wrote in the middle of the first one's record";
    EXPECT_EQ(Le(arquivo), antigo + daOutra);
}

// Another copy holds the file (as in the middle of its append) and does
// not let go: the append waits only so long, then says why, and the file
// stays as it was. Once let go, the append goes through.
TEST(DurableAppend, AnAppendWaitsForAnotherOnlySoLongThenSaysWhy)
{
    const QByteArray antigo = "31/01/2025 09:00:00 -> registro anterior\r\n";
    const QByteArray novo = "01/02/2025 10:00:00 -> registro novo\r\n";
    QTemporaryDir pasta;
    const QString arquivo = pasta.filePath(QStringLiteral("tramela.log"));
    {
        QFile f(arquivo);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(antigo);
    }
    const int outra = ::open(QFile::encodeName(arquivo).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(outra, 0);
    ASSERT_EQ(::flock(outra, LOCK_EX), 0);
    qint64 esperado = 0;
    const sys::Sleeper sonoAntigo = sys::SetSleeper([&](int ms) { esperado += ms; });
    QString erro;
    try {
        sys::AppendFileDurably(arquivo, novo);
    } catch (const sys::EInOutError &e) {
        erro = e.Message();
    }
    EXPECT_EQ(erro,
        QStringLiteral("Não foi possível gravar o arquivo \"%1\": outra cópia do programa está "
                       "gravando nele há mais de 10 segundos; tente novamente.")
            .arg(QDir::toNativeSeparators(arquivo)));
    EXPECT_GE(esperado, 10000);
    EXPECT_EQ(Le(arquivo), antigo);

    ::close(outra);
    EXPECT_NO_THROW(sys::AppendFileDurably(arquivo, novo));
    EXPECT_EQ(Le(arquivo), antigo + novo);
    sys::SetSleeper(sonoAntigo);
}
