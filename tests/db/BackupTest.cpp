// Backup of a list of tables into one file, and a restore that checks the
// whole file before it replaces anything.
#include "platform/db/Backup.h"
#include "tests/db/DbTestUtil.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace dbtest;

namespace {

const QStringList Tables {"Pacientes", "Autorizacoes"};

struct Backups : ::testing::Test
{
    Folder f;
    db::TTable *pac = nullptr;
    db::TTable *aut = nullptr;

    void SetUp() override
    {
        pac = f.Table("Pacientes", DefPacientes);
        aut = f.Table("Autorizacoes", DefAutorizacoes);
        pac->Open();
        AddPaciente(*pac, "1", "ANA");
        AddPaciente(*pac, "2", "BIA");
        aut->Open();
        for (int i = 0; i < 500; ++i) {
            aut->Append();
            aut->FieldByName("Nro_Autorizacao")->SetAsString(QString::number(i));
            aut->Post();
        }
        pac->Close();
        aut->Close();
    }

    int count(db::TTable *t)
    {
        t->Open();
        const int n = t->RecordCount();
        t->Close();
        return n;
    }

    void changeTables()
    {
        pac->Open();
        AddPaciente(*pac, "3", "CAIO");
        pac->Close();
        aut->EmptyTable();
    }
};

} // namespace

TEST_F(Backups, RoundTripPutsEveryTableBack)
{
    const QString file = f.Path("Tramela.bkp");
    QList<int> progress;
    f.database.Backup(
        file, QStringLiteral("Cópia Segurança Tramela"), 6, Tables, [&](int p) { progress << p; });
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.last(), 100);
    const db::TBackupInfo info = db::ReadBackupInfo(file);
    EXPECT_EQ(info.Description, QStringLiteral("Cópia Segurança Tramela"));
    EXPECT_EQ(info.Tables, Tables);

    changeTables();
    EXPECT_EQ(count(pac), 3);
    EXPECT_EQ(count(aut), 0);
    f.database.Restore(file, Tables);
    EXPECT_EQ(count(pac), 2);
    EXPECT_EQ(count(aut), 500);
    // Saving over an existing backup replaces it.
    f.database.Backup(file, "outra", 6, {"Pacientes"});
    EXPECT_EQ(db::ReadBackupInfo(file).Tables, QStringList {"Pacientes"});
}

TEST_F(Backups, OpenTablesAreRefused)
{
    pac->Open();
    EXPECT_THROW(f.database.Backup(f.Path("x.bkp"), "", 6, Tables), db::EDatabaseError);
    EXPECT_FALSE(QFile::exists(f.Path("x.bkp")));
}

TEST_F(Backups, DamagedTruncatedForeignOrIncompleteFilesChangeNothing)
{
    const QString good = f.Path("Tramela.bkp");
    f.database.Backup(good, "d", 6, Tables);
    QFile g(good);
    ASSERT_TRUE(g.open(QIODevice::ReadOnly));
    const QByteArray bytes = g.readAll();
    g.close();

    // Another installation's password.
    Folder other;
    other.database.SetPassword("OUTRA");
    db::TTable *op = other.Table("Pacientes", DefPacientes);
    db::TTable *oa = other.Table("Autorizacoes", DefAutorizacoes);
    (void)op;
    (void)oa;
    const QString foreign = f.Path("outra.bkp");
    other.database.Backup(foreign, "d", 6, Tables);

    QByteArray flipped = bytes;
    flipped[bytes.size() * 2 / 3] = char(flipped[bytes.size() * 2 / 3] ^ 0x40);
    QByteArray lastTableFlipped = bytes;
    lastTableFlipped[bytes.size() - 20] = char(lastTableFlipped[bytes.size() - 20] ^ 0x01);
    struct Case
    {
        const char *name;
        QByteArray content;
    };
    const QList<Case> cases = {
        {"flipped.bkp", flipped},
        {"lastflipped.bkp", lastTableFlipped},
        {"truncated.bkp", bytes.left(bytes.size() - 7)},
        {"half.bkp", bytes.left(bytes.size() / 2)},
        {"trailing.bkp", bytes + "x"},
        {"text.bkp", QByteArray("isto não é uma cópia de segurança")},
        {"empty.bkp", QByteArray()},
    };
    changeTables();
    for (const Case &c : cases) {
        QFile w(f.Path(c.name));
        ASSERT_TRUE(w.open(QIODevice::WriteOnly));
        w.write(c.content);
        w.close();
        try {
            f.database.Restore(f.Path(c.name), Tables);
            ADD_FAILURE() << "restored " << c.name;
        } catch (const db::EDatabaseError &e) {
            EXPECT_TRUE(e.Message().contains("Nenhuma tabela foi alterada"))
                << c.name << ": " << e.Message().toStdString();
        }
        EXPECT_EQ(count(pac), 3) << c.name;
        EXPECT_EQ(count(aut), 0) << c.name;
    }
    EXPECT_THROW(f.database.Restore(foreign, Tables), db::EDatabaseError);
    EXPECT_THROW(f.database.Restore(f.Path("nao-existe.bkp"), Tables), db::EDatabaseError);
    EXPECT_THROW(
        f.database.Restore(good, {"Pacientes", "Autorizacoes", "Medicos"}), db::EDatabaseError);
    EXPECT_EQ(count(pac), 3);
    EXPECT_EQ(count(aut), 0);
    // No leftovers of the attempts in the folder.
    const QStringList left = QDir(f.dir.path()).entryList({"*.restaurando*", "*.anterior*"});
    EXPECT_TRUE(left.isEmpty()) << left.join(",").toStdString();
    // And the sound file still restores.
    f.database.Restore(good, Tables);
    EXPECT_EQ(count(aut), 500);
}
