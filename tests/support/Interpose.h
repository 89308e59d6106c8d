// What the tests' LD_PRELOAD file layers share: the real function behind a
// wrapper, the mode argument of an open call, whether a path lies in a
// folder, the path an open descriptor names, and a set of open wrappers
// that refuse some opens and note what the others opened. Each layer
// keeps its own rules for what fails and how. Include it after defining
// _GNU_SOURCE (RTLD_NEXT, O_TMPFILE).
#ifndef TRAMELA_TESTS_INTERPOSE_H
#define TRAMELA_TESTS_INTERPOSE_H

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <sys/types.h>
#include <unistd.h>

// Declares `real`, the next definition of `name` (libc's), looked up once.
#define SHIM_REAL(name, ret, args)                                                                 \
    static ret(*real) args = 0;                                                                    \
    if (!real)                                                                                     \
        real = (ret(*) args)dlsym(RTLD_NEXT, #name);

// Declares `mode`, the third argument of an open call: only there when the
// call may make a file.
#define SHIM_OPEN_MODE(flags)                                                                      \
    mode_t mode = 0;                                                                               \
    if ((flags) & (O_CREAT | O_TMPFILE)) {                                                         \
        va_list ap;                                                                                \
        va_start(ap, flags);                                                                       \
        mode = va_arg(ap, mode_t);                                                                 \
        va_end(ap);                                                                                \
    }

// Whether `path` is the folder `root` or lies in it (an empty root holds
// nothing; "/a/bc" is not in "/a/b").
static inline int shim_under(const char *path, const char *root)
{
    const size_t n = root ? strlen(root) : 0;
    return n > 0 && path && strncmp(path, root, n) == 0 && (path[n] == '/' || path[n] == '\0');
}

// The path open descriptor `fd` names now, in `out`; 0 when it has none.
static inline int shim_fd_path(int fd, char *out, size_t size)
{
    char link[64];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, out, size - 1);
    if (n <= 0)
        return 0;
    out[n] = '\0';
    return 1;
}

// open, open64, openat and openat64 that fail with `error` where
// refuse(path, flags) says so, and hand every other descriptor to
// opened(fd, path) (which returns it) as it comes back.
#define SHIM_OPEN_BODY(name, call, refuse, error, opened)                                          \
    {                                                                                              \
        SHIM_REAL(name, int, ())                                                                   \
        SHIM_OPEN_MODE(flags)                                                                      \
        if (refuse(path, flags)) {                                                                 \
            errno = (error);                                                                       \
            return -1;                                                                             \
        }                                                                                          \
        return opened(call, path);                                                                 \
    }
#define SHIM_REFUSING_OPENS(refuse, error, opened)                                                 \
    int open(const char *path, int flags, ...)                                                     \
        SHIM_OPEN_BODY(open, real(path, flags, mode), refuse, error, opened)                       \
    int open64(const char *path, int flags, ...)                                                   \
        SHIM_OPEN_BODY(open64, real(path, flags, mode), refuse, error, opened)                     \
    int openat(int dir, const char *path, int flags, ...)                                          \
        SHIM_OPEN_BODY(openat, real(dir, path, flags, mode), refuse, error, opened)                \
    int openat64(int dir, const char *path, int flags, ...)                                        \
        SHIM_OPEN_BODY(openat64, real(dir, path, flags, mode), refuse, error, opened)

#endif
