#pragma once
// Backup file of a list of tables: one file with a description; each
// table's pages are compressed in the clear (zlib) and the compressed
// stream encrypted and authenticated (AES-256-GCM) with a key from the
// table password, so the file is small and as private as the tables.
// Restoring checks the whole file (every block's authentication, the sizes,
// and that each table opens with the password) before it replaces any
// table, so a damaged or foreign file changes nothing. Both run streamed,
// in blocks of 1 MiB spread over a few threads: memory stays bounded.
// Files of the first version (the tables' encrypted files, zlib, CRC-32)
// are still read and restored, checked whole in the same way; backups are
// always written in the current version.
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

// Undoes a restore that a crash or a power cut stopped while it was putting
// the new tables in place (the mark it leaves in the folder says which), so
// that every table is the old one again. Then, with the mark or without
// it, removes what a stopped restore leaves behind (its ".restaurando"
// files, old tables set aside as ".anterior"). Throws EDatabaseError when
// it cannot be undone. It renames and removes table files: no other copy
// may use the folder meanwhile (the program holds its folder exclusive
// while the mark is there, and shared otherwise).
void RecoverInterruptedRestore(const QString &directory);
// Whether a stopped restore's mark is in the folder.
bool InterruptedRestorePending(const QString &directory);

// Reads and checks a backup file's heading (not its contents).
TBackupInfo ReadBackupInfo(const QString &fileName);

// Threads that compress or restore blocks at once; 0 (the default): one per
// processor, up to 8. Measurements set 1 to compare with one-thread work.
void SetBackupWorkers(int workers);

} // namespace db
