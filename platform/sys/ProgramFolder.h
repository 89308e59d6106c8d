#pragma once
#include <QString>

namespace sys {

// Folder of the program file: where "Dados", the INI files and the log live.
// Absolute, without a trailing separator.
QString ProgramFolder();

// Full path of the program file (ProgramFolder() + "/tramela" unless
// overridden); the log file is this path with the extension ".log".
QString ProgramFile();

// Points the program folder somewhere else (tests use a temporary folder).
// An empty text goes back to the executable's own folder.
void SetProgramFolder(const QString &folder);

} // namespace sys
