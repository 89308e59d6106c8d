// Positions of rows in a large view (where the cursor counts from the
// checkpoints it keeps): for sampled rows, reached by bookmark or locate,
// under orders with empty, repeated and accented keys and under a filter,
// the position equals the row's place in a full walk; rows written since
// count too.
#include "tests/db/DbTestUtil.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace dbtest;

namespace {

void DefLinhas(db::TDataSet &t)
{
    t.FieldDefs().Clear();
    t.FieldDefs().Add("Nome", db::ftString, 20);
    t.FieldDefs().Add("Data", db::ftDate);
    t.FieldDefs().Add("Qtd", db::ftInteger);
    t.IndexDefs().Clear();
    t.IndexDefs().Add("IndNome", "Nome", db::ixCaseInsensitive);
    t.IndexDefs().Add("IndData", "Data", db::ixCaseInsensitive);
}

std::vector<qint64> walk(db::TTable *t)
{
    std::vector<qint64> ids;
    t->First();
    while (!t->Eof()) {
        ids.push_back(t->GetBookmark().RowId);
        t->Next();
    }
    return ids;
}

// The program waits for input: the cursor walks a large view's index in
// slices meanwhile and keeps marks of its positions.
void idle()
{
    for (int i = 0; i < 50; ++i)
        QCoreApplication::processEvents();
}

// The position of the first row asked, then, after the marks were made
// while idle, of the sampled rows and 30 random ones, against the walk
// `ids` of the view shown.
void checkPositions(
    db::TTable *t, const std::vector<qint64> &ids, std::vector<size_t> amostra, QRandomGenerator &rng)
{
    const size_t primeira = ids.size() * 2 / 3;
    t->GotoBookmark(db::TBookmark {ids[primeira]});
    ASSERT_EQ(t->RecNo(), int(primeira) + 1);
    idle();
    for (int n = 0; n < 30; ++n)
        amostra.push_back(rng.bounded(int(ids.size())));
    for (size_t i : amostra) {
        t->GotoBookmark(db::TBookmark {ids[i]});
        ASSERT_EQ(t->RecNo(), int(i) + 1) << "row " << i;
    }
}

void fill(db::TTable *t, QRandomGenerator &rng, int rows)
{
    const QStringList nomes = {"ana", "ANA", "Ána", "bia", "BIA", "carla", "Çarla", "zé", "ZÉ",
        "Zeca", "DÁVILA", "D'ÁVILA"};
    sqlite3_exec(t->Handle(), "BEGIN", nullptr, nullptr, nullptr);
    for (int i = 0; i < rows; ++i) {
        t->Append();
        if (rng.bounded(8) != 0)
            t->FieldByName("Nome")->SetAsString(
                nomes[rng.bounded(nomes.size())] + QString::number(rng.bounded(50)));
        if (rng.bounded(10) != 0)
            t->FieldByName("Data")->SetAsDate(QDate(2024, 1, 1).addDays(rng.bounded(60)));
        t->FieldByName("Qtd")->SetAsInteger(int(rng.bounded(10)));
        t->Post();
    }
    sqlite3_exec(t->Handle(), "COMMIT", nullptr, nullptr, nullptr);
}

} // namespace

// Positions kept across changes: after the view's marks were made (idle
// time), the position of sampled rows still equals the row's place in a
// full walk when the order or filter changes back to a view shown before,
// and after rows are inserted, changed (moving in the order, leaving or
// entering the filter) and deleted through the data set, through SQL on its
// own connection and through another table component on the same file.
TEST(RecNo, KeptPositionsFollowOrderFilterAndRowChanges)
{
    Folder f;
    db::TTable *t = f.Table("Linhas", DefLinhas);
    t->Open();
    QRandomGenerator rng(11);
    fill(t, rng, 30000);

    struct Vista
    {
        QString ordem;
        QString filtro;
    };
    const Vista vistas[] = {{"Nome", ""}, {"Data", ""}, {"Data", "Qtd >= 3"}, {"", ""},
        {"Nome;Data", "Qtd < 7 or Nome is null"}};
    const auto show = [&](const Vista &v) {
        t->SetFilter(v.filtro);
        t->SetFiltered(!v.filtro.isEmpty());
        t->SetIndexFieldNames(v.ordem);
    };
    // Every sampled row's position against the walk, in every view.
    const auto check = [&](const char *stage) {
        for (const Vista &v : vistas) {
            SCOPED_TRACE((QStringLiteral("%1: %2 / %3").arg(QLatin1String(stage), v.ordem,
                              v.filtro))
                    .toStdString());
            show(v);
            const std::vector<qint64> ids = walk(t);
            ASSERT_GT(ids.size(), 20000u);
            checkPositions(t, ids,
                {0, 1, 511, 512, 513, 1024, 16383, 16384, 16385, ids.size() / 2, ids.size() - 1},
                rng);
            if (::testing::Test::HasFatalFailure())
                return;
            EXPECT_EQ(t->RecordCount(), int(ids.size()));
        }
    };
    check("first shown");
    check("shown again");

    // Rows written through the data set, under the first view.
    show(vistas[0]);
    struct Escrita
    {
        const char *nome; // empty: no name
        int dias; // -1: no date
        int qtd;
    };
    const Escrita novas[] = {{"", -1, 9}, {"AAA", 0, 1}, {"bia25", 30, 5}, {"ZZZZ", 59, 8},
        {"Ána7", -1, 2}, {"carla3", 10, 0}};
    for (const Escrita &e : novas) {
        t->Append();
        if (*e.nome)
            t->FieldByName("Nome")->SetAsString(QString::fromUtf8(e.nome));
        if (e.dias >= 0)
            t->FieldByName("Data")->SetAsDate(QDate(2024, 1, 1).addDays(e.dias));
        t->FieldByName("Qtd")->SetAsInteger(e.qtd);
        t->Post();
    }
    check("after inserts");

    // Changes that move rows: to the other end of the order, out of and
    // into the filters; then deletions.
    show(vistas[1]);
    const std::vector<qint64> porData = walk(t);
    const struct
    {
        size_t at;
        const char *nome;
        int dias;
        int qtd;
    } mudancas[] = {{10, "zzz fim", 59, 1}, {porData.size() - 5, "aaa início", 0, 8},
        {porData.size() / 2, "", -1, 2}, {700, "meio", 30, 9}};
    for (const auto &m : mudancas) {
        t->GotoBookmark(db::TBookmark {porData[m.at]});
        t->Edit();
        if (*m.nome)
            t->FieldByName("Nome")->SetAsString(QString::fromUtf8(m.nome));
        else
            t->FieldByName("Nome")->Clear();
        if (m.dias >= 0)
            t->FieldByName("Data")->SetAsDate(QDate(2024, 1, 1).addDays(m.dias));
        else
            t->FieldByName("Data")->Clear();
        t->FieldByName("Qtd")->SetAsInteger(m.qtd);
        t->Post();
    }
    check("after changes");
    show(vistas[2]);
    for (size_t at : {size_t(0), size_t(513), size_t(9000), size_t(20000)}) {
        const std::vector<qint64> ids = walk(t);
        t->GotoBookmark(db::TBookmark {ids[at]});
        t->Delete();
    }
    check("after deletions");

    // Changes the data set did not make itself.
    sqlite3_exec(t->Handle(),
        "UPDATE Linhas SET Qtd = 0 WHERE __id % 97 = 5; DELETE FROM Linhas WHERE __id % 89 = 3",
        nullptr, nullptr, nullptr);
    check("after SQL on its connection");
    db::TTable *outra = f.Table("Linhas", DefLinhas, false);
    outra->Open();
    fill(outra, rng, 300);
    outra->First();
    outra->Delete();
    outra->Close();
    check("after another component wrote");
}

TEST(RecNo, PositionsInALargeViewMatchTheWalk)
{
    Folder f;
    db::TTable *t = f.Table("Linhas", DefLinhas);
    t->Open();
    QRandomGenerator rng(7);
    fill(t, rng, 32000);

    struct Vista
    {
        QString ordem;
        QString filtro;
    };
    const Vista vistas[] = {{"", ""}, {"Nome", ""}, {"Data", ""}, {"Nome;Data", ""},
        {"Data", "Qtd >= 3"}, {"Nome", "Qtd < 7 or Nome is null"}};
    for (const Vista &v : vistas) {
        SCOPED_TRACE((v.ordem + QStringLiteral(" / ") + v.filtro).toStdString());
        t->SetFilter(v.filtro);
        t->SetFiltered(!v.filtro.isEmpty());
        t->SetIndexFieldNames(v.ordem);
        const std::vector<qint64> ids = walk(t);
        ASSERT_GT(ids.size(), 20000u);
        std::vector<size_t> amostra = {0, 1, 511, 512, 513, 1024, ids.size() / 2, ids.size() - 1};
        for (int n = 0; n < 60; ++n)
            amostra.push_back(rng.bounded(int(ids.size())));
        for (size_t i : amostra) {
            t->GotoBookmark(db::TBookmark {ids[i]});
            ASSERT_EQ(t->RecNo(), int(i) + 1) << "row " << i;
        }
        // Moving on from a counted position keeps counting.
        t->GotoBookmark(db::TBookmark {ids[1000]});
        ASSERT_EQ(t->RecNo(), 1001);
        t->Next();
        EXPECT_EQ(t->RecNo(), 1002);
        EXPECT_EQ(t->GetBookmark().RowId, ids[1001]);
    }

    // A row written since: the positions are counted anew.
    t->SetFilter(QString());
    t->SetFiltered(false);
    t->SetIndexFieldNames("Nome");
    t->GotoBookmark(db::TBookmark {walk(t)[5000]});
    EXPECT_EQ(t->RecNo(), 5001);
    t->Append();
    t->FieldByName("Nome")->SetAsString(QStringLiteral("AAA PRIMEIRO"));
    t->Post();
    const std::vector<qint64> ids = walk(t);
    for (size_t i : {size_t(0), size_t(5001), ids.size() - 1}) {
        t->GotoBookmark(db::TBookmark {ids[i]});
        ASSERT_EQ(t->RecNo(), int(i) + 1) << "row " << i;
    }
    EXPECT_TRUE(t->Locate("Nome", QStringLiteral("D'ÁVILA"), db::loPartialKey));
    const auto at = std::find(ids.begin(), ids.end(), t->GetBookmark().RowId);
    EXPECT_EQ(t->RecNo(), int(at - ids.begin()) + 1);
}

// Two views that differ only in a filter's value (the same condition, one
// compared value and then another) each keep positions of their own: after
// the first view was marked while idle, every sampled row of the second
// counts to its place in the second view's walk, and back in the first
// view to its place there.
TEST(RecNo, ViewsThatDifferOnlyInTheFiltersValueKeepPositionsOfTheirOwn)
{
    Folder f;
    db::TTable *t = f.Table("Linhas", DefLinhas);
    t->Open();
    // 46,000 rows: every second one "ana", dated in the year's first half,
    // the others "bia", in its second half; each filtered view holds 23,000
    // rows (marks are kept from 20,000 on), and in date order a row of one
    // view stands nowhere near the rows of the other.
    sqlite3_exec(t->Handle(), "BEGIN", nullptr, nullptr, nullptr);
    for (int i = 0; i < 46000; ++i) {
        const bool ana = i % 2 == 1;
        t->Append();
        t->FieldByName("Nome")->SetAsString(ana ? QStringLiteral("ana") : QStringLiteral("bia"));
        t->FieldByName("Data")->SetAsDate(
            QDate(2024, 1, 1).addDays((ana ? 0 : 180) + (i * 7919) % 180));
        t->FieldByName("Qtd")->SetAsInteger(i % 10);
        t->Post();
    }
    sqlite3_exec(t->Handle(), "COMMIT", nullptr, nullptr, nullptr);
    t->SetIndexFieldNames("Data");
    QRandomGenerator rng(5);
    for (const char *filtro : {"Nome = 'ana'", "Nome = 'bia'", "Nome = 'ana'"}) {
        SCOPED_TRACE(filtro);
        t->SetFilter(QString::fromLatin1(filtro));
        t->SetFiltered(true);
        const std::vector<qint64> ids = walk(t);
        ASSERT_EQ(ids.size(), 23000u);
        checkPositions(t, ids, {0, 511, 512, 513, 9000, 16385, ids.size() - 1}, rng);
        if (::testing::Test::HasFatalFailure())
            return;
    }
}
