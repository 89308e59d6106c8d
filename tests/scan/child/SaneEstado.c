// A SANE library with one device whose steps answer the statuses the test
// chose, loaded in place of libsane by the scanning tests:
// sane_estado_define(start, read) sets what sane_start and sane_read
// return (SANE_STATUS_GOOD lets the step through). Its pages are 1 x 1 grey.
#include "tests/support/SaneFalso.h"

static SANE_Status g_start = SANE_STATUS_GOOD;
static SANE_Status g_read = SANE_STATUS_GOOD;
static int g_entregue;
static SANE_Device g_dispositivo = {"estado:0", "Estado", "Scanner de teste", "flatbed scanner"};
static const SANE_Device *g_lista[2] = {&g_dispositivo, NULL};
static int g_aberto;

void sane_estado_define(int start, int read)
{
    g_start = (SANE_Status)start;
    g_read = (SANE_Status)read;
}

SANE_Status sane_init(SANE_Int *version, SANE_Auth_Callback authorize)
{
    (void)authorize;
    if (version)
        *version = SANE_VERSION_CODE(1, 0, 0);
    return SANE_STATUS_GOOD;
}

SANE_Status sane_get_devices(const SANE_Device ***list, SANE_Bool local)
{
    (void)local;
    *list = g_lista;
    return SANE_STATUS_GOOD;
}

SANE_Status sane_open(SANE_String_Const name, SANE_Handle *handle)
{
    (void)name;
    *handle = &g_aberto;
    return SANE_STATUS_GOOD;
}

SANE_Status sane_control_option(
    SANE_Handle handle, SANE_Int option, SANE_Action action, void *value, SANE_Int *info)
{
    (void)handle;
    (void)action;
    (void)info;
    if (option == 0 && value) {
        *(SANE_Int *)value = 1; // no option beyond the count
        return SANE_STATUS_GOOD;
    }
    return SANE_STATUS_INVAL;
}

SANE_Status sane_get_parameters(SANE_Handle handle, SANE_Parameters *params)
{
    (void)handle;
    params->format = SANE_FRAME_GRAY;
    params->last_frame = SANE_TRUE;
    params->bytes_per_line = 1;
    params->pixels_per_line = 1;
    params->lines = 1;
    params->depth = 8;
    return SANE_STATUS_GOOD;
}

SANE_Status sane_start(SANE_Handle handle)
{
    (void)handle;
    g_entregue = 0;
    return g_start;
}

SANE_Status sane_read(SANE_Handle handle, SANE_Byte *data, SANE_Int max, SANE_Int *length)
{
    (void)handle;
    *length = 0;
    if (g_read != SANE_STATUS_GOOD)
        return g_read;
    if (g_entregue || max < 1)
        return SANE_STATUS_EOF;
    data[0] = 128;
    *length = 1;
    g_entregue = 1;
    return SANE_STATUS_GOOD;
}

SANE_String_Const sane_strstatus(SANE_Status status)
{
    (void)status;
    return "Status from the library";
}
