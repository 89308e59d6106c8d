// The table engine against raw SQLCipher SQL doing the same work on the same
// file: an Autorizacoes table of a million rows (TRAMELA_BENCH_ROWS to
// change), built once in TRAMELA_BENCH_DIR (default <build>/bench-data) and
// reused. After the runs a table of ratios and goals is printed.
#include "bench/AuthorisationRows.h"
#include "bench/Collector.h"
#include "platform/db/Backup.h"
#include "platform/db/Export.h"
#include "platform/db/PageCipher.h"
#include "platform/db/Sql.h"
#include "tests/db/DbTestUtil.h"

#include "authorisation/ListaAutorizacoes.h"
#include "platform/report/PrintPreview.h"
#include "platform/report/Report.h"
#include "platform/ui/DbDataSource.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFontMetricsF>
#include <QLocale>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <random>
#include <sqlite3.h>
#include <thread>
#include <unistd.h>
#include <zlib.h>

namespace {

const QString Table = QStringLiteral("Autorizacoes");

int Rows()
{
    const int n = qEnvironmentVariableIntValue("TRAMELA_BENCH_ROWS");
    return n > 0 ? n : 1000000;
}

QString Folder()
{
    const QString env = qEnvironmentVariable("TRAMELA_BENCH_DIR");
    return env.isEmpty() ? QStringLiteral(TRAMELA_BINARY_DIR "/bench-data") : env;
}

// Columns in table order, for the raw statements.
const char *const AllColumns
    = "__id, Nro_Autorizacao, Cupom_Fiscal, CPF_Paciente, Nome_Paciente, Data_Autorizacao, Tipo, "
      "EAN, "
      "Medicamento, Qtd_Autorizada, Valor_Apresentacao, Valor_MS, Valor_Paciente, "
      "Valor_Estorno_MS, "
      "CRM_Medico, Nome_Medico, UF_Medico, Data_Prescricao, Qtd_Solicitada, Qtd_Diaria_Presc, "
      "CPF_Vendedor, Senha_Vendedor, Nome_Vendedor, Chave, Protocolo";

struct Env
{
    db::TDatabase database;
    std::vector<QString> cpfs; // existing patients, in random order
    QDate firstDate {2022, 1, 1};
    QString scratch;

    Env()
    {
        QDir().mkpath(Folder());
        scratch = Folder() + QStringLiteral("/scratch");
        QDir().mkpath(scratch);
        database.SetDirectory(Folder());
        database.SetPassword(dbtest::Password);
        ensureData();
        sqlite3 *h = database.OpenFile(Table, false);
        sqlite3_stmt *s = nullptr;
        sqlite3_prepare_v2(
            h, "SELECT CPF_Paciente FROM Autorizacoes WHERE __id % 997 = 1", -1, &s, nullptr);
        while (sqlite3_step(s) == SQLITE_ROW)
            cpfs.push_back(
                QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, 0))));
        sqlite3_finalize(s);
        sqlite3_close(h);
        std::shuffle(cpfs.begin(), cpfs.end(), std::mt19937(7));
    }

    void ensureData()
    {
        db::TTable t;
        t.SetDatabase(&database);
        t.SetTableName(Table);
        dbtest::DefAutorizacoes(t);
        if (t.Exists()) {
            sqlite3 *h = database.OpenFile(Table, false);
            const qint64 n = db::detail::Scalar(
                h, "SELECT count(*) FROM Autorizacoes WHERE Tipo <> 'BENCH'", {}, Table)
                                 .toLongLong();
            sqlite3_exec(
                h, "DELETE FROM Autorizacoes WHERE Tipo = 'BENCH'", nullptr, nullptr, nullptr);
            sqlite3_close(h);
            if (n == Rows())
                return;
            t.DeleteTable();
        }
        std::fprintf(stderr, "Building %d rows in %s ...\n", Rows(), qPrintable(Folder()));
        QElapsedTimer timer;
        timer.start();
        t.CreateTable();
        sqlite3 *h = database.OpenFile(Table, false);
        if (!bench::FillAutorizacoes(h, Rows()))
            std::exit(1);
        sqlite3_close(h);
        std::fprintf(stderr, "Built in %.1f s.\n", timer.elapsed() / 1000.0);
    }

    // A raw connection as the engine makes them (key, functions, pragmas).
    sqlite3 *Raw(bool durable = false)
    {
        sqlite3 *h = database.OpenFile(Table, false);
        if (durable)
            sqlite3_exec(h, "PRAGMA synchronous = FULL", nullptr, nullptr, nullptr);
        return h;
    }

    std::unique_ptr<db::TTable> Open()
    {
        auto t = std::make_unique<db::TTable>();
        t->SetDatabase(&database);
        t->SetTableName(Table);
        t->Open();
        return t;
    }
};

Env &E()
{
    static Env env;
    return env;
}

// ---------------------------------------------------------------- locate

void Locate_Engine(benchmark::State &state)
{
    auto t = E().Open();
    t->SetIndexFieldNames("CPF_Paciente");
    db::TField *nome = t->FieldByName("Nome_Paciente");
    size_t i = 0;
    for (auto _ : state) {
        if (!t->Locate("CPF_Paciente", E().cpfs[i++ % E().cpfs.size()]))
            state.SkipWithError("not found");
        benchmark::DoNotOptimize(nome->AsString());
    }
}

void Locate_Raw(benchmark::State &state)
{
    sqlite3 *h = E().Raw();
    sqlite3_stmt *s = nullptr;
    const QByteArray sql = QByteArray("SELECT ") + AllColumns
        + " FROM Autorizacoes WHERE CPF_Paciente COLLATE TRAMELA_CI = ?1 AND CPF_Paciente = ?1 "
          "ORDER BY CPF_Paciente COLLATE TRAMELA_CI, __id LIMIT 1";
    sqlite3_prepare_v2(h, sql.constData(), -1, &s, nullptr);
    size_t i = 0;
    for (auto _ : state) {
        const QByteArray cpf = E().cpfs[i++ % E().cpfs.size()].toUtf8();
        sqlite3_reset(s);
        sqlite3_bind_text(s, 1, cpf.constData(), int(cpf.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(s) != SQLITE_ROW)
            state.SkipWithError("not found");
        benchmark::DoNotOptimize(
            QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, 4))));
    }
    sqlite3_finalize(s);
    sqlite3_close(h);
}

// ---------------------------------------------------------------- consultation grid

// Dates of rows spread over the table, in random order.
const std::vector<QDate> &SomeDates()
{
    static const std::vector<QDate> dates = [] {
        std::vector<QDate> d;
        std::mt19937 rng(11);
        for (int i = 0; i < 1000; ++i)
            d.push_back(QDate(2022, 1, 1).addDays(qint64(rng() % 1090)));
        return d;
    }();
    return dates;
}

// The program waiting for input: the cursor marks a large view's positions
// then (one walk of the order's index in slices).
void Idle(int ms = 400)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The position the grid's scroll bar asks for after a row was found (a
// locate forgets the position): counted from the marks of the date order,
// made while idle after the first position asked.
void RecNo_Engine(benchmark::State &state)
{
    auto t = E().Open();
    t->SetIndexFieldNames("Data_Autorizacao");
    t->Locate("Data_Autorizacao", QDate(2023, 7, 1));
    benchmark::DoNotOptimize(t->RecNo());
    Idle();
    size_t i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        t->Locate("Data_Autorizacao", SomeDates()[i++ % SomeDates().size()]);
        state.ResumeTiming();
        benchmark::DoNotOptimize(t->RecNo());
    }
}

// The same position counted as index ranges from the first row (how the
// engine counted before it kept marks): the reference of the ratio.
void RecNo_RawCount(benchmark::State &state)
{
    sqlite3 *h = E().Raw();
    sqlite3_stmt *s = nullptr;
    sqlite3_prepare_v2(h,
        "SELECT (SELECT count(*) FROM Autorizacoes WHERE Data_Autorizacao IS NULL) + "
        "(SELECT count(*) FROM Autorizacoes WHERE Data_Autorizacao COLLATE TRAMELA_CI < ?1) + "
        "(SELECT count(*) FROM Autorizacoes WHERE Data_Autorizacao COLLATE TRAMELA_CI = ?1 "
        "AND __id < ?2)",
        -1, &s, nullptr);
    size_t i = 0;
    for (auto _ : state) {
        const QDate d = SomeDates()[i++ % SomeDates().size()];
        sqlite3_reset(s);
        sqlite3_bind_int64(s, 1, d.toJulianDay());
        sqlite3_bind_int64(s, 2, 500000);
        sqlite3_step(s);
        benchmark::DoNotOptimize(sqlite3_column_int64(s, 0));
    }
    sqlite3_finalize(s);
    sqlite3_close(h);
}

// A table shown in the consultation grid: name and date orders, each
// positioned once and then left idle, as the operator looks at them.
std::unique_ptr<db::TTable> ShownTable()
{
    auto t = E().Open();
    for (const char *order : {"Nome_Paciente", "Data_Autorizacao"}) {
        t->SetIndexFieldNames(order);
        t->First();
        benchmark::DoNotOptimize(t->RecordCount());
        benchmark::DoNotOptimize(t->RecNo());
        Idle();
    }
    return t;
}

// The first position asked after the order changed back to the date order
// (the grid asks it at once), at a row found by date.
void RecNoAfterOrder_Engine(benchmark::State &state)
{
    auto t = ShownTable();
    size_t i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        t->SetIndexFieldNames("Nome_Paciente");
        benchmark::DoNotOptimize(t->RecNo());
        t->SetIndexFieldNames("Data_Autorizacao");
        t->Locate("Data_Autorizacao", SomeDates()[i++ % SomeDates().size()]);
        state.ResumeTiming();
        benchmark::DoNotOptimize(t->RecNo());
    }
}

void PostBenchRow(db::TTable &t, int i, QDate date)
{
    t.Append();
    t.FieldByName("Nro_Autorizacao")->SetAsString(QStringLiteral("998%1").arg(i));
    t.FieldByName("CPF_Paciente")->SetAsString("98765432100");
    t.FieldByName("Nome_Paciente")->SetAsString(QStringLiteral("PACIENTE BENCH %1").arg(i));
    t.FieldByName("Data_Autorizacao")->SetAsDate(date);
    t.FieldByName("Tipo")->SetAsString("BENCH");
    t.Post();
}

// The first position asked after a row was posted under the date order
// (the grid shows the new row): the posted row's position.
void RecNoAfterPost_Engine(benchmark::State &state)
{
    auto t = ShownTable();
    int i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        PostBenchRow(*t, i, SomeDates()[size_t(i) % SomeDates().size()]);
        ++i;
        state.ResumeTiming();
        benchmark::DoNotOptimize(t->RecNo());
    }
}

// The first position asked after a row was deleted under the date order:
// the position of the row that takes its place.
void RecNoAfterDelete_Engine(benchmark::State &state)
{
    auto t = ShownTable();
    int i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        PostBenchRow(*t, 100000 + i, SomeDates()[size_t(i) % SomeDates().size()]);
        ++i;
        benchmark::DoNotOptimize(t->RecNo());
        state.ResumeTiming();
        t->Delete();
        benchmark::DoNotOptimize(t->RecNo());
    }
}

// The first position ever asked in a view (a table just opened): nothing
// is marked yet, the rows before the row are counted as index ranges.
// Shown for reference.
void RecNoCold_Engine(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto t = E().Open();
        t->SetIndexFieldNames("Data_Autorizacao");
        t->Locate("Data_Autorizacao", QDate(2023, 7, 1));
        state.ResumeTiming();
        benchmark::DoNotOptimize(t->RecNo());
        state.PauseTiming();
        t.reset();
        state.ResumeTiming();
    }
}

// Prefixes of stored patient names, as typed in the name search.
const std::vector<QString> &SomePrefixes()
{
    static const std::vector<QString> prefixes = [] {
        std::vector<QString> p;
        sqlite3 *h = E().Raw();
        sqlite3_stmt *s = nullptr;
        sqlite3_prepare_v2(
            h, "SELECT Nome_Paciente FROM Autorizacoes WHERE __id % 991 = 3", -1, &s, nullptr);
        std::mt19937 rng(5);
        while (sqlite3_step(s) == SQLITE_ROW) {
            const QString name
                = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, 0)));
            p.push_back(name.left(3 + int(rng() % 10)));
        }
        sqlite3_finalize(s);
        sqlite3_close(h);
        std::shuffle(p.begin(), p.end(), rng);
        return p;
    }();
    return prefixes;
}

// The consultation's name search: name order, locate with the typed text as
// a partial key (case as typed), read the name found.
void NameSearch_Engine(benchmark::State &state)
{
    auto t = E().Open();
    db::TField *nome = t->FieldByName("Nome_Paciente");
    size_t i = 0;
    for (auto _ : state) {
        t->SetIndexFieldNames("Nome_Paciente");
        if (!t->Locate("Nome_Paciente", SomePrefixes()[i++ % SomePrefixes().size()],
                db::loPartialKey))
            state.SkipWithError("not found");
        benchmark::DoNotOptimize(nome->AsString());
    }
}

void NameSearch_Raw(benchmark::State &state)
{
    sqlite3 *h = E().Raw();
    sqlite3_stmt *s = nullptr;
    const QByteArray sql = QByteArray("SELECT ") + AllColumns
        + " FROM Autorizacoes WHERE Nome_Paciente COLLATE TRAMELA_CI >= ?1 AND Nome_Paciente "
          "COLLATE TRAMELA_CI < ?2 AND substr(Nome_Paciente, 1, length(?1)) = ?1 "
          "ORDER BY Nome_Paciente COLLATE TRAMELA_CI, __id LIMIT 1";
    sqlite3_prepare_v2(h, sql.constData(), -1, &s, nullptr);
    const QByteArray top = QString::fromUcs4(U"\U0010FFFF", 1).toUtf8();
    size_t i = 0;
    for (auto _ : state) {
        const QByteArray prefix = SomePrefixes()[i++ % SomePrefixes().size()].toUtf8();
        const QByteArray upper = prefix + top;
        sqlite3_reset(s);
        sqlite3_bind_text(s, 1, prefix.constData(), int(prefix.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(s, 2, upper.constData(), int(upper.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(s) != SQLITE_ROW)
            state.SkipWithError("not found");
        benchmark::DoNotOptimize(
            QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, 4))));
    }
    sqlite3_finalize(s);
    sqlite3_close(h);
}

// ---------------------------------------------------------------- printed list

// About 100,000 rows: the dates of a third of a year of the million.
const char *const ListFilter
    = "Data_Autorizacao >= '2023-1-1' and Data_Autorizacao <= '2023-4-20'";
const char *const ListWhere = "Data_Autorizacao >= ?1 AND Data_Autorizacao <= ?2";

struct ListReport
{
    std::unique_ptr<db::TTable> table = E().Open();
    ui::TDataSource source {table.get()};
    QObject owner;
    TListaAutorizacoes list {&source, &owner};
    ListReport()
    {
        table->SetIndexFieldNames("Data_Autorizacao");
        table->SetFilter(ListFilter);
        table->SetFiltered(true);
    }
};

QString ScratchPdf(const char *name)
{
    return E().scratch + QLatin1Char('/') + QLatin1String(name);
}

// The consultation's printed list of the rows, both passes, to a PDF.
void ListPdf_Engine(benchmark::State &state)
{
    ListReport r;
    int rows = r.table->RecordCount();
    for (auto _ : state)
        r.list.ppReport1->PrintToPdf(ScratchPdf("lista.pdf"));
    state.counters["rows"] = rows;
    state.counters["pages"] = double(r.list.ppReport1->PageCount());
}

// The same texts drawn with a plain QPainter loop into a PDF: rows read
// with one prepared statement, the sixteen texts of each row drawn at their
// columns over the alternating background, a header of titles on each page.
void ListPdf_Plain(benchmark::State &state)
{
    struct Col
    {
        double mm;
        bool right;
    };
    const Col cols[] = {{21, false}, {17, false}, {30, false}, {11, false}, {13, false},
        {8, false}, {16, false}, {27, false}, {7, true}, {15, true}, {15, true}, {15, true},
        {15, true}, {20, false}, {16, false}, {38.3, false}};
    const char *titles[] = {"Nº Autorização", "CPF", "Paciente", "Data", "Tipo", "Cupom", "EAN",
        "Medicamento", "Qtde.", "Vlr.Apres.", "Vlr.MS", "Vlr.Pac.", "Vlr.Est.", "Médico",
        "Vendedor", "Chave NFC-e"};
    sqlite3 *h = E().Raw();
    sqlite3_stmt *s = nullptr;
    const QByteArray sql = QByteArray("SELECT Nro_Autorizacao, CPF_Paciente, Nome_Paciente, "
                                      "Data_Autorizacao, Tipo, Cupom_Fiscal, EAN, Medicamento, "
                                      "Qtd_Autorizada, Valor_Apresentacao, Valor_MS, "
                                      "Valor_Paciente, Valor_Estorno_MS, Nome_Medico, "
                                      "Nome_Vendedor, Chave FROM Autorizacoes WHERE ")
        + ListWhere + " ORDER BY Data_Autorizacao, __id";
    sqlite3_prepare_v2(h, sql.constData(), -1, &s, nullptr);
    const QLocale br(QLocale::Portuguese, QLocale::Brazil);
    QFont font(QStringList {"Arial", "Liberation Sans", "DejaVu Sans"}.join(QLatin1Char(',')));
    font.setFamilies({"Arial", "Liberation Sans", "DejaVu Sans"});
    font.setPointSizeF(6);
    QFont bold = font;
    bold.setBold(true);
    const auto text = [&](int c) {
        return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, c)));
    };
    const auto money = [&](int c) {
        if (sqlite3_column_type(s, c) == SQLITE_NULL)
            return QString();
        return br.toString(sqlite3_column_int64(s, c) / 10000.0, 'f', 2);
    };
    int rows = 0;
    for (auto _ : state) {
        QPdfWriter writer(ScratchPdf("plain.pdf"));
        writer.setResolution(600);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape,
            QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
        QPainter p(&writer);
        const double dot = 600 / 25.4;
        QFontMetricsF fm(font, &writer);
        const auto header = [&] {
            p.setFont(bold);
            double x = 6.35;
            for (int c = 0; c < 16; ++c) {
                p.drawText(QPointF(x * dot, 30 * dot), QString::fromUtf8(titles[c]));
                x += cols[c].mm;
            }
            p.setFont(font);
        };
        sqlite3_reset(s);
        sqlite3_bind_int64(s, 1, QDate(2023, 1, 1).toJulianDay());
        sqlite3_bind_int64(s, 2, QDate(2023, 4, 20).toJulianDay());
        double y = 33.35;
        rows = 0;
        header();
        while (sqlite3_step(s) == SQLITE_ROW) {
            if (y + 4 > 210 - 6.35 - 7) {
                writer.newPage();
                y = 33.35;
                header();
            }
            if (rows % 2 == 1)
                p.fillRect(QRectF(6.35 * dot, y * dot, 284.3 * dot, 4 * dot),
                    QColor(0xC0, 0xC0, 0xC0));
            const QString cpf = text(1);
            const QString values[16] = {text(0),
                cpf.left(3) + '.' + cpf.mid(3, 3) + '.' + cpf.mid(6, 3) + '-' + cpf.mid(9),
                text(2), QDate::fromJulianDay(sqlite3_column_int64(s, 3)).toString("dd/MM/yyyy"),
                text(4), text(5), text(6), text(7), text(8), money(9), money(10), money(11),
                money(12), text(13), text(14), text(15)};
            double x = 6.35;
            for (int c = 0; c < 16; ++c) {
                double at = x * dot;
                if (cols[c].right)
                    at += (cols[c].mm - 0.8) * dot - fm.horizontalAdvance(values[c]);
                p.drawText(QPointF(at, (y + 3) * dot), values[c]);
                x += cols[c].mm;
            }
            y += 4;
            ++rows;
        }
        p.end();
    }
    state.counters["rows"] = rows;
    sqlite3_finalize(s);
    sqlite3_close(h);
}

// The preview of the same list until its first page is drawn: the pages
// counted (first pass over every row), then page 1 laid out and painted.
void ListPreviewFirstPage_Engine(benchmark::State &state)
{
    ListReport r;
    for (auto _ : state) {
        report::TppPreviewPages pages(r.list.ppReport1);
        benchmark::DoNotOptimize(pages.PageImage(0));
    }
}

// ---------------------------------------------------------------- filter walk

const char *const FilterText = "Data_Autorizacao >= '2023-3-1' and Data_Autorizacao <= '2023-3-31'";

void FilterWalk_Engine(benchmark::State &state)
{
    auto t = E().Open();
    t->SetIndexFieldNames("Data_Autorizacao");
    db::TField *valor = t->FieldByName("Valor_MS");
    qint64 rows = 0;
    for (auto _ : state) {
        t->SetFilter(FilterText);
        t->SetFiltered(true);
        qint64 sum = 0;
        t->First();
        while (!t->Eof()) {
            sum += valor->AsCurrency().Raw();
            ++rows;
            t->Next();
        }
        benchmark::DoNotOptimize(sum);
        t->SetFiltered(false);
    }
    state.counters["rows"] = benchmark::Counter(double(rows), benchmark::Counter::kIsRate);
}

void FilterWalk_Raw(benchmark::State &state)
{
    sqlite3 *h = E().Raw();
    qint64 rows = 0;
    const QByteArray sql = QByteArray("SELECT ") + AllColumns
        + " FROM Autorizacoes WHERE Data_Autorizacao COLLATE TRAMELA_CI >= ? AND Data_Autorizacao "
          "COLLATE TRAMELA_CI <= ? "
          "ORDER BY Data_Autorizacao COLLATE TRAMELA_CI, __id";
    for (auto _ : state) {
        sqlite3_stmt *s = nullptr;
        sqlite3_prepare_v2(h, sql.constData(), -1, &s, nullptr);
        sqlite3_bind_int64(s, 1, QDate(2023, 3, 1).toJulianDay());
        sqlite3_bind_int64(s, 2, QDate(2023, 3, 31).toJulianDay());
        qint64 sum = 0;
        while (sqlite3_step(s) == SQLITE_ROW) {
            sum += sqlite3_column_int64(s, 11);
            ++rows;
        }
        sqlite3_finalize(s);
        benchmark::DoNotOptimize(sum);
    }
    state.counters["rows"] = benchmark::Counter(double(rows), benchmark::Counter::kIsRate);
    sqlite3_close(h);
}

// ---------------------------------------------------------------- durable post

void PostOrdered_Engine(benchmark::State &state, const char *order)
{
    auto t = E().Open();
    t->SetIndexFieldNames(order);
    t->SetFlushOnPost(true); // as the data module's after-post flush
    int i = 0;
    for (auto _ : state) {
        t->Append();
        t->FieldByName("Nro_Autorizacao")->SetAsString(QStringLiteral("999%1").arg(i));
        t->FieldByName("CPF_Paciente")->SetAsString("98765432100");
        t->FieldByName("Nome_Paciente")
            ->SetAsString(QStringLiteral("PACIENTE BENCH %1").arg(i++ % 1000));
        t->FieldByName("Data_Autorizacao")->SetAsDate(QDate(2024, 6, 1));
        t->FieldByName("Tipo")->SetAsString("BENCH");
        t->FieldByName("EAN")->SetAsString("7891234567895");
        t->FieldByName("Qtd_Autorizada")->SetAsInteger(30);
        t->FieldByName("Valor_MS")->SetAsCurrency(Currency::FromRaw(123400));
        t->Post();
    }
}

void PostName_Engine(benchmark::State &state)
{
    PostOrdered_Engine(state, "Nome_Paciente");
}
void PostDate_Engine(benchmark::State &state)
{
    PostOrdered_Engine(state, "Data_Autorizacao");
}

void Post_Raw(benchmark::State &state)
{
    sqlite3 *h = E().Raw(true); // synchronous FULL: each commit waits for the disk
    sqlite3_stmt *s = nullptr;
    sqlite3_prepare_v2(h,
        "INSERT INTO Autorizacoes (Nro_Autorizacao, CPF_Paciente, Nome_Paciente, Data_Autorizacao, "
        "Tipo, EAN, "
        "Qtd_Autorizada, Valor_MS) VALUES (?,?,?,?,?,?,?,?)",
        -1, &s, nullptr);
    int i = 0;
    for (auto _ : state) {
        const QByteArray nro = QByteArray("999") + QByteArray::number(i);
        const QByteArray nome = "PACIENTE BENCH " + QByteArray::number(i++ % 1000);
        sqlite3_reset(s);
        sqlite3_bind_text(s, 1, nro.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(s, 2, "98765432100", -1, SQLITE_STATIC);
        sqlite3_bind_text(s, 3, nome.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(s, 4, QDate(2024, 6, 1).toJulianDay());
        sqlite3_bind_text(s, 5, "BENCH", -1, SQLITE_STATIC);
        sqlite3_bind_text(s, 6, "7891234567895", -1, SQLITE_STATIC);
        sqlite3_bind_int64(s, 7, 30);
        sqlite3_bind_int64(s, 8, 123400);
        if (sqlite3_step(s) != SQLITE_DONE)
            state.SkipWithError(sqlite3_errmsg(h));
    }
    sqlite3_finalize(s);
    sqlite3_close(h);
}

// ---------------------------------------------------------------- export

// The raw side's file: one block of memory filled by hand and handed to
// write(2) whole (no stdio: no call per character, no locking).
class RawFile
{
public:
    explicit RawFile(int fd)
        : m_fd(fd)
        , m_data(new char[Capacity])
    { }
    ~RawFile() { delete[] m_data; }
    RawFile(const RawFile &) = delete;
    RawFile &operator=(const RawFile &) = delete;

    void Put(const char *p, size_t n)
    {
        if (m_size + n > Capacity)
            Flush();
        if (n > Capacity) {
            WriteAll(p, n);
            return;
        }
        std::memcpy(m_data + m_size, p, n);
        m_size += n;
    }
    void Put(char c)
    {
        if (m_size == Capacity)
            Flush();
        m_data[m_size++] = c;
    }
    // Room for `n` bytes written straight into the block.
    char *Room(size_t n)
    {
        if (m_size + n > Capacity)
            Flush();
        return m_data + m_size;
    }
    void Used(size_t n) { m_size += n; }
    void Flush()
    {
        WriteAll(m_data, m_size);
        m_size = 0;
    }
    bool Ok() const { return m_ok; }

private:
    void WriteAll(const char *p, size_t n)
    {
        while (n > 0) {
            const ssize_t w = ::write(m_fd, p, n);
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0) {
                m_ok = false;
                return;
            }
            p += w;
            n -= size_t(w);
        }
    }

    static constexpr size_t Capacity = size_t(1) << 20;
    int m_fd;
    char *m_data;
    size_t m_size = 0;
    bool m_ok = true;
};

// Texts as the export writes them: in double quotes with their quotes
// doubled when they hold the delimiter, a quote or a line break. The text
// is copied and looked at in the same pass (the short texts of a row cost
// more in calls than in bytes); the rare text that needs quotes is
// written again over the copy.
bool Special(char c)
{
    return unsigned(c == '|') | unsigned(c == '"') | unsigned(c == '\r') | unsigned(c == '\n');
}

void PutText(RawFile &out, const char *p, size_t n)
{
    unsigned special = 0;
    if (n <= 65536) {
        char *at = out.Room(n);
        for (size_t i = 0; i < n; ++i) {
            at[i] = p[i];
            special |= Special(p[i]);
        }
        if (!special) {
            out.Used(n);
            return;
        }
    } else {
        for (size_t i = 0; i < n; ++i)
            special |= Special(p[i]);
        if (!special) {
            out.Put(p, n);
            return;
        }
    }
    out.Put('"');
    for (size_t i = 0; i < n; ++i) {
        if (p[i] == '"')
            out.Put('"');
        out.Put(p[i]);
    }
    out.Put('"');
}

void PutInteger(RawFile &out, long long v)
{
    char *at = out.Room(24);
    out.Used(size_t(std::to_chars(at, at + 24, v).ptr - at));
}

// Money in ten-thousandths with at least two decimals: 12.30, 0.0025.
void PutMoney(RawFile &out, long long v)
{
    char *at = out.Room(32);
    char *p = at;
    if (v < 0) {
        *p++ = '-';
        v = -v;
    }
    p = std::to_chars(p, at + 32, v / 10000).ptr;
    const int frac = int(v % 10000);
    p[0] = '.';
    p[1] = char('0' + frac / 1000);
    p[2] = char('0' + frac / 100 % 10);
    p[3] = char('0' + frac / 10 % 10);
    p[4] = char('0' + frac % 10);
    size_t n = 5;
    while (n > 3 && p[n - 1] == '0')
        --n;
    out.Used(size_t(p + n - at));
}

QString ExportFile(const char *side)
{
    return E().scratch + QStringLiteral("/export-%1.txt").arg(QLatin1String(side));
}

void Export_Engine(benchmark::State &state)
{
    auto t = E().Open();
    db::TExportOptions o;
    o.Delimiter = '|';
    o.WithHeaders = false;
    o.DateFormat = "yyyymmdd";
    o.TimeFormat = "hh:mm:ss.zzz ampm";
    o.DecimalSeparator = '.';
    for (auto _ : state)
        t->ExportTable(ExportFile("engine"), o);
    state.SetItemsProcessed(state.iterations() * t->RecordCount());
}

// The same lines written by the plainest fast writer from one prepared
// statement: each column's kind (from the table's layout) looked up once,
// every text copied and scanned in one pass,
// the digits put straight into one block of memory handed to write(2) a
// megabyte at a time, the last date of each date column kept formatted;
// into a file beside the target that is synced (fdatasync, as Qt's
// QSaveFile does for the engine) and then put in place.
void Export_Raw(benchmark::State &state)
{
    sqlite3 *h = E().Raw();
    const QByteArray path = QFile::encodeName(ExportFile("raw"));
    const QByteArray temp = path + ".tmp";
    enum Kind { Text, Integer, Date, Money };
    Kind kinds[25] = {};
    for (int c : {9, 18, 19})
        kinds[c] = Integer;
    for (int c : {5, 17})
        kinds[c] = Date;
    for (int c : {10, 11, 12, 13})
        kinds[c] = Money;
    qint64 rows = 0;
    for (auto _ : state) {
        const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) {
            state.SkipWithError("open");
            break;
        }
        RawFile out(fd);
        sqlite3_stmt *s = nullptr;
        sqlite3_prepare_v2(h,
            (QByteArray("SELECT ") + AllColumns + " FROM Autorizacoes ORDER BY __id").constData(),
            -1, &s, nullptr);
        sqlite3_int64 lastDay[25];
        std::fill(std::begin(lastDay), std::end(lastDay), sqlite3_int64(-1));
        char lastText[25][8] = {};
        while (sqlite3_step(s) == SQLITE_ROW) {
            for (int c = 1; c <= 24; ++c) {
                if (c > 1)
                    out.Put('|');
                if (kinds[c] == Text) {
                    // A missing text comes as a null pointer: no other call.
                    if (const char *text
                        = reinterpret_cast<const char *>(sqlite3_column_text(s, c)))
                        PutText(out, text, size_t(sqlite3_column_bytes(s, c)));
                    continue;
                }
                if (sqlite3_column_type(s, c) == SQLITE_NULL)
                    continue;
                if (kinds[c] == Date) {
                    const sqlite3_int64 day = sqlite3_column_int64(s, c);
                    if (day != lastDay[c]) {
                        const QDate d = QDate::fromJulianDay(day);
                        const int ymd = d.year() * 10000 + d.month() * 100 + d.day();
                        for (int k = 7, v = ymd; k >= 0; --k, v /= 10)
                            lastText[c][k] = char('0' + v % 10);
                        lastDay[c] = day;
                    }
                    std::memcpy(out.Room(8), lastText[c], 8);
                    out.Used(8);
                } else if (kinds[c] == Money) {
                    PutMoney(out, sqlite3_column_int64(s, c));
                } else {
                    PutInteger(out, sqlite3_column_int64(s, c));
                }
            }
            out.Put("\r\n", 2);
            ++rows;
        }
        sqlite3_finalize(s);
        out.Flush();
        if (!out.Ok() || ::fdatasync(fd) != 0)
            state.SkipWithError("write");
        ::close(fd);
        if (std::rename(temp.constData(), path.constData()) != 0)
            state.SkipWithError("rename");
    }
    state.SetItemsProcessed(rows);
    sqlite3_close(h);
}

// Whether both exports wrote the same bytes (checked once, after the runs).
bool SameExports()
{
    QFile a(ExportFile("engine"));
    QFile b(ExportFile("raw"));
    if (!a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadOnly) || a.size() != b.size())
        return false;
    while (!a.atEnd())
        if (a.read(1 << 20) != b.read(1 << 20))
            return false;
    return true;
}

// ---------------------------------------------------------------- backup and restore

QByteArray TableBytes()
{
    QFile f(E().database.TableFileName(Table));
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// The table's pages in the clear, as the backup compresses them.
const QByteArray &PlainBytes()
{
    static const QByteArray plain = [] {
        const QByteArray bytes = TableBytes();
        QByteArray out(bytes.size(), '\0');
        const db::detail::TPageCipher cipher(
            db::detail::DeriveKey(dbtest::Password), bytes.left(db::detail::CipherSaltSize));
        const int page = db::detail::CipherPageSize;
        for (qint64 p = 0; p * page < bytes.size(); ++p)
            cipher.Decrypt(unsigned(p + 1),
                reinterpret_cast<const unsigned char *>(bytes.constData()) + p * page,
                reinterpret_cast<unsigned char *>(out.data()) + p * page);
        return out;
    }();
    return plain;
}

QString BackupFile()
{
    return E().scratch + "/bench.bkp";
}

// Threads on both sides of the backup comparison: the engine's own choice
// (one per processor, up to 8), or one.
int AllThreads()
{
    return std::clamp(int(std::thread::hardware_concurrency()), 1, 8);
}

void BackupWith(benchmark::State &state, int workers)
{
    db::SetBackupWorkers(workers);
    const qint64 size = QFileInfo(E().database.TableFileName(Table)).size();
    for (auto _ : state)
        E().database.Backup(BackupFile(), "Cópia Segurança Tramela", 6, {Table});
    db::SetBackupWorkers(0);
    state.SetBytesProcessed(state.iterations() * size);
    state.counters["size%"] = 100.0 * double(QFileInfo(BackupFile()).size()) / double(size);
    state.counters["threads"] = workers;
}

void Backup_Engine(benchmark::State &state)
{
    BackupWith(state, AllThreads());
}

void Backup_EngineOneThread(benchmark::State &state)
{
    BackupWith(state, 1);
}

// zlib level 6 alone over the same clear pages in memory, in the same 1 MiB
// blocks (one compress2 each), spread over the same number of threads.
void ZlibWith(benchmark::State &state, int threads)
{
    const QByteArray &bytes = PlainBytes();
    const qint64 block = qint64(256) * db::detail::CipherPageSize;
    const qint64 blocks = (bytes.size() + block - 1) / block;
    std::atomic<qint64> packed {0};
    for (auto _ : state) {
        packed = 0;
        std::atomic<qint64> next {0};
        const auto work = [&] {
            std::vector<Bytef> out(compressBound(uLong(block)));
            for (qint64 b = next++; b < blocks; b = next++) {
                const qint64 n = qMin(block, bytes.size() - b * block);
                uLongf size = uLongf(out.size());
                compress2(out.data(), &size,
                    reinterpret_cast<const Bytef *>(bytes.constData() + b * block), uLong(n), 6);
                packed += qint64(size);
            }
        };
        std::vector<std::thread> pool;
        for (int i = 0; i < threads; ++i)
            pool.emplace_back(work);
        for (std::thread &t : pool)
            t.join();
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
    state.counters["size%"] = 100.0 * double(packed) / double(bytes.size());
    state.counters["threads"] = threads;
}

void Backup_Zlib(benchmark::State &state)
{
    ZlibWith(state, AllThreads());
}

void Backup_ZlibOneThread(benchmark::State &state)
{
    ZlibWith(state, 1);
}

void RestoreWith(benchmark::State &state, int workers)
{
    if (!QFile::exists(BackupFile()))
        E().database.Backup(BackupFile(), "Cópia Segurança Tramela", 6, {Table});
    db::SetBackupWorkers(workers);
    const qint64 size = QFileInfo(E().database.TableFileName(Table)).size();
    for (auto _ : state)
        E().database.Restore(BackupFile(), {Table});
    db::SetBackupWorkers(0);
    state.SetBytesProcessed(state.iterations() * size);
}

void Restore_Engine(benchmark::State &state)
{
    RestoreWith(state, 0);
}

void Restore_EngineOneThread(benchmark::State &state)
{
    RestoreWith(state, 1);
}

// Writing the same table bytes to a new file and waiting for the disk: what
// any safe restore has to do at least.
void Restore_WriteSync(benchmark::State &state)
{
    const QByteArray bytes = TableBytes();
    const QByteArray path = (E().scratch + "/restore-raw.tdb").toUtf8();
    for (auto _ : state) {
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        for (qint64 at = 0; at < bytes.size(); at += 1 << 20)
            if (::write(fd, bytes.constData() + at, size_t(qMin<qint64>(1 << 20, bytes.size() - at))) < 0)
                state.SkipWithError("write");
        ::fsync(fd);
        ::close(fd);
    }
    ::unlink(path.constData());
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

// ---------------------------------------------------------------- summary

void Summary(const Collector &c)
{
    {
        // The backup's size against the table file it holds.
        const double table = double(QFileInfo(E().database.TableFileName(Table)).size());
        const double backup = double(QFileInfo(BackupFile()).size());
        if (table > 0 && backup > 0)
            std::printf("\nBackup size: %.1f MB of %.1f MB of tables = %.1f %% (goal <= 40 %%: %s)\n",
                backup / 1e6, table / 1e6, 100 * backup / table, backup <= 0.4 * table ? "yes" : "NO");
    }
    const bool exported = c.Median("Export_Engine") > 0 && c.Median("Export_Raw") > 0;
    const bool sameExports = exported && SameExports();
    if (exported)
        std::printf("Export: both sides wrote the same bytes: %s\n", sameExports ? "yes" : "NO");

    struct Goal
    {
        std::string what;
        const char *engine;
        const char *raw;
        bool slowdown; // true: engine/raw time <= limit; false: raw/engine speed >= limit
        double limit;
    };
    const std::string n = std::to_string(AllThreads());
    const Goal goals[] = {
        {"Locate by CPF under IndexFieldNames CPF_Paciente", "Locate_Engine", "Locate_Raw", true,
            1.3},
        {"Date-range filter opened and walked", "FilterWalk_Engine", "FilterWalk_Raw", true, 1.1},
        {"Export, same bytes, same sync (speed)", "Export_Engine", "Export_Raw", false, 0.9},
        {"Backup vs zlib-6, " + n + " threads each", "Backup_Engine", "Backup_Zlib", true, 1.3},
        {"Backup vs zlib-6, one thread each", "Backup_EngineOneThread", "Backup_ZlibOneThread",
            true, 1.3},
        {"Name search (partial name, name order)", "NameSearch_Engine", "NameSearch_Raw", true,
            2.0},
        {"Printed list of 100,000 rows to PDF vs QPainter loop", "ListPdf_Engine",
            "ListPdf_Plain", true, 2.0},
        {"Durable post, name order active", "PostName_Engine", "Post_Raw", true, 3.0},
        {"Durable post, date order active", "PostDate_Engine", "Post_Raw", true, 3.0},
        {"Restore (time vs writing and syncing the table)", "Restore_Engine", "Restore_WriteSync",
            true, 3.0},
        {"Restore, one thread (no goal)", "Restore_EngineOneThread", "Restore_WriteSync", true,
            1e9},
    };
    // The sides are compared round by round: the ratio of each round's pair
    // (both sides run one after the other, under the same load), and the
    // median of those ratios decides. With several rounds the lowest and
    // highest ratio of a pair follow in brackets. The times shown are each
    // side's median.
    std::printf("\n%-54s %12s %12s %8s %10s %s\n", "work", "engine", "raw", "ratio", "goal", "met");
    for (const Goal &g : goals) {
        const double e = c.Median(g.engine);
        const double r = c.Median(g.raw);
        const Collector::Pairs pairs
            = g.slowdown ? c.Paired(g.engine, g.raw) : c.Paired(g.raw, g.engine);
        if (e <= 0 || r <= 0 || pairs.count == 0) {
            std::printf("%-54s (not run)\n", g.what.c_str());
            continue;
        }
        const double ratio = pairs.median;
        bool met = g.slowdown ? ratio <= g.limit : ratio >= g.limit;
        if (std::string(g.engine) == "Export_Engine")
            met = met && sameExports;
        char extra[48] = "";
        if (pairs.count > 1)
            std::snprintf(extra, sizeof extra, " [%.2f-%.2fx, %zu pairs]", pairs.low, pairs.high,
                pairs.count);
        if (g.limit >= 1e8)
            std::printf("%-54s %10.3f ms %10.3f ms %7.2fx%s\n", g.what.c_str(), e * 1e3, r * 1e3,
                ratio, extra);
        else
            std::printf("%-54s %10.3f ms %10.3f ms %7.2fx %s%5.2fx %s%s\n", g.what.c_str(),
                e * 1e3, r * 1e3, ratio, g.slowdown ? "<=" : ">=", g.limit, met ? "yes" : "NO",
                extra);
    }
    // Goals in time alone.
    struct Limit
    {
        const char *what;
        const char *name;
        double seconds;
    };
    const Limit limits[] = {
        {"Row position after a locate (date order)", "RecNo_Engine", 1e-3},
        {"First row position after an order change", "RecNoAfterOrder_Engine", 5e-3},
        {"First row position after a post", "RecNoAfterPost_Engine", 5e-3},
        {"First row position after a delete", "RecNoAfterDelete_Engine", 5e-3},
        {"First row position in a view never shown (no goal)", "RecNoCold_Engine", 1e9},
        {"Row position counted from the first row (reference)", "RecNo_RawCount", 1e9},
        {"Preview's first page of the 100,000-row list", "ListPreviewFirstPage_Engine", 1.0},
    };
    for (const Limit &l : limits) {
        const double t = c.Median(l.name);
        if (t < 0) {
            std::printf("%-54s (not run)\n", l.what);
            continue;
        }
        if (l.seconds >= 1e8)
            std::printf("%-54s %10.3f ms\n", l.what, t * 1e3);
        else
            std::printf("%-54s %10.3f ms %26s < %g ms %s\n", l.what, t * 1e3, "",
                l.seconds * 1e3, t < l.seconds ? "yes" : "NO");
    }
}

} // namespace

BENCHMARK(Locate_Raw)->Unit(benchmark::kMicrosecond);
BENCHMARK(Locate_Engine)->Unit(benchmark::kMicrosecond);
BENCHMARK(RecNo_RawCount)->Unit(benchmark::kMicrosecond);
BENCHMARK(RecNo_Engine)->Unit(benchmark::kMicrosecond);
BENCHMARK(RecNoAfterOrder_Engine)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(RecNoCold_Engine)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(NameSearch_Raw)->Unit(benchmark::kMicrosecond);
BENCHMARK(NameSearch_Engine)->Unit(benchmark::kMicrosecond);
BENCHMARK(ListPdf_Plain)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(ListPdf_Engine)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(ListPreviewFirstPage_Engine)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(FilterWalk_Raw)->Unit(benchmark::kMillisecond);
BENCHMARK(FilterWalk_Engine)->Unit(benchmark::kMillisecond);
// The benchmarks that write rows come after those that only read, so every
// read sees the table as it was built.
BENCHMARK(RecNoAfterPost_Engine)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(RecNoAfterDelete_Engine)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(Post_Raw)->Unit(benchmark::kMicrosecond);
BENCHMARK(PostName_Engine)->Unit(benchmark::kMicrosecond);
BENCHMARK(PostDate_Engine)->Unit(benchmark::kMicrosecond);
BENCHMARK(Export_Raw)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(Export_Engine)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(Backup_Zlib)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(Backup_Engine)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(Backup_ZlibOneThread)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(Backup_EngineOneThread)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(Restore_WriteSync)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(Restore_Engine)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(Restore_EngineOneThread)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char **argv)
{
    // The printed list and its preview need fonts and widgets, no screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rounds = TakeRounds(&argc, argv);
    benchmark::Initialize(&argc, argv);
    E(); // build or check the data before any timing
    Collector collector;
    // Rows the post benchmarks added go away after each round, so every
    // round measures the same table.
    RunRounds(collector, rounds, [] {
        sqlite3 *h = E().Raw();
        sqlite3_exec(h, "DELETE FROM Autorizacoes WHERE Tipo = 'BENCH'", nullptr, nullptr, nullptr);
        sqlite3_close(h);
    });
    Summary(collector);
    benchmark::Shutdown();
    return 0;
}
