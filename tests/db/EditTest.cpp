// Editing: texts cut to size, money exact, required fields and key
// violations refused on Post with nothing written, Cancel, Delete and the
// events around them; and the in-memory item list with the same API.
#include "tests/db/DbTestUtil.h"

#include <gtest/gtest.h>

using namespace dbtest;

namespace {

// Rows in the file, counted through a fresh component.
int RowsOnDisk(Folder &f, const QString &table)
{
    // A fresh component reads the file, so rows still pending in another component's buffer are
    // not counted.
    db::TTable t;
    t.SetDatabase(&f.database);
    t.SetTableName(table);
    t.Open();
    return t.RecordCount();
}

} // namespace

TEST(Edit, TextsAreCutToSizeAndValuesKeepTheirType)
{
    Folder f;
    db::TTable *t = f.Table("Autorizacoes", DefAutorizacoes);
    t->Open();
    t->Append();
    // Text longer than the field's size is cut on assignment: 12 characters become the first 8,
    // and "PER" becomes "PE".
    t->FieldByName("Senha_Vendedor")->SetAsString("123456789012"); // 8 here
    t->FieldByName("UF_Medico")->SetAsString("PER");
    // Money is kept exact to four decimals: "12,3456" is raw 123456, and 0.1 + 0.2, which is
    // 0.30000000000000004 as a double, is stored as raw 3000.
    t->FieldByName("Valor_MS")->SetAsCurrency(Currency::FromString("12,3456"));
    t->FieldByName("Valor_Paciente")->SetAsFloat(0.1 + 0.2);
    // Text with a thousands dot and a decimal comma is read as 1234.5.
    t->FieldByName("Valor_Apresentacao")->SetAsString("1.234,5");
    t->FieldByName("Data_Autorizacao")->SetAsDate(QDate(2024, 1, 5));
    t->FieldByName("Qtd_Autorizada")->SetAsString("30");
    t->FieldByName("Tipo")->SetAsString(QStringLiteral("Autorização"));
    EXPECT_EQ(t->FieldByName("Senha_Vendedor")->AsString(), "12345678");
    t->Post();
    // Closing and reopening reads the values back from the file rather than from the edit buffer.
    t->Close();
    t->Open();
    EXPECT_EQ(t->FieldByName("Senha_Vendedor")->AsString(), "12345678");
    EXPECT_EQ(t->FieldByName("UF_Medico")->AsString(), "PE");
    EXPECT_EQ(t->FieldByName("Valor_MS")->AsCurrency().Raw(), 123456);
    EXPECT_EQ(t->FieldByName("Valor_Paciente")->AsCurrency().Raw(), 3000);
    EXPECT_EQ(t->FieldByName("Valor_Apresentacao")->AsCurrency(), Currency::FromString("1234.5"));
    EXPECT_EQ(t->FieldByName("Data_Autorizacao")->AsDate(), QDate(2024, 1, 5));
    // Dates are shown as day/month/year.
    EXPECT_EQ(t->FieldByName("Data_Autorizacao")->AsString(), "05/01/2024");
    EXPECT_EQ(t->FieldByName("Qtd_Autorizada")->AsInteger(), 30);
    EXPECT_EQ(t->FieldByName("Tipo")->AsString(), QStringLiteral("Autorização"));
    EXPECT_TRUE(t->FieldByName("Cupom_Fiscal")->IsNull());
    // A value a field cannot hold is refused with its name.
    t->Edit();
    // Values that cannot be parsed, or dates that do not exist, throw during the assignment
    // itself, before Post.
    EXPECT_THROW(t->FieldByName("Qtd_Autorizada")->SetAsString("trinta"), db::EDatabaseError);
    EXPECT_THROW(t->FieldByName("Data_Prescricao")->SetAsString("31/02/2024"), db::EDatabaseError);
    t->Cancel();
    // Writing outside Edit/Insert is an error, not a silent change.
    EXPECT_THROW(t->FieldByName("Tipo")->SetAsString("Estorno"), db::EDatabaseError);
}

// What each kind of field makes of the values it is given: a value of its
// own type, empty (null) or refused with the field and table named.
TEST(Edit, EachKindOfFieldConvertsWhatItCanHoldAndRefusesTheRest)
{
    // The data set's name, TbTipos, is expected in every refusal message along with the field
    // name.
    db::TClientDataSet m;
    m.setObjectName("TbTipos");
    m.AddField("Texto", db::ftString, 4);
    m.AddField("Memo", db::ftMemo);
    m.AddField("Inteiro", db::ftInteger);
    m.AddField("Pequeno", db::ftSmallint);
    m.AddField("Dinheiro", db::ftCurrency);
    m.AddField("Numero", db::ftFloat);
    m.AddField("Data", db::ftDate);
    m.AddField("DataHora", db::ftDateTime);
    m.AddField("Logico", db::ftBoolean);
    m.CreateDataSet();
    // Stand-ins for the two outcomes without a value.
    const QVariant empty = QVariant::fromValue(QStringLiteral("<vazio>"));
    const QVariant refused = QVariant::fromValue(QStringLiteral("<recusado>"));
    const auto money = [](const char *text) {
        return QVariant::fromValue(Currency::FromString(QLatin1String(text)));
    };
    const QDate day(2024, 1, 5);
    struct Case
    {
        const char *field;
        QVariant in;
        QVariant out; // a value, empty or refused
    };
    // Text is trimmed before parsing (" 42 " gives 42) and blank text gives an empty field. An
    // integer field rounds 2.5 to 3, and 3000000000 does not fit Inteiro. Pequeno keeps 32767 but
    // refuses 32768 and -32769. Money written to a memo shows two decimals with a point, and a
    // date shows as 05/01/2024. s, sim, true and 1 all read as true.
    const Case cases[] = {
        {"Texto", "abcdef", "abcd"},
        {"Texto", "", empty},
        {"Memo", money("12,3"), "12.30"},
        {"Memo", day, "05/01/2024"},
        {"Inteiro", " 42 ", 42},
        {"Inteiro", " ", empty},
        {"Inteiro", "4x", refused},
        {"Inteiro", 2.5, 3},
        {"Inteiro", money("7,4"), 7},
        {"Inteiro", qint64(3000000000), refused},
        {"Pequeno", 32767, 32767},
        {"Pequeno", 32768, refused},
        {"Pequeno", -32769, refused},
        {"Dinheiro", "1.234,5", money("1234,5")},
        {"Dinheiro", " ", empty},
        {"Dinheiro", "abc", refused},
        {"Dinheiro", 0.1, money("0,1")},
        {"Dinheiro", qQNaN(), refused},
        {"Numero", "2,5", 2.5},
        {"Numero", "", empty},
        {"Numero", "x", refused},
        {"Numero", money("1,25"), 1.25},
        {"Data", "05/01/2024", day},
        {"Data", "5/1/2024", day},
        {"Data", "2024-01-05", day},
        {"Data", "2024-1-5", day},
        {"Data", QDateTime(day, QTime(13, 30)), day},
        {"Data", "31/02/2024", refused},
        {"Data", " ", empty},
        {"DataHora", day, QDateTime(day, QTime(0, 0))},
        {"DataHora", "ontem", refused},
        {"Logico", "s", true},
        {"Logico", " sim ", true},
        {"Logico", "true", true},
        {"Logico", "1", true},
        {"Logico", "N", false},
        {"Logico", "", empty},
        {"Logico", 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.field) + " <- " + c.in.toString().toStdString());
        db::TField *field = m.FieldByName(QLatin1String(c.field));
        // The markers are compared as strings, so a case expects a refusal or an empty field only
        // when out is exactly one of them.
        if (c.out == refused) {
            try {
                // A refused value must throw EDatabaseError naming both the field and the data
                // set; returning anything counts as a failure.
                field->Coerce(c.in);
                ADD_FAILURE() << "accepted";
            } catch (const db::EDatabaseError &e) {
                EXPECT_TRUE(e.Message().contains(QLatin1String(c.field)))
                    << e.Message().toStdString();
                EXPECT_TRUE(e.Message().contains(QLatin1String("TbTipos")))
                    << e.Message().toStdString();
            }
            continue;
        }
        const QVariant got = field->Coerce(c.in);
        if (c.out == empty) {
            // An empty result is an invalid QVariant, not a null of the field's type.
            EXPECT_FALSE(got.isValid()) << got.toString().toStdString();
            continue;
        }
        // The type is checked first because QVariant equality can match numbers of different
        // types, which would hide an Inteiro field returning a double.
        EXPECT_EQ(got.metaType(), c.out.metaType()) << got.metaType().name();
        EXPECT_TRUE(got == c.out) << got.toString().toStdString();
    }
}

TEST(Edit, RequiredAndKeyViolationsWriteNothing)
{
    Folder f;
    db::TTable *t = f.Table("Pacientes", DefPacientes);
    t->Open();
    AddPaciente(*t, "11111111111", "ANA");

    t->Append();
    t->FieldByName("CPF")->SetAsString("22222222222");
    t->FieldByName("Nome")->SetAsString(""); // empty text is an empty field
    try {
        // The required check runs in Post, and its message names the field and contains the word
        // obrigatório.
        t->Post();
        FAIL();
    } catch (const db::EDatabaseError &e) {
        EXPECT_TRUE(e.Message().contains("Nome")) << e.Message().toStdString();
        EXPECT_TRUE(e.Message().contains("obrigatório")) << e.Message().toStdString();
    }
    EXPECT_EQ(t->State(), db::dsInsert); // the row stays in the buffer
    t->Cancel();

    t->Append();
    t->FieldByName("CPF")->SetAsString("11111111111");
    t->FieldByName("Nome")->SetAsString("OUTRA ANA");
    try {
        // A CPF already in the file raises EKeyViolation, and its message names the table and the
        // key value.
        t->Post();
        FAIL();
    } catch (const db::EKeyViolation &e) {
        EXPECT_TRUE(e.Message().contains("Pacientes")) << e.Message().toStdString();
        EXPECT_TRUE(e.Message().contains("11111111111")) << e.Message().toStdString();
    }
    EXPECT_EQ(t->State(), db::dsInsert);
    t->Cancel();
    EXPECT_EQ(t->FieldByName("Nome")->AsString(), "ANA"); // back on the former row
    // Neither refused row reached the file.
    EXPECT_EQ(RowsOnDisk(f, "Pacientes"), 1);

    // Editing a key into another row's key is refused as well.
    AddPaciente(*t, "33333333333", "BIA");
    // After AddPaciente the new row, 33333333333, is current, so Edit changes its key.
    t->Edit();
    t->FieldByName("CPF")->SetAsString("11111111111");
    EXPECT_THROW(t->Post(), db::EKeyViolation);
    t->Cancel();
    // Cancel kept the old key, so the row is still found by it.
    EXPECT_TRUE(t->Locate("CPF", "33333333333"));
}

TEST(Edit, AutorizacoesTakesEmptyRowsAndRepeatedNumbers)
{
    Folder f;
    db::TTable *t = f.Table("Autorizacoes", DefAutorizacoes);
    t->Open();
    t->Append();
    // A row with every field empty is accepted, since this layout has no required field and no
    // unique index.
    t->Post();
    for (int i = 0; i < 3; ++i) {
        t->Append();
        t->FieldByName("Nro_Autorizacao")->SetAsString("123456789012345");
        t->Post();
    }
    EXPECT_EQ(t->RecordCount(), 4);
}

TEST(Edit, PostDeleteCancelAndEvents)
{
    Folder f;
    db::TTable *t = f.Table("Pacientes", DefPacientes);
    QStringList log;
    // The handlers are set before Open. BeforeDelete aborts only for CARLA, and the abort reaches
    // the caller as sys::EAbort.
    t->AfterPost = [&](db::TDataSet *) { log << "AfterPost"; };
    t->BeforeDelete = [&](db::TDataSet *d) {
        log << "BeforeDelete " + d->FieldByName("Nome")->AsString();
        if (d->FieldByName("Nome")->AsString() == "CARLA")
            sys::Abort();
    };
    t->Open();
    // In name order the three rows sort as ANA, BIA, CARLA, so BIA, posted last, is row 2.
    t->SetIndexFieldNames("Nome");
    AddPaciente(*t, "3", "CARLA");
    AddPaciente(*t, "1", "ANA");
    AddPaciente(*t, "2", "BIA");
    EXPECT_EQ(t->FieldByName("Nome")->AsString(), "BIA"); // the posted row is current
    EXPECT_EQ(t->RecNo(), 2);

    t->Edit();
    t->FieldByName("Nome")->SetAsString("BEATRIZ");
    t->Cancel();
    EXPECT_EQ(t->FieldByName("Nome")->AsString(), "BIA");

    t->Edit();
    t->FieldByName("Nome")->SetAsString("BRUNA");
    t->Next(); // moving posts a pending edit, as the run-time does
    // After this implicit post the names are ANA, BRUNA, CARLA.
    EXPECT_EQ(t->State(), db::dsBrowse);
    EXPECT_TRUE(t->Locate("Nome", "BRUNA"));

    t->Locate("Nome", "CARLA");
    EXPECT_THROW(t->Delete(), sys::EAbort);
    EXPECT_EQ(t->RecordCount(), 3);

    t->Locate("Nome", "ANA");
    // Deleting ANA makes the following row, BRUNA, current.
    t->Delete();
    EXPECT_EQ(t->FieldByName("Nome")->AsString(), "BRUNA");
    t->Last();
    // Cleared so that CARLA, now the last row, can be deleted.
    t->BeforeDelete = nullptr;
    t->Delete(); // the last row: the one before it becomes current
    EXPECT_EQ(t->FieldByName("Nome")->AsString(), "BRUNA");
    t->Delete();
    EXPECT_TRUE(t->IsEmpty());
    EXPECT_TRUE(t->Eof() && t->Bof());
    EXPECT_THROW(t->Delete(), db::EDatabaseError);
    // The four posts are the three AddPaciente calls and the edit posted by Next; the cancelled
    // edit adds none.
    EXPECT_EQ(log.count("AfterPost"), 4);
    EXPECT_TRUE(log.contains("BeforeDelete CARLA"));
}

TEST(ClientDataSet, ItemListWithAutoIncrementIndexAndBeforeDelete)
{
    db::TClientDataSet m;
    m.setObjectName("TbTempMed");
    // Codigo is numbered on Post: the three rows get 1, 2 and 3, even with a repeated EAN, since
    // no index is unique.
    m.AddField("Codigo", db::ftAutoInc);
    m.AddField("EAN", db::ftString, 13);
    m.AddField("Nome_Medicamento", db::ftString, 65)->SetDisplayLabel("Nome Medicamento");
    db::TField *valor = m.AddField("Valor_Apresentacao", db::ftFloat);
    // Currency display shows the float with two decimals and a decimal comma, so 10.5 shows as
    // "10,50".
    valor->SetCurrencyDisplay(true);
    m.AddField("Qtd_Autorizada", db::ftFloat);
    m.AddField("Valor_MS", db::ftCurrency);
    m.IndexDefs().Add("IndCodigo", "Codigo");
    m.SetIndexName("IndCodigo");
    bool allow = false;
    m.BeforeDelete = [&](db::TDataSet *) {
        if (!allow)
            sys::Abort();
    };
    m.CreateDataSet();
    for (const char *ean : {"7891234567895", "7890000000017", "7891234567895"}) {
        m.Append();
        m.FieldByName("EAN")->SetAsString(ean);
        m.FieldByName("Valor_Apresentacao")->SetAsFloat(10.5);
        m.Post();
    }
    EXPECT_EQ(m.FieldByName("Codigo")->AsInteger(), 3);
    EXPECT_EQ(Column(m, "Codigo"), QStringList({"1", "2", "3"}));
    EXPECT_EQ(valor->DisplayText(), "10,50");
    EXPECT_EQ(m.FieldByName("Nome_Medicamento")->DisplayLabel(), "Nome Medicamento");

    // Two rows share this EAN; under the IndCodigo order, Locate lands on the first of them,
    // Codigo 1.
    ASSERT_TRUE(m.Locate("EAN", "7891234567895"));
    EXPECT_EQ(m.FieldByName("Codigo")->AsInteger(), 1);
    m.Edit();
    m.FieldByName("Qtd_Autorizada")->SetAsFloat(2.5);
    m.FieldByName("Valor_MS")->SetAsCurrency(Currency::FromString("7.35"));
    m.Post();

    // The cursor is on the edited row. BeforeDelete aborts while allow is false, so Delete throws
    // and no row is removed.
    EXPECT_THROW(m.Delete(), sys::EAbort);
    EXPECT_EQ(m.RecordCount(), 3);
    allow = true;
    m.Last();
    m.Delete();
    m.Append();
    m.Post();
    EXPECT_EQ(m.FieldByName("Codigo")->AsInteger(), 4); // numbers are not reused

    // Created anew: empty, numbers start again.
    m.Close();
    m.CreateDataSet();
    EXPECT_TRUE(m.IsEmpty());
    m.Append();
    m.Post();
    EXPECT_EQ(m.FieldByName("Codigo")->AsInteger(), 1);
    // Closing discards the rows.
    m.Close();
    m.Open();
    EXPECT_EQ(m.RecordCount(), 0);
}

TEST(Edit, DestroyingAnOpenTableRunsNoEvents)
{
    Folder f;
    f.Table("Pacientes", DefPacientes);
    bool closed = false;
    {
        db::TTable t;
        t.SetDatabase(&f.database);
        t.SetTableName("Pacientes");
        // Both handlers capture closed by reference and would set it if they ran.
        t.BeforeClose = [&](db::TDataSet *) { closed = true; };
        t.AfterClose = [&](db::TDataSet *) { closed = true; };
        t.Open();
        t.Append();
        // The row is still in Append, with a value set, when t goes out of scope.
        t.FieldByName("CPF")->SetAsString("1");
    } // the owner of the handlers may be gone by now: nothing runs
    EXPECT_FALSE(closed);
    db::TTable t;
    t.SetDatabase(&f.database);
    t.SetTableName("Pacientes");
    t.Open();
    EXPECT_EQ(t.RecordCount(), 0); // an unposted row is not written
}
