// A SANE library whose backends take their time, loaded in place of
// libsane by the scanning tests. Each step that would make the operator
// wait (initialisation, the device search, opening a device) first calls
// the watcher the test gave through sane_lento_observa, so the test can
// look at the screen while the step is under way. It lists the devices
// the test asked for and opens none of them (the device is busy).
#include "tests/support/SaneFalso.h"

typedef void (*Observador)(const char *etapa);

static Observador g_observador;
static int g_dispositivos;
static SANE_Device g_dispositivo = {"lento:0", "Lento", "Scanner de rede", "flatbed scanner"};
static const SANE_Device *g_lista[2];

static void etapa(const char *nome)
{
    if (g_observador)
        g_observador(nome);
}

void sane_lento_observa(Observador observador, int dispositivos)
{
    g_observador = observador;
    g_dispositivos = dispositivos;
}

SANE_Status sane_init(SANE_Int *version, SANE_Auth_Callback authorize)
{
    (void)authorize;
    etapa("init");
    if (version)
        *version = SANE_VERSION_CODE(1, 0, 0);
    return SANE_STATUS_GOOD;
}

SANE_Status sane_get_devices(const SANE_Device ***list, SANE_Bool local)
{
    (void)local;
    etapa("get_devices");
    g_lista[0] = g_dispositivos > 0 ? &g_dispositivo : NULL;
    g_lista[1] = NULL;
    *list = g_lista;
    return SANE_STATUS_GOOD;
}

SANE_Status sane_open(SANE_String_Const name, SANE_Handle *handle)
{
    (void)name;
    etapa("open");
    *handle = NULL;
    return SANE_STATUS_DEVICE_BUSY;
}

SANE_Status sane_control_option(
    SANE_Handle handle, SANE_Int option, SANE_Action action, void *value, SANE_Int *info)
{
    (void)handle;
    (void)option;
    (void)action;
    (void)value;
    (void)info;
    return SANE_STATUS_INVAL;
}

SANE_Status sane_get_parameters(SANE_Handle handle, SANE_Parameters *params)
{
    (void)handle;
    (void)params;
    return SANE_STATUS_INVAL;
}

SANE_Status sane_start(SANE_Handle handle)
{
    (void)handle;
    return SANE_STATUS_INVAL;
}

SANE_Status sane_read(SANE_Handle handle, SANE_Byte *data, SANE_Int max, SANE_Int *length)
{
    (void)handle;
    (void)data;
    (void)max;
    if (length)
        *length = 0;
    return SANE_STATUS_INVAL;
}

SANE_String_Const sane_strstatus(SANE_Status status)
{
    return status == SANE_STATUS_DEVICE_BUSY ? "Device busy" : "Invalid argument";
}
