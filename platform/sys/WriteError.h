#pragma once
// One wording, from one table, of why the system refused to read or write
// a file: shared by the start-up checks, the tables, the durable files,
// backup and restore, the export, the certificates and the downloads. The
// operator reads the cause in Portuguese; the system's own (English) words
// come, if at all, only after it, as a technical detail.
#include <QString>

class QFileDevice;

namespace sys {

enum class ErrorWording {
    Any, // the table's words, else a Portuguese sentence with the system's text as its detail
    KnownOnly, // only a cause the operator can act on (a full disk, no permission), else empty
};

// What the failing call was doing: a refused permission or a missing name
// is worded for it ("sem permissão de leitura", "o arquivo não existe").
enum class FileUse {
    Write,
    Read,
};

// "disco cheio" (ENOSPC, EDQUOT), "sem permissão de gravação" (EACCES,
// EPERM, EROFS), "a pasta não existe", ... or, for an error the table does
// not word, "erro do sistema" with the system's text as the technical
// detail (or nothing, with KnownOnly).
QString WriteErrorText(int error, ErrorWording wording = ErrorWording::Any);
// The same table for a file being read: "sem permissão de leitura",
// "o arquivo não existe", ...
QString ReadErrorText(int error);

// Why a file of Qt's file layer failed: the table's words for `error`
// (errno taken right after the failing call; 0 when not known); else for a
// folder where the file should be, or for the kind of error the file
// recorded (a full disk is its resource error), with what the file layer
// said as the technical detail.
QString FileErrorText(const QFileDevice &file, int error, FileUse use);

// `cause` followed by `detail` as the technical detail:
// "cause (detalhe técnico: detail)"; the cause alone when there is none.
QString WithTechnicalDetail(const QString &cause, const QString &detail);

} // namespace sys
