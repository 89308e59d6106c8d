// Positions of rows in a large view (where the cursor counts from the
// checkpoints it keeps): for sampled rows, reached by bookmark or locate,
// under orders with empty, repeated and accented keys and under a filter,
// the position equals the row's place in a full walk; rows written since
// count too.
#include "tests/db/DbTestUtil.h"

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

} // namespace

TEST(RecNo, PositionsInALargeViewMatchTheWalk)
{
    Folder f;
    db::TTable *t = f.Table("Linhas", DefLinhas);
    t->Open();
    QRandomGenerator rng(7);
    const QStringList nomes = {"ana", "ANA", "Ána", "bia", "BIA", "carla", "Çarla", "zé", "ZÉ",
        "Zeca", "DÁVILA", "D'ÁVILA"};
    sqlite3_exec(t->Handle(), "BEGIN", nullptr, nullptr, nullptr);
    for (int i = 0; i < 32000; ++i) {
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
