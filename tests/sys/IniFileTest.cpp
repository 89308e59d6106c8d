// INI files behave like Windows profile files: case-insensitive names,
// trimmed and unquoted values, one line per value, writes on disk at once.
#include "platform/sys/IniFile.h"
#include "platform/sys/Exception.h"
#include "platform/sys/Windows1252.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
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
    // Only the touched lines change; the names keep the file's spelling.
    EXPECT_EQ(readAll(path()),
        QByteArray("; cabe\xE7" "alho\r\n[EnviaSMS]\r\nUsuario=joao\r\n; nota\r\nSenha=nova\r\n"
                   "[Outra]\r\nX=1\r\nY=5\r\nZ=1\r\n"));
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
    // The lines after the first never reach the file, so a text cannot
    // plant a section or a key of its own.
    ini.WriteString("EnviaSMS", "TextoSMS", "oi\r\n[Outra]\r\nSenha=x");
    EXPECT_EQ(readAll(path()), QByteArray("[EnviaSMS]\r\nTextoSMS=oi\r\nDepois=ok\r\n"));
    EXPECT_FALSE(ini.SectionExists("Outra"));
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

// Other programs compare these files byte for byte with what the Windows
// profile functions write: CR LF, Windows-1252, sections one after another,
// a new key at the end of its section, a new section at the end of the file.
TEST_F(IniFileTest, WritesTheBytesWindowsWrites)
{
    sys::TIniFile ini(path());
    ini.WriteString("EnviaSMS", "Usuario", "loja");
    EXPECT_EQ(readAll(path()), QByteArray("[EnviaSMS]\r\nUsuario=loja\r\n"));
    ini.WriteInteger("Retorno", "Codigo", -999);
    ini.WriteString("EnviaSMS", "Nome", QStringLiteral("João"));
    ini.WriteBool("Retorno", "Ok", false);
    EXPECT_EQ(readAll(path()),
        QByteArray("[EnviaSMS]\r\nUsuario=loja\r\nNome=Jo\xE3o\r\n"
                   "[Retorno]\r\nCodigo=-999\r\nOk=0\r\n"));
    EXPECT_EQ(ini.ReadString("enviasms", "nome"), QStringLiteral("João"));

    // Replacing a value keeps its place; blanks inside the value are kept.
    ini.WriteString("EnviaSMS", "Usuario", " a = b ");
    EXPECT_EQ(readAll(path()),
        QByteArray("[EnviaSMS]\r\nUsuario= a = b \r\nNome=Jo\xE3o\r\n"
                   "[Retorno]\r\nCodigo=-999\r\nOk=0\r\n"));
    EXPECT_EQ(ini.ReadString("EnviaSMS", "Usuario"), "a = b");
}

TEST_F(IniFileTest, TextIsWrittenInWindows1252)
{
    const struct
    {
        QString text;
        QByteArray bytes;
    } cases[] = {
        {QStringLiteral("ÀÇÉÍÕÚàçéíõúüñ"), "\xC0\xC7\xC9\xCD\xD5\xDA\xE0\xE7\xE9\xED\xF5\xFA\xFC\xF1"},
        {QStringLiteral("€ “aspas” – … ™ Œ Ÿ"), "\x80 \x93" "aspas\x94 \x96 \x85 \x99 \x8C \x9F"},
        {QStringLiteral("ª º ° § ¹ ÿ"), "\xAA \xBA \xB0 \xA7 \xB9 \xFF"},
        // Outside the code page: one "?" per character, as Windows writes.
        {QStringLiteral("ā Ω 中 😀"), "? ? ? ?"},
    };
    for (const auto &c : cases) {
        QFile::remove(path());
        sys::TIniFile ini(path());
        ini.WriteString("S", "K", c.text);
        EXPECT_EQ(readAll(path()), "[S]\r\nK=" + c.bytes + "\r\n") << c.text.toStdString();
        if (!c.bytes.contains('?')) {
            EXPECT_EQ(ini.ReadString("S", "K"), c.text) << c.text.toStdString();
        }
    }
}

// Files written by earlier builds and by installers are UTF-8 with LF; ours
// are Windows-1252 with CR LF. Both read the same.
TEST_F(IniFileTest, ReadsUtf8AndWindows1252WithEitherLineEnd)
{
    const QByteArray files[] = {
        "[A]\nNome=Jo\xC3\xA3o\n[B]\nK=\xE2\x82\xAC\n",
        "[A]\r\nNome=Jo\xC3\xA3o\r\n[B]\r\nK=\xE2\x82\xAC\r\n",
        "\xEF\xBB\xBF[A]\r\nNome=Jo\xC3\xA3o\r\n[B]\r\nK=\xE2\x82\xAC",
        "[A]\nNome=Jo\xE3o\n[B]\nK=\x80\n",
        "[A]\r\nNome=Jo\xE3o\r\n[B]\r\nK=\x80\r\n",
        "[A]\r\nNome=Jo\xE3o\r\n[B]\r\nK=\x80",
    };
    for (const QByteArray &file : files) {
        writeAll(path(), file);
        sys::TIniFile ini(path());
        EXPECT_EQ(ini.ReadString("A", "Nome"), QStringLiteral("João")) << file.toHex().constData();
        EXPECT_EQ(ini.ReadString("B", "K"), QStringLiteral("€")) << file.toHex().constData();
        EXPECT_EQ(ini.ReadSections(), QStringList({"A", "B"}));
        EXPECT_EQ(ini.ReadSection("A"), QStringList({"Nome"}));
    }
}

// Every character a byte from 0x20 to 0xFF stands for in Windows-1252,
// alone and after the lead bytes of two-, three- and four-byte UTF-8
// sequences ("Ã©" is C3 A9 in Windows-1252, which is also "é" in UTF-8),
// written into a new file, a Windows-1252 file and an installer's UTF-8
// file: the value reads back as written and the file's other keys keep
// their values.
TEST_F(IniFileTest, EveryByteWrittenReadsBackUnchangedAndOtherKeysStay)
{
    const struct
    {
        const char *what;
        QByteArray file; // before the write; empty: no file
        QList<QPair<QString, QString>> others; // key of [A] and its value
    } files[] = {
        {"no file", QByteArray(), {}},
        {"Windows-1252 file", "[A]\r\nNome=Jo\xE3o\r\n", {{"Nome", QStringLiteral("João")}}},
        {"UTF-8 file with characters Windows-1252 lacks",
            "[A]\nNome=Jo\xC3\xA3o\nMoeda=\xE2\x82\xAC \xE4\xB8\xAD \xC4\x81\n",
            {{"Nome", QStringLiteral("João")}, {"Moeda", QStringLiteral("€ 中 ā")}}},
    };
    // Thousands of writes, each synced to the disk: in memory when the
    // system has a memory folder, so the table takes a moment.
    const QString memoria = QStringLiteral("/dev/shm");
    QTemporaryDir rapida(QFileInfo(memoria).isWritable() ? memoria + QStringLiteral("/tramela-ini-XXXXXX")
                                                         : QDir::tempPath() + QStringLiteral("/tramela-ini-XXXXXX"));
    ASSERT_TRUE(rapida.isValid());
    const auto path = [&] { return rapida.filePath(QStringLiteral("ENV.INI")); };
    // The lead bytes as Windows-1252 characters: Ã (C3), â (E2), ð (F0).
    const QString leads[] = {QString(), QStringLiteral("Ã"), QStringLiteral("â"), QStringLiteral("ð")};
    int checked = 0;
    for (const auto &f : files) {
        for (int b = 0x20; b <= 0xFF; ++b) {
            const QString c = sys::FromWindows1252(QByteArray(1, char(b)));
            for (int lead = 0; lead < 4; ++lead) {
                // The lead byte and as many continuation bytes as it asks for.
                const QString value = QStringLiteral("x") + leads[lead] + QString(c).repeated(qMax(1, lead)) + QStringLiteral("y");
                QFile::remove(path());
                if (!f.file.isEmpty())
                    writeAll(path(), f.file);
                sys::TIniFile(path()).WriteString("S", "K", value);
                const sys::TIniFile ini(path());
                ASSERT_EQ(ini.ReadString("S", "K"), value)
                    << f.what << ", byte " << std::hex << b << ", file " << readAll(path()).toHex().constData();
                for (const auto &[key, other] : f.others)
                    ASSERT_EQ(ini.ReadString("A", key), other)
                        << f.what << ", byte " << std::hex << b << ", file " << readAll(path()).toHex().constData();
                ++checked;
            }
        }
    }
    EXPECT_EQ(checked, 3 * 224 * 4);
    // A file the write leaves in Windows-1252 is still written as Windows
    // writes it.
    QFile::remove(path());
    sys::TIniFile(path()).WriteString("S", "K", QStringLiteral("Jo\u00E3o \u20AC"));
    EXPECT_EQ(readAll(path()), QByteArray("[S]\r\nK=Jo\xE3o \x80\r\n"));
}

TEST_F(IniFileTest, AWriteKeepsOtherLinesAndRewritesTheFileInWindowsForm)
{
    // An earlier build's file: UTF-8, LF, a blank line between sections,
    // comments and a line that is no key.
    writeAll(path(),
        "; configura\xC3\xA7\xC3\xA3o\n"
        "[EnviaSMS]\n"
        "  Usuario = maria  \n"
        "linha sem igual\n"
        "; fim\n"
        "\n"
        "[Outra]\n"
        "X=\xC3\xA9\n");
    sys::TIniFile ini(path());
    ini.WriteString("EnviaSMS", "Senha", "s");
    EXPECT_EQ(readAll(path()),
        QByteArray("; configura\xE7\xE3o\r\n"
                   "[EnviaSMS]\r\n"
                   "  Usuario = maria  \r\n"
                   "linha sem igual\r\n"
                   "; fim\r\n"
                   "Senha=s\r\n"
                   "\r\n"
                   "[Outra]\r\n"
                   "X=\xE9\r\n"));
    ini.WriteString("Nova", "K", "v");
    EXPECT_TRUE(readAll(path()).endsWith("X=\xE9\r\n[Nova]\r\nK=v\r\n"));
    EXPECT_EQ(ini.ReadString("Outra", "X"), QStringLiteral("é"));
    EXPECT_EQ(ini.ReadSection("EnviaSMS"), QStringList({"Usuario", "Senha"}));
}

TEST_F(IniFileTest, EraseSectionAndDeleteKeyRemoveOnlyTheirLines)
{
    writeAll(path(), "[A]\r\nk1=1\r\n; nota\r\nk2=2\r\n[B]\r\nk=3\r\n[C]\r\nk=4\r\n");
    sys::TIniFile ini(path());
    ini.DeleteKey("a", "K1");
    EXPECT_EQ(readAll(path()), QByteArray("[A]\r\n; nota\r\nk2=2\r\n[B]\r\nk=3\r\n[C]\r\nk=4\r\n"));
    ini.EraseSection("b");
    EXPECT_EQ(readAll(path()), QByteArray("[A]\r\n; nota\r\nk2=2\r\n[C]\r\nk=4\r\n"));
    ini.DeleteKey("A", "k2");
    EXPECT_EQ(readAll(path()), QByteArray("[A]\r\n; nota\r\n[C]\r\nk=4\r\n"));
    EXPECT_FALSE(ini.SectionExists("A"));
    // A section that is not there leaves the file untouched, byte for byte.
    writeAll(path(), "[A]\nk=1\n");
    ini.EraseSection("Z");
    ini.DeleteKey("A", "z");
    ini.DeleteKey("Z", "k");
    EXPECT_EQ(readAll(path()), QByteArray("[A]\nk=1\n"));
    ini.EraseSection("A");
    EXPECT_EQ(readAll(path()), QByteArray());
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
