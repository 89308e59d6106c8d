// Backup of a list of tables into one file, and a restore that checks the
// whole file before it replaces anything.
#include "platform/db/Backup.h"
#include "tests/db/DbTestUtil.h"

#include "platform/db/Sql.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <zlib.h>

using namespace dbtest;

namespace {

// The table list passed to every Backup and Restore call below. Both names are tables that the
// fixture creates, so restoring this list reaches every fixture table.
const QStringList Tables {"Pacientes", "Autorizacoes"};

// Each test gets a fresh Folder with Pacientes holding 2 rows and Autorizacoes holding 500 rows.
// Both tables are closed when a test starts, and that matters because Backup refuses a table that
// is open.
struct Backups : ::testing::Test
{
    Folder f;
    // Both pointers stay null until SetUp fills them from f.Table.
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
        // The keys run from "0" to "499". Restore checks later compare against this count of 500.
        for (int i = 0; i < 500; ++i) {
            aut->Append();
            aut->FieldByName("Nro_Autorizacao")->SetAsString(QString::number(i));
            aut->Post();
        }
        // The tables are closed here so the first Backup of each test finds no open table.
        pac->Close();
        aut->Close();
    }

    // The table is opened only for the count and closed again, so the next Backup or Restore never
    // meets it open.
    int count(db::TTable *t)
    {
        t->Open();
        const int n = t->RecordCount();
        t->Close();
        return n;
    }

    // Moves both tables away from the backed-up state, to 3 and 0 rows. Afterwards, counts of 2
    // and 500 prove that a restore happened, while 3 and 0 prove that nothing was replaced.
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
    // The callback receives each progress value. Only the final one, 100, is checked.
    f.database.Backup(
        file, QStringLiteral("Cópia Segurança Tramela"), 6, Tables, [&](int p) { progress << p; });
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.last(), 100);
    // Reads the description and the table list back from the heading, without restoring anything.
    const db::TBackupInfo info = db::ReadBackupInfo(file);
    EXPECT_EQ(info.Description, QStringLiteral("Cópia Segurança Tramela"));
    EXPECT_EQ(info.Tables, Tables);

    changeTables();
    EXPECT_EQ(count(pac), 3);
    EXPECT_EQ(count(aut), 0);
    // Restore brings both tables back to their exact backed-up row counts, undoing changeTables.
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
    // The open Pacientes table makes Backup throw, and the destination file must not be created.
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
    // A folder with a different password makes a well-formed backup that belongs to another key.
    // Its tables are created only so that its Backup has both tables to write.
    other.database.SetPassword("OUTRA");
    db::TTable *op = other.Table("Pacientes", DefPacientes);
    db::TTable *oa = other.Table("Autorizacoes", DefAutorizacoes);
    (void)op;
    (void)oa;
    const QString foreign = f.Path("outra.bkp");
    other.database.Backup(foreign, "d", 6, Tables);

    QByteArray flipped = bytes;
    // Flips bit 0x40 of the byte two thirds into the file, so a file of 9000 bytes gets byte 6000
    // changed, past the heading.
    flipped[bytes.size() * 2 / 3] = char(flipped[bytes.size() * 2 / 3] ^ 0x40);
    QByteArray lastTableFlipped = bytes;
    // A change 20 bytes from the end damages only the last block. Restore must still leave every
    // table untouched, so all blocks have to be checked before any table is replaced.
    lastTableFlipped[bytes.size() - 20] = char(lastTableFlipped[bytes.size() - 20] ^ 0x01);
    struct Case
    {
        const char *name;
        QByteArray content;
    };
    // Covers a changed bit, losing 7 bytes, losing half the file, one extra byte, plain text and
    // an empty file.
    const QList<Case> cases = {
        {"flipped.bkp", flipped},
        {"lastflipped.bkp", lastTableFlipped},
        {"truncated.bkp", bytes.left(bytes.size() - 7)},
        {"half.bkp", bytes.left(bytes.size() / 2)},
        {"trailing.bkp", bytes + "x"},
        {"text.bkp", QByteArray("isto não é uma cópia de segurança")},
        {"empty.bkp", QByteArray()},
    };
    // The tables are put in the 3-and-0 state before the attempts, so that any replacement would
    // show in the counts.
    changeTables();
    for (const Case &c : cases) {
        QFile w(f.Path(c.name));
        ASSERT_TRUE(w.open(QIODevice::WriteOnly));
        w.write(c.content);
        w.close();
        try {
            f.database.Restore(f.Path(c.name), Tables);
            // Reaching this line means a bad file was accepted. ADD_FAILURE records that without
            // leaving the loop, so the remaining cases still run.
            ADD_FAILURE() << "restored " << c.name;
        } catch (const db::EDatabaseError &e) {
            // Every refusal must carry the phrase "Nenhuma tabela foi alterada", not just any
            // error.
            EXPECT_TRUE(e.Message().contains("Nenhuma tabela foi alterada"))
                << c.name << ": " << e.Message().toStdString();
        }
        EXPECT_EQ(count(pac), 3) << c.name;
        EXPECT_EQ(count(aut), 0) << c.name;
    }
    // Three more refusals: another password's file, a missing file, and a request for Medicos,
    // which the backup does not hold.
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

namespace {

// Returns an empty array when the file cannot be opened.
QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Adds up the on-disk sizes of the listed tables' files. QFileInfo reports 0 for a missing file.
qint64 TableBytes(Folder &f, const QStringList &tables)
{
    qint64 n = 0;
    for (const QString &t : tables)
        n += QFileInfo(f.database.TableFileName(t)).size();
    return n;
}

} // namespace

TEST_F(Backups, TheBackupIsCompressedAndHoldsNothingInTheClear)
{
    // Rows like the counter's: repeated names, numbers and dates compress
    // well once they are out of the cipher.
    aut->Open();
    // Adds 3000 rows that reuse 50 patient names and one medicine. With the fixture's 500,
    // Autorizacoes ends at 3500 rows.
    for (int i = 0; i < 3000; ++i) {
        aut->Append();
        aut->FieldByName("Nro_Autorizacao")->SetAsString(QStringLiteral("%1").arg(100000 + i));
        aut->FieldByName("Nome_Paciente")->SetAsString(QStringLiteral("MARCADOR PACIENTE %1").arg(i % 50));
        aut->FieldByName("Medicamento")->SetAsString(QStringLiteral("LOSARTANA POTASSICA 50MG"));
        aut->Post();
    }
    aut->Close();
    const QString file = f.Path("Tramela.bkp");
    f.database.Backup(file, "d", 6, Tables);
    const QByteArray bytes = ReadAll(file);
    const qint64 tables = TableBytes(f, Tables);
    // The backup must be under 30% of the tables' size. For example, 1,000,000 bytes of tables
    // allows at most 299,999 bytes.
    EXPECT_LT(bytes.size(), tables * 30 / 100) << bytes.size() << " of " << tables;
    EXPECT_FALSE(bytes.contains("MARCADOR")) << "patient data in the clear";
    EXPECT_FALSE(bytes.contains("LOSARTANA"));
    // The SQLite file header must not appear either, so the table files are not copied in as they
    // stand.
    EXPECT_FALSE(bytes.contains("SQLite format 3"));
    // Nor in a clear zlib stream: nothing after the heading inflates.
    for (qint64 at = bytes.indexOf("\x78\x9c"); at >= 0; at = bytes.indexOf("\x78\x9c", at + 1)) {
        // Each offset holding the zlib default-compression header bytes is tried as the start of a
        // stream. The output buffer holds 4096 bytes.
        QByteArray out(4096, '\0');
        uLongf n = uLongf(out.size());
        // On input, used is the number of bytes from the offset to the end. uncompress2 rewrites
        // it with the number it consumed.
        uLong used = uLong(bytes.size() - at);
        const int rc = uncompress2(reinterpret_cast<Bytef *>(out.data()), &n,
            reinterpret_cast<const Bytef *>(bytes.constData() + at), &used);
        // Z_OK would mean a complete zlib stream decodes cleanly from this offset.
        EXPECT_NE(rc, Z_OK) << "a clear zlib stream at " << at;
        // Z_BUF_ERROR alone can happen by chance. It counts as a failure only when more than 64
        // bytes of output were produced first.
        if (rc == Z_BUF_ERROR && n > 64)
            ADD_FAILURE() << "clear data inflates at " << at;
    }

    changeTables();
    f.database.Restore(file, Tables);
    EXPECT_EQ(count(aut), 3500);
    aut->Open();
    // Key "102999" is row i = 2999, and 2999 % 50 = 49, which gives "MARCADOR PACIENTE 49".
    EXPECT_TRUE(aut->Locate("Nro_Autorizacao", "102999"));
    EXPECT_EQ(aut->FieldByName("Nome_Paciente")->AsString(), "MARCADOR PACIENTE 49");
    aut->Close();
    // The restored files are sound tables of this password.
    for (const QString &t : Tables) {
        sqlite3 *h = f.database.OpenFile(t, false);
        // integrity_check answers "ok" only when the file reads back as a sound database through
        // this folder's password.
        EXPECT_EQ(db::detail::Scalar(h, "PRAGMA integrity_check", {}, t).toString(), "ok") << t.toStdString();
        sqlite3_close_v2(h);
    }
}

// A backup restored under another password must fail with a message naming the password ("senha"),
// not damage, and must still change nothing.
TEST_F(Backups, AnotherPasswordIsToldApartFromDamage)
{
    const QString file = f.Path("Tramela.bkp");
    f.database.Backup(file, "d", 6, Tables);
    Folder other;
    other.database.SetPassword("OUTRA");
    other.Table("Pacientes", DefPacientes);
    other.Table("Autorizacoes", DefAutorizacoes);
    try {
        other.database.Restore(file, Tables);
        FAIL() << "restored with another password";
    } catch (const db::EDatabaseError &e) {
        EXPECT_TRUE(e.Message().contains("senha")) << e.Message().toStdString();
        EXPECT_TRUE(e.Message().contains("Nenhuma tabela foi alterada")) << e.Message().toStdString();
    }
}

TEST_F(Backups, ADamagedTablePageStopsTheBackupWithItsName)
{
    const QString path = f.database.TableFileName("Autorizacoes");
    {
        QFile t(path);
        ASSERT_TRUE(t.open(QIODevice::ReadWrite));
        // Writes "estragado" at offset 3 * 4096 + 100 = 12388 in the Autorizacoes file. Backup
        // must then fail naming that table and "Reorganizar", and must leave no x.bkp behind.
        t.seek(3 * 4096 + 100);
        t.write("estragado");
    }
    try {
        f.database.Backup(f.Path("x.bkp"), "d", 6, Tables);
        FAIL() << "a damaged table was backed up";
    } catch (const db::EDatabaseError &e) {
        EXPECT_TRUE(e.Message().contains("Autorizacoes")) << e.Message().toStdString();
        EXPECT_TRUE(e.Message().contains("Reorganizar")) << e.Message().toStdString();
    }
    EXPECT_FALSE(QFile::exists(f.Path("x.bkp")));
}

TEST_F(Backups, BlocksCannotBeMovedBetweenTablesOrFiles)
{
    // Two backups of the same tables: a block of one put into the other
    // fails its check, as does swapping the two tables' blocks in one file.
    const QString a = f.Path("a.bkp");
    const QString b = f.Path("b.bkp");
    f.database.Backup(a, "d", 6, Tables);
    f.database.Backup(b, "d", 6, Tables);
    const QByteArray ba = ReadAll(a);
    const QByteArray bb = ReadAll(b);
    ASSERT_GT(ba.size(), 0);
    // b's heading with a's blocks.
    const db::TBackupInfo info = db::ReadBackupInfo(a);
    // The heading arithmetic below depends on exactly these two names in this order.
    ASSERT_EQ(info.Tables, Tables);
    // Heading: magic, version, description, time, count, per table its
    // name, size and salt, then pages per block, the salt and the key check.
    int heading = 12 + 4 + (4 + 1) + 8 + 4 + 4 + 16 + 16;
    for (const QString &t : Tables)
        heading += 4 + int(t.toUtf8().size()) + 8 + 16;
    // The size of the block record at `at` (little-endian u32).
    const auto recordSize = [](const QByteArray &x, int at) {
        return quint32(quint8(x[at])) | quint32(quint8(x[at + 1])) << 8
            | quint32(quint8(x[at + 2])) << 16 | quint32(quint8(x[at + 3])) << 24;
    };
    // Together these two checks show the offset lands on a real record length, not just any bytes.
    ASSERT_GT(recordSize(ba, heading), 16u) << "the first block follows the heading";
    ASSERT_LT(recordSize(ba, heading), quint32(ba.size()));
    // Both files have equal headings in length because the description and tables match. The
    // splice therefore lines up, and only a block-to-file binding can make Restore refuse it.
    const QByteArray mixed = bb.left(heading) + ba.mid(heading);
    QFile w(f.Path("mixed.bkp"));
    ASSERT_TRUE(w.open(QIODevice::WriteOnly));
    w.write(mixed);
    w.close();
    changeTables();
    EXPECT_THROW(f.database.Restore(f.Path("mixed.bkp"), Tables), db::EDatabaseError);
    EXPECT_EQ(count(pac), 3);
    // a's own two blocks (one per table) in each other's place.
    const int first = heading;
    // The second record starts after the first's 4-byte length plus its stated size.
    const int second = first + 4 + int(recordSize(ba, first));
    ASSERT_LT(second + 4, ba.size());
    const QByteArray block0 = ba.mid(first, second - first);
    const QByteArray block1 = ba.mid(second, 4 + int(recordSize(ba, second)));
    // Swaps the two blocks and keeps whatever follows the second one. The total size is asserted
    // unchanged.
    const QByteArray swapped = ba.left(first) + block1 + block0 + ba.mid(second + block1.size());
    ASSERT_EQ(swapped.size(), ba.size());
    QFile s(f.Path("swapped.bkp"));
    ASSERT_TRUE(s.open(QIODevice::WriteOnly));
    s.write(swapped);
    s.close();
    EXPECT_THROW(f.database.Restore(f.Path("swapped.bkp"), Tables), db::EDatabaseError);
    EXPECT_EQ(count(pac), 3);
    // After both refusals, b itself still restores the fixture's 2 patients.
    f.database.Restore(b, Tables);
    EXPECT_EQ(count(pac), 2);
}

// What a stopped restore leaves, found when the tables open again with no
// restore mark: the new files it was writing and an old table it had set
// aside beside its own file go. An old table whose own file is missing is
// the only copy of that table there is: it is kept, byte for byte.
TEST_F(Backups, LeftoversOfAStoppedRestoreGoButALoneOldTableIsKept)
{
    // Builds a stopped restore's leftovers by hand. Pacientes exists only as ".anterior", while
    // Autorizacoes keeps its own file, a ".anterior" copy and half-written ".restaurando" files.
    const QString pacientes = f.database.TableFileName("Pacientes");
    const QString autorizacoes = f.database.TableFileName("Autorizacoes");
    const QByteArray velha = ReadAll(pacientes);
    ASSERT_FALSE(velha.isEmpty());
    ASSERT_TRUE(QFile::rename(pacientes, pacientes + ".anterior"));
    ASSERT_TRUE(QFile::copy(autorizacoes, autorizacoes + ".anterior"));
    for (const QString &sobra : {autorizacoes + ".restaurando", autorizacoes + ".restaurando-wal"}) {
        QFile w(sobra);
        ASSERT_TRUE(w.open(QIODevice::WriteOnly));
        w.write("meio escrito");
    }
    // With no restauracao.pendente mark, Open must treat these files as leftovers and not as a
    // restore to undo.
    ASSERT_FALSE(QFileInfo::exists(f.Path("restauracao.pendente")));

    f.database.Close();
    // Reopening the database is what triggers the cleanup.
    f.database.Open();

    // The lone old table stays byte for byte under its ".anterior" name and is not renamed back to
    // the table file.
    EXPECT_EQ(ReadAll(pacientes + ".anterior"), velha) << "the only copy of Pacientes was lost";
    EXPECT_FALSE(QFileInfo::exists(pacientes));
    const QStringList sobras = QDir(f.dir.path()).entryList({"Autorizacoes*"}, QDir::Files);
    // Only the table's own ".tdb" file remains, and it still holds the fixture's 500 rows.
    EXPECT_EQ(sobras, QStringList {"Autorizacoes.tdb"});
    EXPECT_EQ(count(aut), 500);
}

// A backup file that cannot be made or opened is named with the cause in
// Portuguese, taken from the system's error; nothing is changed.
TEST_F(Backups, AFileThatCannotBeMadeOrOpenedIsToldWhyInPortuguese)
{
    // A folder named like a backup file makes both Backup and Restore meet a directory.
    ASSERT_TRUE(QDir().mkpath(f.Path("pasta.bkp")));
    enum Operation { Backup, Restore, Information, Recovery };
    // In these templates, %1 is the path with native separators and %2 is the cause.
    const QString criar = QStringLiteral("Não foi possível criar a cópia de segurança \"%1\": %2.");
    const QString abrir = QStringLiteral("Não foi possível abrir a cópia de segurança \"%1\": %2.");
    // The mark of an interrupted restore that is a folder: it cannot be read.
    const QString marca = f.Path("restauracao.pendente");
    const struct
    {
        const char *caso;
        Operation operacao;
        QString arquivo;
        QString mensagem;
        QString causa;
    } casos[] = {
        {"backup into a missing folder", Backup, f.Path("nao/existe/x.bkp"), criar,
            QStringLiteral("a pasta não existe")},
        {"backup onto a folder", Backup, f.Path("pasta.bkp"), criar,
            QStringLiteral("uma pasta ocupa o lugar do arquivo")},
        {"restore of a missing file", Restore, f.Path("nao-existe.bkp"), abrir,
            QStringLiteral("o arquivo não existe")},
        {"restore of a folder", Restore, f.Path("pasta.bkp"), abrir,
            QStringLiteral("uma pasta ocupa o lugar do arquivo")},
        {"information of a missing file", Information, f.Path("nao-existe.bkp"), abrir,
            QStringLiteral("o arquivo não existe")},
        {"an interrupted restore's mark that is a folder", Recovery, f.dir.path(),
            QStringLiteral("Uma restauração de cópia de segurança foi interrompida e não pôde ser "
                           "desfeita: %2. As tabelas antigas estão na pasta \"%1\" com o final "
                           "\".anterior\"."),
            QStringLiteral("uma pasta ocupa o lugar do arquivo")},
    };
    // In the Recovery case, the mark is first created as a folder so that it cannot be read. The
    // mark is removed after every case so later cases do not see it.
    for (const auto &c : casos) {
        SCOPED_TRACE(c.caso);
        QString mensagem;
        try {
            if (c.operacao == Backup)
                f.database.Backup(c.arquivo, "d", 6, Tables);
            else if (c.operacao == Restore)
                f.database.Restore(c.arquivo, Tables);
            else if (c.operacao == Information)
                db::ReadBackupInfo(c.arquivo);
            else if (QDir().mkpath(marca))
                db::RecoverInterruptedRestore(c.arquivo);
        } catch (const db::EDatabaseError &e) {
            mensagem = e.Message();
        }
        // If nothing was thrown, mensagem stays empty and this exact comparison fails.
        EXPECT_EQ(mensagem, c.mensagem.arg(QDir::toNativeSeparators(c.arquivo), c.causa));
        EXPECT_EQ(count(pac), 2);
        EXPECT_EQ(count(aut), 500);
        QDir(marca).removeRecursively();
    }
    // The backup onto pasta.bkp must not have written anything into that folder.
    EXPECT_TRUE(QDir(f.Path("pasta.bkp")).isEmpty());
}
