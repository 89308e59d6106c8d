// The four register lists and edit windows, as one table of members: the
// edit window's modes and checks in order, the duplicate key, the refused
// post, delete, search, filter, the printed list read back from a PDF, and
// the patient specifics (mobile edit, SMS and scan commands).
#include "imagearchive/ConsImgDoc.h"
#include "platform/db/Table.h"
#include "platform/report/PrintPreview.h"
#include "platform/ui/DbGrid.h"
#include "platform/ui/DbNavigator.h"
#include "platform/ui/Edit.h"
#include "platform/ui/FilterDialog.h"
#include "platform/ui/LocateDialog.h"
#include "platform/ui/Memo.h"
#include "platform/ui/NumEdit.h"
#include "records/CadMedicamentos.h"
#include "records/CadMedicos.h"
#include "records/CadPacientes.h"
#include "records/CadVendedores.h"
#include "records/MntMedicamentos.h"
#include "records/MntMedicos.h"
#include "records/MntPacientes.h"
#include "records/MntVendedores.h"
#include "records/RelatorioCadastro.h"
#include "platform/ui/CheckListBox.h"
#include "sms/PrincipalSMS.h"
#include "tests/records/RecordsFixture.h"

#include <QApplication>
#include <QComboBox>
#include <QPointer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <functional>

using namespace records_test;

namespace {

// One register: its windows, its table and what it says.
struct Registro
{
    // Class name of the list window, matched by ModalScript in lista.
    const char *mnt;
    // Class name of the edit window, matched by the modal hook that edicao installs.
    const char *cad;
    // Return the globals that the fixture's Cria points at the windows it created in SetUp.
    std::function<TFrmMntBase *()> lista;
    std::function<TFrmCadBase *()> edicao;
    std::function<db::TTable *()> tabela;
    // Name of the key field in the table.
    QString campoChave;
    // The key edit's object name, compared with the names recorded from focusWidget.
    QString edChave;
    // inclui stores these keys by position. With two rows stored, the third key is free for the
    // include test.
    QStringList chaves; // three valid keys, as stored
    // These keys differ from the first valid key only in their last digit.
    QString chaveInvalida; // refused by the key's check ("" when none)
    // Empty exactly where chaveInvalida is empty. The include test then drops this message from
    // its expected list.
    QString msgInvalida;
    QString cadastro; // caption of the list; the edit captions add the mode
    QString msgDuplicado;
    QString msgChave;
    QString msgNome;
    QString pergunta;
    QString titulo;
    QString resumo;
    QString chaveImpressa; // how the first key prints
};

// Same order as the find windows: patients, doctors, medicines, sellers. Several tests take one
// register with at(0) or at(2).
std::vector<Registro> registros()
{
    return {
        {"TFrmMntPacientes", "TFrmCadPacientes", [] { return FrmMntPacientes; },
            [] { return FrmCadPacientes; }, [] { return Dm->TbPacientes; }, "CPF", "EdCPF",
            {"52998224725", "11144477735", "12345678909"}, "52998224726",
            "CPF inválido: os dígitos verificadores não conferem.", "Cadastro de Pacientes", "CPF já cadastrado.",
            "CPF do Paciente é obrigatório.", "Nome do Paciente é obribatório.",
            "Confirma a Exclusão do Paciente?", "Relatório de Pacientes",
            "Total de Pacientes Impressos:", "529.982.247-25"},
        {"TFrmMntMedicos", "TFrmCadMedicos", [] { return FrmMntMedicos; },
            [] { return FrmCadMedicos; }, [] { return Dm->TbMedicos; }, "CRM", "EdCRM",
            {"12345", "67890", "55555"}, "", "", "Cadastro de Médicos", "CRM já cadastrado.",
            "CRM do Médico é obrigatório.", "Nome do Médico é obrigatório.",
            "Confirma a Exclusão do Médico?", "Relatório de Médicos",
            "Total de Médicos Impressos:", "12345"},
        {"TFrmMntMedicamentos", "TFrmCadMedicamentos", [] { return FrmMntMedicamentos; },
            [] { return FrmCadMedicamentos; }, [] { return Dm->TbMedicamentos; }, "EAN", "EdEAN",
            {"7891000315507", "7894561230012", "7894561230029"}, "7891000315508",
            "Código EAN do Medicamento é Inválido.", "Cadastro de Medicamentos",
            "Código EAN do Medicamento já está cadastrado.",
            "Código EAN do Medicamento é obrigatório.", "Nome do Medicamento é Obrigatório.",
            "Confirma a Exclusão do Medicamento?", "Relatório de Medicamentos",
            "Total de Medicamentos Impressos:", "7891000315507"},
        {"TFrmMntVendedores", "TFrmCadVendedores", [] { return FrmMntVendedores; },
            [] { return FrmCadVendedores; }, [] { return Dm->TbVendedores; }, "CPF", "EdCPF",
            {"52998224725", "11144477735", "12345678909"}, "", "", "Cadastro de Vendedores",
            "CPF já cadastrado.", "CPF do Vendedor é obrigatório.",
            "Nome do Vendedor é obrigatório.", "Confirma a Exclusão do Vendedor?",
            "Relatório de Vendores", "Total de Vendedores Impressos:", "529.982.247-25"},
    };
}

// Names stored out of name order.
const QStringList kNomes
    = {QStringLiteral("MARIA SILVA"), QStringLiteral("ANA SOUZA"), QStringLiteral("JOAO PEREIRA")};

class RegistrosTest : public RecordsTest
{
protected:
    // All eight windows are made through Cria, so the base fixture owns them and frees them in
    // TearDown.
    void SetUp() override
    {
        RecordsTest::SetUp();
        Cria(FrmCadPacientes);
        Cria(FrmCadMedicos);
        Cria(FrmCadMedicamentos);
        Cria(FrmCadVendedores);
        Cria(FrmMntPacientes);
        Cria(FrmMntMedicos);
        Cria(FrmMntMedicamentos);
        Cria(FrmMntVendedores);
    }
    // Hooks from edicao outlive ModalScript objects, so they are cleared before the windows they
    // would act on are freed.
    void TearDown() override
    {
        ui::ClearModalHooks();
        // The base TearDown frees the windows in janelas. The globals below are reset after that,
        // so none keeps pointing at a freed window.
        RecordsTest::TearDown();
        FrmMntPacientes = nullptr;
        FrmMntMedicos = nullptr;
        FrmMntMedicamentos = nullptr;
        FrmMntVendedores = nullptr;
        FrmCadPacientes = nullptr;
        FrmCadMedicos = nullptr;
        FrmCadMedicamentos = nullptr;
        FrmCadVendedores = nullptr;
        // FrmConsImgDoc is created only by the scan test, but it is reset here every time.
        FrmConsImgDoc = nullptr;
    }

    // Stores keys chaves[0..n-1] with names kNomes[0..n-1]. Both lists hold three entries, so n
    // must not exceed 3.
    static void inclui(const Registro &r, int n)
    {
        db::TTable *t = r.tabela();
        for (int i = 0; i < n; ++i) {
            t->Append();
            t->FieldByName(r.campoChave)->SetAsString(r.chaves.at(i));
            t->FieldByName(QStringLiteral("Nome"))->SetAsString(kNomes.at(i));
            t->Post();
        }
    }

    // Shows the list modally; `operador` acts on it while it is shown.
    static void lista(const Registro &r, std::function<void(TFrmMntBase &)> operador)
    {
        // Same pattern as the find windows' Mostra: the scripted operator runs while the list is
        // in its modal loop.
        ModalScript modal;
        modal.When(QString::fromLatin1(r.mnt), [&](ui::TForm &f) {
            Ativa(&f);
            operador(static_cast<TFrmMntBase &>(f));
            return int(ui::mrNone);
        });
        // The result is not used. Each operator ends the list itself, with BitBtn1 or Esc.
        r.lista()->ShowModal();
    }

    // What the edit window does when the list opens it.
    static void edicao(const Registro &r, std::function<void(TFrmCadBase &)> operador)
    {
        // The hook stays until ui::ClearModalHooks, beyond this call. That is why operador is
        // captured by value: the parameter is gone when a list button later opens the edit window.
        ui::SetModalHook(QString::fromLatin1(r.cad), [operador](ui::TForm &f) {
            Ativa(&f);
            operador(static_cast<TFrmCadBase &>(f));
            return int(ui::mrNone);
        });
    }

    // A stored patient of state `uf` with mobile number `celular`.
    static void PacienteComCelular(const QString &uf, const QString &celular)
    {
        db::TTable *t = Dm->TbPacientes;
        t->Append();
        Dm->TbPacientesCPF->SetAsString(QStringLiteral("52998224725"));
        Dm->TbPacientesNome->SetAsString(QStringLiteral("PACIENTE"));
        Dm->TbPacientesUF->SetAsString(uf);
        // Stored exactly as given, so tests can feed short or oddly cased values.
        Dm->TbPacientesTelefoneCel->SetAsString(celular);
        t->Post();
    }

    // Walks the table from first to last under its current index.
    static QStringList nomesNaOrdem(db::TTable *t)
    {
        QStringList out;
        const db::TBookmark b = t->GetBookmark();
        for (t->First(); !t->Eof(); t->Next())
            out << t->FieldByName(QStringLiteral("Nome"))->AsString();
        // Returns to the saved row when the bookmark is valid, so a check made afterwards sees the
        // same current row.
        if (b.IsValid())
            t->GotoBookmark(b);
        return out;
    }
};

} // namespace

TEST_F(RegistrosTest, ListShowsItsColumnsByNameAndEscClosesIt)
{
    // One expected column list per register, in registros() order. i tracks the position.
    const QList<QStringList> colunas = {
        {"CPF", "Nome", "Endereco", "Bairro", "Cidade", "UF", "CEP", "Telefone", "TelefoneCel", "Email"},
        {"CRM", "Nome", "Endereco", "Bairro", "Cidade", "UF", "CEP", "Telefone", "Email"},
        {"EAN", "Nome", "Valor_Venda", "NCM", "CEST"},
        {"CPF", "Nome", "Endereco", "Bairro", "Cidade", "UF", "CEP", "Telefone", "Email"}};
    int i = 0;
    for (const Registro &r : registros()) {
        SCOPED_TRACE(r.mnt);
        inclui(r, 3);
        // The cursor moves to the last row appended, MARIA SILVA's neighbour in storage. The value
        // is read back inside the window to show it was not moved.
        r.tabela()->Last();
        const QString atual = r.tabela()->FieldByName(QStringLiteral("Nome"))->AsString();
        bool fechou = false;
        lista(r, [&](TFrmMntBase &f) {
            EXPECT_EQ(f.Caption(), r.cadastro);
            QStringList shown;
            for (int c = 0; c < f.JvDBGrid1->ColumnCount(); ++c)
                shown << f.JvDBGrid1->ColumnFieldName(c);
            EXPECT_EQ(shown, colunas.at(i));
            const int nome = int(shown.indexOf(QStringLiteral("Nome")));
            // Row 0 and row 2 follow name order: ANA SOUZA first, MARIA SILVA last of the three.
            EXPECT_EQ(f.JvDBGrid1->CellText(0, nome), QStringLiteral("ANA SOUZA"));
            EXPECT_EQ(f.JvDBGrid1->CellText(2, nome), QStringLiteral("MARIA SILVA"));
            EXPECT_EQ(f.JvDBGrid1->AlternateRowColor(), QColor(0xF0, 0xFA, 0xFF));
            // The window leaves the cursor where it was.
            EXPECT_EQ(r.tabela()->FieldByName(QStringLiteral("Nome"))->AsString(), atual);
            // Esc on the grid closes the list. The state is read after events are processed, so
            // the close has taken effect.
            QTest::keyClick(f.JvDBGrid1, Qt::Key_Escape);
            ProcessEvents();
            fechou = !f.isVisible();
        });
        EXPECT_TRUE(fechou);
        ++i;
    }
    // These buttons exist only on some lists, so they are checked once, after the loop.
    EXPECT_EQ(FrmMntMedicamentos->btn1->objectName(), QStringLiteral("btn1"));
    EXPECT_EQ(FrmMntMedicamentos->btn1->text(), QStringLiteral("&Consultar"));
    EXPECT_EQ(FrmMntPacientes->BitBtn8->objectName(), QStringLiteral("BitBtn8"));
}

TEST_F(RegistrosTest, IncludeChecksInOrderThenPostsAndTheNewRowIsCurrent)
{
    for (const Registro &r : registros()) {
        SCOPED_TRACE(r.cad);
        // Two rows are stored, leaving chaves[2] free for the row being included.
        inclui(r, 2);
        DialogScript script;
        QStringList focos;
        // Runs when the list's BitBtn2 (Incluir) opens the edit window.
        edicao(r, [&](TFrmCadBase &f) {
            EXPECT_EQ(f.Caption(), r.cadastro + QStringLiteral(" - Inclusão"));
            EXPECT_EQ(f.focusWidget(), f.EdChave());
            EXPECT_TRUE(f.EdChave()->Text().isEmpty());
            EXPECT_TRUE(f.EdNomeCad()->Text().isEmpty());
            // The key is required.
            f.BtnOK->click();
            focos << f.focusWidget()->objectName();
            // The key's check (patients and medicines).
            if (!r.chaveInvalida.isEmpty()) {
                Digita(f.EdChave(), r.chaveInvalida);
                f.BtnOK->click();
                focos << f.focusWidget()->objectName();
            }
            Digita(f.EdChave(), r.chaves.at(2));
            // The name is required.
            f.BtnOK->click();
            focos << f.focusWidget()->objectName();
            // Typed in lower case. It is read back upper-cased as ZÉLIA DIAS, accent kept.
            Digita(f.EdNomeCad(), QStringLiteral("zélia dias"));
            // Edit returns null when the window has no such edit; medicines have no e-mail edit.
            if (auto *email = f.Edit(QStringLiteral("EdEmail")))
                Digita(email, QStringLiteral("Zelia@Exemplo.COM"));
            EXPECT_TRUE(f.isVisible());
            f.BtnOK->click();
            ProcessEvents();
            EXPECT_FALSE(f.isVisible());
        });
        // One Ok per message expected: three with a key check, two without, skipping i == 1
        // exactly when chaveInvalida is empty.
        for (int i = 0; i < 3; ++i) {
            if (i == 1 && r.chaveInvalida.isEmpty())
                continue;
            script.Ok();
        }
        // BitBtn2 opens the edit window in include mode. After it closes, the new row must be
        // current.
        lista(r, [&](TFrmMntBase &f) {
            f.BitBtn2->click();
            // The new row is current in the list.
            EXPECT_EQ(r.tabela()->FieldByName(QStringLiteral("Nome"))->AsString(),
                QStringLiteral("ZÉLIA DIAS"));
            f.BitBtn1->click();
        });
        // The middle entries belong to the key check. removeAt(1) drops them for doctors and
        // sellers, keeping both lists aligned with the Ok count above.
        QStringList esperadas = {r.msgChave, r.msgInvalida, r.msgNome};
        // The name message moves focus to EdNome, the same object name for all four windows.
        QStringList focosEsperados = {r.edChave, r.edChave, QStringLiteral("EdNome")};
        if (r.chaveInvalida.isEmpty()) {
            esperadas.removeAt(1);
            focosEsperados.removeAt(1);
        }
        EXPECT_EQ(script.Texts(), esperadas);
        EXPECT_EQ(focos, focosEsperados);
        db::TTable *t = r.tabela();
        // 2 stored rows plus the included one gives 3.
        EXPECT_EQ(t->RecordCount(), 3);
        ASSERT_TRUE(t->Locate(r.campoChave, r.chaves.at(2)));
        EXPECT_EQ(t->FieldByName(QStringLiteral("Nome"))->AsString(), QStringLiteral("ZÉLIA DIAS"));
        if (db::TField *email = t->FindField(QStringLiteral("Email"))) {
            EXPECT_EQ(email->AsString(), QStringLiteral("zelia@exemplo.com"));
        }
        // Clears this register's hook so the next register's edicao does not stack on it.
        ui::ClearModalHooks();
    }
}

// Every unmasked edit takes no more than its field holds: a text typed
// longer, with letters and digits beyond the field's width, is stored as
// exactly its first characters.
TEST_F(RegistrosTest, TypedTextsKeepExactlyTheirFieldsWidth)
{
    struct Campo
    {
        const char *edit;
        const char *campo;
        int largura;
        // The expected text for these fields is lower-cased as well, so the comparison checks the
        // cut rather than the case.
        bool minusculas = false; // e-mail edits turn text into lower case
    };
    // Shared by patients, doctors and sellers. Each pair is an edit's object name and its table
    // field, with the width both must keep.
    const QList<Campo> endereco
        = {{"EdEndereco", "Endereco", 45}, {"EdBairro", "Bairro", 35}, {"EdCidade", "Cidade", 35},
            {"EdUF", "UF", 2}, {"EdTelefone", "Telefone", 20}, {"EdEmail", "Email", 100, true}};
    // In registros() order. Medicines check only the name; sellers add the password edit.
    const QList<QList<Campo>> porRegistro = {
        QList<Campo> {{"EdNome", "Nome", 65}} + endereco,
        QList<Campo> {{"EdNome", "Nome", 65}} + endereco,
        {{"EdNome", "Nome", 65}},
        QList<Campo> {{"EdNome", "Nome", 65}, {"EdSenha", "Senha_Vendedor", 20}} + endereco,
    };
    const std::vector<Registro> todos = registros();
    // Guards the index pairing between the two tables.
    ASSERT_EQ(todos.size(), std::size_t(porRegistro.size()));
    for (std::size_t i = 0; i < todos.size(); ++i) {
        const Registro &r = todos[i];
        const QList<Campo> &campos = porRegistro[int(i)];
        SCOPED_TRACE(r.cad);
        // TextoLongo(n) is a prefix of TextoLongo(n + 6), so the expected text is the typed one
        // cut to the width. Example: UF width 2, typed "ABCDEFGH", expected "AB".
        auto escrito = [&](const Campo &c) {
            const QString t = TextoLongo(c.largura);
            return c.minusculas ? t.toLower() : t;
        };
        QStringList naTela;
        edicao(r, [&](TFrmCadBase &f) {
            Digita(f.EdChave(), r.chaves.at(0));
            for (const Campo &c : campos) {
                auto *e = f.Edit(QLatin1String(c.edit));
                EXPECT_NE(e, nullptr) << c.edit;
                if (!e)
                    continue;
                const QString longo = TextoLongo(c.largura + 6);
                Digita(e, c.minusculas ? longo.toLower() : longo);
                // Recorded right after leaving each edit, before OK, so the cut is checked on
                // screen as well as in storage.
                naTela << e->Text();
            }
            f.BtnOK->click();
            ProcessEvents();
        });
        // BitBtn2 opens the edit window. The hook above fills it and presses OK, then BitBtn1
        // closes the list.
        lista(r, [&](TFrmMntBase &f) {
            f.BitBtn2->click();
            f.BitBtn1->click();
        });
        ui::ClearModalHooks();
        // Fails when an expected edit was not found, since the loop above skips a null edit.
        ASSERT_EQ(naTela.size(), campos.size());
        db::TTable *t = r.tabela();
        ASSERT_TRUE(t->Locate(r.campoChave, r.chaves.at(0)));
        for (int j = 0; j < campos.size(); ++j) {
            SCOPED_TRACE(campos[j].campo);
            EXPECT_EQ(naTela[j], escrito(campos[j]));
            EXPECT_EQ(
                t->FieldByName(QLatin1String(campos[j].campo))->AsString(), escrito(campos[j]));
        }
    }
}

// The duplicate key is caught when the key edit is left, not at OK.
TEST_F(RegistrosTest, IncludeRefusesAStoredKeyWhenTheKeyEditIsLeft)
{
    for (const Registro &r : registros()) {
        SCOPED_TRACE(r.cad);
        inclui(r, 2);
        DialogScript script;
        // One Ok, for the single duplicate message expected.
        script.Ok();
        edicao(r, [&](TFrmCadBase &f) {
            // chaves[1] is already stored. Focus must stay in the key edit, and Cancel then closes
            // without posting.
            Digita(f.EdChave(), r.chaves.at(1));
            EXPECT_EQ(f.focusWidget(), f.EdChave());
            f.BtnCancelar->click();
        });
        lista(r, [](TFrmMntBase &f) {
            f.BitBtn2->click();
            f.BitBtn1->click();
        });
        EXPECT_EQ(script.Texts(), QStringList {r.msgDuplicado});
        // Still the two rows stored by inclui.
        EXPECT_EQ(r.tabela()->RecordCount(), 2);
        ui::ClearModalHooks();
    }
}

TEST_F(RegistrosTest, MedicinesCheckTheKeyAgainOnLeavingNcmAndCest)
{
    const Registro r = registros().at(2);
    DialogScript script;
    // The CEST edit's object name starts with a lower-case e. Edit looks it up by that exact name.
    for (const char *campo : {"EdNCM", "edCEST"}) {
        SCOPED_TRACE(campo);
        script.Ok();
        // Tag 1 opens the window to include a new row, as the include tests below with the same
        // tag show.
        FrmCadMedicamentos->SetTag(1);
        ModalScript modal;
        modal.When(QStringLiteral("TFrmCadMedicamentos"), [&](ui::TForm &f) {
            Ativa(&f);
            // The key was free when typed, and is stored before the field
            // is left (by another station, say).
            Digita(FrmCadMedicamentos->EdEAN, r.chaves.at(0));
            // The key is stored after it was typed, between leaving the EAN edit and leaving NCM
            // or CEST.
            inclui(r, 1);
            Digita(FrmCadMedicamentos->Edit(QString::fromLatin1(campo)), QStringLiteral("1234"));
            // Leaving either field checks the key again, shows the message and sends focus back to
            // the EAN edit.
            EXPECT_EQ(FrmCadMedicamentos->focusWidget(), FrmCadMedicamentos->EdEAN);
            // Returning mrCancel closes the window without a post.
            return int(ui::mrCancel);
        });
        FrmCadMedicamentos->ShowModal();
        // Removes the row stored by inclui, so the next field's pass can store the same key again.
        Dm->TbMedicamentos->First();
        Dm->TbMedicamentos->Delete();
    }
    EXPECT_EQ(script.Texts(),
        QStringList(2, QStringLiteral("Código EAN do Medicamento já está cadastrado.")));
}

TEST_F(RegistrosTest, AlterKeepsTheRowCurrentWritesEveryFieldAndARefusedPostLeavesNothingPending)
{
    for (const Registro &r : registros()) {
        SCOPED_TRACE(r.cad);
        inclui(r, 3);
        db::TTable *t = r.tabela();
        // With the index on Nome, ANA SOUZA is first. Locate makes her current; her key is
        // chaves[1].
        t->SetIndexFieldNames(QStringLiteral("Nome"));
        ASSERT_TRUE(t->Locate(QStringLiteral("Nome"), QStringLiteral("ANA SOUZA")));
        // A key not among the three stored, in each field's own format: 11 digits for CPF, 13 for
        // EAN, 5 for CRM.
        const QString chaveNova = r.campoChave == QStringLiteral("CPF")
            ? QStringLiteral("98765432100")
            : (r.campoChave == QStringLiteral("EAN") ? QStringLiteral("7894561230036")
                                                   : QStringLiteral("99999"));
        DialogScript script;
        script.Ok(); // the refused post
        // Counts the opens of the edit window: the first ends with Cancel after the refusal, the
        // second writes.
        int vez = 0;
        edicao(r, [&](TFrmCadBase &f) {
            ++vez;
            EXPECT_EQ(f.Caption(), r.cadastro + QStringLiteral(" - Alteração"));
            EXPECT_EQ(f.EdChave()->Text(), r.chaves.at(1));
            EXPECT_EQ(f.EdNomeCad()->Text(), QStringLiteral("ANA SOUZA"));
            if (vez == 1) {
                // A key another row holds: no message on exit, the post is
                // refused, and the window stays open with nothing pending.
                Digita(f.EdChave(), r.chaves.at(0));
                f.BtnOK->click();
                ProcessEvents();
                EXPECT_TRUE(f.isVisible());
                // Back in browse state after the refusal, so Cancel leaves no half-edited row.
                EXPECT_EQ(t->State(), db::dsBrowse);
                f.BtnCancelar->click();
                return;
            }
            // A free key: written into the row, no message.
            Digita(f.EdChave(), chaveNova);
            Digita(f.EdNomeCad(), QStringLiteral("ZULEICA"));
            f.BtnOK->click();
        });
        lista(r, [&](TFrmMntBase &f) {
            // BitBtn3 (Alterar) is pressed twice, once for each pass of the hook above.
            f.BitBtn3->click();
            EXPECT_EQ(t->FieldByName(QStringLiteral("Nome"))->AsString(), QStringLiteral("ANA SOUZA"));
            f.BitBtn3->click();
            // Still the altered row, now last by name.
            EXPECT_EQ(t->FieldByName(r.campoChave)->AsString(), chaveNova);
            // After the rename to ZULEICA, the Nome index puts the row third: JOAO PEREIRA, MARIA
            // SILVA, ZULEICA.
            EXPECT_EQ(t->RecNo(), 3);
            f.BitBtn1->click();
        });
        ASSERT_EQ(script.Texts().size(), 1);
        EXPECT_NE(script.Texts().at(0), r.msgDuplicado);
        EXPECT_EQ(nomesNaOrdem(t), (QStringList {"JOAO PEREIRA", "MARIA SILVA", "ZULEICA"}));
        ASSERT_TRUE(t->Locate(r.campoChave, r.chaves.at(0)));
        EXPECT_EQ(t->FieldByName(QStringLiteral("Nome"))->AsString(), QStringLiteral("MARIA SILVA"));
        // The old key is gone and the count is still 3, so the row was rewritten, not copied.
        EXPECT_FALSE(t->Locate(r.campoChave, r.chaves.at(1)));
        EXPECT_EQ(t->RecordCount(), 3);
        ui::ClearModalHooks();
    }
}

TEST_F(RegistrosTest, ConsultWritesNothingAndLeavesTheSellersPasswordAlone)
{
    for (const Registro &r : registros()) {
        SCOPED_TRACE(r.cad);
        inclui(r, 1);
        db::TTable *t = r.tabela();
        // Only the sellers' table has this field.
        if (db::TField *senha = t->FindField(QStringLiteral("Senha_Vendedor"))) {
            t->Edit();
            senha->SetAsString(QStringLiteral("s3nh@"));
            t->Post();
        }
        // The edit window shows the stored name. It never shows the seller's stored password in
        // the password edit.
        edicao(r, [&](TFrmCadBase &f) {
            EXPECT_EQ(f.Caption(), r.cadastro + QStringLiteral(" - Consulta"));
            EXPECT_EQ(f.EdNomeCad()->Text(), kNomes.at(0));
            if (auto *senha = f.Edit(QStringLiteral("EdSenha"))) {
                EXPECT_TRUE(senha->Text().isEmpty());
            }
            // Typing and OK in consult mode must close the window and write nothing.
            Digita(f.EdNomeCad(), QStringLiteral("OUTRO NOME"));
            f.BtnOK->click();
            ProcessEvents();
            EXPECT_FALSE(f.isVisible());
        });
        lista(r, [](TFrmMntBase &f) {
            // BitBtn8 is Consultar.
            f.BitBtn8->click();
            f.BitBtn1->click();
        });
        t->First();
        EXPECT_EQ(t->FieldByName(QStringLiteral("Nome"))->AsString(), kNomes.at(0));
        if (db::TField *senha = t->FindField(QStringLiteral("Senha_Vendedor"))) {
            EXPECT_EQ(senha->AsString(), QStringLiteral("s3nh@"));
        }
        ui::ClearModalHooks();
    }
}

TEST_F(RegistrosTest, DeleteAsksAndOnlyYesDeletes)
{
    for (const Registro &r : registros()) {
        SCOPED_TRACE(r.mnt);
        inclui(r, 2);
        DialogScript script;
        // The first BitBtn4 (Excluir) is answered No, the second Yes, so the 2 rows drop to 1.
        script.No().Yes();
        lista(r, [](TFrmMntBase &f) {
            f.BitBtn4->click();
            f.BitBtn4->click();
            f.BitBtn1->click();
        });
        ASSERT_EQ(script.Shown().size(), 2u);
        EXPECT_EQ(script.Shown()[0].message.text, r.pergunta);
        EXPECT_EQ(script.Shown()[0].message.icon, ui::Icon::Question);
        // The question offers exactly Yes and No.
        EXPECT_EQ(script.Shown()[0].message.buttons, unsigned(ui::btYes | ui::btNo));
        EXPECT_EQ(r.tabela()->RecordCount(), 1);
    }
}

TEST_F(RegistrosTest, CommandsOnAnEmptyTableSaySoAndOpenNothing)
{
    for (const Registro &r : registros()) {
        SCOPED_TRACE(r.mnt);
        DialogScript script;
        // Three Oks: one each for alter, consult and delete on the empty table. All three must say
        // TextoSemRegistro.
        script.Ok().Ok().Ok();
        lista(r, [](TFrmMntBase &f) {
            f.BitBtn3->click();
            f.BitBtn8->click();
            f.BitBtn4->click();
            f.BitBtn1->click();
        });
        EXPECT_EQ(script.Texts(), QStringList(3, TextoSemRegistro()));
    }
}

TEST_F(RegistrosTest, SearchDialogTakesTheFocusToItsValueExceptForSellers)
{
    for (const Registro &r : registros()) {
        SCOPED_TRACE(r.mnt);
        inclui(r, 3);
        bool noValor = false;
        ModalScript modal;
        // The search dialog is matched by its class name.
        modal.When(QStringLiteral("ui::TwwLocateDlg"), [&](ui::TForm &f) {
            Ativa(&f);
            auto &d = static_cast<ui::TwwLocateDlg &>(f);
            // The focus is recorded before anything is typed. It must be in the value edit for
            // every list but the sellers'.
            noValor = d.focusWidget() == d.SearchValue;
            EXPECT_EQ(d.Caption(), QStringLiteral("Pesquisar"));
            EXPECT_EQ(d.FieldNameComboBox->currentData().toString(), QStringLiteral("Nome"));
            // "jo" in lower case and FirstButton must land on JOAO PEREIRA, the only stored name
            // starting with JO.
            d.SearchValue->setText(QStringLiteral("jo"));
            d.FirstButton->click();
            // Cancel closes the dialog. The located row stays current for the list.
            return int(ui::mrCancel);
        });
        lista(r, [](TFrmMntBase &f) {
            f.BitBtn5->click();
            f.BitBtn1->click();
        });
        EXPECT_EQ(noValor, QString::fromLatin1(r.mnt) != QStringLiteral("TFrmMntVendedores"));
        EXPECT_EQ(r.tabela()->FieldByName(QStringLiteral("Nome"))->AsString(),
            QStringLiteral("JOAO PEREIRA"));
    }
}

TEST_F(RegistrosTest, FilteredPrintHoldsOnlyTheFilteredRowsAndTheCloseDropsTheFilter)
{
    // A single folder for all four PDFs, removed when the test ends.
    QTemporaryDir pasta;
    for (const Registro &r : registros()) {
        SCOPED_TRACE(r.mnt);
        inclui(r, 3);
        db::TTable *t = r.tabela();
        // ANA SOUZA's postal code, or price, as stored.
        ASSERT_TRUE(t->Locate(QStringLiteral("Nome"), QStringLiteral("ANA SOUZA")));
        t->Edit();
        // Medicines have a sale price and no postal code. The stored value chosen here is the one
        // read back from the PDF.
        const bool preco = t->FindField(QStringLiteral("Valor_Venda")) != nullptr;
        if (preco)
            t->FieldByName(QStringLiteral("Valor_Venda"))->SetAsCurrency(Currency::FromDouble(1234.5));
        else
            t->FieldByName(QStringLiteral("CEP"))->SetAsString(QStringLiteral("90010150"));
        t->Post();
        const QString pdf = pasta.filePath(QString::fromLatin1(r.mnt) + QStringLiteral(".pdf"));
        ModalScript modal;
        // The filter dialog is scripted. Value "A" matching at the start keeps only ANA SOUZA of
        // the three names.
        modal.When(QStringLiteral("ui::TwwFilterDlg"), [&](ui::TForm &f) {
            auto &d = static_cast<ui::TwwFilterDlg &>(f);
            EXPECT_EQ(d.Caption(), QStringLiteral("Filtrar"));
            EXPECT_EQ(d.CurrentField(), QStringLiteral("Nome"));
            // By value, matching at the start: only "ANA SOUZA".
            QTest::keyClicks(d.FieldValueEdit, QStringLiteral("A"));
            // The dialog's OK handler is called before mrOk is returned, so the filter is applied
            // before the dialog closes.
            d.BtnOKClick();
            return int(ui::mrOk);
        });
        // The preview prints the report straight to the PDF, then closes with mrClose.
        modal.When(QStringLiteral("report::TppPrintPreview"), [&](ui::TForm &) {
            r.lista()->ppReport1->PrintToPdf(pdf);
            return int(ui::mrClose);
        });
        int linhasNaGrade = 0;
        lista(r, [&](TFrmMntBase &f) {
            // BitBtn6 filters and BitBtn7 prints. The grid count is read in between to confirm a
            // single filtered row.
            f.BitBtn6->click();
            linhasNaGrade = f.JvDBGrid1->RowCount();
            f.BitBtn7->click();
            f.BitBtn1->click();
        });
        EXPECT_EQ(linhasNaGrade, 1);
        // Closing the list leaves the table unfiltered, with an empty filter and all 3 rows.
        EXPECT_FALSE(t->Filtered());
        EXPECT_TRUE(t->Filter().isEmpty());
        EXPECT_EQ(t->RecordCount(), 3);

        // pdftotext with -layout writes the PDF's text to standard output for the checks below.
        const QString texto = RunTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        EXPECT_TRUE(texto.contains(QStringLiteral("Tramela"))) << texto.toStdString();
        EXPECT_TRUE(texto.contains(r.titulo));
        EXPECT_TRUE(texto.contains(QStringLiteral("ANA SOUZA")));
        EXPECT_FALSE(texto.contains(QStringLiteral("MARIA SILVA")));
        EXPECT_FALSE(texto.contains(QStringLiteral("JOAO PEREIRA")));
        // The summary label, then whitespace, then the count 1 as a whole number.
        EXPECT_TRUE(texto.contains(QRegularExpression(QRegularExpression::escape(r.resumo) + QStringLiteral("\\s+1\\b"))))
            << texto.toStdString();
        EXPECT_TRUE(texto.contains(QStringLiteral("Página 1 de 1")));
        const QString chave = r.chaves.at(1); // ANA SOUZA's
        // A CPF prints in groups: 11144477735 gives 111.444.777-35.
        const QString impressa = r.campoChave == QStringLiteral("CPF")
            ? QStringLiteral("%1.%2.%3-%4").arg(chave.mid(0, 3), chave.mid(3, 3), chave.mid(6, 3), chave.mid(9))
            : chave;
        EXPECT_TRUE(texto.contains(impressa)) << texto.toStdString();
        // 1234.5 prints as R$ 1.234,50, and the postal code 90010150 as 90.010-150.
        EXPECT_TRUE(texto.contains(preco ? QStringLiteral("R$ 1.234,50") : QStringLiteral("90.010-150")))
            << texto.toStdString();
    }
}

// ---------------------------------------------------------------------------
// Patient specifics

namespace {

struct CasoCelular
{
    const char *descricao;
    const char *uf;
    const char *armazenado;
    const char *mostrado; // the edit's text on show (blanks as spaces)
    // Selects the expected mask: the nine-digit one when true, the eight-digit one otherwise.
    bool noveDigitos;
};

} // namespace

TEST_F(RegistrosTest, MobileEditShowsTheStoredDigitsUnderTheMaskTheyReadRightUnder)
{
    // Ten and eleven digits pick the mask by length in any state. An empty number gets the
    // nine-digit mask even in PR. A shorter number follows its state: RJ nine digits, RS eight.
    const CasoCelular casos[] = {
        {"RJ, 11 digits", "RJ", "21987654321", "(21)98765-4321", true},
        {"RS, 10 digits (before nine digits)", "RS", "5187654321", "(51)8765-4321", false},
        {"RS, 11 digits (today's numbers)", "RS", "51987654321", "(51)98765-4321", true},
        {"RJ, 10 digits stays readable", "RJ", "2187654321", "(21)8765-4321", false},
        {"SP, empty", "SP", "", "(  )     -    ", true},
        {"PR, empty: typed under nine digits", "PR", "", "(  )     -    ", true},
        {"RJ, short number cut into the groups", "RJ", "219876543", "(21)98765-43  ", true},
        {"RS, short number cut into the groups", "RS", "519876543", "(51)9876-543 ", false},
    };
    for (const CasoCelular &c : casos) {
        SCOPED_TRACE(c.descricao);
        // The state is stored in lower case, and RJ's short number must still get the nine-digit
        // mask.
        PacienteComCelular(QString::fromLatin1(c.uf).toLower(), QString::fromLatin1(c.armazenado));
        // Tag 2 opens the stored row for change. The new number typed in the test further down is
        // written with this tag.
        FrmCadPacientes->SetTag(2);
        ModalScript modal;
        modal.When(QStringLiteral("TFrmCadPacientes"), [&](ui::TForm &f) {
            Ativa(&f);
            ui::TMaskEdit *cel = FrmCadPacientes->edTelefoneCel;
            EXPECT_EQ(cel->Text(), QString::fromLatin1(c.mostrado));
            EXPECT_EQ(cel->EditMask(), c.noveDigitos ? TFrmCadPacientes::kMascaraNoveDigitos
                                                     : TFrmCadPacientes::kMascaraOitoDigitos);
            Entra(cel);
            EXPECT_EQ(cel->Text(), QString::fromLatin1(c.mostrado));
            // Entering the edit selects its whole edit text.
            EXPECT_EQ(cel->selectedText(), cel->EditText());
            FrmCadPacientes->BtnOK->click();
            return int(ui::mrNone);
        });
        FrmCadPacientes->ShowModal();
        Dm->TbPacientes->First();
        // OK without typing keeps the stored digits. The row is then deleted so the next case
        // stores its own.
        EXPECT_EQ(Dm->TbPacientesTelefoneCel->AsString(), QString::fromLatin1(c.armazenado));
        Dm->TbPacientes->Delete();
    }
}

TEST_F(RegistrosTest, MobileTypedInIncludeIsStoredAsDigitsUnderTheNineDigitMaskInEveryState)
{
    struct Caso
    {
        const char *uf;
        const char *digitado;
        const char *armazenado;
    };
    const Caso casos[] = {
        {"rj", "21987654321", "21987654321"},
        {"rs", "51987654321", "51987654321"},
        {"df", "", ""},
        {"sc", "4899", "4899"},
    };
    int n = 0;
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.uf);
        // A different CPF per case, so each include posts a new row rather than hitting the
        // duplicate check.
        const QString cpf = QStringList {"52998224725", "11144477735", "12345678909", "98765432100"}.at(n++);
        FrmCadPacientes->SetTag(1);
        ModalScript modal;
        modal.When(QStringLiteral("TFrmCadPacientes"), [&](ui::TForm &f) {
            Ativa(&f);
            TFrmCadPacientes *p = FrmCadPacientes;
            // Include starts with the empty nine-digit text before any state is typed.
            EXPECT_EQ(p->edTelefoneCel->Text(), TFrmCadPacientes::kVazioNoveDigitos);
            Digita(p->EdCPF, cpf);
            Digita(p->EdNome, QStringLiteral("PACIENTE"));
            Digita(p->EdUF, QString::fromLatin1(c.uf));
            EXPECT_EQ(p->EdUF->Text(), QString::fromLatin1(c.uf).toUpper());
            Entra(p->edTelefoneCel);
            EXPECT_EQ(p->edTelefoneCel->EditMask(), TFrmCadPacientes::kMascaraNoveDigitos);
            // The cursor is just after the opening bracket with nothing selected, so the first
            // digit typed fills the first slot.
            EXPECT_EQ(p->edTelefoneCel->cursorPosition(), 1);
            EXPECT_FALSE(p->edTelefoneCel->hasSelectedText());
            // A partial number such as 4899 is stored as just its digits.
            Tecla(p->edTelefoneCel, QString::fromLatin1(c.digitado));
            p->BtnOK->click();
            return int(ui::mrNone);
        });
        FrmCadPacientes->ShowModal();
        ASSERT_TRUE(Dm->TbPacientes->Locate(QStringLiteral("CPF"), cpf));
        EXPECT_EQ(Dm->TbPacientesTelefoneCel->AsString(), QString::fromLatin1(c.armazenado));
    }
}

TEST_F(RegistrosTest, AnOldTenDigitMobileIsReplacedByANineDigitOne)
{
    PacienteComCelular(QStringLiteral("RS"), QStringLiteral("5187654321"));
    FrmCadPacientes->SetTag(2);
    ModalScript modal;
    modal.When(QStringLiteral("TFrmCadPacientes"), [&](ui::TForm &f) {
        Ativa(&f);
        ui::TMaskEdit *cel = FrmCadPacientes->edTelefoneCel;
        Entra(cel);
        // Entering selects the old number, so the digits typed next replace it instead of being
        // inserted.
        EXPECT_TRUE(cel->hasSelectedText());
        // Typing over the selected old number.
        Tecla(cel, QStringLiteral("51987654321"));
        EXPECT_EQ(cel->EditText(), QStringLiteral("(51)98765-4321"));
        FrmCadPacientes->BtnOK->click();
        return int(ui::mrNone);
    });
    FrmCadPacientes->ShowModal();
    Dm->TbPacientes->First();
    EXPECT_EQ(Dm->TbPacientesTelefoneCel->AsString(), QStringLiteral("51987654321"));
}

// A static function, so it needs no windows or data module and runs without the fixture.
TEST(UFCelularNoveDigitos, SeventeenStatesExactlyAsWritten)
{
    const QStringList nove = {"SP", "RJ", "ES", "MG", "BA", "SE", "AL", "PE", "PB", "RN", "PI",
        "CE", "MA", "PA", "AM", "RR", "AP"};
    for (const QString &uf : nove)
        EXPECT_TRUE(TFrmCadPacientes::UFCelularNoveDigitos(uf)) << uf.toStdString();
    // Lower case and a trailing space both give false: the state must match exactly.
    for (const char *uf : {"RS", "SC", "PR", "MS", "GO", "DF", "TO", "MT", "RO", "AC", "", "sp", "SP "})
        EXPECT_FALSE(TFrmCadPacientes::UFCelularNoveDigitos(QString::fromLatin1(uf))) << uf;
}

TEST_F(RegistrosTest, SmsNeedsBothCredentialsThenOpensANewWindowForThePatientsMobile)
{
    Dm->TbPacientes->Append();
    Dm->TbPacientesCPF->SetAsString(QStringLiteral("52998224725"));
    Dm->TbPacientesNome->SetAsString(QStringLiteral("PACIENTE"));
    Dm->TbPacientesTelefoneCel->SetAsString(QStringLiteral("21987654321"));
    Dm->TbPacientes->Post();
    // The user is set and the password left empty, then the config table is closed. The check at
    // 1219 shows the command opens it again.
    Config({{QStringLiteral("UsuarioSMS"), QStringLiteral("loja")}, {QStringLiteral("SenhaSMS"), QString()}});
    Dm->TbConfig->Close();
    ModalScript modal;
    QList<QStringList> listas;
    QList<bool> marcados;
    QList<QPointer<TfrmPrincipalSMS>> janelas;
    // Each SMS window shown is recorded with its phone list and whether its only entry is checked,
    // then cancelled.
    modal.When(QStringLiteral("TfrmPrincipalSMS"), [&](ui::TForm &f) {
        auto &sms = static_cast<TfrmPrincipalSMS &>(f);
        janelas << QPointer<TfrmPrincipalSMS>(&sms);
        listas << sms.clbTelefones->Items();
        marcados << (sms.clbTelefones->Count() == 1 && sms.clbTelefones->Checked(0));
        return int(ui::mrCancel);
    });
    {
        DialogScript script;
        script.Ok();
        // With the password empty, the command shows a four-line error split on CRLF and opens no
        // SMS window.
        FrmMntPacientes->BitBtn9Click();
        ASSERT_EQ(script.Shown().size(), 1u);
        const ui::MessageRequest &m = script.Last();
        EXPECT_EQ(m.caption, QStringLiteral("Mensagem de Erro"));
        EXPECT_EQ(m.icon, ui::Icon::None);
        EXPECT_EQ(m.buttons, unsigned(ui::btOk));
        const QStringList linhas = m.text.split(QStringLiteral("\r\n"));
        ASSERT_EQ(linhas.size(), 4);
        EXPECT_EQ(linhas[0], QStringLiteral("Para usar este Serviço, primeiramente você precisa Cadastrar-se"));
        EXPECT_TRUE(linhas[2].endsWith(QStringLiteral("favor entrar em contato")));
        EXPECT_TRUE(Dm->TbConfig->Active());
        EXPECT_TRUE(listas.isEmpty());
    }
    Config({{QStringLiteral("SenhaSMS"), QStringLiteral("segredo")}});
    // With both credentials, the command opens a window listing the patient's mobile.
    FrmMntPacientes->BitBtn9Click();
    // A patient without a mobile number: one empty checked entry.
    Dm->TbPacientes->Edit();
    Dm->TbPacientesTelefoneCel->SetAsString(QString());
    Dm->TbPacientes->Post();
    FrmMntPacientes->BitBtn9Click();
    EXPECT_EQ(listas, (QList<QStringList> {{"21987654321"}, {""}}));
    EXPECT_EQ(marcados, (QList<bool> {true, true}));
    // Each window opened from the list is freed once it closed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(janelas.size(), 2);
    EXPECT_TRUE(janelas[0].isNull());
    EXPECT_TRUE(janelas[1].isNull());
    // No SMS window may remain among the top-level widgets.
    for (QWidget *w : QApplication::topLevelWidgets())
        EXPECT_EQ(qobject_cast<TfrmPrincipalSMS *>(w), nullptr);
}

TEST_F(RegistrosTest, ScanNeedsAPatientWithCpfAndOpensItsDocumentList)
{
    // Made through Cria so the fixture frees it. TearDown resets the global.
    Cria(FrmConsImgDoc);
    ModalScript modal;
    QStringList cpfs;
    modal.When(QStringLiteral("TFrmConsImgDoc"), [&](ui::TForm &) {
        cpfs << FrmConsImgDoc->xNro_CPF_Img;
        EXPECT_TRUE(Dm->TbImagens->Active());
        return int(ui::mrCancel);
    });
    {
        DialogScript script;
        script.Ok();
        // With no patient stored, the command only shows its message.
        FrmMntPacientes->BtnEscanearClick();
        EXPECT_EQ(script.Texts(), QStringList {QStringLiteral("Selecione um \"CPF\" para Escanear Documentos!")});
    }
    // The second CPF has 10 digits.
    for (const char *cpf : {"52998224725", "2998224725"}) {
        Dm->TbPacientes->Append();
        Dm->TbPacientesCPF->SetAsString(QString::fromLatin1(cpf));
        Dm->TbPacientesNome->SetAsString(QStringLiteral("PACIENTE"));
        Dm->TbPacientes->Post();
        FrmMntPacientes->BtnEscanearClick();
    }
    // A CPF stored with fewer digits is left-padded with zeros.
    EXPECT_EQ(cpfs, (QStringList {"529.982.247-25", "029.982.247-25"}));
}

TEST_F(RegistrosTest, MemoTakesCtrlEnterAsANewLineAndEnterMovesOn)
{
    FrmCadMedicos->SetTag(1);
    ModalScript modal;
    modal.When(QStringLiteral("TFrmCadMedicos"), [&](ui::TForm &f) {
        Ativa(&f);
        // Controle may return another kind of widget or null. The guard turns that into a failure
        // instead of a null access.
        auto *obs = qobject_cast<ui::TMemo *>(FrmCadMedicos->Controle(QStringLiteral("EdObs")));
        if (!obs || !FrmCadMedicos->LblCtrlEnter) {
            ADD_FAILURE() << "memo or its label missing";
            return int(ui::mrCancel);
        }
        EXPECT_EQ(FrmCadMedicos->LblCtrlEnter->text(), QStringLiteral("(Utilize <Ctrl+Enter> para trocar de linhas)"));
        Entra(obs);
        Tecla(obs, QStringLiteral("Linha um"));
        // Ctrl+Enter breaks the line. A plain Enter afterwards moves focus on to BtnOK.
        QTest::keyClick(obs, Qt::Key_Return, Qt::ControlModifier);
        Tecla(obs, QStringLiteral("linha dois"));
        EXPECT_EQ(obs->Lines(), (QStringList {"Linha um", "linha dois"}));
        QTest::keyClick(obs, Qt::Key_Return);
        ProcessEvents();
        EXPECT_EQ(FrmCadMedicos->focusWidget(), FrmCadMedicos->BtnOK);
        return int(ui::mrCancel);
    });
    FrmCadMedicos->ShowModal();
}

TEST_F(RegistrosTest, MedicinePriceIsStoredAndAnUntypedPriceIsZero)
{
    const Registro r = registros().at(2);
    FrmCadMedicamentos->SetTag(1);
    int vez = 0;
    ModalScript modal;
    modal.When(QStringLiteral("TFrmCadMedicamentos"), [&](ui::TForm &f) {
        Ativa(&f);
        TFrmCadMedicamentos *m = FrmCadMedicamentos;
        // The price starts at zero on every show, including the second.
        EXPECT_EQ(m->EdValorVenda->Value(), Currency());
        Digita(m->EdEAN, r.chaves.at(vez));
        Digita(m->EdNome, QStringLiteral("DIPIRONA"));
        // The price is typed only on the first show. "12,5" uses a comma as the decimal mark and
        // is stored as 12.5.
        if (vez == 0)
            Digita(m->EdValorVenda, QStringLiteral("12,5"));
        Digita(m->EdNCM, QStringLiteral("30049099"));
        Digita(m->edCEST, QStringLiteral("1300100"));
        m->BtnOK->click();
        return int(ui::mrNone);
    });
    FrmCadMedicamentos->ShowModal();
    // The second show stores chaves[1] with no price typed, which must read back as zero.
    vez = 1;
    FrmCadMedicamentos->ShowModal();
    db::TTable *t = Dm->TbMedicamentos;
    ASSERT_TRUE(t->Locate(QStringLiteral("EAN"), r.chaves.at(0)));
    EXPECT_EQ(Dm->TbMedicamentosValor_Venda->AsCurrency(), Currency::FromDouble(12.5));
    EXPECT_EQ(Dm->TbMedicamentosNCM->AsString(), QStringLiteral("30049099"));
    EXPECT_EQ(Dm->TbMedicamentosCEST->AsString(), QStringLiteral("1300100"));
    ASSERT_TRUE(t->Locate(QStringLiteral("EAN"), r.chaves.at(1)));
    EXPECT_EQ(Dm->TbMedicamentosValor_Venda->AsCurrency(), Currency());
}

TEST_F(RegistrosTest, PatientListButtonsLeftToRightAndWindowsPng)
{
    const Registro r = registros().at(0);
    inclui(r, 3);
    // BitBtn3 below opens the edit window. Its handler saves the window's picture and cancels.
    FrmCadPacientes->SetTag(2);
    ModalScript modal;
    modal.When(QStringLiteral("TFrmCadPacientes"), [&](ui::TForm &f) {
        EXPECT_FALSE(QImage(SaveWindowPng(&f, QStringLiteral("TFrmCadPacientes"))).isNull());
        return int(ui::mrCancel);
    });
    lista(r, [&](TFrmMntBase &f) {
        auto &p = static_cast<TFrmMntPacientes &>(f);
        // The buttons must appear in this order from left to right, with x strictly increasing.
        // Texts are collected only from push buttons, so the navigator adds none.
        const QList<QWidget *> ordem = {p.BitBtn2, p.BitBtn3, p.BitBtn4, p.BitBtn8, p.BitBtn5,
            p.BitBtn6, p.BitBtn7, p.BitBtn9, p.BtnEscanear, static_cast<QWidget *>(p.DBNavigator1)};
        QStringList textos;
        for (int i = 0; i < ordem.size(); ++i) {
            if (i > 0) {
                EXPECT_LT(ordem[i - 1]->x(), ordem[i]->x()) << ordem[i]->objectName().toStdString();
            }
            if (auto *b = qobject_cast<QPushButton *>(ordem[i]))
                textos << b->text();
        }
        EXPECT_EQ(textos, (QStringList {"&Incluir", "&Alterar", "&Excluir", "&Consultar", "&Pesquisar",
                              "&Filtrar", "I&mprimir", "&SMS", "Es&canear"}));
        EXPECT_EQ(p.BitBtn9->toolTip(), QStringLiteral("Enviar SMS para pacientes"));
        EXPECT_EQ(p.BitBtn7->toolTip(), QStringLiteral("Imprimir o cadastro de paciente"));
        // The doctors' include button carries no tooltip, unlike the patients' SMS and print
        // buttons.
        EXPECT_TRUE(FrmMntMedicos->BitBtn2->toolTip().isEmpty());
        // The close button sits below the grid.
        EXPECT_GT(p.BitBtn1->y(), p.JvDBGrid1->y());
        EXPECT_FALSE(QImage(SaveWindowPng(&f, QStringLiteral("TFrmMntPacientes"))).isNull());
        f.BitBtn3->click();
        f.BitBtn1->click();
    });
}
