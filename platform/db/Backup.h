#pragma once
// Backup file of a list of tables: one file with a description, each
// table's file compressed with zlib and checked with CRC-32, the whole file
// closed by its own checksum. Restoring checks the whole file (and that each
// table opens with the password) before it replaces any table, so a damaged
// or foreign file changes nothing.
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>

namespace db {

class TDatabase;

struct TBackupInfo
{
    QString Description;
    QDateTime Created;
    QStringList Tables;
};

// The tables' files must be closed. Throws EDatabaseError (Portuguese
// message) on failure; a failed backup leaves no partial file behind.
void BackupTables(const TDatabase &database, const QString &fileName, const QString &description,
    int compression, const QStringList &tables, const std::function<void(int)> &progress = {});

// Throws EDatabaseError when the file is not a sound backup holding every
// table of the list; then no table was touched.
void RestoreTables(const TDatabase &database, const QString &fileName, const QStringList &tables,
    const std::function<void(int)> &progress = {});

// Reads and checks a backup file's heading (not its contents).
TBackupInfo ReadBackupInfo(const QString &fileName);

} // namespace db
