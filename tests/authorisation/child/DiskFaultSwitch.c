// A file layer loaded with LD_PRELOAD that does nothing until the process
// arms it: tramela_falha_arma(path, errno) makes every write under the
// folder (or to the file) fail with that error from then on (ENOSPC: a disk that has filled
// up, where even an overwrite finds no room, as on a copy-on-write file
// system; EROFS: a disk turned read-only). Files already open when it is
// armed fail too, as on a real disk. Opening for writing, making, renaming
// and removing files and folders under it fail the same way.
// Arming again adds a place (up to four, one error for all);
// tramela_falha_desarma() turns it off and forgets the places. Everything else goes through.
#define _GNU_SOURCE
#include "tests/support/Interpose.h"

#include <sys/stat.h>
#include <sys/uio.h>

#define MAX_FDS 4096
#define MAX_PATH 4096

static char g_paths[MAX_FDS][512]; // start of each open file's path (enough to compare)
#define MAX_ROOTS 4
static char g_roots[MAX_ROOTS][MAX_PATH];
static int g_rootCount;
static volatile int g_error; // 0: not armed

__attribute__((visibility("default"))) void tramela_falha_arma(const char *path, int error)
{
    if (g_rootCount < MAX_ROOTS) {
        strncpy(g_roots[g_rootCount], path, MAX_PATH - 1);
        g_roots[g_rootCount][MAX_PATH - 1] = '\0';
        ++g_rootCount;
    }
    g_error = error;
}

__attribute__((visibility("default"))) void tramela_falha_desarma(void)
{
    g_error = 0;
    g_rootCount = 0;
}

static int underRoot(const char *path)
{
    if (!g_error || !path)
        return 0;
    for (int i = 0; i < g_rootCount; ++i)
        if (shim_under(path, g_roots[i]))
            return 1;
    return 0;
}

static int fdUnder(int fd)
{
    return fd >= 0 && fd < MAX_FDS && underRoot(g_paths[fd]);
}

static int track(int fd, const char *path)
{
    if (fd >= 0 && fd < MAX_FDS) {
        if (path && path[0] == '/') {
            strncpy(g_paths[fd], path, sizeof g_paths[fd] - 1);
            g_paths[fd][sizeof g_paths[fd] - 1] = '\0';
        } else {
            g_paths[fd][0] = '\0';
        }
    }
    return fd;
}

static int refuseOpen(const char *path, int flags)
{
    return underRoot(path) && ((flags & O_ACCMODE) != O_RDONLY || (flags & O_CREAT));
}

SHIM_REFUSING_OPENS(refuseOpen, g_error, track)

#define REFUSE_FD(fd)                                                                              \
    if (fdUnder(fd)) {                                                                             \
        errno = g_error;                                                                           \
        return -1;                                                                                 \
    }
#define REFUSE_PATH(path)                                                                          \
    if (underRoot(path)) {                                                                         \
        errno = g_error;                                                                           \
        return -1;                                                                                 \
    }
ssize_t write(int fd, const void *buf, size_t n)
{
    SHIM_REAL(write, ssize_t, (int, const void *, size_t))
    REFUSE_FD(fd)
    return real(fd, buf, n);
}

ssize_t pwrite(int fd, const void *buf, size_t n, off_t off)
{
    SHIM_REAL(pwrite, ssize_t, (int, const void *, size_t, off_t))
    REFUSE_FD(fd)
    return real(fd, buf, n, off);
}

ssize_t pwrite64(int fd, const void *buf, size_t n, off64_t off)
{
    SHIM_REAL(pwrite64, ssize_t, (int, const void *, size_t, off64_t))
    REFUSE_FD(fd)
    return real(fd, buf, n, off);
}

ssize_t writev(int fd, const struct iovec *iov, int count)
{
    SHIM_REAL(writev, ssize_t, (int, const struct iovec *, int))
    REFUSE_FD(fd)
    return real(fd, iov, count);
}

int ftruncate(int fd, off_t length)
{
    SHIM_REAL(ftruncate, int, (int, off_t))
    REFUSE_FD(fd)
    return real(fd, length);
}

int ftruncate64(int fd, off64_t length)
{
    SHIM_REAL(ftruncate64, int, (int, off64_t))
    REFUSE_FD(fd)
    return real(fd, length);
}

int fallocate(int fd, int mode, off_t off, off_t len)
{
    SHIM_REAL(fallocate, int, (int, int, off_t, off_t))
    REFUSE_FD(fd)
    return real(fd, mode, off, len);
}

int posix_fallocate(int fd, off_t off, off_t len)
{
    SHIM_REAL(posix_fallocate, int, (int, off_t, off_t))
    if (fdUnder(fd))
        return g_error;
    return real(fd, off, len);
}

int posix_fallocate64(int fd, off64_t off, off64_t len)
{
    SHIM_REAL(posix_fallocate64, int, (int, off64_t, off64_t))
    if (fdUnder(fd))
        return g_error;
    return real(fd, off, len);
}

int mkdir(const char *path, mode_t mode)
{
    SHIM_REAL(mkdir, int, (const char *, mode_t))
    REFUSE_PATH(path)
    return real(path, mode);
}

int unlink(const char *path)
{
    SHIM_REAL(unlink, int, (const char *))
    // A full disk still lets files go; a read-only one does not.
    if (g_error != ENOSPC)
        REFUSE_PATH(path)
    return real(path);
}

int rename(const char *from, const char *to)
{
    SHIM_REAL(rename, int, (const char *, const char *))
    REFUSE_PATH(from)
    REFUSE_PATH(to)
    return real(from, to);
}

int renameat2(int d1, const char *from, int d2, const char *to, unsigned int flags)
{
    SHIM_REAL(renameat2, int, (int, const char *, int, const char *, unsigned int))
    REFUSE_PATH(from)
    REFUSE_PATH(to)
    return real(d1, from, d2, to, flags);
}
