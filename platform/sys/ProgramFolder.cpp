/*
 * Gives the program folder and program file: a folder set by SetProgramFolder wins; otherwise the
 * running executable's location.
 */
#include "platform/sys/ProgramFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace sys {

namespace {
QString &overrideFolder()
{
    static QString folder;
    return folder;
}

QString executablePath()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationFilePath();
    // Without a QCoreApplication, the executable is found through the Linux /proc link.
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}
} // namespace

QString ProgramFolder()
{
    if (!overrideFolder().isEmpty())
        return overrideFolder();
    return QFileInfo(executablePath()).absolutePath();
}

QString ProgramFile()
{
    if (!overrideFolder().isEmpty())
        return overrideFolder() + QStringLiteral("/tramela");
    return QFileInfo(executablePath()).absoluteFilePath();
}

void SetProgramFolder(const QString &folder)
{
    // An empty folder clears the override; a relative one is made absolute against the working
    // folder at this call.
    overrideFolder() = folder.isEmpty() ? QString() : QDir::cleanPath(QDir(folder).absolutePath());
}

} // namespace sys
