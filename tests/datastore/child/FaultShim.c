// A file layer for start-up tests, loaded with LD_PRELOAD: under
// TRAMELA_FAULT_DIR it behaves as a read-only folder
// (TRAMELA_FAULT=somente-leitura: no file or folder can be made, renamed or
// removed, no file opened for writing) or as a full disk
// (TRAMELA_FAULT=disco-cheio: no write may make a file grow). A disk that
// fills at a chosen moment: with TRAMELA_FAULT_LIVRE the full disk still
// has that many bytes free (a write that needs more is cut short at the
// last free byte, as the system cuts it), and with TRAMELA_FAULT_NOME only
// files whose path holds that text take from them. Everything else goes
// through untouched. With TRAMELA_FAULT=sem-travas the folder's file system
// takes no open-description record lock (ENOLCK, as some network shares),
// while the engine's own process locks still work. With
// TRAMELA_FAULT=sem-pastas no folder can be made under it (EACCES, as in a
// folder of another user) while files open as usual, so a file in a
// folder that could not be made meets only its absence. With
// TRAMELA_FAULT_PAUSA the full disk stops the process the first time it
// cuts a write short or turns one away: the layer makes that file and
// waits until it is gone, so a test can act at that very moment. It works
// for any user, root included, which folder permissions do not.
#define _GNU_SOURCE
#include "tests/support/Interpose.h"

#include <stdlib.h>
#include <sys/stat.h>

#define MAX_FDS 4096

static char g_root[4096];
static int g_readOnly;
static int g_full;
static int g_ready;
static char g_name[256];
static long long g_free = -1; // bytes left on the full disk; -1: none
static unsigned char g_under[MAX_FDS];
static unsigned char g_named[MAX_FDS];
static int g_exhausted; // the free bytes ran out: the disk is full for every file
static int g_noLocks;
static int g_noFolders;
static char g_pause[4096];

static void setup(void)
{
    if (g_ready)
        return;
    const char *root = getenv("TRAMELA_FAULT_DIR");
    const char *mode = getenv("TRAMELA_FAULT");
    if (root)
        strncpy(g_root, root, sizeof g_root - 1);
    g_readOnly = mode && strcmp(mode, "somente-leitura") == 0;
    g_full = mode && strcmp(mode, "disco-cheio") == 0;
    g_noLocks = mode && strcmp(mode, "sem-travas") == 0;
    g_noFolders = mode && strcmp(mode, "sem-pastas") == 0;
    const char *pause = getenv("TRAMELA_FAULT_PAUSA");
    if (pause)
        strncpy(g_pause, pause, sizeof g_pause - 1);
    const char *name = getenv("TRAMELA_FAULT_NOME");
    if (name)
        strncpy(g_name, name, sizeof g_name - 1);
    const char *free = getenv("TRAMELA_FAULT_LIVRE");
    if (free)
        g_free = atoll(free);
    g_ready = 1;
}

static int under(const char *path)
{
    setup();
    return shim_under(path, g_root);
}

static int refuseOpen(const char *path, int flags)
{
    if (!g_readOnly || !under(path))
        return 0;
    if ((flags & O_ACCMODE) != O_RDONLY)
        return 1;
    return (flags & O_CREAT) && access(path, F_OK) != 0;
}

static int track(int fd, const char *path)
{
    if (fd >= 0 && fd < MAX_FDS) {
        g_under[fd] = (unsigned char)under(path);
        g_named[fd] = (unsigned char)(!g_name[0] || strstr(path, g_name));
    }
    return fd;
}

SHIM_REFUSING_OPENS(refuseOpen, EACCES, track)

int mkdir(const char *path, mode_t mode)
{
    SHIM_REAL(mkdir, int, (const char *, mode_t))
    if ((setup(), g_readOnly || g_noFolders)) {
        if (under(path)) {
            errno = EACCES;
            return -1;
        }
    }
    return real(path, mode);
}

#define REFUSE_NAME(path)                                                                          \
    if ((setup(), g_readOnly) && under(path)) {                                                    \
        errno = EACCES;                                                                            \
        return -1;                                                                                 \
    }

int unlink(const char *path)
{
    SHIM_REAL(unlink, int, (const char *))
    REFUSE_NAME(path)
    // A file that took from the free bytes gives its room back when removed.
    struct stat st;
    const int gives = g_full && g_free >= 0 && under(path) && (!g_name[0] || strstr(path, g_name))
        && stat(path, &st) == 0;
    const int rc = real(path);
    if (rc == 0 && gives) {
        g_free += (long long)st.st_size;
        g_exhausted = 0;
    }
    return rc;
}

int rename(const char *from, const char *to)
{
    SHIM_REAL(rename, int, (const char *, const char *))
    REFUSE_NAME(from)
    REFUSE_NAME(to)
    return real(from, to);
}

int renameat2(int d1, const char *from, int d2, const char *to, unsigned int flags)
{
    SHIM_REAL(renameat2, int, (int, const char *, int, const char *, unsigned int))
    REFUSE_NAME(from)
    REFUSE_NAME(to)
    return real(d1, from, d2, to, flags);
}

// How many of the `n` bytes written at `off` (-1: at the file's end) go
// through: all of them, unless the disk is full. A full disk takes no byte
// that makes the file grow; with free bytes left it takes those, and a
// write that needs more than is left is cut short at the last free byte,
// as the system cuts it (the call returns fewer bytes; the next one finds
// no room).
static size_t takes(int fd, off_t off, size_t n)
{
    setup();
    if (!g_full || fd < 0 || fd >= MAX_FDS || !g_under[fd])
        return n;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return n;
    if (off < 0)
        off = st.st_size;
    if (off + (off_t)n <= st.st_size)
        return n;
    if (g_free < 0 || g_exhausted)
        return 0;
    if (!g_named[fd])
        return n;
    const long long growth = (long long)(off + (off_t)n - st.st_size);
    if (g_free >= growth) {
        g_free -= growth;
        return n;
    }
    const long long inside = st.st_size > off ? (long long)(st.st_size - off) : 0;
    const long long taken = off > st.st_size ? 0 : inside + g_free;
    g_free = 0;
    g_exhausted = 1;
    return (size_t)taken;
}

// The first write the full disk cuts short or turns away waits here, once
// its bytes are in, until the test removes the pause file.
static void pauseWhenFull(void)
{
    static int paused;
    if (paused || !g_pause[0])
        return;
    paused = 1;
    const int saved = errno;
    const int fd = open(g_pause, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0)
        close(fd);
    for (int i = 0; i < 600000 && access(g_pause, F_OK) == 0; ++i)
        usleep(1000);
    errno = saved;
}

#define WRITE_WHAT_FITS(call, fd, off, n)                                                          \
    {                                                                                              \
        const size_t fits = takes(fd, off, n);                                                     \
        if (fits == 0 && (n) > 0) {                                                                \
            pauseWhenFull();                                                                       \
            errno = ENOSPC;                                                                        \
            return -1;                                                                             \
        }                                                                                          \
        const ssize_t done = call;                                                                 \
        if (fits < (n))                                                                            \
            pauseWhenFull();                                                                       \
        return done;                                                                               \
    }

ssize_t write(int fd, const void *buf, size_t n)
{
    SHIM_REAL(write, ssize_t, (int, const void *, size_t))
    const int flags = fcntl(fd, F_GETFL);
    const off_t off = flags >= 0 && (flags & O_APPEND) ? -1 : lseek(fd, 0, SEEK_CUR);
    WRITE_WHAT_FITS(real(fd, buf, fits), fd, off, n)
}

ssize_t pwrite(int fd, const void *buf, size_t n, off_t off)
{
    SHIM_REAL(pwrite, ssize_t, (int, const void *, size_t, off_t))
    WRITE_WHAT_FITS(real(fd, buf, fits, off), fd, off, n)
}

ssize_t pwrite64(int fd, const void *buf, size_t n, off64_t off)
{
    SHIM_REAL(pwrite64, ssize_t, (int, const void *, size_t, off64_t))
    WRITE_WHAT_FITS(real(fd, buf, fits, off), fd, off, n)
}

// Room is taken whole or not at all.
static int grows(int fd, off_t off, size_t n)
{
    return takes(fd, off, n) != n;
}

int posix_fallocate(int fd, off_t off, off_t len)
{
    SHIM_REAL(posix_fallocate, int, (int, off_t, off_t))
    if (grows(fd, off, (size_t)len))
        return ENOSPC;
    return real(fd, off, len);
}

int posix_fallocate64(int fd, off64_t off, off64_t len)
{
    SHIM_REAL(posix_fallocate64, int, (int, off64_t, off64_t))
    if (grows(fd, off, (size_t)len))
        return ENOSPC;
    return real(fd, off, len);
}

// No record lock of an open description is granted under the folder.
static int refusesLock(int fd, int cmd)
{
    setup();
    if (!g_noLocks || (cmd != F_OFD_SETLK && cmd != F_OFD_SETLKW && cmd != F_OFD_GETLK))
        return 0;
    char path[4096];
    return shim_fd_path(fd, path, sizeof path) && under(path);
}

#define LOCK_WRAPPER(name)                                                                         \
    int name(int fd, int cmd, ...)                                                                 \
    {                                                                                              \
        SHIM_REAL(name, int, (int, int, void *))                                                   \
        va_list ap;                                                                                \
        va_start(ap, cmd);                                                                         \
        void *arg = va_arg(ap, void *);                                                            \
        va_end(ap);                                                                                \
        if (refusesLock(fd, cmd)) {                                                                \
            errno = ENOLCK;                                                                        \
            return -1;                                                                             \
        }                                                                                          \
        return real(fd, cmd, arg);                                                                 \
    }
LOCK_WRAPPER(fcntl)
LOCK_WRAPPER(fcntl64)
