#include "platform/db/Database.h"

#include "platform/db/Backup.h"
#include "platform/db/Sql.h"
#include "platform/db/Table.h"

#include <QDir>
#include <QFileInfo>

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
    sqlite3 *h = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0);
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &h, flags, nullptr);
    if (rc != SQLITE_OK) {
        const QString err = detail::LastError(h);
        sqlite3_close(h);
        throw EDatabaseError(QStringLiteral("A tabela %1 não pôde ser aberta (arquivo \"%2\"): %3.")
                                 .arg(tableName, QDir::toNativeSeparators(path), err));
    }
    try {
        ApplyKey(h, m_password, tableName);
        RegisterFunctions(h);
        sqlite3_busy_timeout(h, 5000);
        // Committed rows reach the file system at each commit (they survive
        // the process being killed); FlushBuffers waits for the disk.
        detail::Exec(h,
            QStringLiteral("PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL; "
                           "PRAGMA temp_store = MEMORY; PRAGMA cache_size = -16384"),
            tableName);
    } catch (...) {
        sqlite3_close(h);
        throw;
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
