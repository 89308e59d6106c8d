#include "authorisation/ComandoOculto.h"

#include "platform/sys/Installation.h"
#include "platform/sys/Process.h"

#include <QRegularExpression>

QStringList SeparaArgumentos(const QString &commandLine)
{
    static const QRegularExpression blanks(QStringLiteral("[ \\t]+"));
    return commandLine.split(blanks, Qt::SkipEmptyParts);
}

namespace {

ExecutorComando &executor()
{
    static ExecutorComando e;
    return e;
}

} // namespace

void SetExecutorComando(ExecutorComando e)
{
    executor() = std::move(e);
}

QString ExecutaComandoOculto(
    const QString &program, const QStringList &arguments, const QString &folder)
{
    const int seconds = sys::Installation().ReadInteger(
        QLatin1String(kDnaSecao), QLatin1String(kDnaChaveTempoLimite), kDnaTempoLimitePadrao);
    const int timeoutMs = (seconds > 0 ? seconds : kDnaTempoLimitePadrao) * 1000;

    const sys::ProcessResult result = executor()
        ? executor()(program, arguments, folder, timeoutMs)
        : sys::RunCaptured(program, arguments, folder, timeoutMs);
    if (!result.started)
        return QString();
    QString output = QString::fromLocal8Bit(result.output);
    // The text travels inside an XML request, where a zero character cannot
    // be written; everything else is sent as the tool printed it.
    output.remove(QChar(0));
    return output;
}
