// An empty key part is a key value like any other: a unique key takes at
// most one row whatever parts of it are empty (a second settings row with
// an empty CNPJ, two receipts with an empty number are refused).
#include "platform/db/Sql.h"
#include "tests/db/DbTestUtil.h"

#include <gtest/gtest.h>

using namespace dbtest;

namespace {

// A receipt-like table: one key field, not required.
void DefRecibos(db::TDataSet &t)
{
    using namespace db;
    t.FieldDefs().Clear();
    t.FieldDefs().Add("Numero", ftString, 20);
    t.FieldDefs().Add("Texto", ftString, 40);
    t.IndexDefs().Clear();
    t.IndexDefs().Add("", "Numero", ixPrimary | ixUnique);
}

// An image-like table: a key of two fields, and a unique case-insensitive
// secondary index.
void DefImagens(db::TDataSet &t)
{
    using namespace db;
    t.FieldDefs().Clear();
    t.FieldDefs().Add("Numero", ftString, 20);
    t.FieldDefs().Add("Sequencia", ftInteger);
    t.FieldDefs().Add("Arquivo", ftString, 60);
    t.IndexDefs().Clear();
    t.IndexDefs().Add("", "Numero;Sequencia;", ixPrimary | ixUnique);
    t.IndexDefs().Add("IndArquivo", "Arquivo;Sequencia", ixUnique | ixCaseInsensitive);
}

void Add(db::TTable &t, const QString &numero, const QString &texto)
{
    t.Append();
    t.FieldByName("Numero")->SetAsString(numero);
    t.FieldByName("Texto")->SetAsString(texto);
    t.Post();
}

// Posts an image row; false when the key refused it (the row is cancelled).
bool AddImagem(db::TTable &t, const QString &numero, const QVariant &sequencia, const QString &arquivo)
{
    t.Append();
    t.FieldByName("Numero")->SetAsString(numero);
    if (sequencia.isValid())
        t.FieldByName("Sequencia")->SetAsInteger(sequencia.toInt());
    t.FieldByName("Arquivo")->SetAsString(arquivo);
    try {
        t.Post();
        return true;
    } catch (const db::EKeyViolation &) {
        t.Cancel();
        return false;
    }
}

int Rows(Folder &f, const QString &table)
{
    sqlite3 *h = f.database.OpenFile(table, false);
    const int n = db::detail::Scalar(h, QStringLiteral("SELECT count(*) FROM \"%1\"").arg(table), {}, table).toInt();
    sqlite3_close_v2(h);
    return n;
}

// Makes the file as a build without the key guards did.
void DropGuards(Folder &f, const QString &table)
{
    sqlite3 *h = f.database.OpenFile(table, false);
    db::detail::Stmt s(h, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'trigger'"), table);
    QStringList names;
    while (s.Step())
        names << s.Text(0);
    s.Finalize();
    for (const QString &n : names)
        db::detail::Exec(h, QStringLiteral("DROP TRIGGER \"%1\"").arg(n), table);
    sqlite3_close_v2(h);
}

} // namespace

TEST(EmptyKey, ASecondRowWithAnEmptyKeyIsRefusedLikeAnyRepeatedKey)
{
    Folder f;
    db::TTable *t = f.Table("Recibos", DefRecibos);
    t->Open();
    Add(*t, "", "primeiro");
    t->Append();
    t->FieldByName("Texto")->SetAsString("segundo");
    try {
        t->Post();
        FAIL() << "a second empty key was stored";
    } catch (const db::EKeyViolation &e) {
        EXPECT_EQ(e.Message(),
            QStringLiteral("Violação de chave na tabela Recibos: já existe um registro com Numero = \"\"."));
    }
    EXPECT_EQ(t->State(), db::dsInsert);
    t->Cancel();
    EXPECT_EQ(Rows(f, "Recibos"), 1);

    // The row with the empty key can still change its other fields...
    t->First();
    t->Edit();
    t->FieldByName("Texto")->SetAsString("mudado");
    t->Post();
    // ...but no other row may take the empty key.
    Add(*t, "123", "outro");
    t->Edit();
    t->FieldByName("Numero")->SetAsString("");
    EXPECT_THROW(t->Post(), db::EKeyViolation);
    t->Cancel();
    EXPECT_EQ(Column(*t, "Texto"), QStringList({"mudado", "outro"}));
    // With its key moved away, the empty key is free again.
    t->First();
    t->Edit();
    t->FieldByName("Numero")->SetAsString("1");
    t->Post();
    Add(*t, "", "de novo");
    EXPECT_EQ(Rows(f, "Recibos"), 3);
}

TEST(EmptyKey, KeysOfSeveralFieldsCompareTheirEmptyPartsToo)
{
    Folder f;
    db::TTable *t = f.Table("Imagens", DefImagens);
    t->Open();
    const struct
    {
        const char *numero;
        QVariant sequencia;
        const char *arquivo;
        bool stored;
    } cases[] = {
        {"", 1, "a.jpg", true},
        {"", 1, "b.jpg", false}, // same key, empty number
        {"", 2, "c.jpg", true},
        {"10", QVariant(), "d.jpg", true},
        {"10", QVariant(), "e.jpg", false}, // same key, empty sequence
        {"", QVariant(), "f.jpg", true},
        {"", QVariant(), "g.jpg", false}, // both parts empty
        {"11", 1, "", true},
        {"12", 1, "", false}, // the secondary unique index: empty file name, sequence 1
        {"13", QVariant(), "F.JPG", false}, // "f.jpg" and no sequence, letter case aside
        {"14", QVariant(), "h.jpg", true},
    };
    int stored = 0;
    for (const auto &c : cases) {
        EXPECT_EQ(AddImagem(*t, c.numero, c.sequencia, c.arquivo), c.stored) << c.arquivo;
        stored += c.stored ? 1 : 0;
    }
    EXPECT_EQ(Rows(f, "Imagens"), stored);
}

TEST(EmptyKey, RestructureRefusesATableThatAlreadyRepeatsAnEmptyKey)
{
    Folder f;
    db::TTable *t = f.Table("Recibos", DefRecibos);
    DropGuards(f, "Recibos");
    {
        // Rows written before the guards existed.
        sqlite3 *h = f.database.OpenFile("Recibos", false);
        db::detail::Exec(h, QStringLiteral("INSERT INTO Recibos (Numero, Texto) VALUES (NULL, 'a'), (NULL, 'b')"), "Recibos");
        sqlite3_close_v2(h);
    }
    t->FieldDefs().Add("Extra", db::ftString, 5);
    try {
        t->AlterTable();
        FAIL() << "restructured with a repeated empty key";
    } catch (const db::EKeyViolation &e) {
        EXPECT_TRUE(e.Message().contains("Recibos")) << e.Message().toStdString();
        EXPECT_TRUE(e.Message().contains("Numero")) << e.Message().toStdString();
    }
    DefRecibos(*t);
    t->Open();
    EXPECT_EQ(t->FieldCount(), 2) << "the table was changed";
    EXPECT_EQ(Rows(f, "Recibos"), 2);
}

TEST(EmptyKey, AFileMadeWithoutTheGuardsGetsThemWhenOpened)
{
    Folder f;
    db::TTable *t = f.Table("Recibos", DefRecibos);
    DropGuards(f, "Recibos");
    t->Open();
    Add(*t, "", "primeiro");
    t->Append();
    EXPECT_THROW(t->Post(), db::EKeyViolation);
    t->Cancel();
    t->Close();
    EXPECT_EQ(Rows(f, "Recibos"), 1);
}
