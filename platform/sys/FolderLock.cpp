#include "platform/sys/FolderLock.h"

#include "platform/sys/WriteError.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sys {

TFolderLock::~TFolderLock()
{
    Unlock();
}

TFolderLock::Result TFolderLock::LockShared(const QString &file)
{
    return lock(file, Mode::Shared);
}

TFolderLock::Result TFolderLock::LockExclusive(const QString &file)
{
    return lock(file, Mode::Exclusive);
}

namespace {

// Why the lock file could not be used, in the operator's words: what only
// a lock file can meet here, the rest as any other file.
QString causa(int error)
{
    switch (error) {
    case EACCES:
    case EPERM:
        return QStringLiteral("este usuário não tem permissão para usá-lo");
    case ELOOP:
        return QStringLiteral("é um link simbólico, e não o arquivo do programa");
    case EROFS:
        return QStringLiteral("o disco é somente leitura");
    case ENOLCK:
    case EINVAL:
    case EOPNOTSUPP:
        return QStringLiteral("o sistema de arquivos desta pasta não permite travar arquivos");
    default:
        return WriteErrorText(error);
    }
}

// A folder where nobody can make a file: no copy can restore or repair
// there either.
bool pastaSemGravacao(int error)
{
    return error == EACCES || error == EPERM || error == EROFS;
}

} // namespace

// The lock file, made the first time so that every user who runs the
// program from the folder can open it whatever the umask of the copy that
// made it. Symbolic links are refused: the mode is only ever changed on
// the program's own file.
TFolderLock::Result TFolderLock::open(const QString &file)
{
    const QByteArray path = QFile::encodeName(file);
    constexpr int kFlags = O_CLOEXEC | O_NOFOLLOW;
    m_file = file;
    int fd = -1;
    int error = 0;
    for (int tentativa = 0; tentativa < 3; ++tentativa) {
        fd = ::open(path.constData(), O_RDWR | kFlags);
        if (fd >= 0) {
            // One left by a copy under a tight umask is opened up by its
            // owner (never through a second name of another file).
            struct stat st = {};
            if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1
                && st.st_uid == ::geteuid() && (st.st_mode & 0666) != 0666)
                ::fchmod(fd, (st.st_mode & 07777) | 0666);
            break;
        }
        error = errno;
        if (error == EACCES || error == EPERM || error == EROFS) {
            // Readable only: enough to share, never to hold it exclusive.
            fd = ::open(path.constData(), O_RDONLY | kFlags);
            if (fd >= 0)
                break;
            error = errno;
        }
        if (error != ENOENT)
            break;
        fd = ::open(path.constData(), O_RDWR | O_CREAT | O_EXCL | kFlags, 0666);
        if (fd >= 0) {
            ::fchmod(fd, 0666); // whatever the umask
            break;
        }
        error = errno;
        if (error != EEXIST) {
            m_errno = error;
            // Nothing to use yet: what was refused is a new file in the folder.
            const QString porque = error == EACCES || error == EPERM
                ? QStringLiteral("este usuário não tem permissão para criar arquivos na pasta "
                                 "do programa")
                : causa(error);
            m_error = QStringLiteral("não foi possível criar o arquivo de trava \"%1\": %2")
                          .arg(QDir::toNativeSeparators(file), porque);
            return pastaSemGravacao(error) ? Result::NoLockFile : Result::Failed;
        }
    }
    if (fd < 0) {
        m_errno = error;
        m_error = QStringLiteral("não foi possível abrir o arquivo de trava \"%1\": %2")
                      .arg(QDir::toNativeSeparators(file), causa(error));
        return Result::Failed;
    }
    m_fd = fd;
    m_mode = Mode::None;
    return Result::Granted;
}

TFolderLock::Result TFolderLock::lock(const QString &file, Mode mode)
{
    m_error.clear();
    m_errno = 0;
    if (m_fd >= 0 && file != m_file)
        Unlock();
    if (m_fd < 0) {
        const Result opened = open(file);
        if (opened != Result::Granted)
            return opened;
    }
    if (m_mode == mode)
        return Result::Granted;
    struct flock fl {};
    fl.l_type = mode == Mode::Exclusive ? F_WRLCK : F_RDLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 0; // the whole file
    // A write lock needs a descriptor open for writing; one opened read-only
    // can only ever share.
    int rc;
    do {
        rc = ::fcntl(m_fd, F_OFD_SETLK, &fl);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        const int error = errno;
        if (error == EAGAIN || error == EACCES)
            return Result::Busy;
        m_errno = error;
        m_error
            = QStringLiteral("não foi possível travar o arquivo \"%1\": %2")
                  .arg(QDir::toNativeSeparators(file),
                      error == EBADF ? QStringLiteral("este usuário só pode lê-lo") : causa(error));
        return Result::Failed;
    }
    m_mode = mode;
    return Result::Granted;
}

void TFolderLock::Unlock()
{
    if (m_fd >= 0)
        ::close(m_fd); // closing the description drops its locks
    m_fd = -1;
    m_mode = Mode::None;
}

QString FolderLockFile(const QString &programFolder)
{
    return programFolder + QStringLiteral("/tramela.lock");
}

} // namespace sys
