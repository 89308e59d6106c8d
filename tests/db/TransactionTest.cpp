// Transactions on a table: the rows posted between the start and the commit
// reach the file together, or none of them does (a rollback, a scope left
// by an error, a close), and the cursor is back on a stored row.
#include "tests/db/DbTestUtil.h"

#include <gtest/gtest.h>
#include <stdexcept>

using namespace dbtest;

namespace {

// The CPFs stored in the file, read through a fresh component (its own
// connection sees only what was committed).
QStringList OnDisk(Folder &f)
{
    db::TTable t;
    t.SetDatabase(&f.database);
    t.SetTableName(QStringLiteral("Pacientes"));
    DefPacientes(t);
    t.Open();
    return Column(t, QStringLiteral("CPF"));
}

} // namespace

TEST(Transaction, RowsLandTogetherOrNotAtAll)
{
    Folder f;
    db::TTable *t = f.Table(QStringLiteral("Pacientes"), DefPacientes);
    t->Open();
    AddPaciente(*t, QStringLiteral("1"), QStringLiteral("ANA"));

    // Rolled back: none of the three, and the cursor on the stored row.
    t->StartTransaction();
    EXPECT_TRUE(t->InTransaction());
    for (const char *cpf : {"2", "3", "4"})
        AddPaciente(*t, QLatin1String(cpf), QStringLiteral("BIA"));
    EXPECT_EQ(OnDisk(f), QStringList {QStringLiteral("1")});
    t->Rollback();
    EXPECT_FALSE(t->InTransaction());
    EXPECT_EQ(Column(*t, QStringLiteral("CPF")), QStringList {QStringLiteral("1")});
    EXPECT_EQ(OnDisk(f), QStringList {QStringLiteral("1")});

    // Committed: all three.
    t->StartTransaction();
    for (const char *cpf : {"2", "3", "4"})
        AddPaciente(*t, QLatin1String(cpf), QStringLiteral("CAIO"));
    t->Commit();
    EXPECT_EQ(OnDisk(f), (QStringList {"1", "2", "3", "4"}));

    // A row refused halfway (its key is taken) takes the rows before it
    // with it when the scope is left by the error.
    try {
        db::TransactionScope escopo(*t);
        AddPaciente(*t, QStringLiteral("5"), QStringLiteral("DANI"));
        AddPaciente(*t, QStringLiteral("2"), QStringLiteral("REPETIDO"));
        escopo.Commit();
        ADD_FAILURE() << "a taken key was posted";
    } catch (const db::EDatabaseError &) {
    }
    EXPECT_FALSE(t->InTransaction());
    EXPECT_EQ(t->State(), db::dsBrowse);
    EXPECT_EQ(Column(*t, QStringLiteral("CPF")), (QStringList {"1", "2", "3", "4"}));
    EXPECT_EQ(OnDisk(f), (QStringList {"1", "2", "3", "4"}));

    // Closing in the middle gives the rows up too.
    t->StartTransaction();
    AddPaciente(*t, QStringLiteral("6"), QStringLiteral("EVA"));
    t->Close();
    t->Open();
    EXPECT_FALSE(t->InTransaction());
    EXPECT_EQ(Column(*t, QStringLiteral("CPF")), (QStringList {"1", "2", "3", "4"}));
    EXPECT_EQ(OnDisk(f), (QStringList {"1", "2", "3", "4"}));
}

TEST(Transaction, StartIsRefusedInsideAnotherOrWithARowBeingEdited)
{
    Folder f;
    db::TTable *t = f.Table(QStringLiteral("Pacientes"), DefPacientes);
    t->Open();
    t->Append();
    EXPECT_THROW(t->StartTransaction(), db::EDatabaseError);
    EXPECT_FALSE(t->InTransaction());
    t->Cancel();
    t->StartTransaction();
    EXPECT_THROW(t->StartTransaction(), db::EDatabaseError);
    t->Append();
    t->FieldByName(QStringLiteral("CPF"))->SetAsString(QStringLiteral("9"));
    t->FieldByName(QStringLiteral("Nome"))->SetAsString(QStringLiteral("ZECA"));
    // A row still being edited is neither committed nor lost by the refusal.
    EXPECT_THROW(t->Commit(), db::EDatabaseError);
    EXPECT_TRUE(t->InTransaction());
    t->Post();
    t->Commit();
    EXPECT_EQ(OnDisk(f), QStringList {QStringLiteral("9")});
}
