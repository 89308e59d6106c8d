// Start-up of the program, timed from outside: from the moment the process
// is launched to the first paint of its main window, once with
// empty tables and once with TRAMELA_BENCH_ROWS (default 1,000,000) stored
// authorisations. Each side has its own program folder (a copy of the
// program file and its "Dados" folder) under TRAMELA_BENCH_DIR; the large
// table is built once, with the program's own tables and key, and reused.
// The program timed is the program's own main built with a watcher that
// prints the clock at the main window's first paint and ends it
// (firstpaint/FirstPaint.cpp); TRAMELA_BENCH_PROGRAM times another such
// build (of an earlier version, for a before-and-after comparison).
#include "bench/AuthorisationRows.h"
#include "bench/Collector.h"
#include "datastore/Dados.h"
#include "platform/db/Sql.h"
#include "platform/sys/ProgramFolder.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <random>
#include <spawn.h>
#include <sqlite3.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

int Rows()
{
    const int n = qEnvironmentVariableIntValue("TRAMELA_BENCH_ROWS");
    return n > 0 ? n : 1000000;
}

int Runs()
{
    const int n = qEnvironmentVariableIntValue("TRAMELA_BENCH_STARTUP_RUNS");
    return n > 0 ? n : 15;
}

QString ProgramFile()
{
    const QString env = qEnvironmentVariable("TRAMELA_BENCH_PROGRAM");
    return env.isEmpty() ? QStringLiteral(TRAMELA_PROGRAM) : env;
}

QString BaseFolder()
{
    const QString env = qEnvironmentVariable("TRAMELA_BENCH_DIR");
    return env.isEmpty() ? QStringLiteral(TRAMELA_BINARY_DIR "/bench-data") : env;
}

qint64 Now()
{
    timespec t {};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return qint64(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

// Rows stored in the folder's Autorizacoes table, -1 when it has none.
qint64 StoredRows(const QString &folder)
{
    if (!QFileInfo::exists(folder + QStringLiteral("/Dados/Autorizacoes.tdb")))
        return -1;
    sys::SetProgramFolder(folder);
    qint64 n = -1;
    {
        TDm dm;
        sqlite3 *h = dm.Db->OpenFile(QStringLiteral("Autorizacoes"), false);
        n = db::detail::Scalar(h, "SELECT count(*) FROM Autorizacoes", {}, QStringLiteral("Autorizacoes"))
                .toLongLong();
        sqlite3_close(h);
    }
    sys::SetProgramFolder(QString());
    return n;
}

// The program's tables in the folder, created by the data module as the
// program creates them, with `rows` authorisations of 200 patients a day
// over three years.
void BuildTables(const QString &folder, int rows)
{
    QDir(folder + QStringLiteral("/Dados")).removeRecursively();
    std::fprintf(stderr, "Building the program's tables with %d rows in %s ...\n", rows, qPrintable(folder));
    QElapsedTimer timer;
    timer.start();
    sys::SetProgramFolder(folder);
    {
        TDm dm;
        if (rows > 0) {
            sqlite3 *h = dm.Db->OpenFile(QStringLiteral("Autorizacoes"), false);
            if (!bench::FillAutorizacoes(h, rows))
                std::exit(1);
            sqlite3_close(h);
        }
    }
    sys::SetProgramFolder(QString());
    std::fprintf(stderr, "Built in %.1f s.\n", timer.elapsed() / 1000.0);
}

// A program folder holding a fresh copy of the program file and tables of
// `rows` authorisations (built when missing or of another size).
QString PrepareFolder(const QString &name, int rows)
{
    const QString folder = BaseFolder() + QLatin1Char('/') + name;
    QDir().mkpath(folder);
    const QString program = folder + QStringLiteral("/tramela");
    QFile::remove(program);
    if (!QFile::copy(ProgramFile(), program)) {
        std::fprintf(stderr, "cannot copy %s to %s\n", qPrintable(ProgramFile()), qPrintable(program));
        std::exit(1);
    }
    if (StoredRows(folder) != rows)
        BuildTables(folder, rows);
    return folder;
}

// Starts the program of the folder and waits for its first paint; seconds
// from the launch to that paint, or -1 with the reason in `error`.
double OneStart(const QString &folder, std::string &error)
{
    const QByteArray program = QFile::encodeName(folder + QStringLiteral("/tramela"));
    int out[2];
    if (pipe(out) != 0) {
        error = std::strerror(errno);
        return -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, out[1]);
    // Qt's notes on the console are not what is timed.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    char *argv[] = {const_cast<char *>(program.constData()), nullptr};
    pid_t pid = 0;
    const qint64 launched = Now();
    const int rc = posix_spawn(&pid, program.constData(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (rc != 0) {
        close(out[0]);
        error = std::strerror(rc);
        return -1;
    }
    std::string text;
    char buffer[256];
    ssize_t n;
    while ((n = read(out[0], buffer, sizeof buffer)) > 0)
        text.append(buffer, size_t(n));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    const std::string mark = "primeira pintura: ";
    const size_t at = text.find(mark);
    if (at == std::string::npos) {
        error = "the program ended without painting its main window (status "
            + std::to_string(status) + ")";
        return -1;
    }
    const qint64 painted = std::stoll(text.substr(at + mark.size()));
    return double(painted - launched) / 1e9;
}

std::vector<double> &Samples(bool full)
{
    static std::vector<double> s[2];
    return s[full ? 1 : 0];
}

void StartToFirstPaint(benchmark::State &state, bool full)
{
    const QString folder = full ? PrepareFolder(QStringLiteral("inicio-%1").arg(Rows()), Rows())
                                : PrepareFolder(QStringLiteral("inicio-vazio"), 0);
    std::string error;
    // One start first: the program file and the tables come into the
    // system's cache, as on a counter PC that has run the program before.
    if (OneStart(folder, error) < 0) {
        state.SkipWithError(error.c_str());
        return;
    }
    for (auto _ : state) {
        const double s = OneStart(folder, error);
        if (s < 0) {
            state.SkipWithError(error.c_str());
            break;
        }
        state.SetIterationTime(s);
        Samples(full).push_back(s);
    }
}

void Startup_EmptyTables(benchmark::State &state)
{
    StartToFirstPaint(state, false);
}

void Startup_LargeTable(benchmark::State &state)
{
    StartToFirstPaint(state, true);
}

void Summary()
{
    // Differences below this are the machine's noise between two series of
    // starts, not the table's size.
    constexpr double kNoise = 0.010;
    constexpr double kGoal = 0.160;
    const std::vector<double> &vazia = Samples(false);
    const std::vector<double> &cheia = Samples(true);
    if (vazia.empty() && cheia.empty())
        return;
    std::printf("\n%-52s %10s %10s %-30s %s\n", "start to the main window's first paint", "median",
        "min", "goal", "met");
    double medianaVazia = -1;
    if (!vazia.empty()) {
        medianaVazia = Collector::MedianOf(vazia);
        std::printf("%-52s %7.1f ms %7.1f ms %-30s %s\n", "empty tables", medianaVazia * 1e3,
            *std::min_element(vazia.begin(), vazia.end()) * 1e3, "<= 160 ms",
            medianaVazia <= kGoal ? "yes" : "NO");
    }
    if (!cheia.empty()) {
        const double m = Collector::MedianOf(cheia);
        const QString work = QStringLiteral("Autorizacoes of %L1 rows").arg(Rows());
        std::printf("%-52s %7.1f ms %7.1f ms %-30s %s\n", qPrintable(work), m * 1e3,
            *std::min_element(cheia.begin(), cheia.end()) * 1e3, "<= 160 ms",
            m <= kGoal ? "yes" : "NO");
        if (medianaVazia > 0) {
            const QString goal = QStringLiteral("<= %1 ms (empty + %2 ms)")
                                     .arg((medianaVazia + kNoise) * 1e3, 0, 'f', 1)
                                     .arg(kNoise * 1e3, 0, 'f', 0);
            std::printf("%-52s %7.1f ms %10s %-30s %s\n", qPrintable(work + QStringLiteral(", against empty")),
                m * 1e3, "", qPrintable(goal), m <= medianaVazia + kNoise ? "yes" : "NO");
        }
    }
}

} // namespace

BENCHMARK(Startup_EmptyTables)->UseManualTime()->Iterations(Runs())->Unit(benchmark::kMillisecond);
BENCHMARK(Startup_LargeTable)->UseManualTime()->Iterations(Runs())->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    // The program started here inherits these: no screen, the same fonts.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_QPA_FONTDIR"))
        qputenv("QT_QPA_FONTDIR", "/usr/share/fonts/truetype/dejavu");
    QApplication app(argc, argv);
    const int rounds = TakeRounds(&argc, argv);
    benchmark::Initialize(&argc, argv);
    Collector collector;
    // With repetitions the two series of starts take turns, round by round.
    RunRounds(collector, rounds);
    Summary();
    benchmark::Shutdown();
    return 0;
}
