#pragma once
// The database: the folder of the table files and the session password
// that keys them. Every table file is "<Directory>/<TableName>.tdb", an
// SQLCipher database keyed with the password.
#include "platform/db/DataSet.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

namespace db {

class TTable;

class TDatabase : public QObject
{
    Q_OBJECT
public:
    explicit TDatabase(QObject *owner = nullptr);
    ~TDatabase() override;

    QString DatabaseName() const { return m_databaseName; }
    void SetDatabaseName(const QString &name) { m_databaseName = name; }
    // Folder of the table files (with or without a trailing separator).
    QString Directory() const { return m_directory; }
    void SetDirectory(const QString &folder);
    // The session password every table file is keyed with.
    QString Password() const { return m_password; }
    void SetPassword(const QString &password);

    // Connects: the folder must exist (else EDatabaseError naming it).
    void Open();
    // Closes every table of this database first, then disconnects.
    void Close();
    bool Connected() const { return m_connected; }
    void SetConnected(bool on) { on ? Open() : Close(); }

    // "<Directory>/<tableName>.tdb"
    QString TableFileName(const QString &tableName) const;
    static QString FileExtension() { return QStringLiteral(".tdb"); }

    // Opens and keys a table file (throws EDatabaseError naming the table
    // when it is not an encrypted table of this password, or when another
    // copy still holds it after BusyTimeout). Caller closes.
    sqlite3 *OpenFile(const QString &tableName, bool create) const;
    // How long a connection waits for a table another copy holds (ms).
    static constexpr int BusyTimeout = 5000;

    // Copies the tables into one backup file (see Backup.h); the tables
    // must be closed. Progress receives 0..100.
    void Backup(const QString &fileName, const QString &description, int compression,
        const QStringList &tables, const std::function<void(int)> &progress = {});
    // Puts the tables back from a backup file: the whole file is checked
    // before any table is replaced. The tables must be closed.
    void Restore(const QString &fileName, const QStringList &tables,
        const std::function<void(int)> &progress = {});

    // Tables linked to this database (TTable registers itself).
    const QList<TTable *> &Tables() const { return m_tables; }

private:
    friend class TTable;
    QString m_databaseName;
    QString m_directory;
    QString m_password;
    QByteArray m_rawKey; // derived once from the password
    bool m_connected = false;
    QList<TTable *> m_tables;
};

// Registers the engine's collation ("TRAMELA_CI": case-insensitive,
// accent-aware order) and SQL helper functions on a connection. Every
// connection to a table file needs it (benchmarks' raw connections too).
void RegisterFunctions(sqlite3 *handle);

// Keys a freshly opened connection with a password as the engine does and
// checks that the file can be read with it; throws EDatabaseError naming
// `tableName` otherwise.
void ApplyKey(sqlite3 *handle, const QString &password, const QString &tableName);

// The message for a table file that another copy of the program still
// held when the wait ran out.
QString TableBusyMessage(const QString &tableName, const QString &path);

// Why the folder cannot take a write, found by writing a small probe file
// there: "disco cheio" or "sem permissão de gravação" and the folder; empty
// when it can.
QString WriteProblem(const QString &folder);

} // namespace db
