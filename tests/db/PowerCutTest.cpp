// Power loss, not just a killed process: the child runs over a file layer
// that keeps what was written since each file's last sync apart and, at a
// chosen moment, throws it away (the newest write torn), with the folder's
// unsynced entries. Afterwards every row the child reported as posted is in
// the table, the table checks sound, and a table reported as made is there.
// The same runs with every sync switched off must lose something: the test
// shows it can see a loss.
#include "platform/db/Sql.h"
#include "tests/db/DbTestUtil.h"
#include "tests/db/PowerCutRun.h"

#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <random>

using namespace dbtest;

namespace {

constexpr int Rows = 40;

struct Outcome
{
    bool created = false;
    bool finished = false;
    QStringList keys;
    long events = -1;
    QString error;
};

Outcome RunChild(const QString &folder, long cutAt, unsigned seed, bool noSync, int grupo = 1,
    bool crash = false)
{
    std::vector<CutRun> runs(1);
    CutRun &run = runs.front();
    run.program = QStringLiteral(TRAMELA_BINARY_DIR "/tests/db/db_powercut_child");
    run.arguments = {folder, QString::number(Rows), QString::number(grupo)};
    run.folder = folder;
    run.cutAt = cutAt;
    run.seed = seed;
    run.noSync = noSync;
    run.crash = crash;
    RunCuts(runs, 1);
    Outcome o;
    o.error = run.error;
    o.events = run.events;
    for (const QString &line : run.lines) {
        if (line == "criada")
            o.created = true;
        else if (line == "fim")
            o.finished = true;
        else
            o.keys << line;
    }
    return o;
}

// What is wrong with the folder after the cut; empty when all is well.
QStringList Problems(const QString &folder, const Outcome &o, int grupo = 1)
{
    QStringList problems;
    db::TDatabase database;
    database.SetDirectory(folder);
    database.SetPassword(Password);
    const bool exists = QFile::exists(database.TableFileName("Autorizacoes"));
    if (!exists) {
        if (o.created)
            problems << QStringLiteral("the table reported as made is gone");
        return problems;
    }
    try {
        db::TTable t;
        t.SetDatabase(&database);
        t.SetTableName("Autorizacoes");
        t.Open();
        QSet<QString> stored;
        for (t.First(); !t.Eof(); t.Next())
            stored.insert(t.FieldByName("Nro_Autorizacao")->AsString());
        for (const QString &k : o.keys)
            if (!stored.contains(k))
                problems << QStringLiteral("row %1 reported as posted is lost").arg(k);
        // A transaction's rows are all there or none is.
        for (int first = 0; grupo > 1 && first < Rows; first += grupo) {
            int there = 0;
            for (int i = first; i < first + grupo && i < Rows; ++i)
                there += stored.contains(QStringLiteral("K%1").arg(i)) ? 1 : 0;
            if (there != 0 && there != qMin(grupo, Rows - first))
                problems << QStringLiteral("%1 of the %2 rows from K%3 are stored")
                                .arg(there)
                                .arg(grupo)
                                .arg(first);
        }
        const QString check
            = db::detail::Scalar(t.Handle(), "PRAGMA integrity_check", {}, "x").toString();
        if (check != "ok")
            problems << QStringLiteral("integrity: ") + check;
        t.SetIndexFieldNames("Nome_Paciente");
        if (t.RecordCount() != stored.size())
            problems << QStringLiteral("the name index disagrees with the table");
    } catch (const std::exception &e) {
        problems << QStringLiteral("the table does not open: ") + QString::fromUtf8(e.what());
    }
    return problems;
}

long CountEvents(int grupo = 1)
{
    QTemporaryDir dir;
    const Outcome o = RunChild(dir.path(), 0, 1, false, grupo);
    EXPECT_TRUE(o.finished) << o.error.toStdString();
    EXPECT_EQ(o.keys.size(), Rows);
    EXPECT_GT(o.events, 0) << "the file layer saw nothing: is it loaded?";
    return o.events;
}

} // namespace

TEST(PowerCut, EveryRowReportedAsPostedSurvivesALostDiskCache)
{
    const long events = CountEvents();
    ASSERT_GT(events, 80);
    std::mt19937 rng(19);
    int withRows = 0;
    int uncut = 0;
    const auto cutAt = [&](long cut) {
        QTemporaryDir dir;
        const Outcome o = RunChild(dir.path(), cut, rng(), false);
        ASSERT_TRUE(o.error.isEmpty()) << o.error.toStdString();
        // A run may do a little less than the counted one: a cut past its
        // end is no cut, but its table is checked all the same.
        uncut += o.finished ? 1 : 0;
        withRows += o.keys.isEmpty() ? 0 : 1;
        const QStringList problems = Problems(dir.path(), o);
        EXPECT_TRUE(problems.isEmpty())
            << "cut at event " << cut << " of " << events << ", " << o.keys.size()
            << " rows reported: " << problems.join("; ").toStdString();
    };
    // Every moment of the table's creation and first posts...
    for (long cut = 1; cut <= 80; ++cut)
        cutAt(cut);
    // ...and moments spread over the rest of the run, the close included.
    for (int run = 0; run < 16; ++run)
        cutAt(81 + long(rng() % unsigned(events - 80)));
    EXPECT_GT(withRows, 10) << "too few runs reached the posts";
    EXPECT_LE(uncut, 2) << "most cuts must come before the end";
}

TEST(PowerCut, WithTheSyncsSwitchedOffTheLossIsSeen)
{
    // The same layer and checks, with every fsync made a no-op: rows
    // reported as posted (or the new table itself) must be found missing,
    // which shows the check above can fail.
    const long events = CountEvents();
    ASSERT_GT(events, 0);
    int seen = 0;
    for (const double at : {0.5, 0.75, 0.95}) {
        QTemporaryDir dir;
        const Outcome o = RunChild(dir.path(), long(double(events) * at), 7, true);
        ASSERT_TRUE(o.error.isEmpty()) << o.error.toStdString();
        ASSERT_TRUE(o.created);
        ASSERT_FALSE(o.keys.isEmpty());
        if (!Problems(dir.path(), o).isEmpty())
            ++seen;
    }
    EXPECT_EQ(seen, 3);
}

// Rows posted three at a time in transactions, as a sale's rows are: every
// row reported once its commit returned survives the cut (a power loss, or
// a crash that keeps every write made before it), and no transaction is
// found in part.
TEST(PowerCut, EveryCommittedTransactionSurvivesWholeAndNoneIsFoundInPart)
{
    constexpr int Grupo = 3;
    const long events = CountEvents(Grupo);
    ASSERT_GT(events, 40);
    std::mt19937 rng(23);
    int withRows = 0;
    for (int run = 0; run < 60; ++run) {
        const long cut = 1 + long(rng() % unsigned(events));
        QTemporaryDir dir;
        const bool crash = run % 2 == 1;
        const Outcome o = RunChild(dir.path(), cut, rng(), false, Grupo, crash);
        ASSERT_TRUE(o.error.isEmpty()) << o.error.toStdString();
        withRows += o.keys.isEmpty() ? 0 : 1;
        const QStringList problems = Problems(dir.path(), o, Grupo);
        EXPECT_TRUE(problems.isEmpty())
            << (crash ? "crash" : "power loss") << " at event " << cut << " of " << events
            << ", " << o.keys.size() << " rows reported: " << problems.join("; ").toStdString();
    }
    EXPECT_GT(withRows, 10) << "too few runs reached the commits";
}
