// Create, upgrade and restructure keep the data of the fields that keep
// their name; repair rebuilds indexes and, on a damaged file, recovers what
// can still be read.
#include "tests/db/DbTestUtil.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace dbtest;

namespace {

// Opens the table, appends n rows and closes it again, so later steps find it closed. Row i gets a
// 15-digit zero-padded number (i = 7 gives "000000000000007"), quantity i, a currency of raw i *
// 1234 and a date of 1 January 2024 plus i % 300 days.
void Fill(db::TTable &t, int n)
{
    t.Open();
    for (int i = 0; i < n; ++i) {
        t.Append();
        t.FieldByName("Nro_Autorizacao")
            ->SetAsString(QStringLiteral("%1").arg(i, 15, 10, QLatin1Char('0')));
        t.FieldByName("Nome_Paciente")
            ->SetAsString(QStringLiteral("PACIENTE %1 COM UM NOME BEM COMPRIDO").arg(i));
        t.FieldByName("Qtd_Autorizada")->SetAsInteger(i);
        t.FieldByName("Valor_MS")->SetAsCurrency(Currency::FromRaw(i * 1234));
        t.FieldByName("Data_Autorizacao")->SetAsDate(QDate(2024, 1, 1).addDays(i % 300));
        t.Post();
    }
    t.Close();
}

// Damages a few pages in the middle of a table file.
void ScribbleOverMiddlePages(const QString &fileName)
{
    // The write starts 100 bytes into the middle 4096-byte block. For a 163840-byte file that is
    // block 20, at offset 82020. Its 3 * 4096 bytes of one fixed byte then reach into a fourth
    // block.
    const qint64 size = QFileInfo(fileName).size();
    QFile file(fileName);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    file.seek((size / 4096 / 2) * 4096 + 100);
    file.write(QByteArray(3 * 4096, '\x5a'));
}

} // namespace

TEST(Restructure, FieldsKeepingTheirNameKeepTheirData)
{
    Folder f;
    db::TTable *t = f.Table("Autorizacoes", DefAutorizacoes);
    // Five rows under the old layout; the checks below look at row 4.
    Fill(*t, 5);

    // New layout: a field dropped, one added, one shortened, one turned
    // into text, one text turned into a number, an index added.
    auto &d = t->FieldDefs();
    d.Clear();
    // Shortened to 10 characters, so row 4's "PACIENTE 4 COM UM NOME BEM COMPRIDO" comes back as
    // "PACIENTE 4".
    d.Add("Nome_Paciente", db::ftString, 10);
    d.Add("Nro_Autorizacao", db::ftString, 19);
    d.Add("Observacao", db::ftMemo);
    // The integer becomes text of up to 5 characters, so row 4's quantity reads "4".
    d.Add("Qtd_Autorizada", db::ftString, 5);
    d.Add("Valor_MS", db::ftCurrency);
    // The fourth argument marks the field required, as the check on FieldDefs()[5] expects.
    d.Add("Data_Autorizacao", db::ftDate, 0, true);
    t->IndexDefs().Clear();
    t->IndexDefs().Add("IndQtd", "Qtd_Autorizada", db::ixCaseInsensitive);
    t->IndexDefs().Add("IndNome", "Nome_Paciente", db::ixCaseInsensitive);
    // Both calls run while the table is closed, as Fill left it.
    t->UpgradeTable();
    t->AlterTable();
    t->Open();
    ASSERT_EQ(t->FieldCount(), 6);
    EXPECT_EQ(t->FieldDefs()[0].Name, "Nome_Paciente");
    EXPECT_TRUE(t->FieldDefs()[5].Required);
    EXPECT_EQ(t->IndexDefs().IndexOf("IndQtd") >= 0, true);
    EXPECT_EQ(t->RecordCount(), 5);
    t->Last();
    EXPECT_EQ(t->FieldByName("Nome_Paciente")->AsString(), "PACIENTE 4");
    EXPECT_EQ(t->FieldByName("Qtd_Autorizada")->AsString(), "4");
    EXPECT_EQ(t->FieldByName("Valor_MS")->AsCurrency().Raw(), 4 * 1234);
    EXPECT_TRUE(t->FieldByName("Observacao")->IsNull());
    // A name the new layout lacks gives null, not an error.
    EXPECT_EQ(t->FindField("Tipo"), nullptr);
    t->Close();

    // Back, text to number again: the numbers survive the round trip.
    auto &e = t->FieldDefs();
    e.Clear();
    e.Add("Nro_Autorizacao", db::ftString, 19);
    // Text back to integer: the "4" stored as text reads as 4 again.
    e.Add("Qtd_Autorizada", db::ftInteger);
    t->IndexDefs().Clear();
    t->AlterTable();
    t->Open();
    t->Last();
    EXPECT_EQ(t->FieldByName("Qtd_Autorizada")->AsInteger(), 4);
    t->First(); // stored order kept
    EXPECT_EQ(t->FieldByName("Nro_Autorizacao")->AsString(), "000000000000000");
}

TEST(Restructure, UnchangedDefinitionsLeaveTheFileAlone)
{
    Folder f;
    db::TTable *t = f.Table("Autorizacoes", DefAutorizacoes);
    Fill(*t, 3);
    // The file's modification time is compared after AlterTable runs with the very same
    // definitions.
    const QDateTime before = QFileInfo(t->FileName()).lastModified();
    DefAutorizacoes(*t);
    t->AlterTable();
    EXPECT_EQ(QFileInfo(t->FileName()).lastModified(), before);
}

TEST(Restructure, NewKeyTheDataViolatesChangesNothing)
{
    Folder f;
    db::TTable *t = f.Table("Pacientes", DefPacientes);
    t->Open();
    AddPaciente(*t, "1", "ANA", "Recife");
    AddPaciente(*t, "2", "BIA", "Recife");
    t->Close();
    // A unique key on Cidade, which both rows share ("Recife"), so the data breaks it.
    t->IndexDefs().Add("IndCidade", "Cidade", db::ixUnique);
    try {
        t->AlterTable();
        // Reached only if AlterTable did not throw.
        FAIL();
    } catch (const db::EKeyViolation &e) {
        EXPECT_TRUE(e.Message().contains("Cidade")) << e.Message().toStdString();
    }
    t->Open();
    EXPECT_EQ(t->RecordCount(), 2);
    // After the refusal the added index definition is gone and both rows remain.
    EXPECT_EQ(t->IndexDefs().IndexOf("IndCidade"), -1);
}

TEST(Restructure, CreateRefusesExistingFileAndBadDefinitions)
{
    Folder f;
    db::TTable *t = f.Table("Pacientes", DefPacientes);
    EXPECT_THROW(t->CreateTable(), db::EDatabaseError);
    db::TTable *u = f.Table("Medicos", DefPacientes, false);
    // The index names a field the definitions lack, so creation must fail without leaving a file
    // behind.
    u->IndexDefs().Add("IndX", "NaoExiste");
    EXPECT_THROW(u->CreateTable(), db::EDatabaseError);
    EXPECT_FALSE(u->Exists()); // no half-made file left
}

TEST(Repair, SoundTableReportsProgressAndKeepsEveryRow)
{
    Folder f;
    db::TTable *t = f.Table("Autorizacoes", DefAutorizacoes);
    Fill(*t, 50);
    QList<int> percents;
    // Each reported percent is kept, so the test can check that the list is not empty and ends at
    // 100.
    t->OnRepairProgress = [&](const QString &, int p) { percents << p; };
    EXPECT_TRUE(t->RepairTable(true));
    ASSERT_FALSE(percents.isEmpty());
    EXPECT_EQ(percents.last(), 100);
    t->Open();
    EXPECT_EQ(t->RecordCount(), 50);
}

TEST(Repair, DamagedFileRecoversWhatCanBeReadAndDamagedBackupIsRefused)
{
    Folder f;
    db::TTable *t = f.Table("Autorizacoes", DefAutorizacoes);
    // A second table with one row, checked at the end to show that repair touched only the damaged
    // file.
    db::TTable *p = f.Table("Pacientes", DefPacientes);
    p->Open();
    AddPaciente(*p, "1", "ANA");
    p->Close();
    Fill(*t, 3000);
    // More than 40 blocks, so the middle blocks hit by the scribble hold rows.
    ASSERT_GT(QFileInfo(t->FileName()).size(), 40 * 4096);
    ScribbleOverMiddlePages(t->FileName());
    // Reading reaches the damage: a clear error naming the table.
    t->Open();
    try {
        int n = 0;
        t->First();
        while (!t->Eof()) {
            t->FieldByName("Nome_Paciente")->AsString();
            t->Next();
            ++n;
        }
        // A full walk or a Last in name order must meet the damage; getting past both ends in
        // ADD_FAILURE.
        t->SetIndexFieldNames("Nome_Paciente");
        t->Last();
        ADD_FAILURE() << "read " << n << " rows through damage";
    } catch (const db::EDatabaseError &e) {
        EXPECT_TRUE(e.Message().contains("Autorizacoes")) << e.Message().toStdString();
        EXPECT_TRUE(e.Message().contains("danificado")) << e.Message().toStdString();
    }
    t->Close();

    int last = -1;
    t->OnRepairProgress = [&](const QString &, int percent) { last = percent; };
    // False means damage was found; the damaged file is kept beside the table with a ".danificado"
    // suffix.
    EXPECT_FALSE(t->RepairTable(true)); // damage found
    EXPECT_EQ(last, 100);
    EXPECT_TRUE(QFile::exists(t->FileName() + ".danificado"));
    t->Open();
    const int kept = t->RecordCount();
    // Some rows are lost to the damage, but most of the 3000 come back.
    EXPECT_GT(kept, 2500);
    EXPECT_LT(kept, 3000);
    // What came back reads whole, in every order.
    EXPECT_EQ(Column(*t, "Nro_Autorizacao").size(), kept);
    t->SetIndexFieldNames("Nome_Paciente");
    EXPECT_EQ(Column(*t, "Nro_Autorizacao").size(), kept);
    // Row 2999, the last one appended, lies past the damaged blocks and must come back.
    EXPECT_TRUE(
        t->Locate("Nro_Autorizacao", QStringLiteral("%1").arg(2999, 15, 10, QLatin1Char('0'))));
    t->Close();
    // The other table was not touched.
    p->Open();
    EXPECT_EQ(p->RecordCount(), 1);
}

TEST(Repair, DamagedFileGivesItsRowsWholeUnderTheTablesNewerLayout)
{
    Folder f;
    db::TTable *t = f.Table("Autorizacoes", DefAutorizacoes);
    Fill(*t, 3000);
    ScribbleOverMiddlePages(t->FileName());
    // The program's layout has a field the damaged file never had.
    t->FieldDefs().Add("Observacao", db::ftString, 30);
    EXPECT_FALSE(t->RepairTable(true));
    t->Open();
    EXPECT_GT(t->RecordCount(), 2500);
    // The first two rows and the last are checked field by field.
    for (int i : {0, 1, 2999}) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(
            t->Locate("Nro_Autorizacao", QStringLiteral("%1").arg(i, 15, 10, QLatin1Char('0'))));
        EXPECT_EQ(t->FieldByName("Nome_Paciente")->AsString(),
            QStringLiteral("PACIENTE %1 COM UM NOME BEM COMPRIDO").arg(i));
        EXPECT_EQ(t->FieldByName("Qtd_Autorizada")->AsInteger(), i);
        EXPECT_EQ(t->FieldByName("Valor_MS")->AsCurrency().Raw(), i * 1234);
        EXPECT_EQ(t->FieldByName("Data_Autorizacao")->AsDate(), QDate(2024, 1, 1).addDays(i % 300));
        // Empty fields stay empty, not empty texts.
        EXPECT_TRUE(t->FieldByName("Cupom_Fiscal")->IsNull());
        EXPECT_TRUE(t->FieldByName("Observacao")->IsNull());
    }
}
