// The table files are really encrypted, and files that are not tables of
// this password are refused with the table's name in the message.
#include "tests/db/DbTestUtil.h"

#include <QFile>
#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace dbtest;

// After one row is written and the table is closed, the raw file must lack the SQLite header and
// must not contain the name or the number in readable form.
TEST(Cipher, TableFileIsEncryptedWithTheSessionPassword)
{
    Folder f;
    db::TTable *t = f.Table("Pacientes", DefPacientes);
    t->Open();
    AddPaciente(*t, "12345678909", "MARIA DA SILVA");
    t->Close();

    // FileName gives the on-disk path that the raw bytes are read from.
    QFile file(t->FileName());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_FALSE(bytes.startsWith("SQLite format 3"));
    EXPECT_FALSE(bytes.contains("MARIA DA SILVA"));
    EXPECT_FALSE(bytes.contains("12345678909"));

    // The cipher library answers, and the row reads back with the password.
    sqlite3 *h = f.database.OpenFile("Pacientes", false);
    sqlite3_stmt *s = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(h, "PRAGMA cipher_version", -1, &s, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
    EXPECT_FALSE(QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(s, 0))).isEmpty());
    sqlite3_finalize(s);
    sqlite3_close(h);
    t->Open();
    EXPECT_EQ(t->FieldByName("Nome")->AsString(), "MARIA DA SILVA");
}

TEST(Cipher, WrongPasswordPlainFileAndGarbageAreRefusedNamingTheTable)
{
    Folder f;
    f.Table("Pacientes", DefPacientes);

    // Wrong password.
    db::TDatabase other;
    // A second database on the same folder with another password opens the very same Pacientes
    // file.
    other.SetDirectory(f.dir.path());
    other.SetPassword("OUTRASENHA");
    db::TTable wrong;
    wrong.SetDatabase(&other);
    wrong.SetTableName("Pacientes");
    try {
        wrong.Open();
        FAIL() << "opened with a wrong password";
    } catch (const db::EDatabaseError &e) {
        EXPECT_TRUE(e.Message().contains("Pacientes")) << e.Message().toStdString();
        EXPECT_TRUE(e.Message().contains("senha")) << e.Message().toStdString();
    }

    // A plain SQLite file in the table's place.
    {
        sqlite3 *h = nullptr;
        // Medicos is written by plain sqlite3 without a key, so it is a valid but unencrypted
        // database.
        ASSERT_EQ(
            sqlite3_open(f.database.TableFileName("Medicos").toUtf8().constData(), &h), SQLITE_OK);
        sqlite3_exec(h, "CREATE TABLE Medicos(x); INSERT INTO Medicos VALUES (1);", nullptr,
            nullptr, nullptr);
        sqlite3_close(h);
    }
    // Not a database at all.
    {
        QFile g(f.database.TableFileName("Config"));
        ASSERT_TRUE(g.open(QIODevice::WriteOnly));
        // 8192 bytes of 'x', a file that is no database at all.
        g.write(QByteArray(8192, 'x'));
    }
    for (const char *name : {"Medicos", "Config"}) {
        db::TTable t;
        t.SetDatabase(&f.database);
        t.SetTableName(name);
        try {
            t.Open();
            FAIL() << name << " opened";
        } catch (const db::EDatabaseError &e) {
            EXPECT_TRUE(e.Message().contains(name)) << e.Message().toStdString();
        }
        // A failed Open must leave the table inactive.
        EXPECT_FALSE(t.Active());
    }
}

TEST(Cipher, MissingTableAndMissingFolderGiveClearErrors)
{
    Folder f;
    db::TTable t;
    t.SetDatabase(&f.database);
    t.SetTableName("Imagens");
    // Exists is false when there is no file. Open must then throw a message naming the table with
    // "não existe".
    EXPECT_FALSE(t.Exists());
    try {
        t.Open();
        FAIL();
    } catch (const db::EDatabaseError &e) {
        EXPECT_TRUE(e.Message().contains("Imagens"));
        EXPECT_TRUE(e.Message().contains("não existe"));
    }
    db::TDatabase gone;
    gone.SetDirectory(f.Path("nao-existe"));
    gone.SetPassword(Password);
    // Opening a database whose directory is missing must throw rather than create the folder
    // silently.
    EXPECT_THROW(gone.Open(), db::EDatabaseError);
}
