// A full disk for chosen files, loaded with LD_PRELOAD: while the variable
// TRAMELA_DISCO_CHEIO_EM holds a text, every write into a file whose path
// contains it fails with ENOSPC, as on a full disk. The variable is read at
// each write, so the process can prepare its files first and fill the disk
// when it chooses; writes elsewhere go through untouched. With
// TRAMELA_DISCO_CHEIO_APOS set too, the disk fills only once a write into a
// file whose path contains that text has gone through (the write that took
// the last free space).
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

static int g_lastWriteDone;

static int pathHas(int fd, const char *text)
{
    char link[64];
    char path[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, path, sizeof path - 1);
    if (n <= 0)
        return 0;
    path[n] = '\0';
    return strstr(path, text) != NULL;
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
    static ssize_t (*real)(int, const void *, size_t) = 0;
    if (!real)
        real = dlsym(RTLD_NEXT, "write");
    REFUSE_WHEN_FULL(fd, n)
    return real(fd, buf, n);
}

ssize_t writev(int fd, const struct iovec *iov, int count)
{
    static ssize_t (*real)(int, const struct iovec *, int) = 0;
    if (!real)
        real = dlsym(RTLD_NEXT, "writev");
    REFUSE_WHEN_FULL(fd, count)
    return real(fd, iov, count);
}

ssize_t pwrite(int fd, const void *buf, size_t n, off_t off)
{
    static ssize_t (*real)(int, const void *, size_t, off_t) = 0;
    if (!real)
        real = dlsym(RTLD_NEXT, "pwrite");
    REFUSE_WHEN_FULL(fd, n)
    return real(fd, buf, n, off);
}

ssize_t pwrite64(int fd, const void *buf, size_t n, off64_t off)
{
    static ssize_t (*real)(int, const void *, size_t, off64_t) = 0;
    if (!real)
        real = dlsym(RTLD_NEXT, "pwrite64");
    REFUSE_WHEN_FULL(fd, n)
    return real(fd, buf, n, off);
}
