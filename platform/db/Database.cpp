#include "platform/db/Database.h"

#include "platform/db/Backup.h"
#include "platform/db/Sql.h"
#include "platform/db/Table.h"
#include "platform/sys/WriteError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace db {

TDatabase::TDatabase(QObject *owner)
    : QObject(owner)
{ }

TDatabase::~TDatabase()
{
    for (TTable *t : m_tables)
        t->m_database = nullptr;
}

void TDatabase::SetDirectory(const QString &folder)
{
    QString f = QDir::fromNativeSeparators(folder);
    while (f.size() > 1 && f.endsWith(QLatin1Char('/')))
        f.chop(1);
    m_directory = f;
}

void TDatabase::SetPassword(const QString &password)
{
    m_password = password;
}

void TDatabase::Open()
{
    if (m_connected)
        return;
    if (m_directory.isEmpty() || !QFileInfo(m_directory).isDir())
        throw EDatabaseError(QStringLiteral("A pasta de dados \"%1\" não existe.")
                                 .arg(QDir::toNativeSeparators(m_directory)));
    // A restore cut short by a crash is undone before any table opens.
    RecoverInterruptedRestore(m_directory);
    m_connected = true;
}

void TDatabase::Close()
{
    for (TTable *t : m_tables)
        t->Close();
    m_connected = false;
}

QString TDatabase::TableFileName(const QString &tableName) const
{
    return m_directory + QLatin1Char('/') + tableName + FileExtension();
}

QString WriteProblem(const QString &folder)
{
    const QByteArray probe
        = QFile::encodeName(folder + QStringLiteral("/.tramela-verifica-%1").arg(::getpid()));
    // The words every message about the disk uses, and the folder.
    const auto text = [&](int error) {
        const QString reason = sys::WriteErrorText(error, sys::ErrorWording::KnownOnly);
        return reason.isEmpty()
            ? QString()
            : QStringLiteral("%1 (pasta \"%2\")").arg(reason, QDir::toNativeSeparators(folder));
    };
    const int fd = ::open(probe.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return text(errno);
    char block[4096] = {};
    int error = 0;
    if (::write(fd, block, sizeof block) != ssize_t(sizeof block))
        error = errno ? errno : ENOSPC;
    else if (::fsync(fd) != 0)
        error = errno;
    ::close(fd);
    ::unlink(probe.constData());
    return error ? text(error) : QString();
}

QString TableBusyMessage(const QString &tableName, const QString &path)
{
    return QStringLiteral("A tabela %1 não pôde ser aberta: outra cópia do programa está usando "
                          "as tabelas (arquivo \"%2\" ocupado). Aguarde alguns instantes e tente "
                          "novamente.")
        .arg(tableName, QDir::toNativeSeparators(path));
}

sqlite3 *TDatabase::OpenFile(const QString &tableName, bool create) const
{
    const QString path = TableFileName(tableName);
    const bool exists = QFileInfo::exists(path);
    if (!create && !exists)
        throw EDatabaseError(QStringLiteral("A tabela %1 não existe (arquivo \"%2\").")
                                 .arg(tableName, QDir::toNativeSeparators(path)));
    if (create && exists)
        throw EDatabaseError(QStringLiteral("A tabela %1 já existe (arquivo \"%2\").")
                                 .arg(tableName, QDir::toNativeSeparators(path)));
    if (m_password.isEmpty())
        throw EDatabaseError(
            QStringLiteral("A tabela %1 não pode ser aberta sem a senha da sessão.")
                .arg(tableName));
    // An empty file is no table; the engine would take it for a new one and
    // write to it.
    if (!create && QFileInfo(path).size() == 0)
        throw EDatabaseError(
            QStringLiteral("A tabela %1 não pôde ser aberta: o arquivo \"%2\" está vazio (0 "
                           "bytes). Restaure a cópia de segurança, ou apague o arquivo para que "
                           "a tabela seja criada vazia.")
                .arg(tableName, QDir::toNativeSeparators(path)));
    // What this attempt makes, so that a failure takes it away again.
    const QString wal = path + QStringLiteral("-wal");
    const QString shm = path + QStringLiteral("-shm");
    const bool hadWal = QFileInfo::exists(wal);
    const bool hadShm = QFileInfo::exists(shm);
    const auto undo = [&] {
        if (!hadWal)
            QFile::remove(wal);
        if (!hadShm)
            QFile::remove(shm);
        if (create)
            QFile::remove(path);
    };
    // A folder that takes no write explains most failures: say so.
    const auto fail = [&](const QString &otherwise) {
        const QString problem = WriteProblem(QFileInfo(path).absolutePath());
        if (!problem.isEmpty())
            throw EDatabaseError(
                QStringLiteral("A tabela %1 não pôde ser %2: %3.")
                    .arg(tableName, create ? QStringLiteral("criada") : QStringLiteral("aberta"),
                        problem));
        throw EDatabaseError(otherwise);
    };
    sqlite3 *h = nullptr;
    // A connection is used by one thread at a time (the data set that owns
    // it): SQLite's own lock around every call is not needed.
    const int flags
        = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &h, flags, nullptr);
    // Before the first statement, the key's first read included: another
    // copy that is closing or checkpointing holds the file for a moment,
    // and the wait must cover that.
    if (h)
        sqlite3_busy_timeout(h, BusyTimeout);
    if (rc != SQLITE_OK) {
        const QString err = detail::LastError(h);
        sqlite3_close(h);
        undo();
        fail(QStringLiteral("A tabela %1 não pôde ser aberta (arquivo \"%2\"): %3.")
                 .arg(tableName, QDir::toNativeSeparators(path),
                     sys::WithTechnicalDetail(detail::SqlCause(rc), err)));
    }
    try {
        ApplyKey(h, m_password, tableName);
        RegisterFunctions(h);
        // Committed rows reach the file system at each commit (they survive
        // the process being killed); FlushBuffers waits for the disk.
        detail::Exec(h,
            QStringLiteral("PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL; "
                           "PRAGMA temp_store = MEMORY; PRAGMA cache_size = -16384"),
            tableName);
        // journal_mode answers with the mode it could set; a folder that
        // takes no new file leaves the old one.
        if (detail::Scalar(h, QStringLiteral("PRAGMA journal_mode"), {}, tableName)
                .toString()
                .compare(QLatin1String("wal"), Qt::CaseInsensitive)
            != 0)
            throw EDatabaseError(
                QStringLiteral("A tabela %1 não pôde ser aberta para gravação.").arg(tableName));
    } catch (const EDatabaseError &e) {
        // Still held by another copy after the wait: it is in use, not
        // damaged, and no folder problem explains it.
        const int code = sqlite3_extended_errcode(h) & 0xff;
        sqlite3_close(h);
        undo();
        if (code == SQLITE_BUSY || code == SQLITE_LOCKED)
            throw EDatabaseError(TableBusyMessage(tableName, path));
        fail(e.Message());
    }
    return h;
}

void TDatabase::Backup(const QString &fileName, const QString &description, int compression,
    const QStringList &tables, const std::function<void(int)> &progress)
{
    BackupTables(*this, fileName, description, compression, tables, progress);
}

void TDatabase::Restore(
    const QString &fileName, const QStringList &tables, const std::function<void(int)> &progress)
{
    RestoreTables(*this, fileName, tables, progress);
}

} // namespace db
