/*
 * Reads environment variables through qEnvironmentVariable; TempFolder returns TMP, empty when
 * unset.
 */
#include "platform/sys/Environment.h"

#include <QtGlobal>

namespace sys {

QString EnvironmentVariable(const QString &name)
{
    return qEnvironmentVariable(name.toLocal8Bit().constData());
}

QString TempFolder()
{
    return EnvironmentVariable(QStringLiteral("TMP"));
}

} // namespace sys
