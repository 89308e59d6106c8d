#include "platform/sys/WriteError.h"

#include <cerrno>
#include <cstring>

namespace sys {

namespace {

struct Cause
{
    int error;
    const char *text;
    bool operatorCanAct; // a full disk or a permission: said even where the caller knows more
};

const Cause kCauses[] = {
    {ENOSPC, "disco cheio", true},
    {EDQUOT, "disco cheio", true},
    {EACCES, "sem permissão de gravação", true},
    {EPERM, "sem permissão de gravação", true},
    {EROFS, "sem permissão de gravação", true},
    {ENOTDIR, "um arquivo ocupa o lugar da pasta", false},
    {ENOENT, "a pasta não existe", false},
    {EISDIR, "uma pasta ocupa o lugar do arquivo", false},
    {ELOOP, "o caminho é um link simbólico", false},
    {EEXIST, "o arquivo já existe", false},
    {EIO, "erro de leitura ou gravação no disco", false},
};

} // namespace

QString WriteErrorText(int error, ErrorWording wording)
{
    for (const Cause &c : kCauses)
        if (c.error == error && (c.operatorCanAct || wording == ErrorWording::Any))
            return QString::fromUtf8(c.text);
    if (wording == ErrorWording::KnownOnly || error == 0)
        return QString();
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace sys
