#include "platform/sys/WriteError.h"

#include <cerrno>
#include <cstring>

namespace sys {

QString WriteErrorReason(int error)
{
    if (error == ENOSPC || error == EDQUOT)
        return QStringLiteral("disco cheio");
    if (error == EACCES || error == EPERM || error == EROFS)
        return QStringLiteral("sem permissão de gravação");
    return QString();
}

QString WriteErrorText(int error)
{
    const QString reason = WriteErrorReason(error);
    return reason.isEmpty() ? QString::fromLocal8Bit(std::strerror(error)) : reason;
}

} // namespace sys
