// The keyed cursor against an order computed here: random rows with empty
// fields, repeated keys and accented letters, walked forwards and
// backwards under several index orders, with positions and locates.
#include "platform/db/Sql.h"
#include "tests/db/DbTestUtil.h"

#include <QRandomGenerator>
#include <algorithm>
#include <gtest/gtest.h>

using namespace dbtest;

namespace {

// One generated row as the test remembers it. An invalid QVariant in nome, data or qtd is written
// through SetValue as an empty field.
struct Row
{
    // Starts at 1 and is compared directly with the cursor's RowId, so the checks expect row ids
    // to follow insertion from 1.
    int id; // insertion order
    QVariant nome;
    QVariant data;
    QVariant qtd;
};

// Three-way comparison that mirrors the index order. Empty fields come first and two empties are
// equal. Text goes through the engine's own case-insensitive comparison on UTF-8 bytes, dates
// compare by Julian day and everything else as 64-bit integers. For example, an empty nome against
// "ana" gives -1, and 2024-01-03 against 2024-01-02 gives 1.
int CompareValue(const QVariant &a, const QVariant &b, bool text)
{
    const bool na = !a.isValid() || a.isNull();
    const bool nb = !b.isValid() || b.isNull();
    if (na || nb)
        return na == nb ? 0 : (na ? -1 : 1);
    if (text) {
        const QByteArray x = a.toString().toUtf8();
        const QByteArray y = b.toString().toUtf8();
        return db::detail::CompareCi(x.constData(), int(x.size()), y.constData(), int(y.size()));
    }
    const qint64 x = a.typeId() == QMetaType::QDate ? a.toDate().toJulianDay() : a.toLongLong();
    const qint64 y = b.typeId() == QMetaType::QDate ? b.toDate().toJulianDay() : b.toLongLong();
    return x < y ? -1 : (x > y ? 1 : 0);
}

void DefRows(db::TDataSet &t)
{
    t.FieldDefs().Clear();
    t.FieldDefs().Add("Nome", db::ftString, 20);
    t.FieldDefs().Add("Data", db::ftDate);
    t.FieldDefs().Add("Qtd", db::ftInteger);
    t.IndexDefs().Clear();
    t.IndexDefs().Add("IndNome", "Nome", db::ixCaseInsensitive);
    t.IndexDefs().Add("IndNomeData", "Nome;Data", db::ixCaseInsensitive);
    t.IndexDefs().Add("IndData", "Data", db::ixCaseInsensitive);
}

} // namespace

TEST(CursorOrder, WalksPositionsAndLocatesAgreeWithTheExpectedOrder)
{
    Folder f;
    db::TTable *t = f.Table("Linhas", DefRows);
    t->Open();
    // A fixed seed makes every run build the same 400 rows and draw the same positions.
    QRandomGenerator rng(42);
    const QStringList names
        = {"ana", "ANA", "Ána", "bia", "BIA", "carla", "Çarla", "zé", "ZÉ", "Zeca"};
    std::vector<Row> rows;
    // The 400 posts run inside one transaction opened directly on the table's SQLite handle.
    sqlite3_exec(t->Handle(), "BEGIN", nullptr, nullptr, nullptr);
    for (int i = 0; i < 400; ++i) {
        Row r {i + 1, QVariant(), QVariant(), QVariant()};
        // About one row in six has no name, one in five no date and one in four no quantity. With
        // ten names, twenty days and ten quantities, every key repeats many times.
        if (rng.bounded(6) != 0)
            r.nome = names[rng.bounded(names.size())];
        if (rng.bounded(5) != 0)
            r.data = QDate(2024, 1, 1).addDays(rng.bounded(20));
        if (rng.bounded(4) != 0)
            r.qtd = int(rng.bounded(10));
        t->Append();
        t->FieldByName("Nome")->SetValue(r.nome);
        t->FieldByName("Data")->SetValue(r.data);
        t->FieldByName("Qtd")->SetValue(r.qtd);
        t->Post();
        rows.push_back(r);
    }
    sqlite3_exec(t->Handle(), "COMMIT", nullptr, nullptr, nullptr);

    struct Order
    {
        QString fields;
        std::vector<int> keys; // 0 nome, 1 data, 2 qtd
    };
    // The empty order uses no index and is expected in plain insertion order. Qtd and Data;Qtd
    // match no index defined in DefRows.
    const QList<Order> orders = {{"", {}}, {"Nome", {0}}, {"Data", {1}}, {"Nome;Data", {0, 1}},
        {"Qtd", {2}}, {"Data;Qtd", {1, 2}}};
    for (const Order &o : orders) {
        SCOPED_TRACE(o.fields.toStdString());
        std::vector<Row> expected = rows;
        // Stable sort on the order's keys, with id as the last key, so rows that are equal under
        // the order keep their insertion order, as the cursor is expected to.
        std::stable_sort(expected.begin(), expected.end(), [&](const Row &a, const Row &b) {
            for (int k : o.keys) {
                const QVariant &x = k == 0 ? a.nome : (k == 1 ? a.data : a.qtd);
                const QVariant &y = k == 0 ? b.nome : (k == 1 ? b.data : b.qtd);
                const int c = CompareValue(x, y, k == 0);
                if (c != 0)
                    return c < 0;
            }
            return a.id < b.id;
        });
        t->SetIndexFieldNames(o.fields);
        const auto id = [&] {
            // Rows are told apart by their position in `rows`: nome, data and
            // qtd together with the walk's count.
            return t->GetBookmark().RowId;
        };
        // Forwards
        std::vector<qint64> forward;
        t->First();
        while (!t->Eof()) {
            forward.push_back(id());
            t->Next();
        }
        ASSERT_EQ(forward.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i)
            ASSERT_EQ(forward[i], expected[i].id) << "at " << i;
        // Backwards
        std::vector<qint64> backward;
        t->Last();
        while (!t->Bof()) {
            backward.push_back(id());
            t->Prior();
        }
        std::reverse(backward.begin(), backward.end());
        ASSERT_EQ(backward, forward);
        // Positions, direction changes and pages
        for (int n = 0; n < 30; ++n) {
            const int recNo = 1 + int(rng.bounded(int(expected.size())));
            t->SetRecNo(recNo);
            ASSERT_EQ(id(), expected[recNo - 1].id);
            // Next followed by two Priors should leave the cursor one row before recNo. On row 1
            // the second Prior has nowhere to go, so that case is not checked.
            t->Next();
            t->Prior();
            t->Prior();
            if (recNo > 1) {
                ASSERT_EQ(id(), expected[recNo - 2].id);
                ASSERT_EQ(t->RecNo(), recNo - 1);
            }
            // RowValues reads position recNo without moving the cursor; index 0 is Nome, the first
            // field defined.
            const QVariantList page = t->RowValues(recNo);
            ASSERT_EQ(page.value(0), expected[recNo - 1].nome);
        }
        // Locate finds the first row in this order with the value
        for (const QString &n : names) {
            // The expected hit is the first row in this order whose name equals n exactly, case
            // and accents included. Rows without a name never match.
            const auto first = std::find_if(expected.begin(), expected.end(), [&](const Row &r) {
                return r.nome.isValid() && r.nome.toString().compare(n, Qt::CaseSensitive) == 0;
            });
            const bool found = t->Locate("Nome", n);
            ASSERT_EQ(found, first != expected.end()) << n.toStdString();
            if (found) {
                ASSERT_EQ(id(), first->id);
                ASSERT_EQ(t->RecNo(), int(first - expected.begin()) + 1);
            }
        }
    }
}
