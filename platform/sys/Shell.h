#pragma once
// The desktop's "open" of a document, folder or web address.
#include <QString>
#include <functional>

namespace sys {

// Opens `target` with the program the desktop associates with it: an
// address with a scheme ("https://...", "mailto:...") as it is, anything
// else as a file path (relative paths against the current folder). False
// when nothing could be opened; nothing is shown.
bool ShellOpen(const QString &target);

// Replaces what ShellOpen does (tests record the targets instead of
// opening them); an empty function restores the desktop's open.
using ShellOpenHandler = std::function<bool(const QString &target)>;
void SetShellOpenHandler(ShellOpenHandler handler);

} // namespace sys
