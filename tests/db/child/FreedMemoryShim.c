// A layer loaded with LD_PRELOAD that looks into large blocks of memory as
// the process gives them back: every block of at least
// TRAMELA_MEMORIA_MINIMO bytes (default 512 KiB: working buffers, not the
// small allocations of libraries) is searched for a run of 64 or more 'X'
// bytes, a text the test puts into its table rows in the clear. At the end
// of the process it writes "blocos=<large blocks freed> claros=<those
// holding the text>" to standard error. It changes nothing.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <malloc.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>

static void (*g_free)(void *);
static size_t g_minimum;
static long g_blocks;
static long g_clear;
static pthread_mutex_t g_lock = PTHREAD_MUTEX_INITIALIZER;
static __thread int g_resolving;

static int holdsText(const unsigned char *p, size_t n)
{
    size_t run = 0;
    for (size_t i = 0; i < n; ++i) {
        run = p[i] == 'X' ? run + 1 : 0;
        if (run >= 64)
            return 1;
    }
    return 0;
}

void free(void *p)
{
    if (!g_free) {
        if (g_resolving)
            return; // freed while the real free is being found: kept, harmlessly
        g_resolving = 1;
        g_free = (void (*)(void *))dlsym(RTLD_NEXT, "free");
        const char *minimum = getenv("TRAMELA_MEMORIA_MINIMO");
        g_minimum = minimum && *minimum ? (size_t)atoll(minimum) : (size_t)512 * 1024;
        g_resolving = 0;
    }
    if (p) {
        const size_t n = malloc_usable_size(p);
        if (n >= g_minimum) {
            const int clear = holdsText((const unsigned char *)p, n);
            pthread_mutex_lock(&g_lock);
            ++g_blocks;
            g_clear += clear;
            pthread_mutex_unlock(&g_lock);
        }
    }
    g_free(p);
}

__attribute__((destructor)) static void report(void)
{
    fprintf(stderr, "blocos=%ld claros=%ld\n", g_blocks, g_clear);
}
