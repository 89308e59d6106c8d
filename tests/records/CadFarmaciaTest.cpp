// The pharmacy-data window (checks in order, save, restart and end) and the
// municipality lookup on a real Firebird database created by the test.
#include "records/CadFarmacia.h"
#include "platform/ui/DbGrid.h"
#include "platform/ui/Edit.h"
#include "records/LocalizarMunIBGE.h"
#include "tests/records/RecordsFixture.h"
#include "tests/support/Pixels.h"

using namespace records_test;

namespace {

// This message is expected exactly once, after every successful save.
const QString kReinicie
    = QStringLiteral("Reinicie o Programa para que as configurações entrem em vigor.");

class CadFarmaciaTest : public RecordsTest
{
protected:
    // Both windows are created before each test, because the pharmacy window opens the lookup
    // window.
    void SetUp() override
    {
        RecordsTest::SetUp();
        Cria(FrmCadFarmacia);
        Cria(FrmLocalizarMunIBGE);
    }

    // The installation settings point the remote connection at `banco`.
    void BancoRemoto(const QString &servidor, const QString &banco)
    {
        // The remote database settings are written to tramela.ini in the test's folder. The
        // connection timeout is kept short so that failures come back quickly.
        sys::TIniFile ini(pasta.File(QStringLiteral("tramela.ini")));
        ini.WriteString("BancoRemoto", "Servidor", servidor);
        ini.WriteString("BancoRemoto", "Banco", banco);
        ini.WriteString("BancoRemoto", "Usuario", "SYSDBA");
        Dm->Coneccao->SetConnectTimeout(5);
    }

    // When the pharmacy window shows modally, the script activates it and runs operador inside it.
    // Returning mrNone leaves closing to the window itself, so ShowModal's result is whatever the
    // window sets.
    int Mostra(std::function<void(TFrmCadFarmacia &)> operador)
    {
        ModalScript modal;
        modal.When(QStringLiteral("TFrmCadFarmacia"), [&](ui::TForm &f) {
            Ativa(&f);
            operador(static_cast<TFrmCadFarmacia &>(f));
            return int(ui::mrNone);
        });
        return FrmCadFarmacia->ShowModal();
    }

    // Every edit filled with a valid value.
    static void Preenche(TFrmCadFarmacia &f)
    {
        // Every edit gets a value that passes its check. The cases below then spoil one or two of
        // them.
        f.EdCNPJ->SetText(kCnpj);
        f.EdIE->SetText(QStringLiteral("096/3276547"));
        f.EdRazaoSocial->SetText(QStringLiteral("FARMÁCIA EXEMPLO LTDA"));
        f.EdNomeFantasia->SetText(QStringLiteral("DROGARIA EXEMPLO"));
        f.EdEndereco->SetText(QStringLiteral("RUA DOS ANDRADAS, 1001"));
        f.EdBairro->SetText(QStringLiteral("CENTRO HISTÓRICO"));
        f.EdCidade->SetText(QStringLiteral("PORTO ALEGRE"));
        f.EdUF->SetText(QStringLiteral("RS"));
        f.EdCEP->SetText(QStringLiteral("90020007"));
        f.EdTelefone->SetText(QStringLiteral("5132210000"));
        f.EdMunIBGE->SetText(QStringLiteral("4314902"));
        f.EdEmail->SetText(QStringLiteral("contato@exemplo.com.br"));
        f.EdResponsavel->SetText(QStringLiteral("JOSÉ DA SILVA"));
    }
};

} // namespace

TEST_F(CadFarmaciaTest, ChecksRunInOrderAndStopAtTheFirstFailure)
{
    // Edits reached by name in the table below.
    using Edit = ui::TEdit *(*)(TFrmCadFarmacia &);
// The captureless lambdas convert to the plain function pointer Edit, so a table can name the
// edits of a window that does not exist yet.
#define EDIT(nome) [](TFrmCadFarmacia &f) -> ui::TEdit * { return f.nome; }
    struct Caso
    {
        const char *nome;
        // These values are applied after Preenche, in the order listed.
        QList<QPair<Edit, QString>> valores; // set over the valid filling
        QString mensagem; // empty: the validator's own message
        Edit foco;
    };
    // The cases follow the window's order of checks. Where two fields are blanked, the message and
    // focus of the earlier one prove that checking stops at the first failure.
    const std::vector<Caso> casos = {
        {"empty CNPJ", {{EDIT(EdCNPJ), ""}}, "CNPJ da Farmácia é obrigatório.", EDIT(EdCNPJ)},
        {"wrong check digits", {{EDIT(EdCNPJ), "11222333000182"}}, "", EDIT(EdCNPJ)},
        {"state registration of blanks", {{EDIT(EdIE), "   "}}, "Inscr.Estadual é obrigatória.",
            EDIT(EdIE)},
        {"legal name", {{EDIT(EdRazaoSocial), ""}}, "Razão Social é obrigatório.",
            EDIT(EdRazaoSocial)},
        {"trade name before CEP", {{EDIT(EdNomeFantasia), ""}, {EDIT(EdCEP), ""}},
            "Nome Fantasia é obrigatório.", EDIT(EdNomeFantasia)},
        {"address", {{EDIT(EdEndereco), ""}}, "Endereço é obrigatório.", EDIT(EdEndereco)},
        {"district", {{EDIT(EdBairro), " "}}, "Bairro é obrigatório.", EDIT(EdBairro)},
        {"city", {{EDIT(EdCidade), ""}}, "Cidade é obrigatório.", EDIT(EdCidade)},
        {"state", {{EDIT(EdUF), ""}}, "UF é obrigatório.", EDIT(EdUF)},
        {"CEP", {{EDIT(EdCEP), ""}}, "CEP é obrigatório.", EDIT(EdCEP)},
        {"telephone", {{EDIT(EdTelefone), ""}}, "Telefone é obrigatório.", EDIT(EdTelefone)},
        {"e-mail before the IBGE code", {{EDIT(EdEmail), ""}, {EDIT(EdMunIBGE), ""}},
            "E-mail é obrigatório.", EDIT(EdEmail)},
        {"legal representative", {{EDIT(EdResponsavel), ""}}, "Responsável Legal é obrigatório.",
            EDIT(EdResponsavel)},
        {"IBGE code last", {{EDIT(EdMunIBGE), "\t"}}, "Código IBGE é obrigatório.",
            EDIT(EdMunIBGE)},
    };
#undef EDIT
    // A saved trade name of "ANTES" makes any save visible, since every case's filling would
    // replace it.
    Config({{"Nome_Fantasia", "ANTES"}});
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        DialogScript script;
        // One scripted Ok answers the single message box that each failing check shows.
        script.Ok();
        QWidget *foco = nullptr;
        QWidget *esperado = nullptr;
        bool visivel = false;
        Mostra([&](TFrmCadFarmacia &f) {
            Preenche(f);
            for (const auto &[edit, valor] : c.valores)
                edit(f)->SetText(valor);
            f.BtnOK->click();
            // Events are processed so that focus has moved before it is read.
            ProcessEvents(1);
            foco = f.focusWidget();
            esperado = c.foco(f);
            visivel = f.isVisible();
            // The state is captured before Close. The window still being visible proves that OK
            // did not close it.
            f.Close();
        });
        ASSERT_EQ(script.Shown().size(), 1u);
        if (!c.mensagem.isEmpty())
            EXPECT_EQ(script.Texts().at(0), c.mensagem);
        else // the validator's own message for a wrong CNPJ
            EXPECT_TRUE(script.Texts().at(0).contains(QStringLiteral("CNPJ")))
                << script.Texts().at(0).toStdString();
        EXPECT_EQ(foco, esperado);
        EXPECT_TRUE(visivel);
        EXPECT_EQ(Campo("Nome_Fantasia"), QStringLiteral("ANTES")); // nothing saved
        // No failing check may end the program.
        EXPECT_EQ(encerramentos, 0);
    }
}

TEST_F(CadFarmaciaTest, OkSavesEveryFieldShowsTheRestartMessageAndEnds)
{
    // The first save creates the one record.
    ASSERT_TRUE(Dm->TbConfig->IsEmpty());
    DialogScript script;
    script.Ok();
    Mostra([&](TFrmCadFarmacia &f) {
        Preenche(f);
        // Typing turns letters into capitals, the e-mail into small letters.
        Digita(f.EdNomeFantasia, QStringLiteral("drogaria são joão"));
        Digita(f.EdEmail, QStringLiteral("Contato@Exemplo.COM.br"));
        f.BtnOK->click();
        // The count is read while the window is still open: the save ends the program right after
        // the restart message.
        EXPECT_EQ(encerramentos, 1);
    });
    EXPECT_EQ(script.Texts(), QStringList {kReinicie});
    EXPECT_EQ(Dm->TbConfig->RecordCount(), 1);
    const QList<QPair<QString, QString>> esperado = {{"CNPJ_Farmacia", kCnpj},
        {"IE", "096/3276547"}, {"Razao_Social_Farmacia", "FARMÁCIA EXEMPLO LTDA"},
        {"Nome_Fantasia", "DROGARIA SÃO JOÃO"}, {"Endereco", "RUA DOS ANDRADAS, 1001"},
        {"Bairro", "CENTRO HISTÓRICO"}, {"Cidade", "PORTO ALEGRE"}, {"UF", "RS"},
        {"CEP", "90020007"}, {"Fone", "5132210000"}, {"Cod_IBGE", "4314902"},
        {"E_Mail", "contato@exemplo.com.br"}, {"Responsavel_Legal", "JOSÉ DA SILVA"}};
    for (const auto &[campo, valor] : esperado)
        EXPECT_EQ(Campo(campo), valor) << campo.toStdString();
}

// Typed texts longer than their fields, with letters and digits beyond the
// width, are shown and saved as exactly their first characters.
TEST_F(CadFarmaciaTest, TypedTextsKeepExactlyTheirFieldsWidth)
{
    const QString alfabeto = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
    // Each expected value is built the same way as what is typed. For example, UF with width 2 is
    // typed as "ABCDEFGH" and must show and save as "AB".
    auto texto = [&](int n, bool minusculas) {
        QString t;
        while (t.size() < n)
            t += alfabeto;
        t.truncate(n);
        return minusculas ? t.toLower() : t;
    };
    struct Caso
    {
        const char *campo;
        int largura;
        ui::TEdit *(*edit)(TFrmCadFarmacia &);
        bool minusculas;
    };
#define EDIT(nome) [](TFrmCadFarmacia &f) -> ui::TEdit * { return f.nome; }
    const Caso casos[] = {
        {"IE", 40, EDIT(EdIE), false},
        {"Razao_Social_Farmacia", 65, EDIT(EdRazaoSocial), false},
        {"Nome_Fantasia", 65, EDIT(EdNomeFantasia), false},
        {"Endereco", 80, EDIT(EdEndereco), false},
        {"Bairro", 50, EDIT(EdBairro), false},
        {"Cidade", 50, EDIT(EdCidade), false},
        {"UF", 2, EDIT(EdUF), false},
        {"Fone", 20, EDIT(EdTelefone), false},
        {"Cod_IBGE", 20, EDIT(EdMunIBGE), false},
        {"E_Mail", 80, EDIT(EdEmail), true},
        {"Responsavel_Legal", 65, EDIT(EdResponsavel), false},
    };
#undef EDIT
    QStringList naTela;
    DialogScript script;
    script.Ok();
    Mostra([&](TFrmCadFarmacia &f) {
        Preenche(f);
        for (const Caso &c : casos) {
            // Six characters past each width are typed. The e-mail case is lowercase because its
            // edit turns text into small letters.
            Digita(c.edit(f), texto(c.largura + 6, c.minusculas));
            naTela << c.edit(f)->Text();
        }
        f.BtnOK->click();
    });
    EXPECT_EQ(script.Texts(), QStringList {kReinicie});
    ASSERT_EQ(naTela.size(), int(std::size(casos)));
    for (int i = 0; i < int(std::size(casos)); ++i) {
        const Caso &c = casos[i];
        SCOPED_TRACE(c.campo);
        EXPECT_EQ(naTela[i], texto(c.largura, c.minusculas));
        EXPECT_EQ(Campo(QLatin1String(c.campo)), texto(c.largura, c.minusculas));
    }
}

TEST_F(CadFarmaciaTest, EditsShowTheRecordAndASecondSaveKeepsOtherSettings)
{
    // Settings that the window does not show, such as Ambiente and Controle_Interno_FP, are seeded
    // to prove that a second save keeps them.
    Config({{"CNPJ_Farmacia", kCnpj}, {"Cidade", "CANOAS"}, {"Cod_IBGE", "4304606"},
        {"Ambiente", "Produção"}, {"Controle_Interno_FP", 12}});
    DialogScript script;
    script.Ok();
    Mostra([&](TFrmCadFarmacia &f) {
        EXPECT_EQ(f.EdCNPJ->Text(), kCnpj);
        EXPECT_EQ(f.EdCidade->Text(), QStringLiteral("CANOAS"));
        EXPECT_EQ(f.EdMunIBGE->Text(), QStringLiteral("4304606"));
        // On opening, focus starts on the CNPJ edit.
        EXPECT_EQ(f.focusWidget(), f.EdCNPJ);
        Preenche(f);
        f.BtnOK->click();
    });
    EXPECT_EQ(Dm->TbConfig->RecordCount(), 1);
    EXPECT_EQ(Campo("Cidade"), QStringLiteral("PORTO ALEGRE"));
    EXPECT_EQ(Campo("Ambiente"), QStringLiteral("Produção"));
    EXPECT_EQ(Campo("Controle_Interno_FP"), QStringLiteral("12"));
}

TEST_F(CadFarmaciaTest, LookupTypingSearchesAndOkFillsTheThreeEdits)
{
    EmbeddedMunicipios banco;
    // An empty server with the database's path makes the connection open the database file created
    // by the test.
    BancoRemoto(QString(), banco.Path());

    // (typed so far, municipalities listed)
    std::vector<std::pair<QString, QStringList>> vistos;
    int fechadas = 0;
    Mostra([&](TFrmCadFarmacia &f) {
        Preenche(f);
        ModalScript lookup;
        lookup.When(QStringLiteral("TFrmLocalizarMunIBGE"), [&](ui::TForm &form) {
            auto &l = static_cast<TFrmLocalizarMunIBGE &>(form);
            Ativa(&l);
            EXPECT_TRUE(Dm->Coneccao->Connected());
            EXPECT_EQ(l.focusWidget(), l.EdNome);
            EXPECT_FALSE(l.qrBusca->Active());
            auto lista = [&] {
                QStringList nomes;
                for (int r = 0; r < l.JvDBGrid1->RowCount(); ++r)
                    nomes << l.JvDBGrid1->CellText(r, 1);
                nomes.sort();
                // Names are sorted so the comparison does not depend on the order the grid lists
                // them in.
                vistos.emplace_back(l.EdNome->Text(), nomes);
            };
            // Each letter runs the search again.
            for (const char *letra : {"s", "a", "o"}) {
                // Lowercase letters are typed, and the snapshots show uppercase ("S", "SA",
                // "SAO"), so the edit converts what is typed.
                QTest::keyClicks(l.EdNome, QString::fromLatin1(letra));
                lista();
            }
            QTest::keyClick(l.EdNome, Qt::Key_Backspace);
            QTest::keyClick(l.EdNome, Qt::Key_Backspace);
            // Three backspaces empty the three typed letters. The grid must then be empty and the
            // query closed.
            QTest::keyClick(l.EdNome, Qt::Key_Backspace);
            lista();
            // The query being closed after the field is emptied is counted, and exactly one
            // closing is expected.
            fechadas += l.qrBusca->Active() ? 0 : 1;
            // A lowercase, unaccented "sao jose" must still find "São José do Rio Preto".
            QTest::keyClicks(l.EdNome, QStringLiteral("sao jose"));
            lista();
            EXPECT_EQ(l.JvDBGrid1->ColumnTitle(0), QStringLiteral("Cód.IBGE"));
            EXPECT_EQ(l.JvDBGrid1->ColumnTitle(1), QStringLiteral("Cidade"));
            EXPECT_EQ(l.JvDBGrid1->ColumnTitle(2), QStringLiteral("UF"));
            // btn1 copies the chosen row's code, city and state into the pharmacy window and moves
            // focus to the CEP edit.
            l.btn1->click();
            return int(ui::mrNone);
        });
        f.btnLocalizarMunIBGE->click();
        EXPECT_EQ(f.EdMunIBGE->Text(), QStringLiteral("3549805"));
        EXPECT_EQ(f.EdCidade->Text(), QStringLiteral("SÃO JOSÉ DO RIO PRETO"));
        EXPECT_EQ(f.EdUF->Text(), QStringLiteral("SP"));
        EXPECT_EQ(f.focusWidget(), f.EdCEP);
        f.Close();
    });
    const QStringList sao = {"SÃO BERNARDO DO CAMPO", "SÃO PAULO", "São José do Rio Preto"};
    // Five snapshots are expected: after "S", "SA", "SAO", the emptied field, and "sao jose".
    ASSERT_EQ(vistos.size(), 5u);
    EXPECT_EQ(vistos[0].first, QStringLiteral("S"));
    EXPECT_EQ(vistos[0].second,
        (QStringList {"BRASÍLIA", "FLORIANÓPOLIS", "SALVADOR", "SÃO BERNARDO DO CAMPO", "SÃO PAULO",
            "São José do Rio Preto"}));
    EXPECT_EQ(vistos[1].first, QStringLiteral("SA"));
    // Accents and case aside: SÃO matches SA, BRASÍLIA does not.
    EXPECT_EQ(vistos[1].second,
        (QStringList {"SALVADOR", "SÃO BERNARDO DO CAMPO", "SÃO PAULO", "São José do Rio Preto"}));
    EXPECT_EQ(vistos[2].first, QStringLiteral("SAO"));
    EXPECT_EQ(vistos[2].second, sao);
    EXPECT_EQ(vistos[3].first, QString());
    EXPECT_TRUE(vistos[3].second.isEmpty()); // emptied without asking the server
    EXPECT_EQ(fechadas, 1);
    EXPECT_EQ(vistos[4].second, QStringList {"São José do Rio Preto"});
    // The connection stays open after the lookup closes.
    EXPECT_TRUE(Dm->Coneccao->Connected());
}

TEST_F(CadFarmaciaTest, LookupCancelOrNoSearchLeavesTheEditsUnchanged)
{
    EmbeddedMunicipios banco;
    BancoRemoto(QString(), banco.Path());
    Mostra([&](TFrmCadFarmacia &f) {
        Preenche(f);
        ModalScript lookup;
        lookup.When(QStringLiteral("TFrmLocalizarMunIBGE"), [&](ui::TForm &form) {
            auto &l = static_cast<TFrmLocalizarMunIBGE &>(form);
            QTest::keyClicks(l.EdNome, QStringLiteral("RECIFE"));
            EXPECT_EQ(l.JvDBGrid1->RowCount(), 1);
            // With btn2 a search that found a row still changes nothing in the pharmacy window.
            l.btn2->click();
            return int(ui::mrNone);
        });
        f.btnLocalizarMunIBGE->click();
        EXPECT_EQ(f.EdCidade->Text(), QStringLiteral("PORTO ALEGRE"));
        EXPECT_EQ(f.EdMunIBGE->Text(), QStringLiteral("4314902"));

        // OK with no search run: there is no row to copy.
        lookup.When(QStringLiteral("TFrmLocalizarMunIBGE"), [&](ui::TForm &form) {
            static_cast<TFrmLocalizarMunIBGE &>(form).btn1->click();
            return int(ui::mrNone);
        });
        f.btnLocalizarMunIBGE->click();
        EXPECT_EQ(f.EdCidade->Text(), QStringLiteral("PORTO ALEGRE"));
        EXPECT_EQ(f.EdUF->Text(), QStringLiteral("RS"));
        f.Close();
    });
}

// The lookup's search text keeps 58 characters, so with the "%" on either
// side it fits the 60 the server compares: a longer name typed is cut, not
// refused by the server.
TEST_F(CadFarmaciaTest, LookupSearchTextKeepsWhatTheServerCompares)
{
    EmbeddedMunicipios banco;
    BancoRemoto(QString(), banco.Path());
    QString digitado;
    // Chunks such as "SAO00" and "SAO01" are appended until there are 64 characters. Thirteen
    // chunks give 65 characters, which are cut to 64.
    for (int i = 0; digitado.size() < 64; ++i)
        digitado += QStringLiteral("SAO%1").arg(i, 2, 10, QLatin1Char('0'));
    digitado.truncate(64);
    DialogScript script;
    QString naTela;
    int linhas = -1;
    Mostra([&](TFrmCadFarmacia &f) {
        Preenche(f);
        ModalScript lookup;
        lookup.When(QStringLiteral("TFrmLocalizarMunIBGE"), [&](ui::TForm &form) {
            auto &l = static_cast<TFrmLocalizarMunIBGE &>(form);
            l.EdNome->setFocus();
            QTest::keyClicks(l.EdNome, digitado);
            naTela = l.EdNome->Text();
            linhas = l.JvDBGrid1->RowCount();
            l.btn2->click();
            return int(ui::mrNone);
        });
        f.btnLocalizarMunIBGE->click();
        f.Close();
    });
    // The edit keeps 58 characters, which is 60 minus the two "%" signs of the search.
    EXPECT_EQ(naTela, digitado.left(58));
    // No rows and no message box show that the longest text allowed was searched without an error
    // from the server.
    EXPECT_EQ(linhas, 0);
    EXPECT_TRUE(script.Texts().isEmpty()) << script.Texts().join(QLatin1Char('\n')).toStdString();
}

TEST_F(CadFarmaciaTest, UnreachableServerIsReportedOnceAndCodesCanStillBeTyped)
{
    // Nothing listens on port 1 of this machine.
    sys::TIniFile ini(pasta.File(QStringLiteral("tramela.ini")));
    ini.WriteString("BancoRemoto", "Servidor", "127.0.0.1");
    // Port 1 makes the connection fail quickly with a refusal.
    ini.WriteInteger("BancoRemoto", "Porta", 1);
    ini.WriteString("BancoRemoto", "Banco", "/dados/municipios.fdb");
    ini.WriteString("BancoRemoto", "Usuario", "SYSDBA");
    Dm->Coneccao->SetConnectTimeout(5);

    DialogScript script;
    // Two answers are scripted: one for the connection error and one for the restart message.
    // Asserting exactly two texts shows that typing in the lookup adds no further error box.
    script.Ok(); // the error box of the show, and nothing while typing
    script.Ok(); // the restart message
    Mostra([&](TFrmCadFarmacia &f) {
        Preenche(f);
        f.EdMunIBGE->clear();
        ModalScript lookup;
        lookup.When(QStringLiteral("TFrmLocalizarMunIBGE"), [&](ui::TForm &form) {
            auto &l = static_cast<TFrmLocalizarMunIBGE &>(form);
            QTest::keyClicks(l.EdNome, QStringLiteral("SAO"));
            EXPECT_EQ(l.JvDBGrid1->RowCount(), 0);
            l.btn1->click();
            return int(ui::mrNone);
        });
        f.btnLocalizarMunIBGE->click();
        // With no connection, OK in the lookup has no row to copy, and the IBGE code stays empty
        // until it is typed by hand.
        EXPECT_TRUE(f.EdMunIBGE->Text().isEmpty());
        Digita(f.EdMunIBGE, QStringLiteral("4314902"));
        f.BtnOK->click();
    });
    ASSERT_EQ(script.Texts().size(), 2);
    EXPECT_TRUE(script.Texts().at(0).startsWith(QStringLiteral(
        "Não foi possível conectar ao servidor do banco de dados remoto \"127.0.0.1\".")))
        << script.Texts().at(0).toStdString();
    EXPECT_EQ(script.Texts().at(1), kReinicie);
    // The code typed by hand is saved even though the lookup failed.
    EXPECT_EQ(Campo("Cod_IBGE"), QStringLiteral("4314902"));
}

TEST_F(CadFarmaciaTest, WindowsPng)
{
    EmbeddedMunicipios banco;
    BancoRemoto(QString(), banco.Path());
    Mostra([&](TFrmCadFarmacia &f) {
        Preenche(f);
        ProcessEvents();
        const QImage image = ReadPicture(SaveWindowPng(&f, QStringLiteral("TFrmCadFarmacia")));
        ASSERT_EQ(image.size(), f.size());
        // Every field shows what was put in it, drawn whole (the CNPJ and
        // the CEP with their masks' marks).
        for (QLineEdit *campo : std::initializer_list<QLineEdit *> {f.EdCNPJ, f.EdIE,
                 f.EdRazaoSocial, f.EdNomeFantasia, f.EdEndereco, f.EdBairro, f.EdCidade, f.EdUF,
                 f.EdCEP, f.EdTelefone, f.EdMunIBGE, f.EdEmail, f.EdResponsavel}) {
            const QString texto = campo->displayText();
            SCOPED_TRACE(texto.toStdString());
            ASSERT_FALSE(texto.isEmpty());
            // Each field's drawn ink must be within 3 pixels of the width its text needs, so a
            // clipped or missing text fails.
            EXPECT_NEAR(FieldInk(image, &f, campo).width(), TextWidth(campo, texto), 3);
        }
        // The CEP edit shows the mask's marks, while the saved value stays "90020007".
        EXPECT_EQ(f.EdCEP->displayText(), QStringLiteral("90.020-007"));

        // The lookup: the typed text in its field and the municipalities
        // it matches in the grid, each line's cells drawn.
        ModalScript lookup;
        lookup.When(QStringLiteral("TFrmLocalizarMunIBGE"), [&](ui::TForm &form) {
            auto &l = static_cast<TFrmLocalizarMunIBGE &>(form);
            Ativa(&l);
            QTest::keyClicks(l.EdNome, QStringLiteral("SAO"));
            ProcessEvents();
            const QImage lista
                = ReadPicture(SaveWindowPng(&l, QStringLiteral("TFrmLocalizarMunIBGE")));
            EXPECT_EQ(lista.size(), l.size());
            EXPECT_NEAR(FieldInk(lista, &l, l.EdNome).width(),
                TextWidth(l.EdNome, QStringLiteral("SAO")), 3);
            ui::TDBGrid *grade = l.JvDBGrid1;
            // "SAO" matches three municipalities. With three columns that makes nine cells, each
            // of which must be drawn.
            EXPECT_EQ(grade->RowCount(), 3);
            int celulas = 0;
            EXPECT_EQ(CellsNotDrawn(
                          lista, &l, grade, grade->RowCount(),
                          [&](int r, int c) { return grade->CellText(r, c); }, &celulas),
                QStringList());
            EXPECT_EQ(celulas, 9);
            // Returning mrCancel closes the lookup without copying a row.
            return int(ui::mrCancel);
        });
        f.btnLocalizarMunIBGE->click();
        f.Close();
    });
}
