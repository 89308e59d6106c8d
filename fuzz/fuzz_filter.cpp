// The filter text parser and compiler fed arbitrary text. Whatever compiles
// must run as SQL on a table with the engine's functions: a compiled filter
// SQLite refuses is a fault, as is any crash or sanitizer report.
#include "platform/db/Database.h"
#include "platform/db/Filter.h"
#include "platform/db/Sql.h"

#include <cstdlib>
#include <sqlite3.h>

namespace {

sqlite3 *Db()
{
    static sqlite3 *db = [] {
        sqlite3 *h = nullptr;
        sqlite3_open(":memory:", &h);
        db::RegisterFunctions(h);
        // Besides an ordinary row, the rows include an all-NULL row and edge values: a quote, the
        // LIKE wildcards % and _, zero, negatives and negative zero. Compiled comparisons
        // therefore meet each kind of value.
        sqlite3_exec(h,
            "CREATE TABLE t (__id INTEGER PRIMARY KEY, Nome VARCHAR(65), Data DATE_INT, Valor "
            "CURRENCY_INT,"
            " Qtd INTEGER, Preco FLOAT_REAL, Ativo BOOLEAN_INT, Obs MEMO_TEXT, Hora DATETIME_INT);"
            "CREATE INDEX IndNome ON t (Nome COLLATE TRAMELA_CI);"
            "INSERT INTO t VALUES (1, 'ÁGUA', 2460315, 123400, 3, 1.5, 1, 'x', 0),"
            " (2, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL), (3, 'b''c%_', 0, -1, -5, -0.0, "
            "0, '', 1);",
            nullptr, nullptr, nullptr);
        return h;
    }();
    return db;
}

std::optional<db::detail::FilterColumn> Resolve(const QString &name)
{
    static const QList<db::detail::FilterColumn> cols = {
        {"Nome", db::ftString, true},
        {"Data", db::ftDate, true},
        {"Valor", db::ftCurrency, false},
        {"Qtd", db::ftInteger, false},
        {"Preco", db::ftFloat, false},
        {"Ativo", db::ftBoolean, false},
        {"Obs", db::ftMemo, false},
        {"Hora", db::ftDateTime, false},
    };
    // Names match ignoring case. A name missing from this list gives nullopt.
    for (const auto &c : cols)
        if (c.Column.compare(name, Qt::CaseInsensitive) == 0)
            return c;
    return std::nullopt;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    // Each input is compiled twice, with the case flag false and then true, so SQLite checks both
    // forms of the SQL.
    for (bool ci : {false, true}) {
        db::detail::CompiledFilter c;
        try {
            c = db::detail::CompileFilter(text, &Resolve, ci, QStringLiteral("T"));
        } catch (const db::EFilterError &) {
            // A filter text the compiler rejects is an expected outcome and ends this input,
            // including the second pass.
            return 0;
        }
        if (c.Sql.isEmpty())
            return 0;
        const QByteArray sql = "SELECT count(*) FROM t WHERE " + c.Sql.toUtf8();
        sqlite3_stmt *s = nullptr;
        if (sqlite3_prepare_v2(Db(), sql.constData(), -1, &s, nullptr) != SQLITE_OK) {
            std::fprintf(stderr, "refused SQL: %s\n%s\n", sql.constData(), sqlite3_errmsg(Db()));
            std::abort();
        }
        // The compiler's parameter list must match the statement's placeholders one for one. Any
        // difference aborts as a fault.
        if (sqlite3_bind_parameter_count(s) != c.Params.size())
            std::abort();
        for (int i = 0; i < c.Params.size(); ++i) {
            const QVariant &v = c.Params[i];
            // Strings are bound as UTF-8 with SQLITE_TRANSIENT, so SQLite copies u before it goes
            // out of scope. Doubles are bound as reals. Any other type is read as a 64-bit
            // integer.
            if (v.typeId() == QMetaType::QString) {
                const QByteArray u = v.toString().toUtf8();
                sqlite3_bind_text(s, i + 1, u.constData(), int(u.size()), SQLITE_TRANSIENT);
            } else if (v.typeId() == QMetaType::Double) {
                sqlite3_bind_double(s, i + 1, v.toDouble());
            } else {
                sqlite3_bind_int64(s, i + 1, v.toLongLong());
            }
        }
        // One step is enough, because count(*) always yields a row. Any result other than
        // SQLITE_ROW means evaluation failed at run time.
        const int rc = sqlite3_step(s);
        sqlite3_finalize(s);
        if (rc != SQLITE_ROW) {
            std::fprintf(stderr, "failed SQL: %s\n", sql.constData());
            std::abort();
        }
    }
    return 0;
}
