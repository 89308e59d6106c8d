// INI files behave like Windows profile files: case-insensitive names,
// trimmed and unquoted values, one line per value, writes on disk at once.
#include "platform/sys/IniFile.h"
#include "platform/sys/Exception.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString &path, const QByteArray &data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

class IniFileTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString path() const { return dir.filePath(QStringLiteral("ENV.INI")); }
};

TEST_F(IniFileTest, ReadsValuesTheWayWindowsDoes)
{
    writeAll(path(),
        "; comentário\n"
        "[EnviaSMS]\n"
        "Usuario =  maria  \n"
        "Senha=\"com espaço \"\n"
        "Vazio=\n"
        "Texto=Olá; não é comentário\n"
        "Numero= 42\n"
        "Hexa=$1F\n"
        "Ruim=12abc\n");
    sys::TIniFile ini(path());
    EXPECT_EQ(ini.ReadString("enviasms", "USUARIO", "x"), "maria");
    EXPECT_EQ(ini.ReadString("EnviaSMS", "Senha"), "com espaço ");
    EXPECT_EQ(ini.ReadString("EnviaSMS", "Vazio", "padrão"), "")
        << "a key present but empty is not missing";
    EXPECT_EQ(ini.ReadString("EnviaSMS", "Falta", "padrão"), "padrão");
    EXPECT_EQ(ini.ReadString("Outra", "Usuario", "padrão"), "padrão");
    EXPECT_EQ(ini.ReadString("EnviaSMS", "Texto"), "Olá; não é comentário");
    EXPECT_EQ(ini.ReadInteger("EnviaSMS", "Numero", -1), 42);
    EXPECT_EQ(ini.ReadInteger("EnviaSMS", "Hexa", -1), 31);
    EXPECT_EQ(ini.ReadInteger("EnviaSMS", "Ruim", -1), -1);
    EXPECT_EQ(ini.ReadInteger("EnviaSMS", "Falta", 7), 7);
    EXPECT_TRUE(ini.ReadBool("EnviaSMS", "Numero", false));
    EXPECT_FALSE(ini.ReadBool("EnviaSMS", "Falta", false));
}

TEST_F(IniFileTest, MissingFileReadsDefaultsAndFirstWriteCreatesIt)
{
    sys::TIniFile ini(dir.filePath(QStringLiteral("sub/novo.ini")));
    EXPECT_EQ(ini.ReadString("A", "B", "d"), "d");
    EXPECT_FALSE(ini.SectionExists("A"));
    ini.WriteString("A", "B", "valor");
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("sub/novo.ini"))));
    EXPECT_EQ(sys::TIniFile(ini.FileName()).ReadString("A", "B"), "valor");
}

TEST_F(IniFileTest, WritesReachTheDiskAtOnceAndKeepCommentsAndOrder)
{
    writeAll(path(), "; cabeçalho\n[EnviaSMS]\nUsuario=joao\n; nota\nSenha=1\n[Outra]\nX=1\n");
    sys::TIniFile ini(path());
    ini.WriteString("enviasms", "SENHA", "nova");
    ini.WriteInteger("Outra", "Y", 5);
    ini.WriteBool("Outra", "Z", true);
    const QByteArray disk = readAll(path());
    EXPECT_TRUE(disk.contains("; cabeçalho"));
    EXPECT_TRUE(disk.contains("; nota"));
    EXPECT_TRUE(disk.contains("Senha=nova")) << disk.constData();
    EXPECT_LT(disk.indexOf("Usuario=joao"), disk.indexOf("Senha=nova"));
    EXPECT_TRUE(disk.contains("Y=5"));
    EXPECT_TRUE(disk.contains("Z=1"));
    // Another object (another process) sees the change without any flush.
    EXPECT_EQ(sys::TIniFile(path()).ReadString("EnviaSMS", "Senha"), "nova");
}

TEST_F(IniFileTest, AValueHoldsOneLine)
{
    sys::TIniFile ini(path());
    ini.WriteString("EnviaSMS", "TextoSMS", "primeira linha\nsegunda linha");
    ini.WriteString("EnviaSMS", "Depois", "ok");
    EXPECT_EQ(ini.ReadString("EnviaSMS", "TextoSMS"), "primeira linha");
    EXPECT_EQ(ini.ReadString("EnviaSMS", "Depois"), "ok");
}

TEST_F(IniFileTest, SectionsAndKeysCanBeListedErasedAndDeleted)
{
    writeAll(path(), "[Vazia]\n[A]\nk1=1\nk2=2\n[B]\nk=3\n");
    sys::TIniFile ini(path());
    EXPECT_FALSE(ini.SectionExists("Vazia")) << "a section without keys does not exist";
    EXPECT_TRUE(ini.SectionExists("a"));
    EXPECT_TRUE(ini.ValueExists("A", "K2"));
    EXPECT_FALSE(ini.ValueExists("A", "k3"));
    EXPECT_EQ(ini.ReadSection("A"), QStringList({"k1", "k2"}));
    EXPECT_EQ(ini.ReadSections(), QStringList({"Vazia", "A", "B"}));
    ini.DeleteKey("A", "k1");
    EXPECT_FALSE(ini.ValueExists("A", "k1"));
    EXPECT_EQ(ini.ReadString("A", "k2"), "2");
    ini.EraseSection("b");
    EXPECT_FALSE(ini.SectionExists("B"));
    EXPECT_FALSE(readAll(path()).contains("[B]"));
    ini.UpdateFile();
}

TEST_F(IniFileTest, AWriteThatCannotReachTheDiskRaises)
{
    const QString blocked = dir.filePath(QStringLiteral("arquivo"));
    writeAll(blocked, "x");
    // A path under a plain file can never be created.
    sys::TIniFile ini(blocked + QStringLiteral("/ENV.INI"));
    EXPECT_THROW(ini.WriteString("A", "B", "C"), sys::Exception);
    EXPECT_EQ(ini.ReadString("A", "B", "d"), "d");
}

} // namespace
