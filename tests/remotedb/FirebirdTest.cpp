/*
 * Runs the remote Firebird layer against an embedded MUNICIPIOS database. It covers how named
 * parameters are translated, lookups that ignore accents and case, how columns are described,
 * values of several types and nulls, error messages, and reconnecting after a disconnect. The
 * fixture points the connection at the database file with user SYSDBA and attaches the statement
 * to it, but never connects explicitly. Each test calls SetSQL, then SetParam, then Execute, and
 * reads Rows or Columns afterwards.
 */
#include "platform/remotedb/Firebird.h"
#include "tests/remotedb/EmbeddedFirebird.h"

#include <QDate>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using remotedb::EDatabaseError;
using remotedb::TConnection;
using remotedb::TStatement;
using testing_support::EmbeddedMunicipios;

namespace {

// MUNICIPIO is cast to an ISO8859_1 VARCHAR so the PT_BR collation can apply to the LIKE. The
// cases below rely on it: "SAO" must also find "São José do Rio Preto".
const QString kLookupSql = QStringLiteral(
    "select * from MUNICIPIOS where CAST(MUNICIPIO AS VARCHAR(60) CHARACTER SET ISO8859_1) "
    "COLLATE PT_BR like :BUSCA ");

// Resolves the column index once, then takes that cell from every row as text, in row order.
QStringList column(const TStatement &statement, const QString &name)
{
    QStringList out;
    const int c = statement.ColumnIndex(name);
    for (const auto &row : statement.Rows())
        out << row.at(c).toString();
    return out;
}

// Returns one cell by row position and column name. QList::at requires the row to exist.
QVariant value(const TStatement &statement, int row, const QString &name)
{
    return statement.Rows().at(row).at(statement.ColumnIndex(name));
}

} // namespace

TEST(NamedParams, PlaceholdersOutsideQuotesAndComments)
{
    QStringList order;
    const QString sql = remotedb::TranslateNamedParams(
        QStringLiteral("select ':X', \"a:b\" from T -- :C\n where A = :A and B = :b_2 /* :D */ or "
                       "A = :A"),
        &order);
    EXPECT_EQ(sql,
        QStringLiteral("select ':X', \"a:b\" from T -- :C\n where A = ? and B = ? /* :D "
                       "*/ or A = ?"));
    EXPECT_EQ(order, (QStringList {"A", "b_2", "A"}));
}

class FirebirdTest : public ::testing::Test
{
protected:
    EmbeddedMunicipios db;
    TConnection conn;
    TStatement query;
    // No Connect here. The statement opens the connection on demand, which the tests below check
    // after Prepare and Execute.
    void SetUp() override
    {
        conn.SetDatabase(db.Path());
        conn.SetUser(QStringLiteral("SYSDBA"));
        query.SetConnection(&conn);
    }
};

TEST_F(FirebirdTest, CollatedLikeFindsNamesRegardlessOfAccentsAndCase)
{
    query.SetSQL(kLookupSql);
    // Parameter names are known from SetSQL alone, before any prepare, and BUSCA is listed once.
    EXPECT_EQ(query.ParamNames(), QStringList {"BUSCA"});
    query.Prepare();
    ASSERT_TRUE(conn.Connected());

    // (typed text, names expected)
    const std::vector<std::pair<QString, QStringList>> cases = {
        {"SAO", {"SÃO PAULO", "SÃO BERNARDO DO CAMPO", "São José do Rio Preto"}},
        {"são", {"SÃO PAULO", "SÃO BERNARDO DO CAMPO", "São José do Rio Preto"}},
        {"FLORIANOPOLIS", {"FLORIANÓPOLIS"}},
        {"rio", {"RIO DE JANEIRO", "São José do Rio Preto"}},
        {"ZZZ", {}},
    };
    for (const auto &[typed, expected] : cases) {
        // Wrapping in % lets the match fall anywhere. For example, "rio" becomes "%rio%", which
        // finds both RIO DE JANEIRO and São José do Rio Preto.
        query.SetParam(QStringLiteral("BUSCA"), QStringLiteral("%") + typed + QStringLiteral("%"));
        query.Execute();
        QStringList got = column(query, "MUNICIPIO");
        QStringList want = expected;
        // The query has no ORDER BY, so both lists are sorted before comparing.
        got.sort();
        want.sort();
        EXPECT_EQ(got, want) << typed.toStdString();
    }
}

// CHAR values come back without trailing blanks: MUNICIPIO is described as 60 wide but reads
// "PORTO ALEGRE". Size and required (NOT NULL) come from the column description.
TEST_F(FirebirdTest, CharPaddingIsTrimmedAndColumnsDescribed)
{
    query.SetSQL(
        QStringLiteral("select COD_IBGE, MUNICIPIO, UF from MUNICIPIOS where COD_IBGE = :C"));
    // The code is bound as text and compared with a CHAR column.
    query.SetParam(QStringLiteral("C"), QStringLiteral("4314902"));
    query.Execute();
    ASSERT_EQ(query.Rows().size(), 1u);
    EXPECT_EQ(value(query, 0, "COD_IBGE"), QStringLiteral("4314902"));
    EXPECT_EQ(value(query, 0, "UF"), QStringLiteral("RS"));
    EXPECT_EQ(value(query, 0, "MUNICIPIO"), QStringLiteral("PORTO ALEGRE"));

    ASSERT_EQ(query.Columns().size(), 3u);
    EXPECT_EQ(query.Columns()[0].name, QStringLiteral("COD_IBGE"));
    EXPECT_EQ(query.Columns()[0].size, 7);
    EXPECT_TRUE(query.Columns()[0].required);
    EXPECT_EQ(query.Columns()[1].size, 60);
    EXPECT_FALSE(query.Columns()[1].required);
    EXPECT_EQ(query.Columns()[2].size, 2);
    for (const auto &c : query.Columns())
        EXPECT_EQ(c.fieldType, db::ftString);
}

TEST_F(FirebirdTest, ValuesOfOtherTypesAndNulls)
{
    conn.ExecuteDirect(QStringLiteral("CREATE TABLE T (I INTEGER, N NUMERIC(10,2), D DATE, S "
                                      "VARCHAR(10), B BLOB SUB_TYPE TEXT)"));
    conn.ExecuteDirect(
        QStringLiteral("INSERT INTO T VALUES (42, 12.34, '2024-02-29', 'ção', 'texto longo é')"));
    conn.ExecuteDirect(QStringLiteral("INSERT INTO T VALUES (NULL, NULL, NULL, NULL, NULL)"));
    query.SetSQL(QStringLiteral("select * from T where I = :I or (I is null and :I is null) "));
    query.SetParam("I", 42);
    query.Execute();
    ASSERT_EQ(query.Rows().size(), 1u);
    EXPECT_EQ(value(query, 0, "I").toLongLong(), 42);
    EXPECT_DOUBLE_EQ(value(query, 0, "N").toDouble(), 12.34);
    EXPECT_EQ(value(query, 0, "D").toDate(), QDate(2024, 2, 29));
    EXPECT_EQ(value(query, 0, "S"), QStringLiteral("ção"));
    EXPECT_EQ(value(query, 0, "B"), QStringLiteral("texto longo é"));
    // Type mapping: INTEGER to ftInteger, NUMERIC(10,2) to ftFloat, DATE to ftDate, VARCHAR to
    // ftString, and text BLOB to ftMemo.
    const std::vector<db::TFieldType> types
        = {db::ftInteger, db::ftFloat, db::ftDate, db::ftString, db::ftMemo};
    for (size_t i = 0; i < types.size(); ++i)
        EXPECT_EQ(query.Columns()[i].fieldType, types[i]) << i;

    // An empty QVariant binds SQL NULL. "I = NULL" is never true, so the second branch alone picks
    // the null row.
    query.SetParam("I", QVariant());
    query.Execute();
    ASSERT_EQ(query.Rows().size(), 1u);
    EXPECT_TRUE(value(query, 0, "I").isNull());
    EXPECT_TRUE(value(query, 0, "S").isNull());
}

TEST_F(FirebirdTest, ParameterTextIsNeverPartOfTheStatement)
{
    query.SetSQL(kLookupSql);
    // The quote and comment travel as a bound value, so LIKE looks for that literal text and no
    // name contains it.
    query.SetParam("BUSCA", QStringLiteral("%' or 1=1 --%"));
    query.Execute();
    EXPECT_TRUE(query.Rows().empty());
}

TEST_F(FirebirdTest, ErrorsNameWhatFailed)
{
    query.SetSQL(QStringLiteral("select * from NAO_EXISTE"));
    // Execute prepares implicitly, so a missing table fails at prepare time. Message carries the
    // fixed Portuguese prefix and ServerText carries the server's own text.
    try {
        query.Execute();
        FAIL() << "no error";
    } catch (const EDatabaseError &e) {
        EXPECT_TRUE(e.Message().startsWith(
            QStringLiteral("Falha ao preparar a consulta no banco de dados remoto.\nErro: ")))
            << e.what();
        EXPECT_TRUE(e.ServerText().contains(QStringLiteral("NAO_EXISTE"))) << e.what();
    }
    // An unknown parameter name throws rather than being ignored.
    EXPECT_THROW(query.SetParam("NADA", 1), EDatabaseError);
}

TEST_F(FirebirdTest, DisconnectUnpreparesAndReconnectsOnDemand)
{
    query.SetSQL(kLookupSql);
    query.SetParam("BUSCA", QStringLiteral("%RECIFE%"));
    query.Execute();
    EXPECT_EQ(query.Rows().size(), 1u);
    // Disconnecting also unprepares the statement. The next Execute reconnects and prepares again
    // with the same parameter.
    conn.Disconnect();
    EXPECT_FALSE(query.Prepared());
    query.Execute();
    EXPECT_TRUE(conn.Connected());
    EXPECT_EQ(query.Rows().size(), 1u);
}

TEST(FirebirdConnection, ConnectFailuresAreClearPortugueseErrors)
{
    testing_support::FirebirdLockFolder();
    // A port nobody listens on: bind one, then close it.
    int port = 0;
    {
        // Binding loopback to port 0 makes the system choose a free port, and getsockname reads it
        // back. Closing the socket leaves that port with no listener.
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr {};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len);
        port = ntohs(addr.sin_port);
        ::close(fd);
    }

    struct Case
    {
        const char *name;
        remotedb::ConnectionSettings settings;
        QString start;
    };
    // A host plus the dead port gives the server error. An empty host opens a local file that is
    // absent. A database path of blanks only counts as not configured.
    const std::vector<Case> cases = {
        {"unreachable", {"127.0.0.1", port, "/nada/municipios.fdb", "SYSDBA", "x"},
            "Não foi possível conectar ao servidor do banco de dados remoto \"127.0.0.1\"."},
        {"missing file", {"", 0, "/nao/existe/municipios.fdb", "SYSDBA", ""},
            "Não foi possível abrir o banco de dados remoto \"/nao/existe/municipios.fdb\"."},
        {"not configured", {"servidor", 0, "  ", "SYSDBA", ""},
            "O banco de dados remoto não está configurado: falta a chave [BancoRemoto] Banco no "
            "arquivo tramela.ini."},
    };
    for (const auto &c : cases) {
        TConnection conn;
        conn.SetSettings(c.settings);
        // Bounds each attempt so the unreachable case fails rather than hanging.
        conn.SetConnectTimeout(5);
        try {
            conn.Connect();
            ADD_FAILURE() << c.name << ": connected";
        } catch (const EDatabaseError &e) {
            EXPECT_TRUE(e.Message().startsWith(c.start)) << c.name << ": " << e.what();
        }
        // A failed Connect never leaves the connection marked connected.
        EXPECT_FALSE(conn.Connected()) << c.name;
    }
}
