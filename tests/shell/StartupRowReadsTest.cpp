// Start-up makes every window, but none of them reads a table's rows
// before it is shown: with many stored authorisations the start costs what
// it costs with none. Every statement the tables' connections run is
// watched from outside (SQLite's own trace), from the moment the data
// module has opened the tables to the end of the start-up routine.
#include "authorisation/ConsAut.h"
#include "datastore/Dados.h"
#include "platform/db/Currency.h"
#include "platform/ui/DbGrid.h"
#include "platform/ui/Form.h"
#include "shell/Startup.h"

#include "tests/support/Fixtures.h"

#include <QDate>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

namespace {

struct Executado
{
    std::string tabela;
    std::string sql;
};

// Records every statement run on the data module's table connections.
class Rastreio
{
public:
    void Liga()
    {
        for (db::TTable *t : Dm->Tables()) {
            ASSERT_TRUE(t->Active()) << t->TableName().toStdString();
            m_tabelas.push_back({this, t->TableName().toStdString(), t->Handle()});
        }
        for (Conexao &c : m_tabelas)
            sqlite3_trace_v2(c.handle, SQLITE_TRACE_STMT, &Rastreio::aoExecutar, &c);
    }
    void Desliga()
    {
        for (Conexao &c : m_tabelas)
            sqlite3_trace_v2(c.handle, 0, nullptr, nullptr);
        m_tabelas.clear();
    }
    ~Rastreio() { Desliga(); }

    std::vector<Executado> executados;

private:
    struct Conexao
    {
        Rastreio *dono;
        std::string tabela;
        sqlite3 *handle;
    };
    static int aoExecutar(unsigned, void *ctx, void *, void *x)
    {
        auto *c = static_cast<Conexao *>(ctx);
        const char *sql = static_cast<const char *>(x);
        // Triggers report their own lines ("-- ..."); the statement that
        // fired them is already recorded.
        if (sql && std::string(sql).rfind("--", 0) != 0)
            c->dono->executados.push_back({c->tabela, sql});
        return 0;
    }
    std::vector<Conexao> m_tabelas;
};

// Stores `n` authorisations, one a day backwards from 1 Jan 2024, the
// patient's name numbered by its row.
void gravaAutorizacoes(int n)
{
    TDm dm;
    db::TTable *t = dm.TbAutorizacoes;
    db::TransactionScope transacao(*t);
    for (int i = 0; i < n; ++i) {
        t->Append();
        t->FieldByName("Nro_Autorizacao")->SetAsString(QString::number(100000 + i));
        t->FieldByName("CPF_Paciente")->SetAsString(QStringLiteral("12345678909"));
        t->FieldByName("Nome_Paciente")->SetAsString(QStringLiteral("PACIENTE %1").arg(i, 5, 10, QLatin1Char('0')));
        t->FieldByName("Data_Autorizacao")->SetAsDate(QDate(2024, 1, 1).addDays(-i));
        t->FieldByName("Tipo")->SetAsString(QStringLiteral("Autorização"));
        t->FieldByName("Valor_MS")->SetAsCurrency(Currency::FromDouble(9));
        t->Post();
    }
    transacao.Commit();
}

constexpr int kLinhas = 3000;

// Name column of the consultation grid.
int colunaNome(ui::TDBGrid *g)
{
    for (int c = 0; c < g->ColumnCount(); ++c)
        if (g->ColumnFieldName(c) == QLatin1String("Nome_Paciente"))
            return c;
    return -1;
}

// What the grid's view shows (its model, as it is painted), not what the
// grid would read if asked.
QString mostrado(ui::TDBGrid *g, int linha, int coluna)
{
    return g->model()->index(linha, coluna).data().toString();
}

template<class F>
void naConsulta(F acao)
{
    ui::SetModalHook(QStringLiteral("TFrmConsAut"), [&](ui::TForm &) {
        testing_support::ProcessEvents();
        acao();
        return int(ui::mrClose);
    });
    FrmConsAut->ShowModal();
    ui::SetModalHook(QStringLiteral("TFrmConsAut"), nullptr);
}

std::string lista(const std::vector<Executado> &executados)
{
    std::string s;
    for (const Executado &e : executados)
        s += e.tabela + ": " + e.sql + "\n";
    return s;
}

class StartUpRowReads : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TDm::SetArguments({});
        gravaAutorizacoes(kLinhas);
    }
    void TearDown() override
    {
        ui::ClearModalHooks();
        rastreio.Desliga();
        DestroiJanelas();
        TDm::ResetArguments();
    }

    testing_support::TempProgramFolder folder;
    Rastreio rastreio;
};

} // namespace

TEST_F(StartUpRowReads, NoWindowReadsRowsAtStartAndTheConsultationShowsThemAllWhenShown)
{
    CriaJanelas([&](QObject *criado) {
        if (criado == Dm)
            rastreio.Liga();
    });
    // From the data module's end to the last window: not one statement on
    // any table (no count, no row of a grid, no position).
    EXPECT_TRUE(rastreio.executados.empty()) << lista(rastreio.executados);

    ui::TDBGrid *g = FrmConsAut->JvDBGrid1;
    const int nome = colunaNome(g);
    ASSERT_GE(nome, 0);
    naConsulta([&] {
        // Oldest first, the newest current, every row counted.
        EXPECT_EQ(g->model()->rowCount(), kLinhas);
        EXPECT_EQ(mostrado(g, 0, nome), QStringLiteral("PACIENTE 02999"));
        EXPECT_EQ(mostrado(g, kLinhas - 1, nome), QStringLiteral("PACIENTE 00000"));
        EXPECT_EQ(g->currentIndex().row(), kLinhas - 1);
        EXPECT_EQ(Dm->TbAutorizacoesNome_Paciente->AsString(), QStringLiteral("PACIENTE 00000"));
        // The operator's moves are followed.
        ASSERT_TRUE(Dm->TbAutorizacoes->Locate(QStringLiteral("Nome_Paciente"), QStringLiteral("PACIENTE 01000")));
        EXPECT_EQ(g->currentIndex().row(), kLinhas - 1 - 1000);
        EXPECT_EQ(mostrado(g, g->currentIndex().row(), nome), QStringLiteral("PACIENTE 01000"));
    });
    bool contou = false;
    for (const Executado &e : rastreio.executados)
        contou = contou || e.sql.find("count(") != std::string::npos;
    EXPECT_TRUE(contou) << "shown, the grid counts its rows:\n" << lista(rastreio.executados);
}

TEST_F(StartUpRowReads, HiddenGridsLeaveTheTableAloneAsCodeMovesItAndCatchUpWhenShown)
{
    CriaJanelas();
    ui::TDBGrid *g = FrmConsAut->JvDBGrid1;
    const int nome = colunaNome(g);
    ASSERT_GE(nome, 0);
    naConsulta([] {});

    // The window is closed; the counter window and the others move the
    // shared table and store rows in it.
    rastreio.Liga();
    db::TTable *t = Dm->TbAutorizacoes;
    ASSERT_TRUE(t->Locate(QStringLiteral("Nome_Paciente"), QStringLiteral("PACIENTE 00500")));
    t->Append();
    t->FieldByName("Nro_Autorizacao")->SetAsString(QStringLiteral("999999"));
    t->FieldByName("Nome_Paciente")->SetAsString(QStringLiteral("PACIENTE NOVO"));
    t->FieldByName("Data_Autorizacao")->SetAsDate(QDate(2024, 2, 1));
    t->Post();
    t->First();
    t->Next();
    for (const Executado &e : rastreio.executados)
        EXPECT_EQ(e.sql.find("count("), std::string::npos) << "a hidden grid counted:\n" << e.sql;

    naConsulta([&] {
        EXPECT_EQ(g->model()->rowCount(), kLinhas + 1);
        EXPECT_EQ(mostrado(g, kLinhas, nome), QStringLiteral("PACIENTE NOVO"));
        EXPECT_EQ(g->currentIndex().row(), kLinhas);
    });

    // Asked while hidden, the grid answers for the table as it is now.
    ASSERT_TRUE(t->Locate(QStringLiteral("Nome_Paciente"), QStringLiteral("PACIENTE NOVO")));
    t->Delete();
    t->First();
    t->Next();
    EXPECT_EQ(g->RowCount(), kLinhas);
    EXPECT_EQ(g->CurrentRow(), 1);
    EXPECT_EQ(g->CellText(1, nome), QStringLiteral("PACIENTE 02998"));
}
