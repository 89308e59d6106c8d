#include "platform/sys/DurableFile.h"

#include "platform/sys/Exception.h"
#include "platform/sys/Pausa.h"
#include "platform/sys/WriteError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sys {

namespace {

[[noreturn]] void Fail(const QString &path, const QString &reason)
{
    throw EInOutError(QStringLiteral("Não foi possível gravar o arquivo \"%1\": %2.")
                          .arg(QDir::toNativeSeparators(path), reason));
}

[[noreturn]] void Fail(const QString &path, int error)
{
    Fail(path, WriteErrorText(error));
}

// A private file just opened: it must be a plain file of this user, and
// nobody else may read it, whatever it was before.
QString WhyNotPrivate(int fd)
{
    struct stat st = {};
    if (::fstat(fd, &st) != 0)
        return WriteErrorText(errno);
    if (!S_ISREG(st.st_mode))
        return QStringLiteral("o caminho não é um arquivo comum");
    if (st.st_uid != ::geteuid())
        return QStringLiteral("o arquivo pertence a outro usuário");
    if ((st.st_mode & 07777) != 0600 && ::fchmod(fd, 0600) != 0)
        return WriteErrorText(errno);
    return QString();
}

// Writes every byte, a piece at a time; the error number on failure, or 0.
int WriteAll(int fd, const QByteArray &data, const WriteProgress &progress = {})
{
    constexpr qint64 Piece = 64 * 1024;
    qint64 written = 0;
    while (written < data.size()) {
        const ssize_t n
            = ::write(fd, data.constData() + written, size_t(qMin(Piece, data.size() - written)));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        written += n;
        if (progress)
            progress(written);
    }
    return 0;
}

// "<name>-<n><.ext>" for the n-th try of a new file's name.
QString NumberedName(const QString &path, int n)
{
    if (n <= 1)
        return path;
    const QFileInfo info(path);
    const QString suffix = info.suffix();
    const QString base = suffix.isEmpty() ? path : path.left(path.size() - suffix.size() - 1);
    return base + QStringLiteral("-%1").arg(n)
        + (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
}

// Makes the missing folders of `folder` with `mode` (before the umask);
// says why one cannot be made.
void MakeFoldersWithMode(const QString &folder, mode_t mode)
{
    const QFileInfo info(folder);
    if (info.isDir())
        return;
    const QString absolute = info.absoluteFilePath();
    const QString parent = QFileInfo(absolute).absolutePath();
    if (parent != absolute)
        MakeFoldersWithMode(parent, mode);
    if (::mkdir(QFile::encodeName(absolute).constData(), mode) == 0)
        return;
    int error = errno;
    if (error == EEXIST) {
        if (QFileInfo(absolute).isDir())
            return; // made meanwhile by someone else
        error = ENOTDIR;
    }
    throw EInOutError(QStringLiteral("Não foi possível criar a pasta \"%1\": %2.")
                          .arg(QDir::toNativeSeparators(absolute), WriteErrorText(error)));
}

QString PrivateTempPath()
{
    return QDir(QDir::tempPath()).filePath(QStringLiteral("tramela-%1").arg(::geteuid()));
}

} // namespace

namespace {

// How long an append waits for another one to the same file, and the step
// of that wait (milliseconds). An append holds the file for one write and
// its sync: far less than this even on a slow disk.
constexpr int kEsperaAcrescimo = 10000;
constexpr int kPassoAcrescimo = 10;

// The file held alone by this description; the error number, or -1 when
// another holder kept it past the wait.
int LockAlone(int fd)
{
    for (int esperado = 0;; esperado += kPassoAcrescimo) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            return 0;
        if (errno == EINTR)
            continue;
        // A file system without locks (some network shares): the append
        // goes on unheld, as it always could there.
        if (errno == ENOLCK || errno == EINVAL || errno == EOPNOTSUPP)
            return 0;
        if (errno != EWOULDBLOCK)
            return errno;
        if (esperado >= kEsperaAcrescimo)
            return -1;
        Pausa(kPassoAcrescimo);
    }
}

} // namespace

void AppendFileDurably(const QString &path, const QByteArray &data)
{
    const QByteArray name = QFile::encodeName(path);
    // Another copy may append to the same file at the same moment. Each
    // append holds the file alone from the offset it starts at to its end,
    // so a roll-back cuts off only its own bytes, never an entry another
    // copy has already reported written.
    int fd = -1;
    bool made = false;
    for (int tentativa = 0;; ++tentativa) {
        fd = ::open(name.constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
        made = false;
        if (fd < 0 && errno == ENOENT) {
            fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0644);
            if (fd < 0 && errno == EEXIST && tentativa < 100)
                continue;
            made = fd >= 0;
        }
        if (fd < 0)
            Fail(path, errno);
        if (const int error = LockAlone(fd)) {
            ::close(fd);
            if (error < 0)
                Fail(path,
                    QStringLiteral("outra cópia do programa está gravando nele há mais de %1 "
                                   "segundos; tente novamente")
                        .arg(kEsperaAcrescimo / 1000));
            Fail(path, error);
        }
        // An append that had made the file and failed removes it again:
        // one that waited meanwhile holds a name no longer there.
        struct stat st = {};
        if (::fstat(fd, &st) != 0) {
            const int error = errno;
            ::close(fd);
            Fail(path, error);
        }
        if (st.st_nlink > 0)
            break;
        ::close(fd);
        // Bytes written now would go to a file no longer there.
        if (tentativa >= 100)
            Fail(path, ENOENT);
    }
    const off_t before = ::lseek(fd, 0, SEEK_END);
    const auto failWith = [&](int error) {
        // No half record is left behind.
        if (before >= 0 && ::ftruncate(fd, before) == 0)
            ::fsync(fd);
        // Nobody else has written to a file this append made.
        if (made && before == 0)
            ::unlink(name.constData());
        ::close(fd);
        Fail(path, error);
    };
    if (before < 0)
        failWith(errno);
    if (const int error = WriteAll(fd, data))
        failWith(error);
    if (::fsync(fd) != 0)
        failWith(errno);
    if (::close(fd) != 0)
        Fail(path, errno);
    if (made && !SyncPath(QFileInfo(path).absolutePath()))
        Fail(path, errno);
}

void MakeFolders(const QString &folder)
{
    MakeFoldersWithMode(folder, 0777);
}

QString PrivateTempFolder()
{
    const QString folder = PrivateTempPath();
    const QByteArray name = QFile::encodeName(folder);
    const auto refuse = [&](const QString &why) {
        throw EInOutError(
            QStringLiteral("A pasta temporária \"%1\" não pode guardar dados do programa: %2.")
                .arg(QDir::toNativeSeparators(folder), why));
    };
    struct stat st = {};
    if (::lstat(name.constData(), &st) != 0) {
        if (errno != ENOENT || (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST)
            || ::lstat(name.constData(), &st) != 0)
            refuse(WriteErrorText(errno));
    }
    if (S_ISLNK(st.st_mode))
        refuse(QStringLiteral("ela é um link simbólico"));
    if (!S_ISDIR(st.st_mode))
        refuse(QStringLiteral("um arquivo ocupa o lugar da pasta"));
    if (st.st_uid != ::geteuid())
        refuse(QStringLiteral("ela pertence a outro usuário"));
    if ((st.st_mode & 0077) != 0 && ::chmod(name.constData(), 0700) != 0)
        refuse(WriteErrorText(errno));
    return folder;
}

QStringList PlacesToKeep(const QString &place, const QString &dataName, const QString &tempName)
{
    QStringList places {place};
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (!data.isEmpty())
        places << QDir(data).filePath(dataName);
    places << QDir(PrivateTempPath()).filePath(tempName);
    return places;
}

QString WriteToFirstPlace(const QStringList &places,
    const std::function<void(const QString &)> &write, QStringList *errors)
{
    const QString privateTemp = PrivateTempPath();
    for (qsizetype i = 0; i < places.size(); ++i) {
        const QString &place = places[i];
        try {
            const QString folder = QFileInfo(place).absolutePath();
            if (folder == privateTemp || folder.startsWith(privateTemp + QLatin1Char('/')))
                PrivateTempFolder();
            if (i == 0)
                MakeFolders(folder);
            else
                MakeFoldersWithMode(folder, 0700);
            write(place);
            return place;
        } catch (const std::exception &e) {
            if (errors)
                *errors << MessageOf(e);
        }
    }
    return QString();
}

bool SyncPath(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

QString CreateFileDurably(const QString &path, const QByteArray &data)
{
    for (int n = 1;; ++n) {
        const QString name = NumberedName(path, n);
        const QByteArray encoded = QFile::encodeName(name);
        // O_EXCL also refuses a link left at the name, even one to nowhere.
        const int fd = ::open(
            encoded.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST && n < 1000)
                continue;
            Fail(name, errno);
        }
        const auto failWith = [&](const QString &reason) {
            ::close(fd);
            ::unlink(encoded.constData());
            Fail(name, reason);
        };
        if (const int error = WriteAll(fd, data))
            failWith(WriteErrorText(error));
        if (::fsync(fd) != 0)
            failWith(WriteErrorText(errno));
        if (::close(fd) != 0) {
            const int error = errno;
            ::unlink(encoded.constData());
            Fail(name, error);
        }
        if (!SyncPath(QFileInfo(name).absolutePath()))
            Fail(name, errno);
        return name;
    }
}

void WriteFileDurably(
    const QString &path, const QByteArray &data, const WriteProgress &progress, Access access)
{
    const QString fresh = path + QStringLiteral(".novo");
    const QByteArray freshName = QFile::encodeName(fresh);
    // A leftover of an interrupted write is replaced; a link left at its
    // name is refused, never followed.
    const int fd
        = ::open(freshName.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC,
            access == Access::Private ? 0600 : 0644);
    if (fd < 0)
        Fail(path, errno);
    const auto failWith = [&](const QString &reason) {
        ::close(fd);
        ::unlink(freshName.constData());
        Fail(path, reason);
    };
    if (access == Access::Private)
        if (const QString why = WhyNotPrivate(fd); !why.isEmpty())
            failWith(why);
    if (const int error = WriteAll(fd, data, progress))
        failWith(WriteErrorText(error));
    if (::fsync(fd) != 0)
        failWith(WriteErrorText(errno));
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(freshName.constData());
        Fail(path, error);
    }
    // The rename takes the name whatever is there, a link included: the
    // link is replaced, its target never written.
    if (::rename(freshName.constData(), QFile::encodeName(path).constData()) != 0) {
        const int error = errno;
        ::unlink(freshName.constData());
        Fail(path, error);
    }
    // The new name is on the disk only once the folder is.
    QString folder = QFileInfo(path).absolutePath();
    if (!SyncPath(folder))
        Fail(path, errno);
}

} // namespace sys
