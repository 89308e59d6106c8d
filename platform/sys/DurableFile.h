#pragma once
// Files that must survive a crash or a power cut whole: the new contents go
// to "<file>.novo", reach the disk, and only then take the old file's name
// (with the folder entry synced too). At every moment the file holds either
// all of the old contents or all of the new.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

namespace sys {

// Called after each piece written to the new file with the bytes written so
// far; tests use it to stop the process in mid-write.
using WriteProgress = std::function<void(qint64 written)>;

// Who may read what is written. Shared: the system's usual permissions.
// Private: the user alone (0600), never through a symbolic link and never
// into a file of another user; for what holds a patient's data.
enum class Access { Shared, Private };

// Throws EInOutError (Portuguese, with the system's reason) on failure; the
// old file is then untouched and the new one removed.
void WriteFileDurably(const QString &path, const QByteArray &data,
    const WriteProgress &progress = {}, Access access = Access::Shared);

// A new private file (0600) that reaches the disk whole, never written over
// an existing name nor through a link: when `path` is taken, "-2", "-3", ...
// go before its extension. Returns the name written; throws EInOutError.
QString CreateFileDurably(const QString &path, const QByteArray &data);

// Adds the bytes at the end of a file (made when missing) and waits for
// the disk to hold them. A failed write leaves the file as it was before;
// throws EInOutError with the reason (sys::WriteErrorText). Appends of
// other copies to the same file wait for each other (an exclusive flock on
// the file), so a failed one never cuts off another's bytes; one that
// waits too long (sys::Pausa steps) fails with that reason.
void AppendFileDurably(const QString &path, const QByteArray &data);

// Makes a folder and those above it that are missing, as QDir::mkpath
// does, but says why one cannot be made: throws EInOutError naming the
// first folder refused and the system's reason ("sem permissão de
// gravação"), where a file opened in it later would only find it missing.
void MakeFolders(const QString &folder);

// The program's own folder inside the temporary folder, made for the user
// alone (0700) when missing. Throws EInOutError when it cannot be made or
// is not a folder of this user (a link, or another user's).
QString PrivateTempFolder();

// Where a record that must not be lost may go when its own place cannot
// take it: `place` itself, then `dataName` in the user's data folder
// (which survives a reboot), then `tempName` in the program's private
// folder inside the temporary folder.
QStringList PlacesToKeep(const QString &place, const QString &dataName, const QString &tempName);

// Writes with `write` to the first of `places` that takes it (its folder
// made first; folders made for the places after the first are the user's
// alone, and the private temporary folder is checked before use). Returns
// the place written, or empty when none took it; the failures of the
// places tried go to `errors`.
QString WriteToFirstPlace(const QStringList &places,
    const std::function<void(const QString &)> &write, QStringList *errors);

// Waits for the disk to hold a file or a folder's entries.
bool SyncPath(const QString &path);

} // namespace sys
