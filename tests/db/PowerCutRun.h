#pragma once
// Runs child programs over the power-cut file layer (child/PowerCutShim.c),
// a few at a time: each power-cut test starts dozens of them, one cut
// each, and their checks come afterwards in the test's own process.
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <memory>
#include <vector>

namespace dbtest {

struct CutRun
{
    // In: the program, its arguments, the folder the layer watches, the
    // event it cuts at (0: none, count only) and the seed of the tear.
    QString program;
    QStringList arguments;
    QString folder;
    long cutAt = 0;
    unsigned seed = 1;
    bool noSync = false; // every sync a no-op: the check must then see a loss
    bool crash = false; // the cut ends the process and the disk keeps all done before it
    bool outOfOrder = false; // the folder's entries reach the disk out of order
    // Out.
    QString error; // empty when the child ran and ended normally
    long events = -1; // counted runs only ("eventos=<n>")
    QStringList lines; // whole lines of its standard output
};

inline void RunCuts(std::vector<CutRun> &runs, int atOnce = 4)
{
    struct Running
    {
        std::unique_ptr<QProcess> process;
        CutRun *run = nullptr;
    };
    const auto finish = [](Running &r) {
        CutRun &c = *r.run;
        QProcess &p = *r.process;
        if (!p.waitForFinished(120000)) {
            c.error = QStringLiteral("the child did not end");
            p.kill();
            p.waitForFinished();
            return;
        }
        const QString err = QString::fromUtf8(p.readAllStandardError());
        if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
            c.error = QStringLiteral("the child failed: ") + err;
        const QRegularExpressionMatch m = QRegularExpression("eventos=(\\d+)").match(err);
        if (m.hasMatch())
            c.events = m.captured(1).toLong();
        // Only whole lines count: the cut may come in the middle of one.
        const QList<QByteArray> lines = p.readAllStandardOutput().split('\n');
        for (int i = 0; i + 1 < lines.size(); ++i)
            c.lines << QString::fromUtf8(lines[i]);
    };
    std::vector<Running> running;
    for (CutRun &c : runs) {
        if (int(running.size()) >= atOnce) {
            finish(running.front());
            running.erase(running.begin());
        }
        Running r;
        r.run = &c;
        r.process = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("LD_PRELOAD", QStringLiteral(POWERCUT_SHIM));
        env.insert("TRAMELA_POWERCUT_DIR", c.folder);
        if (c.cutAt > 0)
            env.insert("TRAMELA_POWERCUT_AFTER", QString::number(c.cutAt));
        env.insert("TRAMELA_POWERCUT_SEED", QString::number(c.seed));
        if (c.noSync)
            env.insert("TRAMELA_POWERCUT_NOSYNC", "1");
        if (c.crash)
            env.insert("TRAMELA_POWERCUT_CRASH", "1");
        if (c.outOfOrder)
            env.insert("TRAMELA_POWERCUT_DESORDEM", "1");
        r.process->setProcessEnvironment(env);
        r.process->start(c.program, c.arguments);
        if (!r.process->waitForStarted(30000)) {
            c.error = QStringLiteral("the child did not start");
            continue;
        }
        running.push_back(std::move(r));
    }
    for (Running &r : running)
        finish(r);
}

} // namespace dbtest
