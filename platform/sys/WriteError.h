#pragma once
// One wording for a disk that refuses a write, shared by the start-up
// checks, the tables, backup and restore.
#include <QString>

namespace sys {

// "disco cheio" (ENOSPC, EDQUOT) or "sem permissão de gravação" (EACCES,
// EPERM, EROFS); empty for any other error number.
QString WriteErrorReason(int error);

// The same, or the system's own description for any other error.
QString WriteErrorText(int error);

} // namespace sys
