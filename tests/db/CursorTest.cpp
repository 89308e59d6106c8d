// Cursor behaviour the windows rely on: moving, counting, positions,
// bookmarks, index orders (case-insensitive with accents), locate, master
// and detail, and the notifications of the data-aware controls.
#include "tests/db/DbTestUtil.h"

#include <QSet>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace dbtest;

namespace {

// Each test gets a fresh Pacientes table holding seven rows added in neither CPF nor name order.
// CPFs 50000000005, 60000000006 and 70000000007 have no city.
struct Registers : ::testing::Test
{
    Folder f;
    db::TTable *t = nullptr;
    void SetUp() override
    {
        t = f.Table("Pacientes", DefPacientes);
        t->Open();
        // Stored order differs from both key and name order on purpose.
        AddPaciente(*t, "30000000003", "ágata reis", "Recife");
        AddPaciente(*t, "10000000001", "BRUNO", "Natal");
        AddPaciente(*t, "50000000005", "Álvaro Dias");
        AddPaciente(*t, "20000000002", "AGATA REIS", "Recife");
        AddPaciente(*t, "40000000004", "alvaro dias", "Olinda");
        AddPaciente(*t, "60000000006", "ZULEICA");
        AddPaciente(*t, "70000000007", "bruno");
    }
};

} // namespace

TEST_F(Registers, PrimaryOrderWithoutIndexAndNameOrderCaseAndAccentInsensitive)
{
    // With no index fields set, the rows come in CPF order (the primary key of DefPacientes), not
    // in the order they were added.
    EXPECT_EQ(Column(*t, "CPF"),
        QStringList({"10000000001", "20000000002", "30000000003", "40000000004", "50000000005",
            "60000000006", "70000000007"}));
    t->SetIndexFieldNames("nome");
    // Dictionary order: accents only order texts otherwise equal; texts
    // equal but for case are the same key and keep the stored order.
    EXPECT_EQ(Column(*t, "Nome"),
        QStringList({"AGATA REIS", "ágata reis", "alvaro dias", "Álvaro Dias", "BRUNO", "bruno",
            "ZULEICA"}));
    t->SetIndexFieldNames("");
    EXPECT_EQ(Column(*t, "CPF").first(), "10000000001");
}

TEST_F(Registers, FirstNextPriorLastEofBofRecNoAndCount)
{
    t->SetIndexFieldNames("CPF");
    EXPECT_EQ(t->RecordCount(), 7);
    t->First();
    // First sets Bof at once, and Last below sets Eof at once. Yet Column collects all seven rows,
    // so stepping onto the last row with Next leaves Eof false until a further Next.
    EXPECT_TRUE(t->Bof());
    EXPECT_FALSE(t->Eof());
    EXPECT_EQ(t->RecNo(), 1);
    t->Next();
    t->Next();
    EXPECT_EQ(t->FieldByName("CPF")->AsString(), "30000000003");
    EXPECT_EQ(t->RecNo(), 3);
    t->Prior();
    EXPECT_EQ(t->FieldByName("CPF")->AsString(), "20000000002");
    t->Last();
    EXPECT_TRUE(t->Eof());
    EXPECT_EQ(t->RecNo(), 7);
    t->Next(); // past the end: stays on the last row
    EXPECT_TRUE(t->Eof());
    EXPECT_EQ(t->FieldByName("CPF")->AsString(), "70000000007");
    t->Prior();
    EXPECT_FALSE(t->Eof());
    EXPECT_EQ(t->FieldByName("CPF")->AsString(), "60000000006");
    t->First();
    // Prior on the first row stays there and keeps Bof set, just as Next past the end keeps the
    // last row.
    t->Prior();
    EXPECT_TRUE(t->Bof());
    EXPECT_EQ(t->FieldByName("CPF")->AsString(), "10000000001");
    // MoveBy returns the number of rows actually moved. From row 1, a move of 4 reaches row 5.
    // From row 5 only two rows remain, so a move of 10 returns 2, stops on row 7 and sets Eof.
    EXPECT_EQ(t->MoveBy(4), 4);
    EXPECT_EQ(t->RecNo(), 5);
    EXPECT_EQ(t->MoveBy(10), 2);
    EXPECT_TRUE(t->Eof());
    t->SetRecNo(2);
    EXPECT_EQ(t->FieldByName("CPF")->AsString(), "20000000002");
    // Walking backwards from the end visits every row once.
    QStringList back;
    t->Last();
    while (!t->Bof()) {
        back << t->FieldByName("CPF")->AsString();
        t->Prior();
    }
    EXPECT_EQ(back.size(), 7);
    EXPECT_EQ(back.first(), "70000000007");
    EXPECT_EQ(back.last(), "10000000001");
}

TEST_F(Registers, BookmarksAndOrderChangeKeepTheRow)
{
    t->SetIndexFieldNames("Nome");
    ASSERT_TRUE(t->Locate("CPF", "40000000004"));
    // The bookmark is taken under name order and must survive both a move to First and a change of
    // order.
    const db::TBookmark mark = t->GetBookmark();
    t->First();
    t->GotoBookmark(mark);
    EXPECT_EQ(t->FieldByName("Nome")->AsString(), "alvaro dias");
    t->SetIndexFieldNames("CPF");
    EXPECT_EQ(t->FieldByName("CPF")->AsString(), "40000000004");
    // In CPF order 40000000004 is the fourth row, so the order change kept the row and recomputed
    // its position.
    EXPECT_EQ(t->RecNo(), 4);
    // Delete moves to the following row, and the deleted row's bookmark becomes invalid. Going to
    // it throws instead of landing on some other row.
    t->Delete();
    EXPECT_EQ(t->FieldByName("CPF")->AsString(), "50000000005"); // the next row
    EXPECT_FALSE(t->BookmarkValid(mark));
    EXPECT_THROW(t->GotoBookmark(mark), db::EDatabaseError);
}

TEST_F(Registers, LocateCases)
{
    struct Case
    {
        const char *order;
        const char *fields;
        QVariant values;
        db::TLocateOptions options;
        const char *expectCpf; // nullptr: not found
    };
    // Without loCaseInsensitive the match is exact. With it, case is ignored but accents still
    // count, so "ál" finds Álvaro Dias and not alvaro dias. With loPartialKey the value is a
    // prefix: "b" finds only the lower-case bruno, and "a" with case ignored finds AGATA REIS,
    // first in name order. A QVariantList gives one value per field named in fields.
    const QList<Case> cases = {
        {"", "CPF", "20000000002", 0, "20000000002"},
        {"Nome", "Nome", "AGATA REIS", 0, "20000000002"}, // exact: case counts
        {"Nome", "Nome", "agata reis", 0, nullptr},
        {"Nome", "Nome", "agata REIS", db::loCaseInsensitive, "20000000002"},
        {"Nome", "Nome", "ÁLVARO DIAS", db::loCaseInsensitive, "50000000005"},
        {"Nome", "Nome", "bruno", db::loCaseInsensitive, "10000000001"}, // first in name order
        {"", "Nome", "bruno", db::loCaseInsensitive, "10000000001"},
        {"Nome", "Nome", "AL", db::loPartialKey, nullptr},
        {"Nome", "Nome", "al", db::loPartialKey, "40000000004"},
        {"Nome", "Nome", "BR", db::loPartialKey, "10000000001"},
        {"Nome", "Nome", "ál", db::loPartialKey | db::loCaseInsensitive, "50000000005"},
        {"Nome", "Nome", "a", db::loPartialKey | db::loCaseInsensitive, "20000000002"},
        {"Nome", "Nome", "ága", db::loPartialKey | db::loCaseInsensitive, "30000000003"},
        {"Nome", "Nome", "b", db::loPartialKey, "70000000007"},
        {"CPF", "Nome", "b", db::loPartialKey, "70000000007"},
        {"CPF", "CPF", "3", db::loPartialKey, "30000000003"},
        {"", "Nome;Cidade", QVariantList {"AGATA REIS", "Recife"}, 0, "20000000002"},
        {"", "Nome;Cidade", QVariantList {"AGATA REIS", "Natal"}, 0, nullptr},
        {"", "Cidade", QVariant(), 0, "50000000005"}, // empty field
        {"Nome", "Cidade", "", 0, "50000000005"}, // empty text = empty field
        {"", "CPF;", "60000000006", 0, "60000000006"}, // trailing ";"
        {"", "Nome", "X' OR 1=1 --", 0, nullptr},
    };
    for (const Case &c : cases) {
        // Each case starts from row 10000000001, so a miss shows as the cursor staying there.
        t->SetIndexFieldNames(c.order);
        t->Locate("CPF", "10000000001");
        const bool found = t->Locate(c.fields, c.values, c.options);
        EXPECT_EQ(found, c.expectCpf != nullptr)
            << c.fields << " " << c.values.toString().toStdString();
        if (c.expectCpf)
            EXPECT_EQ(t->FieldByName("CPF")->AsString(), c.expectCpf)
                << c.values.toString().toStdString();
        else
            EXPECT_EQ(t->FieldByName("CPF")->AsString(), "10000000001"); // cursor stays
    }
    EXPECT_EQ(t->Lookup("CPF", "60000000006", "Nome").toString(), "ZULEICA");
}

// Locates of the same fields one after the other (a search box typed into)
// with other options or other kinds of values (a value, an empty field, an
// empty or typed start) each find what their own request asks for.
TEST_F(Registers, RepeatedLocatesOfTheSameFieldsFollowEachRequest)
{
    struct Case
    {
        const char *fields;
        QVariant values;
        db::TLocateOptions options;
        const char *expectCpf; // nullptr: not found (the cursor stays)
    };
    // The cases run in sequence under name order, each following the one before on the same
    // fields: a search by empty field after one by value, an empty prefix after "al", and a
    // case-exact request after a case-insensitive one.
    const QList<Case> cases = {
        {"Cidade", "Recife", 0, "20000000002"},
        {"Cidade", QVariant(), 0, "50000000005"},
        {"Cidade", "Recife", 0, "20000000002"},
        {"Nome", "al", db::loPartialKey, "40000000004"},
        {"Nome", "", db::loPartialKey, "20000000002"},
        {"Nome", "al", db::loPartialKey, "40000000004"},
        {"Nome", "AL", db::loPartialKey, nullptr},
        {"Nome", "AL", db::loPartialKey | db::loCaseInsensitive, "40000000004"},
        {"Nome", "agata reis", db::loCaseInsensitive, "20000000002"},
        {"Nome", "agata reis", 0, nullptr},
        {"Nome;Cidade", QVariantList {"AGATA REIS", "Recife"}, 0, "20000000002"},
        {"Nome;Cidade", QVariantList {"ZULEICA", QVariant()}, 0, "60000000006"},
        {"Nome;Cidade", QVariantList {"AGATA REIS", QVariant()}, 0, nullptr},
    };
    t->SetIndexFieldNames("Nome");
    // Holds the CPF the cursor should be on; it changes on each hit and stays as it was on a miss.
    QString at = QStringLiteral("10000000001");
    ASSERT_TRUE(t->Locate("CPF", at));
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.fields) + " " + c.values.toString().toStdString() + " "
            + std::to_string(c.options));
        // For example, Nome "" with loPartialKey matches every name and lands on the first row in
        // name order, 20000000002. AGATA REIS with an empty city misses, because that row's city
        // is Recife.
        const bool found = t->Locate(c.fields, c.values, c.options);
        EXPECT_EQ(found, c.expectCpf != nullptr);
        if (c.expectCpf)
            at = QString::fromLatin1(c.expectCpf);
        EXPECT_EQ(t->FieldByName("CPF")->AsString(), at);
    }
}

TEST_F(Registers, LocateSeesOnlyWhatTheFilterLetsThrough)
{
    // With this condition on Cidade in force, only the two Recife rows are counted, and Locate
    // cannot reach a row outside them.
    t->SetFilter("Cidade = 'Recife'");
    t->SetFiltered(true);
    EXPECT_EQ(t->RecordCount(), 2);
    EXPECT_FALSE(t->Locate("CPF", "10000000001"));
    EXPECT_TRUE(t->Locate("CPF", "20000000002"));
    t->SetFiltered(false);
    EXPECT_EQ(t->RecordCount(), 7);
}

TEST_F(Registers, NotificationsAndDisableControls)
{
    // Each spy counts one signal. The expected counts are Next giving one Scrolled, Edit and Post
    // one StateChanged each, and a field write one RecordChanged.
    QSignalSpy changed(t, &db::TDataSet::DataSetChanged);
    QSignalSpy scrolled(t, &db::TDataSet::Scrolled);
    QSignalSpy state(t, &db::TDataSet::StateChanged);
    QSignalSpy record(t, &db::TDataSet::RecordChanged);
    t->Next();
    EXPECT_EQ(scrolled.count(), 1);
    t->Edit();
    EXPECT_EQ(state.count(), 1);
    t->FieldByName("Cidade")->SetAsString("Caruaru");
    EXPECT_EQ(record.count(), 1);
    t->Post();
    EXPECT_EQ(state.count(), 2);
    // DataSetChanged only has to have fired at some point so far; its exact count is left open.
    const int before = changed.count();
    EXPECT_GT(before, 0);

    int afterScroll = 0;
    t->AfterScroll = [&](db::TDataSet *) { ++afterScroll; };
    // DisableControls nests, so two calls need two EnableControls. While disabled, walking every
    // row emits neither Scrolled nor DataSetChanged, and the first EnableControls still emits
    // nothing.
    t->DisableControls();
    t->DisableControls();
    scrolled.clear();
    changed.clear();
    t->First();
    while (!t->Eof())
        t->Next();
    t->EnableControls();
    EXPECT_EQ(scrolled.count(), 0);
    EXPECT_EQ(changed.count(), 0);
    // The outer EnableControls emits exactly one DataSetChanged covering the whole walk.
    t->EnableControls();
    EXPECT_EQ(changed.count(), 1);
    // AfterScroll ran during the disabled walk: First plus six Next calls make at least seven.
    EXPECT_GE(afterScroll, 7); // the data set's own events still run
}

TEST_F(Registers, RowValuesForGridsDoNotMoveTheCursor)
{
    t->SetIndexFieldNames("Nome");
    t->Locate("CPF", "60000000006");
    // RowValues takes a 1-based position in the current order and returns every field's value,
    // indexed by TField::Index(). Row 2 in name order is "ágata reis".
    const QVariantList row2 = t->RowValues(2);
    ASSERT_EQ(row2.size(), t->FieldCount());
    EXPECT_EQ(row2[t->FieldByName("Nome")->Index()].toString(), "ágata reis");
    // A position past the last of the seven rows gives an empty list, not an error.
    EXPECT_TRUE(t->RowValues(8).isEmpty());
    EXPECT_EQ(t->FieldByName("CPF")->AsString(), "60000000006");
    EXPECT_EQ(t->RecNo(), 7);
}

TEST(Cursor, LargeTableKeyedPagesAndWalksAgreeWithCount)
{
    Folder f;
    db::TTable *t = f.Table("Pacientes", DefPacientes);
    t->Open();
    sqlite3_exec(t->Handle(), "BEGIN", nullptr, nullptr, nullptr);
    // For i from 0 to 999, (i * 7919) % 1000 hits each value from 0 to 999 exactly once, because
    // 7919 shares no factor with 1000, giving 1000 distinct CPFs; i = 1 gives 100919 and i = 2
    // gives 100838. Names repeat every 50 rows, and two rows in three are upper-case, so many rows
    // share a key.
    for (int i = 0; i < 1000; ++i)
        AddPaciente(*t, QString::number(100000 + (i * 7919) % 1000),
            i % 3 ? QStringLiteral("NOME %1").arg(i % 50) : QStringLiteral("nome %1").arg(i % 50));
    sqlite3_exec(t->Handle(), "COMMIT", nullptr, nullptr, nullptr);
    t->SetIndexFieldNames("Nome");
    EXPECT_EQ(t->RecordCount(), 1000);
    // Column walks the name order forwards from First. The set check shows that no row is met
    // twice, so none is skipped.
    const QStringList walked = Column(*t, "CPF");
    EXPECT_EQ(walked.size(), 1000);
    EXPECT_EQ(QSet<QString>(walked.begin(), walked.end()).size(), 1000);
    // Each position is read once without moving (RowValues, where index 0 is CPF) and once by
    // moving there; both must agree with the walk.
    for (int r : {1, 64, 65, 129, 500, 1000}) {
        const QVariantList v = t->RowValues(r);
        ASSERT_FALSE(v.isEmpty()) << r;
        EXPECT_EQ(v[0].toString(), walked[r - 1]) << r;
        t->SetRecNo(r);
        EXPECT_EQ(t->FieldByName("CPF")->AsString(), walked[r - 1]);
        EXPECT_EQ(t->RecNo(), r);
    }
    // Backwards gives the same rows reversed.
    QStringList back;
    t->Last();
    while (!t->Bof()) {
        back.prepend(t->FieldByName("CPF")->AsString());
        t->Prior();
    }
    EXPECT_EQ(back, walked);
}

TEST(Cursor, MasterDetailFollowsTheMasterRow)
{
    Folder f;
    db::TTable *aut = f.Table("Autorizacoes", DefAutorizacoes);
    db::TTable *comp = f.Table("Comprovantes_FP", [](db::TDataSet &t) {
        t.FieldDefs().Clear();
        t.FieldDefs().Add("Nro_Autorizacao", db::ftString, 19);
        t.FieldDefs().Add("Comprovante", db::ftMemo);
        t.IndexDefs().Clear();
        t.IndexDefs().Add("", "Nro_Autorizacao", db::ixPrimary | db::ixUnique);
    });
    aut->Open();
    for (const char *n : {"111", "222", "333"}) {
        aut->Append();
        aut->FieldByName("Nro_Autorizacao")->SetAsString(n);
        aut->Post();
    }
    // The detail is ordered by the link field and tied to the master before it is opened.
    comp->SetIndexFieldNames("Nro_Autorizacao");
    comp->SetMasterSource(aut);
    comp->SetMasterFields("Nro_Autorizacao");
    comp->Open();
    for (const char *n : {"111", "333"}) {
        // Rows are added through a second component, as any writer would.
        db::TTable w;
        w.SetDatabase(&f.database);
        w.SetTableName("Comprovantes_FP");
        w.Open();
        w.Append();
        w.FieldByName("Nro_Autorizacao")->SetAsString(n);
        w.FieldByName("Comprovante")->SetAsString(QStringLiteral("Recibo %1\nlinha 2").arg(n));
        w.Post();
    }
    // Refresh reloads the detail so that the rows posted through w are counted.
    comp->Refresh();
    aut->First();
    EXPECT_EQ(comp->RecordCount(), 1);
    EXPECT_EQ(comp->FieldByName("Comprovante")->AsString(), "Recibo 111\nlinha 2");
    aut->Next();
    EXPECT_EQ(comp->RecordCount(), 0);
    EXPECT_TRUE(comp->IsEmpty());
    aut->Next();
    EXPECT_EQ(comp->FieldByName("Nro_Autorizacao")->AsString(), "333");
    // Moving the master by Locate, not only by First or Next, also moves the detail.
    aut->Locate("Nro_Autorizacao", "111");
    EXPECT_EQ(comp->FieldByName("Nro_Autorizacao")->AsString(), "111");
    // A detail row starts linked to the master row.
    aut->Locate("Nro_Autorizacao", "222");
    // Append on the detail fills the link field from the master's current row, 222, so the new row
    // stays visible after Post.
    comp->Append();
    EXPECT_EQ(comp->FieldByName("Nro_Autorizacao")->AsString(), "222");
    comp->FieldByName("Comprovante")->SetAsString("Recibo 222");
    comp->Post();
    EXPECT_EQ(comp->RecordCount(), 1);
    aut->First();
    EXPECT_EQ(comp->FieldByName("Comprovante")->AsString(), "Recibo 111\nlinha 2");
}
