// Start-up of the program file itself, timed from outside: from the moment
// the process is launched to the first paint of its main window, once with
// empty tables and once with TRAMELA_BENCH_ROWS (default 1,000,000) stored
// authorisations. Each side has its own program folder (a copy of the
// program file and its "Dados" folder) under TRAMELA_BENCH_DIR; the large
// table is built once, with the program's own tables and key, and reused.
// TRAMELA_BENCH_PROGRAM times another program file (an earlier build).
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
            sqlite3_exec(h, "BEGIN", nullptr, nullptr, nullptr);
            sqlite3_stmt *ins = nullptr;
            sqlite3_prepare_v2(h,
                "INSERT INTO Autorizacoes (Nro_Autorizacao, Cupom_Fiscal, CPF_Paciente, "
                "Nome_Paciente, Data_Autorizacao, Tipo, EAN, Medicamento, Qtd_Autorizada, "
                "Valor_Apresentacao, Valor_MS, Valor_Paciente, Valor_Estorno_MS, CRM_Medico, "
                "Nome_Medico, UF_Medico, Data_Prescricao, Qtd_Solicitada, Qtd_Diaria_Presc, "
                "CPF_Vendedor, Senha_Vendedor, Nome_Vendedor, Chave, Protocolo) "
                "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
                -1, &ins, nullptr);
            std::mt19937_64 rng(2024);
            const char *first[] = {"MARIA", "JOSE", "ANA", "JOÃO", "FRANCISCO", "ANTÔNIO",
                "LUCAS", "JÚLIA", "PEDRO", "ÂNGELA"};
            const char *last[] = {"SILVA", "SANTOS", "OLIVEIRA", "SOUZA", "LIMA", "PEREIRA",
                "FERREIRA", "COSTA", "RODRIGUES", "ALMEIDA"};
            const char *drugs[] = {"LOSARTANA POTASSICA 50MG", "METFORMINA 850MG",
                "SINVASTATINA 20MG", "CAPTOPRIL 25MG", "GLIBENCLAMIDA 5MG"};
            const int patients = qMax(1, rows / 5);
            const auto text = [&](int col, const QByteArray &v) {
                sqlite3_bind_text(ins, col, v.constData(), int(v.size()), SQLITE_TRANSIENT);
            };
            const auto digits = [&](int n) {
                QByteArray s(n, '0');
                for (int i = 0; i < n; ++i)
                    s[i] = char('0' + rng() % 10);
                return s;
            };
            const QByteArray autorizacao = QStringLiteral("Autorização").toUtf8();
            qint64 nro = 100000000000000;
            for (int i = 0; i < rows; ++i) {
                if (i % 3 == 0)
                    ++nro;
                const int p = int(rng() % patients);
                const QByteArray cpf
                    = QByteArray::number(10000000000LL + qint64(p) * 4093).right(11);
                const QByteArray name = QByteArray(first[p % 10]) + ' ' + last[(p / 10) % 10] + ' '
                    + last[(p / 100) % 10] + ' ' + QByteArray::number(p);
                const qint64 day = QDate(2022, 1, 1).toJulianDay() + qint64(i) * 1095 / rows;
                const bool estorno = rng() % 20 == 0;
                const qint64 price = 50000 + qint64(rng() % 2000000);
                sqlite3_reset(ins);
                text(1, QByteArray::number(nro));
                text(2, digits(6));
                text(3, cpf);
                text(4, name);
                sqlite3_bind_int64(ins, 5, day);
                text(6, estorno ? QByteArray("Estorno") : autorizacao);
                text(7, "789" + digits(10));
                text(8, drugs[i % 5]);
                sqlite3_bind_int64(ins, 9, 30 + rng() % 60);
                sqlite3_bind_int64(ins, 10, price);
                sqlite3_bind_int64(ins, 11, price * 9 / 10);
                sqlite3_bind_int64(ins, 12, price / 10);
                if (estorno)
                    sqlite3_bind_int64(ins, 13, price * 9 / 10);
                else
                    sqlite3_bind_null(ins, 13);
                text(14, digits(6));
                text(15, "DR. " + QByteArray(first[(p / 7) % 10]) + ' ' + last[(p / 3) % 10]);
                text(16, "PE");
                sqlite3_bind_int64(ins, 17, day - 3);
                sqlite3_bind_int64(ins, 18, 60);
                sqlite3_bind_int64(ins, 19, 2);
                text(20, "12345678909");
                text(21, "1234");
                text(22, "VENDEDOR UM");
                text(23, digits(44));
                text(24, digits(15));
                if (sqlite3_step(ins) != SQLITE_DONE) {
                    std::fprintf(stderr, "insert failed: %s\n", sqlite3_errmsg(h));
                    std::exit(1);
                }
            }
            sqlite3_finalize(ins);
            sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr);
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

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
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
        medianaVazia = Median(vazia);
        std::printf("%-52s %7.1f ms %7.1f ms %-30s %s\n", "empty tables", medianaVazia * 1e3,
            *std::min_element(vazia.begin(), vazia.end()) * 1e3, "<= 160 ms",
            medianaVazia <= kGoal ? "yes" : "NO");
    }
    if (!cheia.empty()) {
        const double m = Median(cheia);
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
    qputenv("TRAMELA_PRIMEIRA_PINTURA", "1");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    Summary();
    benchmark::Shutdown();
    return 0;
}
