// A process posting rows is killed (SIGKILL) while it works: every row it
// reported as posted is in the table afterwards, and the table opens sound.
#include "tests/db/DbTestUtil.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace dbtest;

namespace {

// Runs the child until it reported at least `minRows` rows plus a random
// extra moment, kills it and returns the keys it reported.
QStringList RunAndKill(const QString &folder, const QString &prefix, int minRows)
{
    QProcess child;
    child.setProgram(QStringLiteral(TRAMELA_BINARY_DIR "/tests/db/db_crash_child"));
    child.setArguments({folder, prefix});
    child.start();
    EXPECT_TRUE(child.waitForStarted(10000));
    QByteArray out;
    QElapsedTimer timer;
    timer.start();
    const int extraMs = int(QRandomGenerator::global()->bounded(50, 250));
    qint64 enoughAt = -1;
    while (timer.elapsed() < 60000) {
        child.waitForReadyRead(50);
        out += child.readAllStandardOutput();
        if (enoughAt < 0 && out.count('\n') >= minRows)
            enoughAt = timer.elapsed();
        if (enoughAt >= 0 && timer.elapsed() - enoughAt >= extraMs)
            break;
        if (child.state() == QProcess::NotRunning)
            break;
    }
    EXPECT_EQ(child.state(), QProcess::Running) << child.readAllStandardError().toStdString();
    child.kill(); // SIGKILL: no chance to close anything
    child.waitForFinished(10000);
    out += child.readAllStandardOutput();
    // Only whole lines were reported; a line cut by the kill does not count.
    QStringList keys;
    const QList<QByteArray> lines = out.split('\n');
    for (int i = 0; i + 1 < lines.size(); ++i)
        keys << QString::fromUtf8(lines[i]);
    return keys;
}

} // namespace

TEST(Crash, RowsReportedAsPostedSurviveAKill)
{
    Folder f;
    QStringList reported;
    for (int run = 0; run < 3; ++run) {
        // Each run starts on the file the killed run left.
        reported += RunAndKill(f.dir.path(), QStringLiteral("R%1").arg(run), 100);
        ASSERT_GE(reported.size(), 100 * (run + 1));
    }

    db::TTable t;
    t.SetDatabase(&f.database);
    t.SetTableName("Autorizacoes");
    t.Open();
    QSet<QString> stored;
    t.First();
    while (!t.Eof()) {
        stored.insert(t.FieldByName("Nro_Autorizacao")->AsString());
        t.Next();
    }
    EXPECT_EQ(t.RecordCount(), stored.size());
    int missing = 0;
    for (const QString &k : reported)
        if (!stored.contains(k))
            ++missing;
    EXPECT_EQ(missing, 0) << "of " << reported.size() << " reported rows";
    // At most the row being posted when the kill came is there unreported.
    EXPECT_LE(stored.size(), reported.size() + 3);
    t.SetIndexFieldNames("Nome_Paciente");
    EXPECT_EQ(t.RecordCount(), stored.size());
    sqlite3_stmt *s = nullptr;
    sqlite3_prepare_v2(t.Handle(), "PRAGMA integrity_check", -1, &s, nullptr);
    ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char *>(sqlite3_column_text(s, 0)), "ok");
    sqlite3_finalize(s);
}
