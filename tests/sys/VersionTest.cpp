#include "platform/sys/Version.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QFile>
#include <gtest/gtest.h>

// This test program carries a version of its own, read back from its file.
TRAMELA_EMBED_VERSION(3, 0, 39, 1)

TEST(FileVersion, ReadsTheRecordOfTheProgramFile)
{
    const auto v = sys::ReadFileVersion(QCoreApplication::applicationFilePath());
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(*v, (sys::FileVersionNumbers{3, 0, 39, 1}));
}

TEST(FileVersion, FilesWithoutARecordGiveNothing)
{
    QTemporaryDir dir;
    QFile text(dir.filePath("a.txt"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("TRAMELA-VERSION not an ELF file");
    text.close();
    EXPECT_FALSE(sys::ReadFileVersion(text.fileName()).has_value());
    EXPECT_FALSE(sys::ReadFileVersion(dir.filePath("missing")).has_value());
    // An ELF file with no version section.
    EXPECT_FALSE(sys::ReadFileVersion(QStringLiteral("/bin/true")).has_value());
    // A truncated copy of a versioned file must not crash the reader.
    QFile self(QCoreApplication::applicationFilePath());
    ASSERT_TRUE(self.open(QIODevice::ReadOnly));
    QFile cut(dir.filePath("cut"));
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    cut.write(self.read(4096));
    cut.close();
    EXPECT_FALSE(sys::ReadFileVersion(cut.fileName()).has_value());
}
