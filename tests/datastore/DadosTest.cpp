// The data module's tables: first start, definitions, field components,
// "/atualiza", the master-detail link and the key rules of the tables.
#include "tests/datastore/DadosTestSupport.h"

#include "platform/sys/Exception.h"
#include "platform/ui/DbControls.h"

#include <QFileInfo>

using namespace dados_teste;

namespace {

// Returns the first 16 bytes of the file, fewer for a shorter file, or empty bytes when the file
// cannot be opened.
QByteArray CabecalhoArquivo(const QString &arquivo)
{
    QFile f(arquivo);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.read(16);
}

// Makes a table file the way an older program version would have left it.
void CriaTabelaAntiga(const QString &pasta, const QString &tabela,
    const std::function<void(db::TTable &)> &define,
    const std::function<void(db::TTable &)> &preenche)
{
    // The folder is created first so the database can be opened there even when nothing exists
    // yet.
    QDir().mkpath(pasta);
    db::TDatabase banco;
    banco.SetDirectory(pasta);
    // This is the same password the data module uses, so the module can open this table
    // afterwards.
    banco.SetPassword(QStringLiteral("QUENTRAVOLISK"));
    banco.Open();
    db::TTable t;
    t.SetDatabase(&banco);
    t.SetTableName(tabela);
    // The caller's definitions go in before the table is created and opened; Close leaves the
    // filled rows in the file.
    define(t);
    t.CreateTable();
    t.Open();
    preenche(t);
    t.Close();
}

} // namespace

TEST_F(DadosTest, FirstStartCreatesDadosAndEveryTableEncryptedAndOpen)
{
    // Each test starts without a Dados folder, and Inicia must create it.
    ASSERT_FALSE(QDir(PastaDados()).exists());
    TDm *d = Inicia();
    // Inicia's result is also kept in the global Dm.
    EXPECT_EQ(Dm, d);
    ASSERT_TRUE(QDir(PastaDados()).exists());
    EXPECT_EQ(d->TableNames(), kTabelas);
    // cleanPath makes separators and a trailing slash irrelevant to the comparison.
    EXPECT_EQ(QDir::cleanPath(d->Db->Directory()), QDir::cleanPath(PastaDados()));
    for (db::TTable *t : d->Tables()) {
        SCOPED_TRACE(t->TableName().toStdString());
        EXPECT_TRUE(t->Active());
        EXPECT_TRUE(t->IsEmpty());
        ASSERT_TRUE(QFileInfo::exists(ArquivoTabela(t->TableName())));
        // An encrypted file does not start with the plain SQLite header.
        const QByteArray cabecalho = CabecalhoArquivo(ArquivoTabela(t->TableName()));
        EXPECT_EQ(cabecalho.size(), 16);
        // A plain SQLite file starts with this text, so its absence shows the contents are not
        // stored as plain SQLite.
        EXPECT_FALSE(cabecalho.startsWith("SQLite format 3"));
    }
    // The module's background and row colours.
    EXPECT_EQ(d->clrFundo, QColor(0xC0, 0xDC, 0xC0));
    EXPECT_EQ(d->clrRow, QColor(0xC0, 0xC0, 0xC0));
}

TEST_F(DadosTest, TablesOpenWithTheSessionPasswordOnly)
{
    Inicia();
    IncluiPaciente(dm.get(), QStringLiteral("12345678909"), QStringLiteral("MARIA"));
    dm.reset();

    db::TDatabase banco;
    banco.SetDirectory(PastaDados());
    // Same folder, another password.
    banco.SetPassword(QStringLiteral("OUTRASENHA"));
    banco.Open();
    db::TTable t;
    t.SetDatabase(&banco);
    t.SetTableName(QStringLiteral("Pacientes"));
    try {
        t.Open();
        FAIL() << "a wrong password opened the table";
    } catch (const db::EDatabaseError &e) {
        // The error names the table that could not be opened.
        EXPECT_TRUE(e.Message().contains(QStringLiteral("Pacientes"))) << e.what();
    }
    // The password is changed only while the connection is closed, and the connection is opened
    // again afterwards.
    banco.Close();
    banco.SetPassword(QStringLiteral("QUENTRAVOLISK"));
    banco.Open();
    t.Open();
    // Only the right password reads the patient written before the module was closed.
    EXPECT_EQ(t.RecordCount(), 1);
}

TEST_F(DadosTest, TablesAreVisitedInComponentOrderAndAFailureStopsTheLoop)
{
    // A foreign file where Config belongs: the tables before it are made
    // and opened, those after it are never reached.
    QDir().mkpath(PastaDados());
    {
        QFile f(ArquivoTabela(QStringLiteral("Config")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // 4096 bytes of 'x' are not a valid table file, so opening Config fails.
        f.write(QByteArray(4096, 'x'));
    }
    try {
        Inicia();
        FAIL() << "a damaged table let the data module start";
    } catch (const sys::Exception &e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("Config"))) << e.what();
    }
    // A module that failed to start is not left in the global.
    EXPECT_EQ(Dm, nullptr);
    for (const QString &t : kTabelas) {
        // Tables listed before Config had their files made; tables after it were never reached, so
        // their files must not exist.
        const bool antes = kTabelas.indexOf(t) < kTabelas.indexOf(QStringLiteral("Config"));
        // Config itself is skipped, because its file was written by the test.
        if (t != QStringLiteral("Config")) {
            EXPECT_EQ(QFileInfo::exists(ArquivoTabela(t)), antes) << t.toStdString();
        }
    }
}

TEST_F(DadosTest, ComponentsComeInTheirFixedOrderWithFieldsAfterTheirTable)
{
    TDm *d = Inicia();
    QStringList semCampos;
    int campos = 0;
    for (const TDm::Component &c : d->Components()) {
        // Field components carry a field and share its name; every other component is a table, a
        // data source or another component.
        if (c.field) {
            ++campos;
            EXPECT_EQ(c.field->Name(), c.name);
        } else {
            semCampos << c.name;
        }
    }
    EXPECT_EQ(semCampos,
        QStringList({"Db", "TbPacientes", "DsPacientes", "TbMedicos", "DsMedicos", "TbMedicamentos",
            "DsMedicamentos", "TbConfig", "DsConfig", "TbAutorizacoes", "DsAutorizacoes", "ECF",
            "Coneccao", "TbImagens", "DsImagens", "ACBrNFe1", "ACBrNFeDANFCeFortes1",
            "TbVendedores", "DsVendedores", "TbComprovantes_FP", "DsComprovantes_FP",
            "ppReportComprovanteFP"}));
    // Field counts in table order: Pacientes 11, Medicos 10, Medicamentos 5, Config 38,
    // Autorizacoes 24, Imagens 3, Vendedores 11 and Comprovantes_FP 2, a total of 104, the same
    // counts that DefTabela loads.
    EXPECT_EQ(campos, 11 + 10 + 5 + 38 + 24 + 3 + 11 + 2);
    // 22 other components plus 104 fields make 126.
    EXPECT_EQ(d->ComponentCount(), semCampos.size() + campos);

    // Right after its table: the first field follows TbImagens.
    const auto &lista = d->Components();
    for (int i = 0; i + 1 < lista.size(); ++i) {
        if (lista[i].name == QLatin1String("TbImagens")) {
            EXPECT_EQ(lista[i + 1].name, QStringLiteral("tbImagensNro_Autorizacao_Img"));
        }
    }
    // Each data source points at its own table.
    EXPECT_EQ(d->DsAutorizacoes->DataSet(), d->TbAutorizacoes);
    EXPECT_EQ(d->DsComprovantes_FP->DataSet(), d->TbComprovantes_FP);
}

TEST_F(DadosTest, FieldComponentsCarryNamesLabelsMasksAndVisibility)
{
    TDm *d = Inicia();
    struct Caso
    {
        db::TField *campo;
        const char16_t *nome;
        const char16_t *rotulo;
        // The mask as text; an empty one means the field has no mask.
        const char16_t *mascara;
        bool visivel;
    };
    const Caso casos[] = {
        {d->TbPacientesCPF, u"TbPacientesCPF", u"CPF Paciente", u"999\\.999\\.999\\-99;0;_", true},
        {d->TbPacientesCEP, u"TbPacientesCEP", u"CEP", u"99\\.999\\-999;0;_", true},
        {d->TbPacientesEmail, u"TbPacientesEmail", u"E-mail", u"", true},
        {d->TbMedicosEndereco, u"TbMedicosEndereco", u"Endereço", u"", false},
        {d->TbMedicosEmail, u"TbMedicosEmail", u"E-mail", u"", true},
        {d->TbMedicamentosEAN, u"TbMedicamentosEAN", u"Cód. EAN", u"", true},
        {d->TbVendedoresCPF, u"TbVendedoresCPF", u"CPF", u"999\\.999\\.999\\-99;0;_", true},
        {d->TbVendedoresSenha_Vendedor, u"TbVendedoresSenha_Vendedor", u"Senha Vendedor", u"",
            false},
        {d->TbAutorizacoesNro_Autorizacao, u"TbAutorizacoesNro_Autorizacao", u"Nº Autorização", u"",
            true},
        {d->TbAutorizacoesCPF_Paciente, u"TbAutorizacoesCPF_Paciente", u"CPF Paciente",
            u"999\\.999\\.999\\-99;0;_", false},
        {d->TbAutorizacoesValor_MS, u"TbAutorizacoesValor_MS", u"Vlr. Min.Saúde", u"", false},
        {d->TbAutorizacoesNome_Vendedor, u"TbAutorizacoesNome_Vendedor", u"Nome Vendedor", u"",
            true},
        {d->TbConfigModelo_ECF, u"TbConfigModelo_ECF", u"Modelo_ECF", u"", true},
        {d->tbConfigEscanear_Receita, u"tbConfigEscanear_Receita", u"Escanear_Receita", u"", true},
        {d->tbImagensNro_Autorizacao_Img, u"tbImagensNro_Autorizacao_Img", u"Nº da Imagem", u"",
            true},
        {d->tbImagensSequencia_Img, u"tbImagensSequencia_Img", u"Sequência", u"", true},
        {d->tbImagensPath_Img, u"tbImagensPath_Img", u"Caminho Imagem (Path)", u"", true},
        {d->TbComprovantes_FPComprovante, u"TbComprovantes_FPComprovante", u"Comprovante", u"",
            true},
    };
    for (const Caso &c : casos) {
        const QString nome = QString::fromUtf16(c.nome);
        SCOPED_TRACE(nome.toStdString());
        ASSERT_NE(c.campo, nullptr);
        EXPECT_EQ(c.campo->Name(), nome);
        EXPECT_EQ(c.campo->DisplayLabel(), QString::fromUtf16(c.rotulo));
        EXPECT_EQ(c.campo->EditMask(), QString::fromUtf16(c.mascara));
        // A false value here also keeps the field out of the visible lists checked below.
        EXPECT_EQ(c.campo->Visible(), c.visivel);
    }

    // The order of the field components is what a grid without columns of
    // its own shows, which is not always the storage order.
    auto visiveis = [](db::TDataSet *ds) {
        QStringList v;
        // Fields() comes in component order, which is the order being checked.
        for (db::TField *f : ds->Fields())
            if (f->Visible())
                v << f->FieldName();
        return v;
    };
    // Endereco is hidden, so Medicos shows four fields and not five.
    EXPECT_EQ(visiveis(d->TbMedicos), QStringList({"CRM", "Nome", "UF", "Email"}));
    EXPECT_EQ(visiveis(d->TbVendedores), QStringList({"CPF", "Nome"}));
    EXPECT_EQ(visiveis(d->TbAutorizacoes),
        QStringList({"Nro_Autorizacao", "Nome_Paciente", "Data_Autorizacao", "Tipo", "EAN",
            "Nome_Vendedor", "Chave", "Protocolo"}));
    // Masks keep no literals: the digits are stored, the dots shown.
    IncluiPaciente(d, QStringLiteral("12345678909"), QStringLiteral("ANA"));
    // AsString holds only the 11 digits, while DisplayText puts the dots and the dash back through
    // the mask.
    EXPECT_EQ(d->TbPacientesCPF->AsString(), QStringLiteral("12345678909"));
    EXPECT_EQ(d->TbPacientesCPF->DisplayText(), QStringLiteral("123.456.789-09"));
}

TEST_F(DadosTest, DefTabelaLoadsEveryFieldAndIndexAndIgnoresUnknownTables)
{
    TDm *d = Inicia();
    struct Caso
    {
        db::TTable *tabela;
        int campos;
        QStringList indices; // "name:fields:options"
    };
    auto descreve = [](const db::TIndexDefs &defs) {
        QStringList l;
        for (const db::TIndexDef &i : defs.Items())
            l << QStringLiteral("%1:%2:%3").arg(i.Name, i.Fields).arg(i.Options);
        return l;
    };
    // An index with no name is the primary key, shown as an empty name before the first colon.
    const QString prim = QString::number(db::ixPrimary | db::ixUnique);
    const QString ci = QString::number(db::ixCaseInsensitive);
    // Autorizacoes has no primary key, and its four indexes are only case-insensitive; the key of
    // Imagens is compound, and its field list ends with a semicolon.
    const Caso casos[] = {
        {d->TbPacientes, 11, {":CPF:" + prim, "IndNomePaciente:Nome:" + ci}},
        {d->TbMedicos, 10, {":CRM:" + prim, "IndNomeMedico:Nome:" + ci}},
        {d->TbMedicamentos, 5, {":EAN:" + prim, "IndNomeMedicamento:Nome:" + ci}},
        {d->TbConfig, 38, {":CNPJ_Farmacia:" + prim}},
        {d->TbAutorizacoes, 24,
            {"IndData:Data_Autorizacao:" + ci, "IndNome:Nome_Paciente:" + ci,
                "IndNroAut:Nro_Autorizacao:" + ci, "IndCPFPac:CPF_Paciente:" + ci}},
        {d->TbImagens, 3, {":Nro_Autorizacao_Img;Sequencia_Img;:" + prim}},
        {d->TbVendedores, 11, {":CPF:" + prim, "IndNomeVendedor:Nome:" + ci}},
        {d->TbComprovantes_FP, 2, {":Nro_Autorizacao:" + prim}},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.tabela->TableName().toStdString());
        // The definitions are cleared first, so each count shows what DefTabela adds and not what
        // was already there.
        c.tabela->FieldDefs().Clear();
        c.tabela->IndexDefs().Clear();
        // DefTabela chooses the definitions by the table's name.
        d->DefTabela(c.tabela);
        EXPECT_EQ(c.tabela->FieldDefs().Count(), c.campos);
        EXPECT_EQ(descreve(c.tabela->IndexDefs()), c.indices);
    }
    const db::TFieldDefs &config = d->TbConfig->FieldDefs();
    EXPECT_EQ(config[0].Name, QStringLiteral("CNPJ_Farmacia"));
    // Index 37 is the last of Config's 38 fields.
    EXPECT_EQ(config[37].Name, QStringLiteral("Cod_IBGE"));
    EXPECT_EQ(config[29].Size, 80); // the pharmacy's Endereco is wider
    const db::TFieldDefs &aut = d->TbAutorizacoes->FieldDefs();
    // Index 12 of Autorizacoes is a currency field.
    EXPECT_EQ(aut[12].Name, QStringLiteral("Valor_Estorno_MS"));
    EXPECT_EQ(aut[12].DataType, db::ftCurrency);
    EXPECT_EQ(aut[20].Size, 8); // Senha_Vendedor, 20 in Vendedores
    // Nome, the second field of Pacientes, is required, while the first field of Autorizacoes is
    // not.
    EXPECT_TRUE(d->TbPacientes->FieldDefs()[1].Required);
    EXPECT_FALSE(aut[0].Required);

    // A name that is none of the eight (case counts) leaves the definitions.
    db::TTable outra;
    // In lower case this name matches none of the eight, so the existing definition stays and no
    // index is added.
    outra.SetTableName(QStringLiteral("pacientes"));
    outra.FieldDefs().Add(QStringLiteral("X"), db::ftInteger);
    d->DefTabela(&outra);
    EXPECT_EQ(outra.FieldDefs().Count(), 1);
    EXPECT_EQ(outra.IndexDefs().Count(), 0);
}

TEST_F(DadosTest, KeysAndRequiredFieldsOfTheTables)
{
    TDm *d = Inicia();
    IncluiPaciente(d, QStringLiteral("11111111111"), QStringLiteral("JOSE"));
    // A repeated CPF breaks the primary key.
    EXPECT_THROW(IncluiPaciente(d, QStringLiteral("11111111111"), QStringLiteral("OUTRO")),
        db::EKeyViolation);
    // Cancel drops the pending insert, so the next Append starts clean and the row count is not
    // affected.
    d->TbPacientes->Cancel();
    // An empty name fails because Nome is required.
    EXPECT_THROW(IncluiPaciente(d, QStringLiteral("22222222222"), QString()), db::EDatabaseError);
    d->TbPacientes->Cancel();
    // Only JOSE was stored.
    EXPECT_EQ(d->TbPacientes->RecordCount(), 1);

    auto imagem = [d](const QString &nro, int seq) {
        d->TbImagens->Append();
        d->tbImagensNro_Autorizacao_Img->SetAsString(nro);
        d->tbImagensSequencia_Img->SetAsInteger(seq);
        d->tbImagensPath_Img->SetAsString(QStringLiteral("x.jpg"));
        d->TbImagens->Post();
    };
    // Images are keyed by number and sequence together, so sequence 2 is accepted once for the
    // same number but not twice.
    imagem(QStringLiteral("123.456.789.012.345"), 1);
    imagem(QStringLiteral("123.456.789.012.345"), 2);
    EXPECT_THROW(imagem(QStringLiteral("123.456.789.012.345"), 2), db::EKeyViolation);
    d->TbImagens->Cancel();
    EXPECT_EQ(d->TbImagens->RecordCount(), 2);

    // Any number of rows, also empty and with the same number.
    for (int i = 0; i < 2; ++i) {
        // Empty rows and a repeated number both post, since Autorizacoes has no primary key; two
        // rounds give four rows.
        d->TbAutorizacoes->Append();
        d->TbAutorizacoes->Post();
        IncluiAutorizacao(d, QStringLiteral("1"), QStringLiteral("ANA"));
    }
    EXPECT_EQ(d->TbAutorizacoes->RecordCount(), 4);

    // One receipt per authorisation.
    auto comprovante = [d](const QString &nro) {
        // The link is dropped, so only the receipt table's own primary key can reject the second
        // row.
        d->TbComprovantes_FP->SetMasterSource(nullptr);
        d->TbComprovantes_FP->Append();
        d->TbComprovantes_FPNro_Autorizacao->SetAsString(nro);
        d->TbComprovantes_FPComprovante->SetAsString(QStringLiteral("texto"));
        d->TbComprovantes_FP->Post();
    };
    comprovante(QStringLiteral("9"));
    EXPECT_THROW(comprovante(QStringLiteral("9")), db::EKeyViolation);
    d->TbComprovantes_FP->Cancel();

    // The seller's password fits in Vendedores, not in Autorizacoes.
    d->TbVendedores->Append();
    d->TbVendedoresCPF->SetAsString(QStringLiteral("33333333333"));
    d->TbVendedoresNome->SetAsString(QStringLiteral("VENDEDOR"));
    // Twelve characters fit in the Vendedores field.
    d->TbVendedoresSenha_Vendedor->SetAsString(QStringLiteral("123456789012"));
    d->TbVendedores->Post();
    EXPECT_EQ(d->TbVendedoresSenha_Vendedor->AsString(), QStringLiteral("123456789012"));
    d->TbAutorizacoes->Append();
    d->TbAutorizacoesSenha_Vendedor->SetAsString(QStringLiteral("123456789012"));
    d->TbAutorizacoes->Post();
    // Autorizacoes keeps only the first 8 of the 12 characters.
    EXPECT_EQ(d->TbAutorizacoesSenha_Vendedor->AsString(), QStringLiteral("12345678"));
}

TEST_F(DadosTest, ReceiptTableFollowsTheCurrentAuthorisation)
{
    TDm *d = Inicia();
    // Two rows share number 100, and receipts are made only for 100 and 300.
    IncluiAutorizacao(d, QStringLiteral("100"), QStringLiteral("ANA"));
    IncluiAutorizacao(d, QStringLiteral("100"), QStringLiteral("ANA"));
    IncluiAutorizacao(d, QStringLiteral("200"), QStringLiteral("BIA"));
    IncluiAutorizacao(d, QStringLiteral("300"), QStringLiteral("CAIO"));
    for (const QString &nro : {QStringLiteral("100"), QStringLiteral("300")}) {
        // Moving to the master row sets the authorisation under which the new receipt is shown.
        d->TbAutorizacoes->Locate(QStringLiteral("Nro_Autorizacao"), nro);
        d->TbComprovantes_FP->Append();
        d->TbComprovantes_FPNro_Autorizacao->SetAsString(nro);
        d->TbComprovantes_FPComprovante->SetAsString(
            QStringLiteral("Comprovante ") + nro + QStringLiteral("\nlinha 2"));
        d->TbComprovantes_FP->Post();
    }

    // A memo bound through the data source must show the same text as the field.
    ui::TDBMemo memo;
    memo.SetDataSource(d->DsComprovantes_FP);
    memo.SetDataField(QStringLiteral("Comprovante"));

    struct Caso
    {
        QString nro;
        int linhas;
    };
    // Going back to 100 after 300 checks that the view follows each move of the master.
    for (const Caso &c : {Caso {"100", 1}, Caso {"200", 0}, Caso {"300", 1}, Caso {"100", 1}}) {
        SCOPED_TRACE(c.nro.toStdString());
        ASSERT_TRUE(d->TbAutorizacoes->Locate(QStringLiteral("Nro_Autorizacao"), c.nro));
        EXPECT_EQ(d->TbComprovantes_FP->RecordCount(), c.linhas);
        // With no receipt, both the field and the memo read as empty text.
        const QString esperado = c.linhas
            ? QStringLiteral("Comprovante ") + c.nro + QStringLiteral("\nlinha 2")
            : QString();
        EXPECT_EQ(d->TbComprovantes_FPComprovante->AsString(), esperado);
        EXPECT_EQ(memo.Text(), esperado);
    }
    // The second row of the same authorisation shows the same receipt.
    d->TbAutorizacoes->First();
    d->TbAutorizacoes->Next();
    EXPECT_EQ(d->TbComprovantes_FP->RecordCount(), 1);
}

TEST_F(DadosTest, OpeningAgainClosesAndReopensEveryTable)
{
    TDm *d = Inicia();
    IncluiPaciente(d, QStringLiteral("12345678909"), QStringLiteral("ANA"));
    // A filter that is set before the tables are reopened.
    d->TbPacientes->SetFilter(QStringLiteral("Nome = 'ANA'"));
    d->TbPacientes->SetFiltered(true);

    // TMP, read when the tables open, becomes the session's private folder.
    qputenv("TMP", "/tmp/tramela-privado");
    d->AbreTabelas();
    EXPECT_EQ(d->SessionPrivateDir(), QStringLiteral("/tmp/tramela-privado"));
    for (db::TTable *t : d->Tables())
        EXPECT_TRUE(t->Active()) << t->TableName().toStdString();
    // The patient is still there after the tables are closed and reopened.
    EXPECT_EQ(d->TbPacientes->RecordCount(), 1);

    qunsetenv("TMP");
    // Closing the tables also disconnects the database.
    d->FechaTabelas();
    for (db::TTable *t : d->Tables())
        EXPECT_FALSE(t->Active()) << t->TableName().toStdString();
    EXPECT_FALSE(d->Db->Connected());
    d->AbreTabelas();
    // With TMP unset, the private folder is empty text.
    EXPECT_EQ(d->SessionPrivateDir(), QString());
    EXPECT_TRUE(d->TbComprovantes_FP->Active());
}

TEST_F(DadosTest, UpdateSwitchRestructuresOldTablesKeepingTheirRows)
{
    // Patients as an older version kept them: no e-mail nor mobile, a
    // shorter name, no name index.
    CriaTabelaAntiga(
        PastaDados(), QStringLiteral("Pacientes"),
        [](db::TTable &t) {
            // In this older structure Nome is 30 characters wide, and there is no e-mail, mobile
            // or name index.
            t.FieldDefs().Add(QStringLiteral("CPF"), db::ftString, 11, true);
            t.FieldDefs().Add(QStringLiteral("Nome"), db::ftString, 30, true);
            t.FieldDefs().Add(QStringLiteral("Cidade"), db::ftString, 35);
            t.IndexDefs().Add(QString(), QStringLiteral("CPF"), db::ixPrimary | db::ixUnique);
        },
        [](db::TTable &t) {
            for (int i = 1; i <= 3; ++i) {
                t.Append();
                // Each CPF is one digit repeated 11 times: i = 2 gives 22222222222.
                t.FieldByName(QStringLiteral("CPF"))->SetAsString(QString::number(i).repeated(11));
                t.FieldByName(QStringLiteral("Nome"))
                    ->SetAsString(QStringLiteral("PACIENTE %1").arg(i));
                t.FieldByName(QStringLiteral("Cidade"))
                    ->SetAsString(QStringLiteral("PORTO ALEGRE"));
                t.Post();
            }
        });

    // Without the switch (or with it written otherwise, or not first) the
    // old table keeps its structure and cannot be opened with today's fields.
    for (const QStringList &argumentos :
        {QStringList(), QStringList {"/ATUALIZA"}, QStringList {"x", "/atualiza"}}) {
        SCOPED_TRACE(argumentos.join(' ').toStdString());
        // Each of these starts must fail, and the module is reset before the next try.
        EXPECT_THROW(Inicia(argumentos), sys::Exception);
        dm.reset();
    }

    TDm *d = Inicia({QStringLiteral("/atualiza")});
    EXPECT_EQ(d->TbPacientes->RecordCount(), 3);
    // Sorting by Nome uses the name index that the update added.
    d->TbPacientes->SetIndexFieldNames(QStringLiteral("Nome"));
    EXPECT_EQ(Nomes(d->TbPacientes, QStringLiteral("Nome")),
        QStringList({"PACIENTE 1", "PACIENTE 2", "PACIENTE 3"}));
    d->TbPacientes->First();
    EXPECT_EQ(d->TbPacientesCidade->AsString(), QStringLiteral("PORTO ALEGRE"));
    // The mobile field did not exist before, so the old rows have it null.
    EXPECT_TRUE(d->TbPacientesTelefoneCel->IsNull());
    // The new size holds a longer name now.
    const QString longo = QStringLiteral("A").repeated(65);
    d->TbPacientes->Edit();
    d->TbPacientesNome->SetAsString(longo + QStringLiteral("XYZ"));
    d->TbPacientes->Post();
    // 68 characters go in and the first 65 are kept.
    EXPECT_EQ(d->TbPacientesNome->AsString(), longo);
    // Every other table was made and is open.
    for (db::TTable *t : d->Tables())
        EXPECT_TRUE(t->Active()) << t->TableName().toStdString();
}
