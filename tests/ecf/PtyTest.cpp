// The text printer on a serial line, played by a pseudo-terminal: the line
// settings, the bytes a printer receives, a printer that stops taking data
// (time-out, port released) and a port held by another program.
#include "tests/ecf/EcfTestSupport.h"
#include "tests/ecf/VendaCompleta.h"

#include <QSignalSpy>
#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/file.h>
#include <termios.h>
#include <unistd.h>

using namespace ecf_test;

namespace {

// The printer's end of the line.
class Pty
{
public:
    Pty()
    {
        master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master >= 0 && ::grantpt(master) == 0 && ::unlockpt(master) == 0)
            slave = QString::fromLocal8Bit(::ptsname(master));
        // Keeps the line open between the driver's activations.
        if (!slave.isEmpty())
            guarda = ::open(QFile::encodeName(slave).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    }
    ~Pty()
    {
        if (guarda >= 0)
            ::close(guarda);
        if (master >= 0)
            ::close(master);
    }
    bool Ok() const { return master >= 0 && guarda >= 0; }

    // Everything the printer has been sent so far.
    QByteArray Le()
    {
        QByteArray r;
        char buf[4096];
        for (;;) {
            pollfd p {master, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0)
                break;
            const ssize_t n = ::read(master, buf, sizeof buf);
            if (n <= 0)
                break;
            r.append(buf, n);
        }
        return r;
    }

    termios Atributos() const
    {
        termios t {};
        ::tcgetattr(guarda, &t);
        return t;
    }

    int master = -1;
    int guarda = -1;
    QString slave;
};

QByteArray SemAcentos(const QByteArray &cp1252)
{
    const QString d = sys::FromWindows1252(cp1252).normalized(QString::NormalizationForm_D);
    QString r;
    for (QChar c : d)
        if (c.category() != QChar::Mark_NonSpacing)
            r += c;
    return r.toLatin1();
}

class PtyDriver : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(pty.Ok());
        UsaRelogio(ecf, relogio);
        ecf.SetPorta(pty.slave);
    }

    testing_support::TempProgramFolder pasta;
    std::shared_ptr<Relogio> relogio = std::make_shared<Relogio>();
    Pty pty;
    ecf::TECF ecf;
};

} // namespace

TEST_F(PtyDriver, LineIsSetRawAtTheBaudRateWithHardwareFlowControl)
{
    ecf.Device().SetBaud(115200);
    ecf.Ativar();
    termios t = pty.Atributos();
    EXPECT_EQ(::cfgetospeed(&t), speed_t(B115200));
    EXPECT_TRUE(t.c_cflag & CRTSCTS);
    EXPECT_EQ(t.c_cflag & CSIZE, tcflag_t(CS8));
    EXPECT_FALSE(t.c_lflag & ICANON);
    EXPECT_FALSE(t.c_oflag & OPOST); // "\n" reaches the printer unchanged
    ecf.Desativar();

    ecf.Device().SetBaud(9600);
    ecf.Device().SetHardFlow(false);
    ecf.Device().SetHandShake(ecf::hsNenhum);
    ecf.Ativar();
    t = pty.Atributos();
    EXPECT_EQ(::cfgetospeed(&t), speed_t(B9600));
    EXPECT_FALSE(t.c_cflag & CRTSCTS);
    ecf.Desativar();

    ecf.Device().SetBaud(12345);
    EXPECT_THROW(ecf.Ativar(), ecf::EECFParametro);
    EXPECT_FALSE(ecf.Ativo());
}

TEST_F(PtyDriver, WholeSaleReachesThePrinterAsPlainTextWithTheCutCommand)
{
    ProgramaFormaDaVenda(ecf);
    VendaCompleta(ecf);
    const QByteArray recebido = pty.Le();

    // The same document as the golden file, without accents, and with the
    // printer's partial cut (ESC/POS) in place of the file's cut mark.
    QByteArray esperado = SemAcentos(LeArquivo(Golden(QStringLiteral("venda_completa.txt"))));
    ASSERT_FALSE(esperado.isEmpty());
    const QByteArray marca = QByteArray(16, '=') + " CORTE PARCIAL " + QByteArray(17, '=') + "\n";
    ASSERT_TRUE(esperado.contains(marca));
    esperado.replace(marca, QByteArray("\n\n\n\x1d\x56\x01", 6));
    EXPECT_EQ(recebido.toStdString(), esperado.toStdString());
}

TEST_F(PtyDriver, APrinterThatStopsTakingDataTimesOutAndReleasesThePort)
{
    ecf.Device().SetTimeOut(1);
    ecf.Ativar();
    ecf.AbreCupom();
    const QString coo = ecf.NumCupom();
    pty.Le();

    // The printer holds the line (as with CTS down).
    ASSERT_EQ(::tcflow(pty.guarda, TCOOFF), 0);
    QSignalSpy aguardando(&ecf, &ecf::TECF::Aguardando);
    try {
        ecf.VendeItem(QStringLiteral("1"), QStringLiteral("ITEM"), QStringLiteral("FF"), 1, 1);
        FAIL() << "no time-out";
    } catch (const ecf::EECFTimeOut &e) {
        EXPECT_TRUE(
            e.Message().contains(QStringLiteral("A impressora não respondeu em 1 segundos")))
            << e.Message().toStdString();
    }
    ASSERT_GE(aguardando.count(), 1);
    EXPECT_EQ(aguardando.first().first().toString(),
        QStringLiteral("Aguardando a resposta da Impressora: 1 segundos"));

    // The error path releases the port; the item was not recorded.
    ecf.Desativar();
    EXPECT_EQ(::flock(pty.guarda, LOCK_EX | LOCK_NB), 0);
    ::flock(pty.guarda, LOCK_UN);
    ASSERT_EQ(::tcflow(pty.guarda, TCOON), 0);
    pty.Le();
    ecf.Ativar();
    EXPECT_EQ(ecf.NumCupom(), coo);
    EXPECT_EQ(ecf.Estado(), ecf::estVenda);
    EXPECT_THROW(ecf.SubtotalizaCupom(), ecf::EECFEstado); // still no item
}

TEST_F(PtyDriver, ASecondProgramFindsTheLineBusy)
{
    ecf.Ativar();
    ecf::TECF outro;
    outro.SetPorta(pty.slave);
    try {
        outro.Ativar();
        FAIL();
    } catch (const ecf::EECFPorta &e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("em uso por outro programa")))
            << e.Message().toStdString();
    }
    EXPECT_FALSE(outro.Ativo());
}
