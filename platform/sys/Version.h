#pragma once
// The program file's version: four 16-bit numbers kept in an ELF section of
// the executable, so the version of any program file can be read from the
// file itself (not from the running process).
#include <QString>
#include <array>
#include <cstdint>
#include <optional>

namespace sys {

using FileVersionNumbers = std::array<std::uint16_t, 4>; // major, minor, release, build

// The version stored in `fileName`, or nothing when the file is not an ELF
// file or carries no version section.
std::optional<FileVersionNumbers> ReadFileVersion(const QString &fileName);

// Layout of the version record in the section (little-endian on disk).
struct VersionRecord
{
    char magic[16]; // "TRAMELA-VERSION" + NUL
    std::uint16_t numbers[4];
};

} // namespace sys

#define TRAMELA_VERSION_SECTION ".tramela_version"

// Puts a version record into the executable that uses it (once per program).
#define TRAMELA_EMBED_VERSION(major, minor, release, build)                                     \
    extern "C" __attribute__((section(TRAMELA_VERSION_SECTION), used))                         \
    const sys::VersionRecord tramela_version_record = {"TRAMELA-VERSION",                      \
                                                       {major, minor, release, build}};
