#pragma once
// Running outside programs: with their output captured, or started and
// left alone. No shell is involved: the program and its arguments are
// passed as they are, so nothing typed by a user is ever interpreted.
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace sys {

struct ProcessResult
{
    bool started = false; // false: the program could not be started
    bool finished = false; // ended by itself (not killed after the time-out)
    bool timedOut = false; // killed when the time-out ran out
    bool crashed = false; // ended by a signal
    int exitCode = -1;
    // Standard output and standard error as the program wrote them, in one
    // stream (interleaved in writing order), nothing removed or added; what
    // was written before a time-out is kept.
    QByteArray output;
    // Portuguese description when the program did not start or was killed.
    QString error;
};

// Runs `program` with `arguments` in `workingDir` (empty: the current
// folder) and waits for it, at most `timeoutMs` milliseconds (it is then
// killed). Standard input is closed. `program` without a path is looked up
// in `workingDir` first, then along PATH.
ProcessResult RunCaptured(
    const QString &program, const QStringList &arguments, const QString &workingDir, int timeoutMs);

// Starts a program and does not wait for it; false when it cannot start.
bool StartDetached(const QString &program, const QStringList &arguments = {},
    const QString &workingDir = QString());

} // namespace sys
