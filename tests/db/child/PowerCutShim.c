// A file layer that plays a power cut, loaded into a child process with
// LD_PRELOAD. For every file under TRAMELA_POWERCUT_DIR it keeps what was
// written since the file's last fsync/fdatasync (the old bytes of each
// write, newest first), and for the folder the entries made since its last
// fsync (new files, names given by linkat, also to O_TMPFILE files,
// renames, removals). At the TRAMELA_POWERCUT_AFTER-th write, sync,
// truncation, link, rename or removal under the folder it throws all of
// that away, as a disk that lost its cache would: unsynced writes are
// undone (the newest one torn: a random number of its first 512-byte
// sectors is kept), files are cut back to their synced size, unsynced
// renames and removals are undone (the latest first) and unsynced new
// files vanish; then the process ends at once (exit code 0). A cut
// later than the last event comes when the process ends.
// TRAMELA_POWERCUT_SEED chooses the tear. TRAMELA_POWERCUT_NOSYNC=1 makes
// every sync a no-op that keeps nothing (a flush switched off), for the
// check that the test notices lost rows. Without TRAMELA_POWERCUT_AFTER it
// only counts those events and prints "eventos=<n>" to standard error at
// exit; tramela_powercut_events() gives the count so far.
// TRAMELA_POWERCUT_CRASH=1 makes the cut a crash instead: the process ends
// at that event and the disk keeps everything done before it, in order (as
// a journalling file system keeps its metadata after a power cut).
// TRAMELA_POWERCUT_DESORDEM=1 plays a disk that writes the folder's entries
// out of order (a file system that keeps no order among them): at the cut
// the removals made since the folder's last sync are kept, and of the
// renames since then only the first few (the seed chooses how many); the
// rest is undone as above.
#define _GNU_SOURCE
#include "tests/support/Interpose.h"

#include <limits.h>
#include <pthread.h>
#include <stdlib.h>
#include <sys/stat.h>

typedef struct Undo
{
    off_t off;
    size_t len; // bytes written at off
    char *old;  // the bytes that were there (oldLen of them)
    size_t oldLen;
    struct Undo *next; // older
    long serial;
} Undo;

typedef struct Tracked
{
    char path[PATH_MAX];
    off_t syncedSize;
    int createdUnsynced; // made since the folder's last sync
    char createdPath[PATH_MAX];
    Undo *undo;
} Tracked;

// A change of the folder's entries: a rename, or a removal (`from` and
// `to` the removed name, `saved` the file kept aside under another name).
typedef struct Renamed
{
    char from[PATH_MAX];
    char to[PATH_MAX];
    char saved[PATH_MAX]; // the replaced file, kept aside; "" when none
    int removal;
} Renamed;

#define MAX_TRACKED 256
#define MAX_FDS 4096
#define MAX_RENAMES 256

static Tracked g_files[MAX_TRACKED];
static int g_fileCount;
static Tracked *g_fd[MAX_FDS];
static int g_isDirFd[MAX_FDS];
static Renamed g_renames[MAX_RENAMES];
static int g_renameCount;
static long g_events;
static long g_cutAt = -1;
static int g_noSync;
static int g_crash;
static int g_outOfOrder;
static unsigned g_seed = 1;
static unsigned g_firstSeed = 1;
static long g_serial;
static char g_root[PATH_MAX];
static int g_ready;
static int g_inside;
// The account and the cut are one thread's at a time: a table restore
// writes from several. A write to a watched file holds it until the bytes
// are written, so a cut never sees a write half done.
static pthread_mutex_t g_lock = PTHREAD_MUTEX_INITIALIZER;
#define LOCKED(expr)                                                                               \
    ({                                                                                             \
        pthread_mutex_lock(&g_lock);                                                               \
        __typeof__(expr) result_ = (expr);                                                         \
        pthread_mutex_unlock(&g_lock);                                                             \
        result_;                                                                                   \
    })

static int (*real_open)(const char *, int, ...);
static int (*real_open64)(const char *, int, ...);
static int (*real_openat)(int, const char *, int, ...);
static int (*real_openat64)(int, const char *, int, ...);
static ssize_t (*real_write)(int, const void *, size_t);
static ssize_t (*real_pwrite)(int, const void *, size_t, off_t);
static ssize_t (*real_pwrite64)(int, const void *, size_t, off64_t);
static int (*real_ftruncate)(int, off_t);
static int (*real_ftruncate64)(int, off64_t);
static int (*real_fsync)(int);
static int (*real_fdatasync)(int);
static int (*real_rename)(const char *, const char *);
static int (*real_renameat)(int, const char *, int, const char *);
static int (*real_renameat2)(int, const char *, int, const char *, unsigned int);
static int (*real_close)(int);
static int (*real_unlink)(const char *);
static int (*real_unlinkat)(int, const char *, int);

static void setup(void)
{
    if (g_ready)
        return;
    real_open = dlsym(RTLD_NEXT, "open");
    real_open64 = dlsym(RTLD_NEXT, "open64");
    real_openat = dlsym(RTLD_NEXT, "openat");
    real_openat64 = dlsym(RTLD_NEXT, "openat64");
    real_write = dlsym(RTLD_NEXT, "write");
    real_pwrite = dlsym(RTLD_NEXT, "pwrite");
    real_pwrite64 = dlsym(RTLD_NEXT, "pwrite64");
    real_ftruncate = dlsym(RTLD_NEXT, "ftruncate");
    real_ftruncate64 = dlsym(RTLD_NEXT, "ftruncate64");
    real_fsync = dlsym(RTLD_NEXT, "fsync");
    real_fdatasync = dlsym(RTLD_NEXT, "fdatasync");
    real_rename = dlsym(RTLD_NEXT, "rename");
    real_renameat = dlsym(RTLD_NEXT, "renameat");
    real_renameat2 = dlsym(RTLD_NEXT, "renameat2");
    real_close = dlsym(RTLD_NEXT, "close");
    real_unlink = dlsym(RTLD_NEXT, "unlink");
    real_unlinkat = dlsym(RTLD_NEXT, "unlinkat");
    const char *root = getenv("TRAMELA_POWERCUT_DIR");
    if (root)
        snprintf(g_root, sizeof g_root, "%s", root);
    const char *after = getenv("TRAMELA_POWERCUT_AFTER");
    if (after && *after)
        g_cutAt = atol(after);
    const char *seed = getenv("TRAMELA_POWERCUT_SEED");
    if (seed && *seed)
        g_seed = (unsigned)atol(seed);
    g_firstSeed = g_seed;
    const char *nosync = getenv("TRAMELA_POWERCUT_NOSYNC");
    g_noSync = nosync && strcmp(nosync, "1") == 0;
    const char *crash = getenv("TRAMELA_POWERCUT_CRASH");
    g_crash = crash && strcmp(crash, "1") == 0;
    const char *outOfOrder = getenv("TRAMELA_POWERCUT_DESORDEM");
    g_outOfOrder = outOfOrder && strcmp(outOfOrder, "1") == 0;
    g_ready = 1;
}

static unsigned nextRandom(void)
{
    g_seed = g_seed * 1103515245u + 12345u;
    return (g_seed >> 16) & 0x7fff;
}

static int underRoot(const char *path)
{
    return shim_under(path, g_root);
}

static Tracked *findPath(const char *path)
{
    for (int i = 0; i < g_fileCount; ++i)
        if (strcmp(g_files[i].path, path) == 0)
            return &g_files[i];
    return NULL;
}

static void parentOf(const char *path, char *out)
{
    snprintf(out, PATH_MAX, "%s", path);
    char *slash = strrchr(out, '/');
    if (slash)
        *slash = '\0';
}

static off_t sizeOf(const char *path)
{
    struct stat st;
    return stat(path, &st) == 0 ? st.st_size : 0;
}

static void dropUndo(Tracked *t)
{
    Undo *u = t->undo;
    while (u) {
        Undo *next = u->next;
        free(u->old);
        free(u);
        u = next;
    }
    t->undo = NULL;
}

// The disk loses its cache: undo everything not synced, then end.
static void powerCut(void)
{
    g_inside = 1;
    if (g_crash) {
        // The names kept aside to undo are this layer's own: a crash
        // leaves none of them.
        for (int i = 0; i < g_renameCount; ++i)
            if (g_renames[i].saved[0])
                real_unlink(g_renames[i].saved);
        _exit(0);
    }
    // The newest write overall is torn.
    Undo *newest = NULL;
    Tracked *newestFile = NULL;
    for (int i = 0; i < g_fileCount; ++i)
        if (g_files[i].undo && (!newest || g_files[i].undo->serial > newest->serial)) {
            newest = g_files[i].undo;
            newestFile = &g_files[i];
        }
    size_t kept = 0;
    if (newest) {
        const size_t sectors = newest->len / 512;
        kept = sectors ? (size_t)(nextRandom() % (sectors + 1)) * 512 : 0;
    }
    for (int i = 0; i < g_fileCount; ++i) {
        Tracked *t = &g_files[i];
        const int fd = real_open(t->path, O_WRONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        off_t size = t->syncedSize;
        for (Undo *u = t->undo; u; u = u->next) {
            size_t skip = (u == newest) ? kept : 0;
            if (skip < u->oldLen)
                real_pwrite(fd, u->old + skip, u->oldLen - skip, u->off + (off_t)skip);
            if (u == newest && t == newestFile && kept > 0 && u->off + (off_t)kept > size)
                size = u->off + (off_t)kept;
        }
        real_ftruncate(fd, size);
        real_close(fd);
    }
    // Out of order: which of the unsynced folder changes reached the disk.
    int renames = 0;
    for (int i = 0; i < g_renameCount; ++i)
        renames += !g_renames[i].removal;
    const int keptRenames = g_outOfOrder ? (int)(g_firstSeed % (unsigned)(renames + 1)) : 0;
    int renameIndex = renames;
    for (int i = g_renameCount - 1; i >= 0; --i) {
        Renamed *r = &g_renames[i];
        if (!r->removal)
            --renameIndex;
        if (g_outOfOrder && (r->removal || renameIndex < keptRenames)) {
            if (r->saved[0])
                real_unlink(r->saved); // what it replaced or removed is gone
            continue;
        }
        if (!r->removal)
            real_rename(r->to, r->from);
        if (r->saved[0])
            real_rename(r->saved, r->to);
    }
    for (int i = 0; i < g_fileCount; ++i)
        if (g_files[i].createdUnsynced)
            real_unlink(g_files[i].createdPath);
    _exit(0);
}

static void event(void)
{
    ++g_events;
    if (g_cutAt > 0 && g_events >= g_cutAt)
        powerCut();
}

// How many events so far, for a child that wants the parent to know where
// its own work begins (found with dlsym; absent without the layer).
long tramela_powercut_events(void) { return g_events; }

__attribute__((destructor)) static void report(void)
{
    if (!g_ready || !g_root[0])
        return;
    // A cut past the last event comes as the process ends: what it left
    // unsynced is lost all the same.
    if (g_cutAt > 0) {
        pthread_mutex_lock(&g_lock);
        powerCut();
    }
    fprintf(stderr, "eventos=%ld\n", g_events);
}

// A file opened with O_TMPFILE: no name, so nothing to undo in the folder
// until linkat gives it one.
static Tracked *trackUnnamed(void)
{
    if (g_fileCount >= MAX_TRACKED)
        return NULL;
    Tracked *t = &g_files[g_fileCount++];
    memset(t, 0, sizeof *t);
    return t;
}

static Tracked *track(const char *path, int created)
{
    Tracked *t = findPath(path);
    if (!t && g_fileCount < MAX_TRACKED) {
        t = &g_files[g_fileCount++];
        memset(t, 0, sizeof *t);
        snprintf(t->path, sizeof t->path, "%s", path);
        t->syncedSize = created ? 0 : sizeOf(path);
        t->createdUnsynced = created;
        snprintf(t->createdPath, sizeof t->createdPath, "%s", path);
    }
    return t;
}

static int opened(int fd, const char *path, int flags, int existed)
{
    if (fd < 0 || fd >= MAX_FDS || g_inside || !underRoot(path))
        return fd;
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        g_isDirFd[fd] = 1;
        g_fd[fd] = NULL;
        return fd;
    }
    g_isDirFd[fd] = 0;
    if ((flags & O_TMPFILE) == O_TMPFILE)
        g_fd[fd] = trackUnnamed();
    else
        g_fd[fd] = track(path, !existed && (flags & O_CREAT));
    return fd;
}

#define OPEN_BODY(call)                                                                            \
    setup();                                                                                       \
    SHIM_OPEN_MODE(flags)                                                                          \
    const int existed = underRoot(path) && access(path, F_OK) == 0;                                \
    const int fd = call;                                                                           \
    return fd < 0 || !underRoot(path) ? fd : LOCKED(opened(fd, path, flags, existed));

int open(const char *path, int flags, ...) { OPEN_BODY(real_open(path, flags, mode)) }
int open64(const char *path, int flags, ...) { OPEN_BODY(real_open64(path, flags, mode)) }
int openat(int dir, const char *path, int flags, ...)
{
    OPEN_BODY(real_openat(dir, path, flags, mode))
}
int openat64(int dir, const char *path, int flags, ...)
{
    OPEN_BODY(real_openat64(dir, path, flags, mode))
}

int close(int fd)
{
    setup();
    if (fd >= 0 && fd < MAX_FDS && (g_fd[fd] || g_isDirFd[fd])) {
        pthread_mutex_lock(&g_lock);
        g_fd[fd] = NULL;
        g_isDirFd[fd] = 0;
        pthread_mutex_unlock(&g_lock);
    }
    return real_close(fd);
}

// Keeps the bytes a write at `off` of `len` bytes will replace.
static void remember(int fd, off_t off, size_t len)
{
    Tracked *t = g_fd[fd];
    if (!t || g_inside)
        return;
    event();
    Undo *u = calloc(1, sizeof *u);
    u->off = off;
    u->len = len;
    u->serial = ++g_serial;
    struct stat st;
    const off_t size = fstat(fd, &st) == 0 ? st.st_size : 0;
    if (off < size) {
        u->oldLen = (size_t)(size - off) < len ? (size_t)(size - off) : len;
        u->old = malloc(u->oldLen);
        const int rfd = real_open(t->path, O_RDONLY | O_CLOEXEC);
        if (rfd < 0 || pread(rfd, u->old, u->oldLen, off) != (ssize_t)u->oldLen)
            u->oldLen = 0;
        if (rfd >= 0)
            real_close(rfd);
    }
    u->next = t->undo;
    t->undo = u;
}

static int isTracked(int fd)
{
    return fd >= 0 && fd < MAX_FDS && g_fd[fd];
}

ssize_t write(int fd, const void *buf, size_t n)
{
    setup();
    if (!isTracked(fd))
        return real_write(fd, buf, n);
    return LOCKED((remember(fd, lseek(fd, 0, SEEK_CUR), n), real_write(fd, buf, n)));
}

ssize_t pwrite(int fd, const void *buf, size_t n, off_t off)
{
    setup();
    if (!isTracked(fd))
        return real_pwrite(fd, buf, n, off);
    return LOCKED((remember(fd, off, n), real_pwrite(fd, buf, n, off)));
}

ssize_t pwrite64(int fd, const void *buf, size_t n, off64_t off)
{
    setup();
    if (!isTracked(fd))
        return real_pwrite64(fd, buf, n, off);
    return LOCKED((remember(fd, off, n), real_pwrite64(fd, buf, n, off)));
}

static void truncating(int fd, off_t length)
{
    Tracked *t = g_fd[fd];
    if (!t || g_inside)
        return;
    struct stat st;
    const off_t size = fstat(fd, &st) == 0 ? st.st_size : 0;
    if (length < size)
        remember(fd, length, (size_t)(size - length)); // the cut tail comes back
    else
        event();
}

int ftruncate(int fd, off_t length)
{
    setup();
    if (!isTracked(fd))
        return real_ftruncate(fd, length);
    return LOCKED((truncating(fd, length), real_ftruncate(fd, length)));
}

int ftruncate64(int fd, off64_t length)
{
    setup();
    if (!isTracked(fd))
        return real_ftruncate64(fd, length);
    return LOCKED((truncating(fd, length), real_ftruncate64(fd, length)));
}

static void synced(int fd)
{
    if (fd < 0 || fd >= MAX_FDS || g_inside)
        return;
    if (g_isDirFd[fd]) {
        event();
        if (g_noSync)
            return;
        // The folder's entries are on the disk now.
        char target[PATH_MAX];
        if (!shim_fd_path(fd, target, sizeof target))
            return;
        for (int i = 0; i < g_fileCount; ++i) {
            char parent[PATH_MAX];
            parentOf(g_files[i].createdPath, parent);
            char now[PATH_MAX];
            parentOf(g_files[i].path, now);
            if (strcmp(parent, target) == 0 || strcmp(now, target) == 0)
                g_files[i].createdUnsynced = 0;
        }
        int kept = 0;
        for (int i = 0; i < g_renameCount; ++i) {
            char parent[PATH_MAX];
            parentOf(g_renames[i].to, parent);
            if (strcmp(parent, target) != 0)
                g_renames[kept++] = g_renames[i];
            else if (g_renames[i].saved[0])
                real_unlink(g_renames[i].saved);
        }
        g_renameCount = kept;
        return;
    }
    Tracked *t = g_fd[fd];
    if (!t)
        return;
    event();
    if (g_noSync)
        return;
    dropUndo(t);
    struct stat st;
    t->syncedSize = fstat(fd, &st) == 0 ? st.st_size : 0;
}

// The layer keeps the account of what is on the "disk" itself: a file or
// folder under the watched folder needs no real sync, which only makes the
// many runs of a test wait on the machine's disk.
static int watched(int fd)
{
    return !g_inside && fd >= 0 && fd < MAX_FDS && (g_isDirFd[fd] || g_fd[fd]);
}

int fsync(int fd)
{
    setup();
    if (!watched(fd))
        return real_fsync(fd);
    return LOCKED((synced(fd), 0));
}

int fdatasync(int fd)
{
    setup();
    if (!watched(fd))
        return real_fdatasync(fd);
    return LOCKED((synced(fd), 0));
}

// Before a rename: the replaced file is kept aside (a link) so the rename
// can be undone. Returns the record, or NULL when not tracked.
static Renamed *beforeRename(const char *from, const char *to)
{
    if (g_inside || !underRoot(from) || !underRoot(to))
        return NULL;
    event();
    if (g_renameCount >= MAX_RENAMES)
        return NULL;
    Renamed *r = &g_renames[g_renameCount];
    snprintf(r->from, sizeof r->from, "%s", from);
    snprintf(r->to, sizeof r->to, "%s", to);
    r->saved[0] = '\0';
    r->removal = 0;
    if (access(to, F_OK) == 0) {
        snprintf(r->saved, sizeof r->saved, "%s.corte-%ld", to, g_events);
        if (link(to, r->saved) != 0)
            r->saved[0] = '\0';
    }
    return r;
}

static int afterRename(Renamed *r, int rc)
{
    if (!r)
        return rc;
    if (rc != 0) {
        const int error = errno;
        if (r->saved[0])
            real_unlink(r->saved);
        errno = error;
        return rc;
    }
    ++g_renameCount;
    Tracked *replaced = findPath(r->to);
    if (replaced)
        replaced->path[0] = '\0';
    Tracked *t = findPath(r->from);
    if (t)
        snprintf(t->path, sizeof t->path, "%s", r->to);
    return rc;
}

int rename(const char *from, const char *to)
{
    setup();
    pthread_mutex_lock(&g_lock);
    Renamed *r = beforeRename(from, to);
    const int rc = afterRename(r, real_rename(from, to));
    pthread_mutex_unlock(&g_lock);
    return rc;
}

int renameat(int fd1, const char *from, int fd2, const char *to)
{
    setup();
    pthread_mutex_lock(&g_lock);
    Renamed *r = fd1 == AT_FDCWD && fd2 == AT_FDCWD ? beforeRename(from, to) : NULL;
    const int rc = afterRename(r, real_renameat(fd1, from, fd2, to));
    pthread_mutex_unlock(&g_lock);
    return rc;
}

int renameat2(int fd1, const char *from, int fd2, const char *to, unsigned int flags)
{
    setup();
    pthread_mutex_lock(&g_lock);
    Renamed *r = fd1 == AT_FDCWD && fd2 == AT_FDCWD ? beforeRename(from, to) : NULL;
    const int rc = afterRename(r, real_renameat2(fd1, from, fd2, to, flags));
    pthread_mutex_unlock(&g_lock);
    return rc;
}

// A name given to a file: a new folder entry, lost unless the folder is
// synced. A file made with O_TMPFILE gets its name here (through
// /proc/self/fd/N or AT_EMPTY_PATH), and from then on is undone like any
// other new file.
static int linkedAt(int fd1, const char *from, int fd2, const char *to, int flags);

int linkat(int fd1, const char *from, int fd2, const char *to, int flags)
{
    setup();
    return LOCKED(linkedAt(fd1, from, fd2, to, flags));
}

static int linkedAt(int fd1, const char *from, int fd2, const char *to, int flags)
{
    static int (*real_linkat)(int, const char *, int, const char *, int);
    if (!real_linkat)
        real_linkat = dlsym(RTLD_NEXT, "linkat");
    const int tracked = !g_inside && fd2 == AT_FDCWD && underRoot(to);
    if (tracked)
        event();
    const int rc = real_linkat(fd1, from, fd2, to, flags);
    if (rc != 0 || !tracked)
        return rc;
    int source = -1;
    if ((flags & AT_EMPTY_PATH) && from[0] == '\0')
        source = fd1;
    else if (strncmp(from, "/proc/self/fd/", 14) == 0)
        source = atoi(from + 14);
    Tracked *t = source >= 0 && source < MAX_FDS ? g_fd[source] : NULL;
    if (t && t->path[0] == '\0') {
        snprintf(t->path, sizeof t->path, "%s", to);
        snprintf(t->createdPath, sizeof t->createdPath, "%s", to);
        t->createdUnsynced = 1;
    } else if (!findPath(to)) {
        // Another name of a named file: only the entry is new.
        Tracked *n = track(to, 1);
        if (n) {
            struct stat st;
            n->syncedSize = stat(to, &st) == 0 ? st.st_size : 0;
        }
    }
    return rc;
}

// A removed name: the file is kept aside (a link) until the folder is
// synced, and comes back at a cut before that.
static int removed(int dirFd, const char *path, int flags, int (*call)(void))
{
    if (g_inside || dirFd != AT_FDCWD || (flags & AT_REMOVEDIR) || !underRoot(path))
        return call();
    event();
    Renamed *r = g_renameCount < MAX_RENAMES ? &g_renames[g_renameCount] : NULL;
    if (r) {
        snprintf(r->from, sizeof r->from, "%s", path);
        snprintf(r->to, sizeof r->to, "%s", path);
        snprintf(r->saved, sizeof r->saved, "%s.corte-%ld", path, g_events);
        r->removal = 1;
        if (link(path, r->saved) != 0)
            r = NULL;
    }
    const int rc = call();
    const int error = errno;
    if (r && rc == 0) {
        ++g_renameCount;
        // Its unsynced writes are undone where it lives on.
        Tracked *t = findPath(path);
        if (t)
            snprintf(t->path, sizeof t->path, "%s", r->saved);
    }
    else if (r)
        real_unlink(r->saved);
    errno = error;
    return rc;
}

static const char *g_unlinkPath;
static int g_unlinkDir;
static int g_unlinkFlags;
static int callUnlink(void) { return real_unlink(g_unlinkPath); }
static int callUnlinkat(void) { return real_unlinkat(g_unlinkDir, g_unlinkPath, g_unlinkFlags); }

int unlink(const char *path)
{
    setup();
    pthread_mutex_lock(&g_lock);
    g_unlinkPath = path;
    const int rc = removed(AT_FDCWD, path, 0, callUnlink);
    pthread_mutex_unlock(&g_lock);
    return rc;
}

int unlinkat(int dirFd, const char *path, int flags)
{
    setup();
    pthread_mutex_lock(&g_lock);
    g_unlinkPath = path;
    g_unlinkDir = dirFd;
    g_unlinkFlags = flags;
    const int rc = removed(dirFd, path, flags, callUnlinkat);
    pthread_mutex_unlock(&g_lock);
    return rc;
}
