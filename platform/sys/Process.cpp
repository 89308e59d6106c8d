/*
 * Starts outside programs directly through QProcess, either waiting with output captured and a
 * time-out or detached; a bare program name is looked up in the working folder before PATH.
 */
#include "platform/sys/Process.h"
#include "platform/sys/WriteError.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace sys {

namespace {

// A bare program name is looked for in the working folder first (where the
// program's own tools live), then along PATH as QProcess does.
QString resolve(const QString &program, const QString &workingDir)
{
    // A name holding '/' is already a path and is used as is.
    if (program.contains(QLatin1Char('/')) || workingDir.isEmpty())
        return program;
    const QFileInfo local(QDir(workingDir).filePath(program));
    if (local.isFile() && local.isExecutable())
        return local.absoluteFilePath();
    return program;
}

// Why the program did not start, in the operator's words; Qt's own
// (English) words follow as the technical detail.
QString StartError(const QProcess &process)
{
    const QString cause = process.error() == QProcess::Timedout
        ? QStringLiteral("o programa não iniciou no tempo limite")
        : QStringLiteral("o programa não existe ou não pode ser executado");
    return WithTechnicalDetail(cause, process.errorString());
}

constexpr int kDefaultTimeoutMs = 60000;
constexpr int kKillWaitMs = 5000;

} // namespace

ProcessResult RunCaptured(
    const QString &program, const QStringList &arguments, const QString &workingDir, int timeoutMs)
{
    ProcessResult result;
    if (timeoutMs <= 0)
        timeoutMs = kDefaultTimeoutMs;

    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setStandardInputFile(QProcess::nullDevice());
    if (!workingDir.isEmpty())
        process.setWorkingDirectory(workingDir);
    // Read-only, since standard input was set to the null device.
    process.start(resolve(program, workingDir), arguments, QIODevice::ReadOnly);
    if (!process.waitForStarted(timeoutMs)) {
        result.error = QStringLiteral("Não foi possível executar \"%1\": %2")
                           .arg(program, StartError(process));
        return result;
    }
    result.started = true;

    // A false wait with the process no longer running means it ended before the wait, so it counts
    // as finished.
    if (process.waitForFinished(timeoutMs)) {
        result.finished = true;
    } else if (process.state() != QProcess::NotRunning) {
        result.timedOut = true;
        process.kill();
        process.waitForFinished(kKillWaitMs);
        result.error
            = QStringLiteral("O programa \"%1\" não terminou em %2 segundos e foi interrompido.")
                  .arg(program)
                  .arg(timeoutMs / 1000.0, 0, 'f', timeoutMs % 1000 ? 1 : 0);
    } else {
        result.finished = true;
    }
    result.output = process.readAll();
    result.crashed = !result.timedOut && process.exitStatus() == QProcess::CrashExit;
    // An exit code is only meaningful for a run that ended normally; others keep -1.
    result.exitCode = result.finished && !result.crashed ? process.exitCode() : -1;
    return result;
}

bool StartDetached(const QString &program, const QStringList &arguments, const QString &workingDir)
{
    return QProcess::startDetached(resolve(program, workingDir), arguments, workingDir);
}

} // namespace sys
