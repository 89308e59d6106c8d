/*
 * Reads the version record from an executable file without running it. ReadFileVersion loads the
 * whole file, and findSection walks the 64-bit little-endian ELF section header table to find the
 * section by name. The first bytes of that section are then copied into a VersionRecord, whose
 * magic text must match before its four numbers are returned. Header reads go through readAt's
 * bounds check, so a short or corrupt file yields nothing instead of a read past the buffer.
 */
#include "platform/sys/Version.h"

#include <QFile>
#include <cstring>
#include <elf.h>

namespace sys {

namespace {

template<class T>
bool readAt(const QByteArray &data, quint64 offset, T &out)
{
    // The check is written as a subtraction so that offset plus size cannot overflow: with 100
    // bytes, a 64-byte type and offset 40, 100 - 40 = 60 < 64 fails.
    if (offset > quint64(data.size()) || quint64(data.size()) - offset < sizeof(T))
        return false;
    std::memcpy(&out, data.constData() + offset, sizeof(T));
    return true;
}

// Finds the section by name in a 64-bit little-endian ELF image.
std::optional<QByteArray> findSection(const QByteArray &data, const char *name)
{
    Elf64_Ehdr eh;
    if (!readAt(data, 0, eh) || std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0
        || eh.e_ident[EI_CLASS] != ELFCLASS64 || eh.e_ident[EI_DATA] != ELFDATA2LSB)
        return std::nullopt;
    // Entries are read at a stride of sizeof(Elf64_Shdr), so any other entry size is refused, and
    // the name-table index must point at an existing header.
    if (eh.e_shentsize != sizeof(Elf64_Shdr) || eh.e_shstrndx >= eh.e_shnum)
        return std::nullopt;
    Elf64_Shdr names;
    if (!readAt(data, eh.e_shoff + quint64(eh.e_shstrndx) * sizeof(Elf64_Shdr), names))
        return std::nullopt;
    for (quint16 i = 0; i < eh.e_shnum; ++i) {
        Elf64_Shdr sh;
        if (!readAt(data, eh.e_shoff + quint64(i) * sizeof(Elf64_Shdr), sh))
            return std::nullopt;
        // sh_name is an offset into the section-name table found above.
        const quint64 nameOffset = names.sh_offset + sh.sh_name;
        if (nameOffset >= quint64(data.size()))
            continue;
        const char *candidate = data.constData() + nameOffset;
        const qsizetype room = data.size() - qsizetype(nameOffset);
        // A length equal to room means no NUL before the end of the data, so strcmp would run past
        // it. Such a name is skipped.
        if (qsizetype(qstrnlen(candidate, size_t(room))) == room || std::strcmp(candidate, name) != 0)
            continue;
        // The first section with the name decides: a section with no bytes in the file, or one
        // that runs past the end, gives nothing instead of a search for another.
        if (sh.sh_type == SHT_NOBITS || sh.sh_offset > quint64(data.size())
            || sh.sh_size > quint64(data.size()) - sh.sh_offset)
            return std::nullopt;
        return data.mid(qsizetype(sh.sh_offset), qsizetype(sh.sh_size));
    }
    return std::nullopt;
}

} // namespace

std::optional<FileVersionNumbers> ReadFileVersion(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray data = file.readAll();
    const auto section = findSection(data, TRAMELA_VERSION_SECTION);
    if (!section || section->size() < qsizetype(sizeof(VersionRecord)))
        return std::nullopt;
    VersionRecord record;
    // The record is copied out byte by byte, so the section's data needs no alignment.
    std::memcpy(&record, section->constData(), sizeof record);
    if (std::memcmp(record.magic, "TRAMELA-VERSION", 16) != 0)
        return std::nullopt;
    return FileVersionNumbers{record.numbers[0], record.numbers[1], record.numbers[2],
                              record.numbers[3]};
}

} // namespace sys
