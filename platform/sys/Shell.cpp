/*
 * Opens a document, folder or address through a replaceable function: ShellOpen calls the handler
 * kept in a function-local static when one is set, and otherwise desktopOpen turns the text into a
 * URL and passes it to QDesktopServices.
 */
#include "platform/sys/Shell.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

namespace sys {

namespace {
ShellOpenHandler &handler()
{
    // Starts as an empty function, so handler() tests false until SetShellOpenHandler stores one.
    static ShellOpenHandler h;
    return h;
}

bool desktopOpen(const QString &target)
{
    if (target.trimmed().isEmpty())
        return false;
    // Two letters or more before the colon: a scheme, not a drive letter.
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
    QUrl url;
    if (scheme.match(target).hasMatch())
        url = QUrl(target, QUrl::TolerantMode);
    else
        url = QUrl::fromLocalFile(QFileInfo(target).absoluteFilePath());
    if (!url.isValid())
        return false;
    return QDesktopServices::openUrl(url);
}
} // namespace

bool ShellOpen(const QString &target)
{
    if (handler())
        return handler()(target);
    return desktopOpen(target);
}

void SetShellOpenHandler(ShellOpenHandler h)
{
    handler() = std::move(h);
}

} // namespace sys
