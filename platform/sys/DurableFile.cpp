#include "platform/sys/DurableFile.h"

#include "platform/sys/Exception.h"
#include "platform/sys/WriteError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace sys {

namespace {

[[noreturn]] void Fail(const QString &path, int error)
{
    throw EInOutError(QStringLiteral("Não foi possível gravar o arquivo \"%1\": %2.")
                          .arg(QDir::toNativeSeparators(path), MotivoErroGravacao(error)));
}

} // namespace

void AppendFileDurably(const QString &path, const QByteArray &data)
{
    const QByteArray name = QFile::encodeName(path);
    const bool existed = ::access(name.constData(), F_OK) == 0;
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        Fail(path, errno);
    const off_t before = ::lseek(fd, 0, SEEK_END);
    const auto failWith = [&](int error) {
        // No half record is left behind.
        if (before >= 0 && ::ftruncate(fd, before) == 0)
            ::fsync(fd);
        ::close(fd);
        if (!existed)
            ::unlink(name.constData());
        Fail(path, error);
    };
    qint64 written = 0;
    while (written < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + written, size_t(data.size() - written));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            failWith(errno);
        }
        written += n;
    }
    if (::fsync(fd) != 0)
        failWith(errno);
    if (::close(fd) != 0)
        Fail(path, errno);
    if (!existed && !SyncPath(QFileInfo(path).absolutePath()))
        Fail(path, errno);
}

QString MotivoErroGravacao(int error)
{
    if (const QString reason = WriteErrorReason(error); !reason.isEmpty())
        return reason;
    if (error == ENOTDIR)
        return QStringLiteral("um arquivo ocupa o lugar da pasta");
    if (error == ENOENT)
        return QStringLiteral("a pasta não existe");
    return QString::fromLocal8Bit(strerror(error));
}

QStringList PlacesToKeep(const QString &place, const QString &dataName, const QString &tempName)
{
    QStringList places {place};
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (!data.isEmpty())
        places << QDir(data).filePath(dataName);
    places << QDir(QDir::tempPath()).filePath(tempName);
    return places;
}

QString WriteToFirstPlace(const QStringList &places, const std::function<void(const QString &)> &write,
    QStringList *errors)
{
    for (const QString &place : places) {
        try {
            QDir().mkpath(QFileInfo(place).absolutePath());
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

void WriteFileDurably(const QString &path, const QByteArray &data, const WriteProgress &progress)
{
    const QString fresh = path + QStringLiteral(".novo");
    const QByteArray freshName = QFile::encodeName(fresh);
    // A leftover of an interrupted write is replaced.
    const int fd = ::open(freshName.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        Fail(path, errno);
    const auto failWith = [&](int error) {
        ::close(fd);
        ::unlink(freshName.constData());
        Fail(path, error);
    };
    constexpr qint64 Piece = 64 * 1024;
    qint64 written = 0;
    while (written < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + written, size_t(qMin(Piece, data.size() - written)));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            failWith(errno);
        }
        written += n;
        if (progress)
            progress(written);
    }
    if (::fsync(fd) != 0)
        failWith(errno);
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(freshName.constData());
        Fail(path, error);
    }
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
