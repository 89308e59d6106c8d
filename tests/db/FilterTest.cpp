// Filter texts as the windows and the filter dialogs write them, compiled to
// bound SQL: a table of texts and the rows they let through, the errors of
// malformed texts, and user text that must never reach SQL.
#include "platform/db/Filter.h"
#include "tests/db/DbTestUtil.h"

#include <gtest/gtest.h>

using namespace dbtest;

namespace {

// Each test gets a fresh folder with five rows. Row 3 has no Valor_MS, row 4 no doctor and a
// lower-case name, and row 5 no date and a name starting with Á. The null and letter-case cases
// rely on these gaps.
struct Filters : ::testing::Test
{
    Folder f;
    db::TTable *t = nullptr;

    void add(const QString &nro, const QString &nome, QDate date, const QString &tipo,
        const QString &valorMs, const QString &medico = {})
    {
        t->Append();
        t->FieldByName("Nro_Autorizacao")->SetAsString(nro);
        t->FieldByName("Nome_Paciente")->SetAsString(nome);
        // An invalid QDate leaves the date unset, which is how row 5 gets a null date.
        if (date.isValid())
            t->FieldByName("Data_Autorizacao")->SetAsDate(date);
        t->FieldByName("Tipo")->SetAsString(tipo);
        // An empty text leaves Valor_MS null: the is null case finds row 3.
        t->FieldByName("Valor_MS")->SetAsString(valorMs);
        // Row 4's empty doctor matches both is null and = '', and counts as different from 'DR.
        // JOSE'.
        t->FieldByName("Nome_Medico")->SetAsString(medico);
        t->Post();
    }

    void SetUp() override
    {
        t = f.Table("Autorizacoes", DefAutorizacoes);
        t->Open();
        add("1", "ANA", QDate(2024, 1, 4), QStringLiteral("Autorização"), "10.00", "DR. JOSE");
        add("2", "ANA", QDate(2024, 1, 5), QStringLiteral("Autorização"), "12.34", "DR. JOSE");
        add("3", "BRUNO D'AVILA", QDate(2024, 1, 31), "Estorno", "", "DRA. MARIA");
        add("4", "carla", QDate(2024, 2, 1), QStringLiteral("Autorização"), "0.0001");
        add("5", QStringLiteral("ÁGUEDA"), QDate(), QStringLiteral("Autorização"), "99.99",
            "DR. JOSE");
        // Ordering by the number makes Column return rows in key order, so the expected lists can
        // be compared exactly as written.
        t->SetIndexFieldNames("Nro_Autorizacao");
    }

    // Options default to 0, under which like and = compare letter case exactly. The filter is
    // switched off before returning, so each case starts unfiltered. The RecordCount check ties
    // the count to the rows actually walked.
    QStringList pass(const QString &text, db::TFilterOptions options = 0)
    {
        t->SetFilterOptions(options);
        t->SetFilter(text);
        t->SetFiltered(true);
        QStringList out = Column(*t, "Nro_Autorizacao");
        EXPECT_EQ(t->RecordCount(), out.size()) << text.toStdString();
        t->SetFiltered(false);
        return out;
    }
};

} // namespace

TEST_F(Filters, TextsAndTheRowsTheyLetThrough)
{
    struct Case
    {
        QString text;
        QStringList rows;
        db::TFilterOptions options = 0;
        bool rejected = false; // the text names something the table lacks
    };
    // Dates accept one-digit months and days, and both bounds are inclusive: 5 to 31 January keeps
    // rows 2 and 3 but not row 1 from the 4th. Field names match regardless of case and may be
    // bracketed or double-quoted. A literal may stand on the left. foCaseInsensitive also folds Á
    // to á.
    const QList<Case> cases = {
        // the report's filter, dates without leading zeros
        {"Data_Autorizacao >= '2024-1-5' and Data_Autorizacao <= '2024-1-31' and Tipo = "
         "'Autorização'",
            {"2"}},
        {"Data_Autorizacao >= '2024-01-05' and Data_Autorizacao <= '2024-1-31'", {"2", "3"}},
        {"Data_Autorizacao = '1/31/2024'", {"3"}}, // month/day/year of the filter dialog
        {"Nome_Paciente = 'BRUNO D''AVILA'", {"3"}}, // doubled quote
        // the image list's filter, on a table without its field
        {"(Nro_Autorizacao_Img = '1')", {"1", "2", "3", "4", "5"}, 0, true},
        {"(Nro_Autorizacao = '4')", {"4"}},
        {"(Nro_Autorizacao='4') or Nro_Autorizacao = '5'", {"4", "5"}},
        {"not (Tipo = 'Estorno')", {"1", "2", "4", "5"}},
        {"Tipo <> 'Estorno'", {"1", "2", "4", "5"}},
        {"Nome_Medico <> 'DR. JOSE'", {"3", "4"}}, // an empty field differs from a text
        {"Nome_Medico is null", {"4"}},
        {"Nome_Medico IS NOT NULL and Valor_MS is null", {"3"}},
        {"Data_Autorizacao is null", {"5"}},
        {"Nome_Paciente like 'AN%'", {"1", "2"}},
        {"Nome_Paciente like 'an%'", {}},
        {"Nome_Paciente like 'an%'", {"1", "2"}, db::foCaseInsensitive},
        {"Nome_Paciente like '%D''AV%'", {"3"}},
        {"Nome_Paciente like '_NA'", {"1", "2"}},
        {"Nome_Paciente not like '%A%'", {"4"}},
        {"Nome_Paciente = 'CARLA'", {}},
        {"Nome_Paciente = 'CARLA'", {"4"}, db::foCaseInsensitive},
        {"Nome_Paciente = 'águeda'", {"5"}, db::foCaseInsensitive},
        {"upper(Nome_Paciente) = 'CARLA'", {"4"}},
        {"upper(Nome_Paciente) like 'ÁG%'", {"5"}},
        {"Valor_MS > 12.33 and Valor_MS < 12.35", {"2"}},
        {"Valor_MS = 0.0001", {"4"}},
        {"Valor_MS >= 10", {"1", "2", "5"}},
        {"Nro_Autorizacao in ('1', '3', '9')", {"1", "3"}},
        {"Nro_Autorizacao not in ('1', '3')", {"2", "4", "5"}},
        {"((Nro_Autorizacao = '1' or Nro_Autorizacao = '2') and not Nome_Paciente = 'X')",
            {"1", "2"}},
        {"Nome_Paciente = ''", {}},
        {"Nome_Medico = ''", {"4"}},
        {"nome_paciente = 'ANA' AND TIPO = 'Autorização'", {"1", "2"}},
        {"[Nome_Paciente] = 'ANA' and \"Tipo\" = 'Autorização'", {"1", "2"}},
        {"(Nome_Paciente) = 'carla'", {"4"}},
        {"'ANA' = Nome_Paciente", {"1", "2"}},
        {"Valor_MS < Valor_Apresentacao", {}},
        {"   ", {"1", "2", "3", "4", "5"}},
    };
    for (const Case &c : cases) {
        // A rejected text throws when the filter is switched on, not when it is set. Filtered
        // stays false and all five rows stay visible.
        if (c.rejected) {
            // Refused, and the table keeps showing every row unfiltered.
            t->SetFilter(c.text);
            EXPECT_THROW(t->SetFiltered(true), db::EFilterError) << c.text.toStdString();
            EXPECT_FALSE(t->Filtered());
            EXPECT_EQ(Column(*t, "Nro_Autorizacao"), c.rows) << c.text.toStdString();
            continue;
        }
        EXPECT_EQ(pass(c.text, c.options), c.rows) << c.text.toStdString();
    }
}

TEST_F(Filters, MalformedTextsGiveClearErrorsAndLeaveTheTableAsItWas)
{
    // Unterminated strings, unbalanced parentheses, impossible dates, values of the wrong kind,
    // unknown fields, dangling operators and trailing SQL after a statement break all count as
    // malformed.
    const QStringList bad = {
        "Nome_Paciente = 'ANA",
        "Nome_Paciente = ",
        "Nome_Paciente 'ANA'",
        "(Nome_Paciente = 'ANA'",
        "Nome_Paciente = 'ANA')",
        "Data_Autorizacao >= '2024-13-5'",
        "Data_Autorizacao >= 2024",
        "Valor_MS > 'dez'",
        "Inexistente = 1",
        "Nome_Paciente = 'A' and",
        "and Nome_Paciente = 'A'",
        "Nome_Paciente is 'A'",
        "Nome_Paciente ! 'A'",
        "Nome_Paciente = 1.2.3",
        "Data_Autorizacao like '2024%'",
        "Nome_Paciente; DROP TABLE Autorizacoes",
    };
    for (const QString &text : bad) {
        // On an unfiltered table SetFilter stores the text without complaint; only SetFiltered
        // raises the error.
        t->SetFilter(text);
        try {
            t->SetFiltered(true);
            ADD_FAILURE() << "accepted: " << text.toStdString();
        } catch (const db::EFilterError &e) {
            EXPECT_TRUE(e.Message().contains("Filtro inválido na tabela Autorizacoes"))
                << e.Message().toStdString();
        }
        EXPECT_FALSE(t->Filtered());
        EXPECT_EQ(t->RecordCount(), 5);
    }
    // A bad text set while filtered keeps the former filter.
    t->SetFilter("Nro_Autorizacao = '1'");
    t->SetFiltered(true);
    // While filtered, SetFilter checks the text at once and throws, keeping the former text and
    // its single row.
    EXPECT_THROW(t->SetFilter("Nro_Autorizacao = "), db::EFilterError);
    EXPECT_EQ(t->Filter(), "Nro_Autorizacao = '1'");
    EXPECT_EQ(t->RecordCount(), 1);
}

TEST_F(Filters, UserTextNeverReachesSql)
{
    // Texts typed by users become bound values, whatever they hold.
    const QString evil = QStringLiteral("x') or 1=1; DROP TABLE Autorizacoes; --");
    // Doubling each quote makes the whole string one literal. No name equals it, so no row passes.
    // The final empty filter still finds five rows, which shows the table was not dropped.
    QString quoted = evil;
    quoted.replace("'", "''");
    EXPECT_TRUE(pass("Nome_Paciente = '" + quoted + "'").isEmpty());
    // The resolver knows a single column, Nome, matched regardless of case; any other name gives
    // nullopt.
    const db::detail::FilterResolver resolve
        = [](const QString &name) -> std::optional<db::detail::FilterColumn> {
        if (name.compare("Nome", Qt::CaseInsensitive) == 0)
            return db::detail::FilterColumn {"Nome", db::ftString, true};
        return std::nullopt;
    };
    const auto c = db::detail::CompileFilter(
        "Nome = '" + quoted + "' or Nome like '%" + quoted + "%'", resolve, false, "T");
    // The compiled SQL holds none of the typed text, and the parameters hold it as typed, with its
    // single quotes undoubled.
    EXPECT_FALSE(c.Sql.contains("DROP"));
    EXPECT_FALSE(c.Sql.contains("1=1"));
    EXPECT_TRUE(c.Params.contains(evil));
    EXPECT_EQ(pass("").size(), 5);
}

// Zero-padded and unpadded year-month-day forms both parse, and so does month/day/year. 30
// February and the dotted day.month.year form give an invalid date.
TEST(FilterDates, LeadingZerosOptional)
{
    using db::detail::ParseFilterDate;
    EXPECT_EQ(ParseFilterDate("2024-1-5"), QDate(2024, 1, 5));
    EXPECT_EQ(ParseFilterDate("2024-01-05"), QDate(2024, 1, 5));
    EXPECT_EQ(ParseFilterDate("1/5/2024"), QDate(2024, 1, 5));
    EXPECT_FALSE(ParseFilterDate("2024-2-30").isValid());
    EXPECT_FALSE(ParseFilterDate("05.01.2024").isValid());
}
