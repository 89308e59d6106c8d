#pragma once
// Environment variables the program reads.
#include <QString>

namespace sys {

// The variable's value exactly as set; an empty text when it is not set.
QString EnvironmentVariable(const QString &name);

// The temporary folder named by TMP, exactly as set (no separator added);
// an empty text when TMP is not set.
QString TempFolder();

} // namespace sys
