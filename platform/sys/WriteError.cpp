/*
 * Turns a system error number, or the state of a Qt file, into a Portuguese cause for the
 * operator. Each entry point looks the number up in kCauses, and Words uses the read wording when
 * the call was a read and the entry has one. WriteErrorText can keep to causes the operator can
 * act on, and ReadErrorText falls back to it. FileErrorText adds fallbacks from the file itself: a
 * folder at its path, the file layer's error text matched against each entry's system text, and
 * last the kind of error.
 */
#include "platform/sys/WriteError.h"

#include <QFileDevice>
#include <QFileInfo>
#include <cerrno>
#include <cstring>

namespace sys {

namespace {

// One row of the table. When reading is null, both uses share text.
struct Cause
{
    int error;
    const char *text;
    bool operatorCanAct; // a full disk or a permission: said even where the caller knows more
    const char *reading = nullptr; // the words for a file being read, when they differ
};

const Cause kCauses[] = {
    {ENOSPC, "disco cheio", true},
    {EDQUOT, "disco cheio", true},
    {EACCES, "sem permissão de gravação", true, "sem permissão de leitura"},
    {EPERM, "sem permissão de gravação", true, "sem permissão de leitura"},
    {EROFS, "sem permissão de gravação", true},
    {ENOTDIR, "um arquivo ocupa o lugar da pasta", false},
    {ENOENT, "a pasta não existe", false, "o arquivo não existe"},
    {EISDIR, "uma pasta ocupa o lugar do arquivo", false},
    {ELOOP, "o caminho é um link simbólico", false},
    {EEXIST, "o arquivo já existe", false},
    {EIO, "erro de leitura ou gravação no disco", false},
    {EFBIG, "o arquivo excede o tamanho máximo permitido", false},
    {ENAMETOOLONG, "o nome do arquivo é longo demais", false},
    {EBUSY, "o arquivo está em uso", false},
    {ETXTBSY, "o arquivo está em uso", false},
    {EMFILE, "há arquivos abertos demais", false},
    {ENFILE, "há arquivos abertos demais", false},
    {ENOMEM, "falta memória", false},
    {ENODEV, "o dispositivo não está disponível", false},
    {ENXIO, "o dispositivo não está disponível", false},
};

// A linear search; nullptr for a number not in the table, including 0.
const Cause *Find(int error)
{
    for (const Cause &c : kCauses)
        if (c.error == error)
            return &c;
    return nullptr;
}

QString Words(const Cause &c, FileUse use)
{
    // EACCES for a read gives "sem permissão de leitura"; EROFS has no read wording, so a read
    // still gets "sem permissão de gravação".
    return QString::fromUtf8(use == FileUse::Read && c.reading ? c.reading : c.text);
}

// What the file layer recorded, by its kind, when no system error says more.
QString KindText(QFileDevice::FileError kind)
{
    switch (kind) {
    case QFileDevice::ReadError:
        return QStringLiteral("erro de leitura do arquivo");
    case QFileDevice::WriteError:
        return QStringLiteral("erro de gravação do arquivo");
    case QFileDevice::ResourceError:
        return QStringLiteral("faltaram recursos do sistema (espaço em disco ou memória)");
    case QFileDevice::OpenError:
        return QStringLiteral("o arquivo não pôde ser aberto");
    case QFileDevice::AbortError:
        return QStringLiteral("a operação foi interrompida");
    case QFileDevice::TimeOutError:
        return QStringLiteral("o tempo limite se esgotou");
    case QFileDevice::RemoveError:
        return QStringLiteral("o arquivo não pôde ser removido");
    case QFileDevice::RenameError:
        return QStringLiteral("o arquivo não pôde ser renomeado");
    case QFileDevice::PositionError:
        return QStringLiteral("erro ao posicionar no arquivo");
    case QFileDevice::ResizeError:
        return QStringLiteral("o tamanho do arquivo não pôde ser alterado");
    case QFileDevice::PermissionsError:
        return QStringLiteral("as permissões do arquivo não puderam ser alteradas");
    case QFileDevice::CopyError:
        return QStringLiteral("o arquivo não pôde ser copiado");
    default:
        return QStringLiteral("erro do sistema de arquivos");
    }
}

} // namespace

QString WriteErrorText(int error, ErrorWording wording)
{
    // ENOSPC with KnownOnly gives "disco cheio". ENOENT with KnownOnly skips this, because its
    // flag is false, and ends empty below; with Any it gives "a pasta não existe".
    if (const Cause *c = Find(error); c && (c->operatorCanAct || wording == ErrorWording::Any))
        return Words(*c, FileUse::Write);
    // Without an error number there is nothing to word, even with Any.
    if (wording == ErrorWording::KnownOnly || error == 0)
        return QString();
    // An error missing from the table, such as EINVAL, gives "erro do sistema (detalhe técnico:
    // …)" with strerror's text in the local encoding.
    return WithTechnicalDetail(
        QStringLiteral("erro do sistema"), QString::fromLocal8Bit(std::strerror(error)));
}

QString ReadErrorText(int error)
{
    if (const Cause *c = Find(error))
        return Words(*c, FileUse::Read);
    // A miss goes through WriteErrorText with Any: the generic sentence, or empty for 0.
    return WriteErrorText(error);
}

QString FileErrorText(const QFileDevice &file, int error, FileUse use)
{
    if (const Cause *c = Find(error))
        return Words(*c, use);
    // Qt opens a folder and then refuses it, with no system error.
    const QString name = file.fileName();
    // Find(EISDIR) cannot be null here, because EISDIR is a row of the table.
    if (!name.isEmpty() && QFileInfo(name).isDir())
        return Words(*Find(EISDIR), use);
    // The file layer keeps the system's words for the error it met; they
    // name the error even after later calls changed errno.
    const QString said = file.errorString();
    // qt_error_string turns an error number into the same system text the file layer records, so a
    // match recovers the number the file met.
    for (const Cause &c : kCauses)
        if (said == qt_error_string(c.error))
            return Words(c, use);
    // No recorded error, or only Qt's "Unknown error", counts as the file saying nothing.
    const bool saidNothing
        = file.error() == QFileDevice::NoError || said == QLatin1String("Unknown error");
    // The caller's number, already known to be outside the table, then gets the generic
    // system-error sentence.
    if (error != 0 && saidNothing)
        return WriteErrorText(error);
    // A write failure whose file says "X" gives "erro de gravação do arquivo (detalhe técnico:
    // X)".
    return WithTechnicalDetail(KindText(file.error()), saidNothing ? QString() : said);
}

QString WithTechnicalDetail(const QString &cause, const QString &detail)
{
    const QString d = detail.trimmed();
    // A detail made only of spaces counts as none.
    if (d.isEmpty())
        return cause;
    return QStringLiteral("%1 (detalhe técnico: %2)").arg(cause, d);
}

} // namespace sys
