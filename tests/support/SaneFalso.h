/* What the tests' stand-in SANE libraries (loaded by name in place of
 * libsane) share: the entry points whose answers no test chooses. Each
 * library keeps its own devices, steps and statuses. Include it once, in
 * the library's one source. */
#ifndef TRAMELA_TESTS_SANE_FALSO_H
#define TRAMELA_TESTS_SANE_FALSO_H

#include <sane/sane.h>
#include <stddef.h>

void sane_close(SANE_Handle handle)
{
    (void)handle;
}

const SANE_Option_Descriptor *sane_get_option_descriptor(SANE_Handle handle, SANE_Int option)
{
    (void)handle;
    (void)option;
    return NULL;
}

void sane_cancel(SANE_Handle handle)
{
    (void)handle;
}

#endif
