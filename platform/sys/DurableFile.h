#pragma once
// Files that must survive a crash or a power cut whole: the new contents go
// to "<file>.novo", reach the disk, and only then take the old file's name
// (with the folder entry synced too). At every moment the file holds either
// all of the old contents or all of the new.
#include <QByteArray>
#include <QString>
#include <functional>

namespace sys {

// Called after each piece written to the new file with the bytes written so
// far; tests use it to stop the process in mid-write.
using WriteProgress = std::function<void(qint64 written)>;

// Throws EInOutError (Portuguese, with the system's reason) on failure; the
// old file is then untouched and the new one removed.
void WriteFileDurably(
    const QString &path, const QByteArray &data, const WriteProgress &progress = {});

// Waits for the disk to hold a file or a folder's entries.
bool SyncPath(const QString &path);

} // namespace sys
