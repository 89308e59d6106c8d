/*
 * Opens the printer's port, which may be a terminal, another character device or a plain file,
 * holds an exclusive advisory lock on it while open, and writes bytes to it with a time-out. The
 * constructor checks the path, opens and locks it, and for a terminal applies the serial settings
 * from the TConexao; on any failure it closes again before raising. Escreve sends all the data,
 * waiting in aguarda whenever the port takes nothing, then waits for a terminal's queue to drain
 * or for a file to reach the disk. Failures become EECFPorta, EECFParametro or EECFTimeOut with
 * Portuguese messages.
 */
#include "platform/ecf/Porta.h"

#include "platform/ecf/TextDriver.h"
#include "platform/sys/WriteError.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace ecf {

namespace {

// The cause in the operator's words: a device's own failures as a device's,
// the rest from the table of file causes.
QString errnoText(int error, bool dispositivo)
{
    // EIO and ENOTTY get device wording only for a device; for a file they take the general
    // write-error text.
    if (dispositivo && error == EIO)
        return QStringLiteral("erro de comunicação com o dispositivo");
    if (dispositivo && error == ENOTTY)
        return QStringLiteral("o dispositivo não é uma porta serial");
    return sys::WriteErrorText(error);
}

speed_t velocidade(int baud)
{
    switch (baud) {
    case 1200:
        return B1200;
    case 2400:
        return B2400;
    case 4800:
        return B4800;
    case 9600:
        return B9600;
    case 19200:
        return B19200;
    case 38400:
        return B38400;
    case 57600:
        return B57600;
    case 115200:
        return B115200;
    case 230400:
        return B230400;
    default:
        // B0 marks a rate not in the list (for example 14400), and configuraTerminal raises on it.
        return B0;
    }
}

} // namespace

TPorta::TPorta(const TConexao &conexao)
    : m_nome(conexao.Porta.trimmed())
    , m_conexao(conexao)
{
    if (m_nome.isEmpty())
        throw EECFPorta(QStringLiteral("A porta da impressora fiscal não foi informada. "
                                       "Informe a porta nas configurações do programa."));
    // descricao shows both the name and the path only when CaminhoPorta changed the name.
    m_caminho = TTextDriver::CaminhoPorta(m_nome);
    const QString descricao = m_caminho == m_nome
        ? QStringLiteral("\"%1\"").arg(m_nome)
        : QStringLiteral("%1 (%2)").arg(m_nome, m_caminho);

    const QFileInfo info(m_caminho);
    const QByteArray native = QFile::encodeName(m_caminho);
    struct stat st
    {
    };
    const bool existe = ::stat(native.constData(), &st) == 0;
    if (existe && S_ISDIR(st.st_mode))
        throw EECFPorta(QStringLiteral(
            "A porta da impressora %1 é uma pasta, não um arquivo nem um dispositivo.")
                            .arg(descricao));
    // A missing path is accepted only outside /dev and in an existing folder, where O_CREAT below
    // makes the file; a missing device node or folder raises at once.
    if (!existe && (m_caminho.startsWith(QStringLiteral("/dev/")) || !info.absoluteDir().exists()))
        throw EECFPorta(QStringLiteral("A porta da impressora %1 não existe neste computador. "
                                       "Verifique a porta nas configurações.")
                            .arg(descricao));

    const bool dispositivo = existe && S_ISCHR(st.st_mode);
    // A device is opened write-only (a USB printer node may allow nothing
    // else) and non-blocking, so a printer that holds the line ends in a
    // time-out instead of hanging the program.
    const int flags = dispositivo ? (O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)
                                  : (O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC);
    // The mode 0644 matters only when a file is created.
    m_fd = ::open(native.constData(), flags, 0644);
    if (m_fd < 0) {
        const int error = errno;
        if (error == EACCES || error == EPERM)
            throw EECFPorta(QStringLiteral("Sem permissão para abrir a porta da impressora %1. "
                                           "Peça ao administrador acesso à porta (grupo dialout).")
                                .arg(descricao));
        if (error == EBUSY)
            throw EECFPorta(
                QStringLiteral("A porta da impressora %1 está em uso por outro programa.")
                    .arg(descricao));
        throw EECFPorta(QStringLiteral("Não foi possível abrir a porta da impressora %1: %2.")
                            .arg(descricao, errnoText(error, dispositivo)));
    }
    // The lock is advisory and non-blocking: when another open file description holds it, this
    // fails at once with EWOULDBLOCK instead of waiting.
    if (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        // Closed before raising because the destructor does not run for a constructor that throws.
        Fecha();
        if (error == EWOULDBLOCK)
            throw EECFPorta(
                QStringLiteral("A porta da impressora %1 está em uso por outro programa.")
                    .arg(descricao));
        throw EECFPorta(QStringLiteral("Não foi possível reservar a porta da impressora %1: %2.")
                            .arg(descricao, errnoText(error, dispositivo)));
    }
    m_dispositivo = dispositivo;
    // A character device that is not a terminal skips the serial settings and the output-queue
    // wait in Escreve.
    m_terminal = dispositivo && ::isatty(m_fd);
    if (m_terminal) {
        try {
            configuraTerminal(conexao);
        } catch (...) {
            Fecha();
            throw;
        }
    }
}

TPorta::~TPorta()
{
    Fecha();
}

void TPorta::Fecha() noexcept
{
    // Setting m_fd to -1 makes a later call, such as the destructor's, do nothing.
    if (m_fd >= 0) {
        ::flock(m_fd, LOCK_UN);
        ::close(m_fd);
        m_fd = -1;
    }
}

void TPorta::configuraTerminal(const TConexao &conexao)
{
    termios tio {};
    if (::tcgetattr(m_fd, &tio) != 0)
        throw EECFPorta(QStringLiteral("Não foi possível ler a configuração da porta %1: %2.")
                            .arg(m_nome, errnoText(errno, true)));
    ::cfmakeraw(&tio);
    // Raw mode, 8 data bits, one stop bit and no parity, with every flow control cleared before
    // the lines below turn on the chosen kind.
    tio.c_cflag |= CLOCAL | CREAD | CS8;
    tio.c_cflag &= ~(CSTOPB | PARENB);
    tio.c_iflag &= ~(IXON | IXOFF | IXANY);
    tio.c_cflag &= ~CRTSCTS;
    // HardFlow turns on RTS/CTS even when HandShake names another kind, so XON/XOFF can then be on
    // as well.
    if (conexao.HardFlow || conexao.HandShake == hsRTS_CTS)
        tio.c_cflag |= CRTSCTS;
    if (conexao.HandShake == hsXON_XOFF)
        tio.c_iflag |= IXON | IXOFF;
    // A rate of 0 leaves the port's current speed.
    if (conexao.Baud != 0) {
        const speed_t speed = velocidade(conexao.Baud);
        if (speed == B0)
            throw EECFParametro(QStringLiteral("A velocidade %1 não é suportada pela porta %2. "
                                               "Use 9600 ou 115200.")
                                    .arg(conexao.Baud)
                                    .arg(m_nome));
        ::cfsetispeed(&tio, speed);
        ::cfsetospeed(&tio, speed);
    }
    if (::tcsetattr(m_fd, TCSANOW, &tio) != 0)
        throw EECFPorta(QStringLiteral("Não foi possível configurar a porta %1: %2.")
                            .arg(m_nome, errnoText(errno, true)));
}

// One wait of at most a second for the port to take more data; reports
// every whole second waited and raises once the time-out has passed.
void TPorta::aguarda(qint64 inicio, int &segundosAvisados)
{
    const qint64 agora = QDateTime::currentMSecsSinceEpoch();
    const qint64 esperado = agora - inicio;
    // With TimeOut 3 and 1500 ms waited, segundos is 1, so Aguardando(1) is reported once and the
    // poll below sleeps min(1500, 500) = 500 ms, waking at the next whole second; at 3000 ms it
    // raises.
    const int segundos = int(esperado / 1000);
    if (segundos > segundosAvisados) {
        segundosAvisados = segundos;
        if (m_conexao.Aguardando)
            m_conexao.Aguardando(segundos);
    }
    if (esperado >= qint64(m_conexao.TimeOut) * 1000) {
        // The end of the wait is announced only when a notice was given, so a wait window closes
        // before the error propagates.
        if (segundosAvisados > 0 && m_conexao.AguardaTerminado)
            m_conexao.AguardaTerminado();
        throw EECFTimeOut(
            QStringLiteral("A impressora não respondeu em %1 segundos (porta %2). "
                           "Verifique se ela está ligada, com papel e conectada à porta.")
                .arg(m_conexao.TimeOut)
                .arg(m_nome));
    }
    pollfd p {m_fd, POLLOUT, 0};
    // The poll's result is ignored; Escreve retries the write whatever woke it.
    const int restante = int(qint64(m_conexao.TimeOut) * 1000 - esperado);
    ::poll(&p, 1, qMin(restante, 1000 - int(esperado % 1000)));
}

void TPorta::Escreve(const QByteArray &dados)
{
    if (m_fd < 0)
        throw EECFPorta(QStringLiteral("A porta da impressora %1 não está aberta.").arg(m_nome));
    // inicio is reset after every write that makes progress, so the time-out limits each stall
    // rather than the whole transfer.
    qint64 inicio = QDateTime::currentMSecsSinceEpoch();
    int avisados = 0;
    qsizetype feito = 0;
    while (feito < dados.size()) {
        const ssize_t n = ::write(m_fd, dados.constData() + feito, size_t(dados.size() - feito));
        if (n > 0) {
            feito += n;
            inicio = QDateTime::currentMSecsSinceEpoch();
            continue;
        }
        // A write of zero bytes is treated as a full port.
        const int error = n < 0 ? errno : EAGAIN;
        if (error == EINTR)
            continue;
        if (error == EAGAIN || error == EWOULDBLOCK) {
            aguarda(inicio, avisados);
            continue;
        }
        throw EECFPorta(QStringLiteral("Falha ao enviar dados à impressora pela porta %1: %2.")
                            .arg(m_nome, errnoText(error, m_dispositivo)));
    }
    // A terminal waits for its output queue to empty; anything else is synced with fdatasync,
    // where EINVAL (a descriptor that cannot be synced) is not a failure.
    if (m_terminal) {
        // Data accepted by the driver may still wait in the output queue
        // for the printer's clear-to-send; a printer that never takes it is
        // not answering.
        inicio = QDateTime::currentMSecsSinceEpoch();
        int pendente = 0;
        // Checks the queue every 20 ms; the loop also ends when the ioctl fails.
        while (::ioctl(m_fd, TIOCOUTQ, &pendente) == 0 && pendente > 0) {
            aguarda(inicio, avisados);
            ::usleep(20000);
        }
    } else if (::fdatasync(m_fd) != 0 && errno != EINVAL) {
        throw EECFPorta(QStringLiteral("Falha ao gravar o arquivo da impressora %1: %2.")
                            .arg(m_caminho, errnoText(errno, false)));
    }
    // Closes the waiting notice when one was shown; a time-out raised in aguarda has already done
    // so.
    if (avisados > 0 && m_conexao.AguardaTerminado)
        m_conexao.AguardaTerminado();
}

} // namespace ecf
