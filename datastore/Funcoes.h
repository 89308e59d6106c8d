#pragma once
// Small routines shared by every part of the program. They keep no state
// and touch no table.
#include "platform/net/Download.h"

#include <QString>
#include <QStringList>
#include <exception>

// True when nothing is left of `texto` after removing, at both ends, every
// character whose code is 32 or less (blanks and control characters).
bool Vazio(const QString &texto);

// `numero` in decimal, padded with zeros on the left to `largura`
// characters; a longer text is returned whole (never cut).
QString ZerosEsquerda(qint64 numero, int largura);

// `texto` repeated `quantidade` times (empty for 0 or less). Pending
// window events are processed after each repetition, so the caller's
// window may receive input meanwhile.
QString Replica(const QString &texto, int quantidade);

// Appends one line to the log file beside the program (the program file's
// path with the extension ".log"): date and time in the short date format
// in force and the long time format (time left out at 00:00:00), " -> ",
// the exception's message, CR LF. The file is UTF-8 and created when
// missing; the line reaches the disk before the call returns. A message of
// several lines is written on one, its line breaks turned into " / ". An
// input/output failure raises sys::EInOutError with the reason in
// Portuguese, and leaves the log as it was.
void GravaErroLog(const std::exception &erro);
// The same line for a text of the program's own.
void GravaLinhaLog(const QString &texto);
// The log file GravaErroLog appends to: beside the program, named after it.
QString ArquivoLog();

// Downloads `url` into the file `arquivo`; true only on success. Never
// shows anything and never raises. `opcoes` can restrict the download to
// https (for a program that will be started) and add a trusted CA.
// With `erro`, a failure's cause in Portuguese (libcurl's words on its last line).
bool BaixaArquivo(const QString &url, const QString &arquivo, const net::DownloadOptions &opcoes = {},
    QString *erro = nullptr);

// Accented Latin vowels, Ç and Ñ turned into their plain letters; every
// other character (Å, Æ, Ø, Ý, ß, ÿ ...) left as it is. Same length.
QString RemoveAcentos(const QString &texto);

// The temporary folder named by TMP, exactly as set; empty when not set.
QString DiretorioTemp();

// Replaces, ignoring case, every occurrence of each text of `antigos` (in
// list order) by `novo`, repeating the pass while occurrences remain. An
// old text equal to `novo` ignoring case, or empty, is skipped; when `novo`
// itself contains the old text only one pass is made.
QString SubstituiTextos(const QString &texto, const QStringList &antigos, const QString &novo);
