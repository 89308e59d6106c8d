#pragma once
// One wording, from one table, of why the system refused to read or write
// a file: shared by the start-up checks, the tables, the durable files,
// backup and restore.
#include <QString>

namespace sys {

enum class ErrorWording {
    Any, // the table's words, else the system's own description
    KnownOnly, // only a cause the operator can act on (a full disk, no permission), else empty
};

// "disco cheio" (ENOSPC, EDQUOT), "sem permissão de gravação" (EACCES,
// EPERM, EROFS), "a pasta não existe", ... or, for an error the table does
// not word, the system's own text (or nothing, with KnownOnly).
QString WriteErrorText(int error, ErrorWording wording = ErrorWording::Any);

} // namespace sys
