#include "platform/sys/FolderLock.h"

#include "platform/sys/WriteError.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <fcntl.h>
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

TFolderLock::Result TFolderLock::lock(const QString &file, Mode mode)
{
    m_error.clear();
    if (m_fd >= 0 && file != m_file)
        Unlock();
    if (m_fd < 0) {
        const QByteArray path = QFile::encodeName(file);
        m_fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        // A folder that takes no new file may still hold the lock file.
        if (m_fd < 0 && errno != ENOENT)
            m_fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
        if (m_fd < 0) {
            const int error = errno;
            m_error = QStringLiteral("não foi possível abrir o arquivo de trava \"%1\": %2")
                          .arg(QDir::toNativeSeparators(file), WriteErrorText(error));
            return Result::Failed;
        }
        m_file = file;
        m_mode = Mode::None;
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
        m_error = QStringLiteral("não foi possível travar o arquivo \"%1\": %2")
                      .arg(QDir::toNativeSeparators(file), WriteErrorText(error));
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
