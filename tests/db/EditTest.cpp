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
    t->FieldByName("Senha_Vendedor")->SetAsString("123456789012"); // 8 here
    t->FieldByName("UF_Medico")->SetAsString("PER");
    t->FieldByName("Valor_MS")->SetAsCurrency(Currency::FromString("12,3456"));
    t->FieldByName("Valor_Paciente")->SetAsFloat(0.1 + 0.2);
    t->FieldByName("Valor_Apresentacao")->SetAsString("1.234,5");
    t->FieldByName("Data_Autorizacao")->SetAsDate(QDate(2024, 1, 5));
    t->FieldByName("Qtd_Autorizada")->SetAsString("30");
    t->FieldByName("Tipo")->SetAsString(QStringLiteral("Autorização"));
    EXPECT_EQ(t->FieldByName("Senha_Vendedor")->AsString(), "12345678");
    t->Post();
    t->Close();
    t->Open();
    EXPECT_EQ(t->FieldByName("Senha_Vendedor")->AsString(), "12345678");
    EXPECT_EQ(t->FieldByName("UF_Medico")->AsString(), "PE");
    EXPECT_EQ(t->FieldByName("Valor_MS")->AsCurrency().Raw(), 123456);
    EXPECT_EQ(t->FieldByName("Valor_Paciente")->AsCurrency().Raw(), 3000);
    EXPECT_EQ(t->FieldByName("Valor_Apresentacao")->AsCurrency(), Currency::FromString("1234.5"));
    EXPECT_EQ(t->FieldByName("Data_Autorizacao")->AsDate(), QDate(2024, 1, 5));
    EXPECT_EQ(t->FieldByName("Data_Autorizacao")->AsString(), "05/01/2024");
    EXPECT_EQ(t->FieldByName("Qtd_Autorizada")->AsInteger(), 30);
    EXPECT_EQ(t->FieldByName("Tipo")->AsString(), QStringLiteral("Autorização"));
    EXPECT_TRUE(t->FieldByName("Cupom_Fiscal")->IsNull());
    // A value a field cannot hold is refused with its name.
    t->Edit();
    EXPECT_THROW(t->FieldByName("Qtd_Autorizada")->SetAsString("trinta"), db::EDatabaseError);
    EXPECT_THROW(t->FieldByName("Data_Prescricao")->SetAsString("31/02/2024"), db::EDatabaseError);
    t->Cancel();
    // Writing outside Edit/Insert is an error, not a silent change.
    EXPECT_THROW(t->FieldByName("Tipo")->SetAsString("Estorno"), db::EDatabaseError);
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
        t->Post();
        FAIL();
    } catch (const db::EKeyViolation &e) {
        EXPECT_TRUE(e.Message().contains("Pacientes")) << e.Message().toStdString();
        EXPECT_TRUE(e.Message().contains("11111111111")) << e.Message().toStdString();
    }
    EXPECT_EQ(t->State(), db::dsInsert);
    t->Cancel();
    EXPECT_EQ(t->FieldByName("Nome")->AsString(), "ANA"); // back on the former row
    EXPECT_EQ(RowsOnDisk(f, "Pacientes"), 1);

    // Editing a key into another row's key is refused as well.
    AddPaciente(*t, "33333333333", "BIA");
    t->Edit();
    t->FieldByName("CPF")->SetAsString("11111111111");
    EXPECT_THROW(t->Post(), db::EKeyViolation);
    t->Cancel();
    EXPECT_TRUE(t->Locate("CPF", "33333333333"));
}

TEST(Edit, AutorizacoesTakesEmptyRowsAndRepeatedNumbers)
{
    Folder f;
    db::TTable *t = f.Table("Autorizacoes", DefAutorizacoes);
    t->Open();
    t->Append();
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
    t->AfterPost = [&](db::TDataSet *) { log << "AfterPost"; };
    t->BeforeDelete = [&](db::TDataSet *d) {
        log << "BeforeDelete " + d->FieldByName("Nome")->AsString();
        if (d->FieldByName("Nome")->AsString() == "CARLA")
            sys::Abort();
    };
    t->Open();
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
    EXPECT_EQ(t->State(), db::dsBrowse);
    EXPECT_TRUE(t->Locate("Nome", "BRUNA"));

    t->Locate("Nome", "CARLA");
    EXPECT_THROW(t->Delete(), sys::EAbort);
    EXPECT_EQ(t->RecordCount(), 3);

    t->Locate("Nome", "ANA");
    t->Delete();
    EXPECT_EQ(t->FieldByName("Nome")->AsString(), "BRUNA");
    t->Last();
    t->BeforeDelete = nullptr;
    t->Delete(); // the last row: the one before it becomes current
    EXPECT_EQ(t->FieldByName("Nome")->AsString(), "BRUNA");
    t->Delete();
    EXPECT_TRUE(t->IsEmpty());
    EXPECT_TRUE(t->Eof() && t->Bof());
    EXPECT_THROW(t->Delete(), db::EDatabaseError);
    EXPECT_EQ(log.count("AfterPost"), 4);
    EXPECT_TRUE(log.contains("BeforeDelete CARLA"));
}

TEST(ClientDataSet, ItemListWithAutoIncrementIndexAndBeforeDelete)
{
    db::TClientDataSet m;
    m.setObjectName("TbTempMed");
    m.AddField("Codigo", db::ftAutoInc);
    m.AddField("EAN", db::ftString, 13);
    m.AddField("Nome_Medicamento", db::ftString, 65)->SetDisplayLabel("Nome Medicamento");
    db::TField *valor = m.AddField("Valor_Apresentacao", db::ftFloat);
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

    ASSERT_TRUE(m.Locate("EAN", "7891234567895"));
    EXPECT_EQ(m.FieldByName("Codigo")->AsInteger(), 1);
    m.Edit();
    m.FieldByName("Qtd_Autorizada")->SetAsFloat(2.5);
    m.FieldByName("Valor_MS")->SetAsCurrency(Currency::FromString("7.35"));
    m.Post();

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
        t.BeforeClose = [&](db::TDataSet *) { closed = true; };
        t.AfterClose = [&](db::TDataSet *) { closed = true; };
        t.Open();
        t.Append();
        t.FieldByName("CPF")->SetAsString("1");
    } // the owner of the handlers may be gone by now: nothing runs
    EXPECT_FALSE(closed);
    db::TTable t;
    t.SetDatabase(&f.database);
    t.SetTableName("Pacientes");
    t.Open();
    EXPECT_EQ(t.RecordCount(), 0); // an unposted row is not written
}
