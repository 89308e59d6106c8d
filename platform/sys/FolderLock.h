#pragma once
// The program folder's lock: a lock file every running copy holds shared
// while it has the tables open, and the table utilities (restore, repair,
// restructure) hold exclusive while they replace files under the others.
// The system drops the lock with the process, so a copy that crashed never
// leaves it behind. The locks are the file's open-description record locks:
// unlike flock, a shared lock turns exclusive in one step, so a refused
// attempt keeps the shared lock it had.
#include <QString>

namespace sys {

class TFolderLock
{
public:
    enum class Mode { None, Shared, Exclusive };
    enum class Result {
        Granted,
        Busy, // another copy holds a lock that conflicts
        Failed, // the lock file could not be opened or locked; see Error()
        // No lock file, and the folder takes none (read-only for this
        // user): no copy can restore or repair there either.
        NoLockFile,
    };

    TFolderLock() = default;
    ~TFolderLock();
    TFolderLock(const TFolderLock &) = delete;
    TFolderLock &operator=(const TFolderLock &) = delete;

    // Never waits. Shared is refused only while another copy holds the lock
    // exclusive; exclusive while any other copy holds it at all. A refused
    // change leaves the lock as it was.
    Result LockShared(const QString &file);
    Result LockExclusive(const QString &file);
    // Back to no lock; the lock file stays.
    void Unlock();

    Mode CurrentMode() const { return m_mode; }
    const QString &FileName() const { return m_file; }
    // Why the lock could not be had (after Failed or NoLockFile), in
    // Portuguese, naming the lock file; and the system's error number.
    const QString &Error() const { return m_error; }
    int ErrorNumber() const { return m_errno; }

private:
    Result lock(const QString &file, Mode mode);
    Result open(const QString &file);

    int m_fd = -1;
    QString m_file;
    Mode m_mode = Mode::None;
    QString m_error;
    int m_errno = 0;
};

// The lock file of a program folder.
QString FolderLockFile(const QString &programFolder);

} // namespace sys
