/*
 * Runs TQuery, the data set built over a remote statement, against the embedded MUNICIPIOS
 * database. Open runs the SQL with its parameters and exposes the rows as a read-only data set
 * with a cursor. Close followed by Open with new parameters replaces the rows. Fields added before
 * Open are reused and filled rather than made anew. A connection with no database set reads its
 * settings from [BancoRemoto] in tramela.ini when Connect is called.
 */
#include "platform/remotedb/Firebird.h"
#include "platform/sys/IniFile.h"
#include "tests/remotedb/EmbeddedFirebird.h"
#include "tests/support/Fixtures.h"

#include <gtest/gtest.h>

using remotedb::TConnection;
using remotedb::TQuery;
using testing_support::EmbeddedMunicipios;

namespace {
const QString kLookupSql = QStringLiteral(
    "select * from MUNICIPIOS where CAST(MUNICIPIO AS VARCHAR(60) CHARACTER SET ISO8859_1) "
    "COLLATE PT_BR like :BUSCA ");
}

class QueryTest : public ::testing::Test
{
protected:
    EmbeddedMunicipios db;
    TConnection conn;
    TQuery query;
    void SetUp() override
    {
        conn.SetDatabase(db.Path());
        conn.SetUser(QStringLiteral("SYSDBA"));
        query.SetConnection(&conn);
        query.setObjectName(QStringLiteral("qrBusca"));
    }
};

// Rows are ordered by COD_IBGE, so the first and last records are fixed. RecNo is 1-based, and
// field sizes come from the column widths.
TEST_F(QueryTest, RowsAreADataSetWithTrimmedTexts)
{
    query.SetSQL(QStringLiteral("select * from MUNICIPIOS where UF = :UF order by COD_IBGE"));
    query.SetParam("UF", QStringLiteral("SP"));
    query.Open();
    ASSERT_TRUE(query.Active());
    EXPECT_EQ(query.RecordCount(), 3);
    EXPECT_EQ(query.RecNo(), 1);
    EXPECT_EQ(query.FieldByName("COD_IBGE")->AsString(), QStringLiteral("3548708"));
    EXPECT_EQ(query.FieldByName("UF")->AsString(), QStringLiteral("SP"));
    EXPECT_EQ(query.FieldByName("COD_IBGE")->Size(), 7);
    EXPECT_EQ(query.FieldByName("MUNICIPIO")->Size(), 60);
    query.Last();
    EXPECT_EQ(query.FieldByName("MUNICIPIO")->AsString(), QStringLiteral("SÃO PAULO"));
    // loPartialKey matches by prefix, so "São José" finds "São José do Rio Preto".
    EXPECT_TRUE(query.Locate("MUNICIPIO", QStringLiteral("São José"), db::loPartialKey));
    EXPECT_EQ(query.FieldByName("COD_IBGE")->AsString(), QStringLiteral("3549805"));

    // Reopening with another value replaces the rows.
    query.Close();
    EXPECT_FALSE(query.Active());
    query.SetParam("UF", QStringLiteral("XX"));
    query.Open();
    EXPECT_TRUE(query.IsEmpty());
    EXPECT_TRUE(query.Eof());
}

// Fields added before Open are bound to the same-named columns on each Open. The count stays 3,
// FieldByName returns the same pointer, and the label and Required flag survive.
TEST_F(QueryTest, PersistentFieldsTakeTheirColumnsAndKeepLabels)
{
    db::TField *cod = query.AddField("COD_IBGE", db::ftString, 7);
    cod->SetDisplayLabel(QStringLiteral("Cód.IBGE"));
    cod->SetRequired(true);
    db::TField *mun = query.AddField("MUNICIPIO", db::ftString, 60);
    mun->SetDisplayLabel(QStringLiteral("Cidade"));
    query.AddField("UF", db::ftString, 2);
    query.SetSQL(kLookupSql);
    for (const QString &typed : {QStringLiteral("FLORIAN"), QStringLiteral("RECIFE")}) {
        query.Close();
        query.SetParam("BUSCA", "%" + typed + "%");
        query.Open();
        ASSERT_EQ(query.RecordCount(), 1) << typed.toStdString();
        EXPECT_EQ(query.FieldCount(), 3);
        EXPECT_EQ(query.FieldByName("COD_IBGE"), cod);
        EXPECT_EQ(cod->DisplayLabel(), QStringLiteral("Cód.IBGE"));
        EXPECT_EQ(mun->DisplayLabel(), QStringLiteral("Cidade"));
    }
    // After the loop the fields hold the single row of the last Open, RECIFE.
    EXPECT_EQ(cod->AsString(), QStringLiteral("2611606"));
    EXPECT_EQ(mun->AsString(), QStringLiteral("RECIFE"));
}

TEST_F(QueryTest, ResultCannotBeChanged)
{
    query.SetSQL(kLookupSql);
    // "%%" matches every name, so every fixture row is returned.
    query.SetParam("BUSCA", QStringLiteral("%%"));
    query.Open();
    const int rows = query.RecordCount();
    EXPECT_EQ(rows, int(std::size(testing_support::kMunicipiosRows)));
    // Each change attempt throws, and the state stays dsBrowse with the count unchanged.
    EXPECT_THROW(query.Edit(), sys::Exception);
    EXPECT_THROW(query.Append(), sys::Exception);
    EXPECT_THROW(query.Delete(), sys::Exception);
    EXPECT_EQ(query.State(), db::dsBrowse);
    EXPECT_EQ(query.RecordCount(), rows);
}

TEST_F(QueryTest, FailedOpenLeavesTheQueryClosed)
{
    query.SetSQL(QStringLiteral("select * from NAO_EXISTE where X = :X"));
    query.SetParam("X", 1);
    // The prepare failure propagates, and Active stays false.
    EXPECT_THROW(query.Open(), remotedb::EDatabaseError);
    EXPECT_FALSE(query.Active());
}

TEST(QueryInstallation, ConnectionReadsTheInstallationSettings)
{
    EmbeddedMunicipios db;
    testing_support::TempProgramFolder folder;
    TConnection conn;
    conn.SetConnectTimeout(5);
    // Without the section the connection says what to configure.
    try {
        // With no database set and no ini file, Connect fails and names the section to fill in.
        conn.Connect();
        FAIL() << "connected without settings";
    } catch (const remotedb::EDatabaseError &e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("[BancoRemoto]"))) << e.what();
    }
    sys::TIniFile ini(folder.File(QStringLiteral("tramela.ini")));
    // Keys are written after the failed attempt. The same connection object picks them up on its
    // next Connect, with an empty Servidor meaning a local file.
    ini.WriteString("BancoRemoto", "Servidor", "");
    ini.WriteString("BancoRemoto", "Banco", db.Path());
    ini.WriteString("BancoRemoto", "Usuario", "SYSDBA");
    ini.WriteString("BancoRemoto", "Senha", "");
    conn.Connect();
    EXPECT_TRUE(conn.Connected());
    EXPECT_EQ(conn.Database(), db.Path());
    TQuery query;
    query.SetConnection(&conn);
    query.SetSQL(kLookupSql);
    query.SetParam("BUSCA", QStringLiteral("%ALEGRE%"));
    query.Open();
    EXPECT_EQ(query.FieldByName("UF")->AsString(), QStringLiteral("RS"));
}
