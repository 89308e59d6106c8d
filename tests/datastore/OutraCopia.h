#pragma once
// Another copy of the program on the same program folder: the copy child
// (child/CopyChild.cpp) as a real second process, driven line by line,
// optionally as another user or under another umask.
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace dados_teste {

// Who the other copy runs as, and the umask it starts with.
struct Identidade
{
    uid_t uid = ::geteuid();
    gid_t gid = ::getegid();
    mode_t umask = 022;
    bool outroUsuario = false;
};

// Turns the child process into `quem` between fork and exec; a child that
// cannot become that user ends at once with code 97.
inline std::function<void()> TornaSe(const Identidade &quem)
{
    return [quem] {
        ::umask(quem.umask);
        if (quem.outroUsuario
            && (::setgroups(0, nullptr) != 0 || ::setgid(quem.gid) != 0 || ::setuid(quem.uid) != 0))
            ::_exit(97);
    };
}

// The user "nobody", for a copy run by a second user; empty reason when
// this machine can run one (the tests run as root, or say why not).
inline QString SegundoUsuario(Identidade &quem)
{
    if (::geteuid() != 0)
        return QStringLiteral("only root can start a copy as a second user");
    const passwd *pw = ::getpwnam("nobody");
    if (!pw)
        return QStringLiteral("there is no user \"nobody\"");
    quem.uid = pw->pw_uid;
    quem.gid = pw->pw_gid;
    quem.outroUsuario = true;
    QProcess id;
    id.setChildProcessModifier(TornaSe(quem));
    id.start(QStringLiteral("/usr/bin/id"), {QStringLiteral("-u")});
    if (!id.waitForFinished(30000) || id.exitCode() != 0
        || id.readAllStandardOutput().trimmed() != QByteArray::number(uint(pw->pw_uid)))
        return QStringLiteral("this machine does not let a process become \"nobody\"");
    return QString();
}

// Whether every user can reach `pasta` (it and every folder above it
// searchable by others).
inline bool Alcanca(const QString &pasta)
{
    for (QDir d(pasta);;) {
        struct stat st = {};
        if (::stat(QFile::encodeName(d.absolutePath()).constData(), &st) != 0
            || !(st.st_mode & S_IXOTH))
            return false;
        if (d.isRoot() || !d.cdUp())
            return true;
    }
}

// The copy child's program. A build folder another user cannot reach (a
// clean clone in a 0700 temporary folder) makes a copy run as that user
// fail at exec: it then runs from a copy of the program in a folder of its
// own that every user can reach.
inline QString ProgramaFilho(const Identidade &quem)
{
    const QString original
        = QStringLiteral(TRAMELA_BINARY_DIR "/tests/datastore/datastore_copy_child");
    if (!quem.outroUsuario || Alcanca(QFileInfo(original).absolutePath()))
        return original;
    static QTemporaryDir pasta(QDir::tempPath() + QStringLiteral("/tramela-filho-XXXXXX"));
    const QString copia = pasta.filePath(QStringLiteral("datastore_copy_child"));
    if (pasta.isValid() && !QFileInfo::exists(copia)) {
        QFile::setPermissions(pasta.path(),
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                | QFileDevice::ExeOther);
        QFile::copy(original, copia);
        QFile::setPermissions(copia,
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                | QFileDevice::ExeOther);
    }
    return copia;
}

class OutraCopia
{
public:
    explicit OutraCopia(const QString &programa, const QStringList &argumentos = {},
        const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment(),
        const Identidade &quem = Identidade())
    {
        m_processo.setProcessEnvironment(env);
        m_processo.setProcessChannelMode(QProcess::SeparateChannels);
        m_processo.setChildProcessModifier(TornaSe(quem));
        m_processo.start(ProgramaFilho(quem), QStringList {programa} + argumentos);
        m_processo.waitForStarted(30000);
    }
    ~OutraCopia()
    {
        if (m_processo.state() != QProcess::NotRunning) {
            m_processo.kill();
            m_processo.waitForFinished(30000);
        }
    }
    // Its next line; empty when none came.
    QString Linha()
    {
        while (!m_processo.canReadLine()) {
            if (m_processo.state() == QProcess::NotRunning || !m_processo.waitForReadyRead(120000))
                return m_processo.canReadLine() ? Linha() : QString();
        }
        return QString::fromUtf8(m_processo.readLine()).trimmed();
    }
    QString Comando(const QString &comando)
    {
        m_processo.write((comando + QLatin1Char('\n')).toUtf8());
        m_processo.waitForBytesWritten(30000);
        return Linha();
    }
    // Dies at once, as a crash or a power-off would end it.
    void Mata()
    {
        m_processo.kill();
        m_processo.waitForFinished(30000);
    }
    // Told to end, it ends (or dies at a cut on the way); its standard
    // error.
    QString Termina()
    {
        if (m_processo.state() != QProcess::NotRunning) {
            m_processo.write("sai\n");
            m_processo.closeWriteChannel();
            if (!m_processo.waitForFinished(120000))
                Mata();
        }
        return Erros();
    }
    // Waits up to `ms` milliseconds for it to end; whether it has ended.
    bool Terminou(int ms)
    {
        return m_processo.state() == QProcess::NotRunning || m_processo.waitForFinished(ms);
    }
    // Whether it has `arquivo` open now (it has reached that file).
    bool TemAberto(const QString &arquivo) const
    {
        const QString alvo = QFileInfo(arquivo).canonicalFilePath();
        QDirIterator it(QStringLiteral("/proc/%1/fd").arg(m_processo.processId()),
            QDir::Files | QDir::System | QDir::Hidden);
        while (it.hasNext())
            if (QFileInfo(it.next()).symLinkTarget() == alvo)
                return true;
        return false;
    }
    // Whether its main thread is asleep in a timed pause now (as a copy
    // waiting for a table another copy holds is between two tries).
    bool Dorme() const
    {
        QFile f(QStringLiteral("/proc/%1/task/%1/syscall").arg(m_processo.processId()));
        if (!f.open(QIODevice::ReadOnly))
            return false;
        bool ok = false;
        const long chamada = f.readLine().split(' ').value(0).trimmed().toLong(&ok);
        return ok && (chamada == SYS_clock_nanosleep || chamada == SYS_nanosleep);
    }
    // What it wrote to standard error (for a failure's explanation).
    QString Erros() { return QString::fromUtf8(m_processo.readAllStandardError()); }

private:
    QProcess m_processo;
};

// Every file of the data folder, and the contents of each table file.
inline QStringList Retrato(const QString &pasta)
{
    QStringList out;
    QDirIterator it(pasta, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        QString linha = it.fileName();
        if (it.fileName().endsWith(QLatin1String(".tdb"))) {
            QFile f(it.filePath());
            if (f.open(QIODevice::ReadOnly))
                linha += QLatin1Char(' ')
                    + QString::fromLatin1(
                        QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1).toHex());
        }
        out << linha;
    }
    out.sort();
    return out;
}

} // namespace dados_teste
