// A failed engine call is told by its cause in Portuguese; the engine's own
// English words come after it, as the technical detail.
#include "platform/db/DataSet.h"
#include "platform/db/Sql.h"

#include <gtest/gtest.h>

TEST(SqlCause, AFailedCallSaysItsCauseFirstAndTheEnginesWordsAsTheDetail)
{
    sqlite3 *db = nullptr;
    // An in-memory database, so no file is involved.
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    // The table gives the NOT NULL case a rule to break.
    db::detail::Exec(db, QStringLiteral("CREATE TABLE t (a INTEGER PRIMARY KEY, b TEXT NOT NULL)"),
        QStringLiteral("Criar"));
    const struct
    {
        const char *sql;
        const char *cause;
        const char *engine;
    } cases[] = {
        {"SELEC 1", "erro interno do banco de dados", "syntax error"},
        {"INSERT INTO t (a, b) VALUES (1, NULL)", "os dados violam uma regra da tabela",
            "NOT NULL constraint failed"},
        {"SELECT * FROM nenhuma", "erro interno do banco de dados", "no such table"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sql);
        // If Exec does not throw, message stays empty and the startsWith check fails.
        QString message;
        try {
            db::detail::Exec(db, QString::fromUtf8(c.sql), QStringLiteral("Gravar"));
        } catch (const db::EDatabaseError &e) {
            message = e.Message();
        }
        // For the NULL insert, the message must begin "Gravar: os dados violam uma regra da tabela
        // (detalhe técnico: ", and the engine's words come after that.
        const QString start = QStringLiteral("Gravar: %1 (detalhe técnico: ").arg(QString::fromUtf8(c.cause));
        EXPECT_TRUE(message.startsWith(start)) << message.toStdString();
        EXPECT_TRUE(message.contains(QString::fromUtf8(c.engine))) << message.toStdString();
    }
    sqlite3_close(db);
}
