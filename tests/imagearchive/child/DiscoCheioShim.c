// A full disk for chosen files, loaded with LD_PRELOAD: while the variable
// TRAMELA_DISCO_CHEIO_EM holds a text, every write into a file whose path
// contains it fails with ENOSPC, as on a full disk. The variable is read at
// each write, so the process can prepare its files first and fill the disk
// when it chooses; writes elsewhere go through untouched. With
// TRAMELA_DISCO_CHEIO_APOS set too, the disk fills only once a write into a
// file whose path contains that text has gone through (the write that took
// the last free space).
#define _GNU_SOURCE
#include "tests/support/Interpose.h"

#include <stdlib.h>
#include <sys/uio.h>

static int g_lastWriteDone;

static int pathHas(int fd, const char *text)
{
    char path[4096];
    return shim_fd_path(fd, path, sizeof path) && strstr(path, text) != NULL;
}

static int full(int fd)
{
    const char *where = getenv("TRAMELA_DISCO_CHEIO_EM");
    if (!where || !*where) {
        g_lastWriteDone = 0; // a disk with room again
        return 0;
    }
    if (fd < 0)
        return 0;
    const char *after = getenv("TRAMELA_DISCO_CHEIO_APOS");
    if (after && *after) {
        if (!g_lastWriteDone) {
            if (pathHas(fd, after))
                g_lastWriteDone = 1; // this write still goes through
            return 0;
        }
    }
    return pathHas(fd, where);
}

#define REFUSE_WHEN_FULL(fd, n)                                                                    \
    if ((n) > 0 && full(fd)) {                                                                     \
        errno = ENOSPC;                                                                            \
        return -1;                                                                                 \
    }

ssize_t write(int fd, const void *buf, size_t n)
{
    SHIM_REAL(write, ssize_t, (int, const void *, size_t))
    REFUSE_WHEN_FULL(fd, n)
    return real(fd, buf, n);
}

ssize_t writev(int fd, const struct iovec *iov, int count)
{
    SHIM_REAL(writev, ssize_t, (int, const struct iovec *, int))
    REFUSE_WHEN_FULL(fd, count)
    return real(fd, iov, count);
}

ssize_t pwrite(int fd, const void *buf, size_t n, off_t off)
{
    SHIM_REAL(pwrite, ssize_t, (int, const void *, size_t, off_t))
    REFUSE_WHEN_FULL(fd, n)
    return real(fd, buf, n, off);
}

ssize_t pwrite64(int fd, const void *buf, size_t n, off64_t off)
{
    SHIM_REAL(pwrite64, ssize_t, (int, const void *, size_t, off64_t))
    REFUSE_WHEN_FULL(fd, n)
    return real(fd, buf, n, off);
}
