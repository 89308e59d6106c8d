#pragma once
// Runs an outside tool without a window and returns what it printed. Used
// for the station fingerprint sent with every pre-authorisation request.
#include "platform/sys/Process.h"

#include <QString>
#include <QStringList>
#include <functional>

// Installation settings of the fingerprint tool (file "tramela.ini"):
//   [IdentificacaoEstacao]
//   Ferramenta=vazavez          name (looked up in the program folder first,
//                               then along PATH) or full path of the tool
//   TempoLimiteSegundos=120     the tool is stopped after this many seconds
inline constexpr const char *kDnaSecao = "IdentificacaoEstacao";
inline constexpr const char *kDnaChaveFerramenta = "Ferramenta";
inline constexpr const char *kDnaChaveTempoLimite = "TempoLimiteSegundos";
inline constexpr const char *kDnaFerramentaPadrao = "vazavez";
inline constexpr int kDnaTempoLimitePadrao = 120;

// Runs `program` with `arguments` in `folder`, with standard output and
// standard error captured together, and returns everything it printed,
// unchanged, read in the system's 8-bit encoding. The arguments are handed
// over as they are: no shell ever sees them, so text typed by an operator
// cannot become a command. A tool that cannot be started gives ""; a tool
// that does not end within the installation's time-out is stopped and what
// it printed until then is returned.
QString ExecutaComandoOculto(
    const QString &program, const QStringList &arguments, const QString &folder);

// The arguments of a command-line text split on blanks the way a program's
// command line is split into words: runs of blanks separate, and an empty
// value leaves no word behind.
QStringList SeparaArgumentos(const QString &commandLine);

// How the tool is run: sys::RunCaptured unless a test installs its own
// (program, arguments, folder, time-out in milliseconds); an empty
// function restores it.
using ExecutorComando = std::function<sys::ProcessResult(
    const QString &program, const QStringList &arguments, const QString &folder, int timeoutMs)>;
void SetExecutorComando(ExecutorComando executor);
