// The four find-by-name windows: columns, name order, partial locate on
// leaving the edit, and the OK/Cancel contract with their callers.
#include "platform/ui/DbGrid.h"
#include "platform/ui/Edit.h"
#include "records/LocalizarMedicamentos.h"
#include "records/LocalizarMedico.h"
#include "records/LocalizarPaciente.h"
#include "records/LocalizarVendedor.h"
#include "tests/records/RecordsFixture.h"
#include "tests/support/Pixels.h"

#include <functional>

using namespace records_test;

namespace {

// One member of the pattern: how to make it, its table and what it shows.
struct Membro
{
    // Class name of the window. Mostra passes it to ModalScript::When so the scripted operator
    // runs once that window is shown modally, and SCOPED_TRACE prints it when an expectation
    // fails.
    const char *classe;
    QString caption;
    // Creates the window and also assigns the matching global pointer. TearDown deletes through
    // those globals, so a window made this way is freed even when the test stops early.
    std::function<TFrmLocalizarBase *()> cria;
    // Read through Dm on each call, so it reaches the data module that the fixture's SetUp created
    // for the current test.
    std::function<db::TTable *()> tabela;
    // Each row appended by inclui gets its own value in this field, so rows never share a key.
    QString chave; // the key field filled for each row
    // The grid's field names in display order. The whole list must match, so an added, dropped or
    // moved column fails.
    QStringList colunas;
};

// Builds the four members fresh on every call, in the order patients, doctors, medicines, sellers.
// Tests that use a single member pick it by index 0 to 3 in that order.
std::vector<Membro> membros()
{
    // In all four column lists Nome is second (index 1). The tests still look its position up by
    // name.
    return {
        {"TFrmLocalizarPaciente", QStringLiteral("Localizar Paciente"),
            [] { return FrmLocalizarPaciente = new TFrmLocalizarPaciente; },
            [] { return Dm->TbPacientes; }, QStringLiteral("CPF"),
            {"CPF", "Nome", "Endereco", "Bairro", "Cidade", "UF", "CEP", "Telefone", "Observacoes",
                "Email", "TelefoneCel"}},
        {"TFrmLocalizarMedico", QStringLiteral("Localizar Médico"),
            [] { return FrmLocalizarMedico = new TFrmLocalizarMedico; },
            [] { return Dm->TbMedicos; }, QStringLiteral("CRM"), {"CRM", "Nome", "UF"}},
        {"TFrmLocalizarMedicamentos", QStringLiteral("Localizar Medicamento"),
            [] { return FrmLocalizarMedicamentos = new TFrmLocalizarMedicamentos; },
            [] { return Dm->TbMedicamentos; }, QStringLiteral("EAN"),
            {"EAN", "Nome", "Valor_Venda"}},
        {"TFrmLocalizarVendedor", QStringLiteral("Localizar Vendedor"),
            [] { return FrmLocalizarVendedor = new TFrmLocalizarVendedor; },
            [] { return Dm->TbVendedores; }, QStringLiteral("CPF"), {"CPF", "Nome"}},
    };
}

// Rows stored out of name order: the window must present them by name.
const QStringList kNomes = {QStringLiteral("MARIA SILVA"), QStringLiteral("ANA SOUZA"),
    QStringLiteral("JOAO PEREIRA"), QStringLiteral("JOANA DIAS"), QStringLiteral("ÁUREA LIMA")};

// Appends one row per name, in the order given. Keys count from 1 and are zero-padded to ten
// characters: the second name gets "0000000002". The keys follow storage order, not name order.
void inclui(db::TTable *t, const QString &chave, const QStringList &nomes)
{
    // The counter starts at 1 on each call. Calling this twice on the same table would repeat
    // keys; each test here calls it once per table.
    int n = 1;
    for (const QString &nome : nomes) {
        t->Append();
        t->FieldByName(chave)->SetAsString(QString::number(n++).rightJustified(10, '0'));
        t->FieldByName(QStringLiteral("Nome"))->SetAsString(nome);
        // Each row is posted before the next Append, so a refused post shows up on the row that
        // caused it.
        t->Post();
    }
}

class LocalizarTest : public RecordsTest
{
protected:
    // Deleting a null pointer does nothing, so members a test never created through cria cost
    // nothing here.
    void TearDown() override
    {
        // The windows are deleted before the base TearDown resets the data module that holds their
        // tables.
        for (TFrmLocalizarBase *f : {static_cast<TFrmLocalizarBase *>(FrmLocalizarPaciente),
                 static_cast<TFrmLocalizarBase *>(FrmLocalizarMedico),
                 static_cast<TFrmLocalizarBase *>(FrmLocalizarMedicamentos),
                 static_cast<TFrmLocalizarBase *>(FrmLocalizarVendedor)})
            delete f;
        // Reset so the next test's cria, and any code that reads these globals, never sees a freed
        // window.
        FrmLocalizarPaciente = nullptr;
        FrmLocalizarMedico = nullptr;
        FrmLocalizarMedicamentos = nullptr;
        FrmLocalizarVendedor = nullptr;
        // Runs last because it resets the data module the windows above depended on.
        RecordsTest::TearDown();
    }

    // Shows the window modally; `operador` acts on it while it is shown
    // and returns what it pressed.
    int Mostra(const Membro &m, TFrmLocalizarBase *janela,
        std::function<void(TFrmLocalizarBase &)> operador)
    {
        // The script lives only for this call. Its handler fires when a window of class m.classe
        // enters its modal loop.
        ModalScript modal;
        modal.When(QString::fromLatin1(m.classe), [&](ui::TForm &f) {
            // Ativa shows and activates the window so that focus moves the way it does for an
            // operator.
            Ativa(&f);
            operador(static_cast<TFrmLocalizarBase &>(f));
            // Returning mrNone leaves the result to the window's own buttons and keys. The mrOk
            // and mrCancel checks in the tests rely on this.
            return int(ui::mrNone);
        });
        // Blocks until the operator's click or key ends the modal loop, then returns the result
        // that control set.
        return janela->ShowModal();
    }
};

} // namespace

// Five rows per member, checked for the caption, the columns, the order of the rows and the row
// that OK selects.
TEST_F(LocalizarTest, CaptionColumnsAndNameOrderOfEachMember)
{
    for (const Membro &m : membros()) {
        SCOPED_TRACE(m.classe);
        TFrmLocalizarBase *janela = m.cria();
        db::TTable *t = m.tabela();
        inclui(t, m.chave, kNomes);
        // The cursor is left on the last row appended. The ANA SOUZA check below then shows the
        // window moves to the first row by name on its own.
        t->Last(); // the window starts from the first row in name order anyway

        QStringList colunas;
        QStringList nomes;
        const int r = Mostra(m, janela, [&](TFrmLocalizarBase &f) {
            // The column names are read first, because the Nome column's position is needed before
            // any cell can be read.
            for (int c = 0; c < f.JvDBGrid1->ColumnCount(); ++c)
                colunas << f.JvDBGrid1->ColumnFieldName(c);
            const int nome = int(colunas.indexOf(QStringLiteral("Nome")));
            for (int row = 0; row < f.JvDBGrid1->RowCount(); ++row)
                nomes << f.JvDBGrid1->CellText(row, nome);
            // Focus starts in the empty name edit, so typing at once searches.
            EXPECT_EQ(f.focusWidget(), f.EdNome);
            EXPECT_TRUE(f.EdNome->Text().isEmpty());
            // BitBtn1 is the OK button: the r == mrOk check relies on it.
            f.BitBtn1->click();
        });
        EXPECT_EQ(r, ui::mrOk);
        EXPECT_EQ(janela->Caption(), m.caption);
        EXPECT_EQ(colunas, m.colunas);
        // Á comes after every unaccented capital by raw character code, yet the expected list puts
        // ÁUREA LIMA second. So the order must treat it next to plain A.
        EXPECT_EQ(nomes,
            (QStringList {"ANA SOUZA", "ÁUREA LIMA", "JOANA DIAS", "JOAO PEREIRA", "MARIA SILVA"}));
        // Once the window has been shown, the table keeps Nome as its index.
        EXPECT_EQ(t->IndexFieldNames(), QStringLiteral("Nome"));
        // OK without typing chooses the first row in name order.
        EXPECT_EQ(t->FieldByName("Nome")->AsString(), QStringLiteral("ANA SOUZA"));
    }
}

TEST_F(LocalizarTest, LeavingTheEditLocatesByNamePrefix)
{
    // (typed, row current after leaving the edit)
    const std::vector<std::pair<QString, QString>> casos = {
        {"jo", "JOANA DIAS"}, // typed letters turn into capitals
        {"JOAO", "JOAO PEREIRA"}, {"M", "MARIA SILVA"},
        {"XYZ", "ANA SOUZA"}, // no match: the cursor stays on the first row
        {"", "ANA SOUZA"}, {"SILVA", "ANA SOUZA"}, // the name must begin with the text
    };
    for (const Membro &m : membros()) {
        TFrmLocalizarBase *janela = m.cria();
        db::TTable *t = m.tabela();
        inclui(t, m.chave, kNomes);
        // One window per member serves all six cases. Each Mostra is a fresh show, so a case never
        // inherits the previous one's typing.
        for (const auto &[digitado, esperado] : casos) {
            SCOPED_TRACE(std::string(m.classe) + " / " + digitado.toStdString());
            QString texto;
            const int r = Mostra(m, janela, [&](TFrmLocalizarBase &f) {
                // Digita focuses the edit, clears it, types the text and leaves with Tab. The
                // edit's exit handler runs the locate.
                Digita(f.EdNome, digitado);
                texto = f.EdNome->Text();
                // Tab lands on the grid, which confirms the exit handler ran.
                EXPECT_EQ(f.focusWidget(), f.JvDBGrid1); // the grid is next in tab order
                f.BitBtn1->click();
            });
            EXPECT_EQ(r, ui::mrOk);
            // The text is read inside the window, before OK, so this checks upper-casing while
            // typing: "jo" reads "JO".
            EXPECT_EQ(texto, digitado.toUpper());
            // Worked example: "JO" matches JOANA DIAS before JOAO PEREIRA because JOANA sorts
            // first. "SILVA" matches no name at its start, so the row stays on ANA SOUZA, the
            // first by name.
            EXPECT_EQ(t->FieldByName("Nome")->AsString(), esperado);
        }
    }
}

TEST_F(LocalizarTest, AFailedSearchLeavesTheRowTheUserWasOn)
{
    // Member 0 is the patients window, so the checks read the patients' Nome field directly.
    const Membro m = membros()[0];
    TFrmLocalizarBase *janela = m.cria();
    inclui(m.tabela(), m.chave, kNomes);
    Mostra(m, janela, [&](TFrmLocalizarBase &f) {
        Digita(f.EdNome, QStringLiteral("MAR"));
        // MAR reaches MARIA SILVA.
        EXPECT_EQ(Dm->TbPacientesNome->AsString(), QStringLiteral("MARIA SILVA"));
        // The accented É goes through Tecla's non-ASCII path: a key event that carries the
        // character as text.
        Digita(f.EdNome, QStringLiteral("ZÉ"));
        EXPECT_EQ(Dm->TbPacientesNome->AsString(), QStringLiteral("MARIA SILVA"));
        // Row 4 is MARIA SILVA's place in name order: ANA, ÁUREA, JOANA, JOAO, MARIA, counting
        // from 0.
        EXPECT_EQ(f.JvDBGrid1->CurrentRow(), 4);
        f.BitBtn1->click();
    });
    EXPECT_EQ(Dm->TbPacientesNome->AsString(), QStringLiteral("MARIA SILVA"));
}

TEST_F(LocalizarTest, EnterMovesOnAndOkOnTheButton)
{
    // Member 3 is the sellers window.
    const Membro m = membros()[3];
    TFrmLocalizarBase *janela = m.cria();
    inclui(m.tabela(), m.chave, kNomes);
    const int r = Mostra(m, janela, [&](TFrmLocalizarBase &f) {
        // Entra and keyClicks are used instead of Digita, so the edit is left with Enter rather
        // than Tab.
        Entra(f.EdNome);
        QTest::keyClicks(f.EdNome, QStringLiteral("joao"));
        QTest::keyClick(f.EdNome, Qt::Key_Return); // leaves the edit: locate runs
        // One round of events lets the focus change from Enter complete before the check.
        ProcessEvents(1);
        EXPECT_EQ(f.focusWidget(), f.JvDBGrid1);
        // Enter on the grid also moves on, to the OK button, which then takes Enter as a press.
        QTest::keyClick(f.JvDBGrid1, Qt::Key_Return);
        ProcessEvents(1);
        EXPECT_EQ(f.focusWidget(), f.BitBtn1);
        QTest::keyClick(f.BitBtn1, Qt::Key_Return); // Enter on the button presses it
    });
    EXPECT_EQ(r, ui::mrOk);
    EXPECT_EQ(Dm->TbVendedoresNome->AsString(), QStringLiteral("JOAO PEREIRA"));
}

TEST_F(LocalizarTest, CancelAndEscReturnCancel)
{
    // Member 1 is the doctors window. The same window is shown three times, once per way of
    // closing it.
    const Membro m = membros()[1];
    TFrmLocalizarBase *janela = m.cria();
    inclui(m.tabela(), m.chave, kNomes);
    // BitBtn2 is Cancel. Esc in the edit and Close() must give the same mrCancel.
    EXPECT_EQ(Mostra(m, janela, [](TFrmLocalizarBase &f) { f.BitBtn2->click(); }), ui::mrCancel);
    EXPECT_EQ(
        Mostra(m, janela, [](TFrmLocalizarBase &f) { QTest::keyClick(f.EdNome, Qt::Key_Escape); }),
        ui::mrCancel);
    EXPECT_EQ(Mostra(m, janela, [](TFrmLocalizarBase &f) { f.Close(); }), ui::mrCancel);
}

TEST_F(LocalizarTest, EveryShowStartsAfreshFromTheFirstRow)
{
    // Member 2 is the medicines window.
    const Membro m = membros()[2];
    TFrmLocalizarBase *janela = m.cria();
    inclui(m.tabela(), m.chave, kNomes);
    Mostra(m, janela, [&](TFrmLocalizarBase &f) {
        Digita(f.EdNome, QStringLiteral("MARIA"));
        // The window is cancelled after the locate has already moved the cursor.
        f.BitBtn2->click();
    });
    // Cancel does not restore the row: the row located on leaving the edit stays current for the
    // caller.
    EXPECT_EQ(Dm->TbMedicamentosNome->AsString(), QStringLiteral("MARIA SILVA"));
    Mostra(m, janela, [&](TFrmLocalizarBase &f) {
        // The next show clears the edit and returns the cursor and the grid to the first row by
        // name.
        EXPECT_TRUE(f.EdNome->Text().isEmpty());
        EXPECT_EQ(Dm->TbMedicamentosNome->AsString(), QStringLiteral("ANA SOUZA"));
        EXPECT_EQ(f.JvDBGrid1->CurrentRow(), 0);
        f.BitBtn1->click();
    });
}

TEST_F(LocalizarTest, EmptyTableReturnsOkWithEmptyFields)
{
    // No rows are added, so each member's table starts empty.
    for (const Membro &m : membros()) {
        SCOPED_TRACE(m.classe);
        TFrmLocalizarBase *janela = m.cria();
        const int r = Mostra(m, janela, [&](TFrmLocalizarBase &f) {
            EXPECT_EQ(f.JvDBGrid1->RowCount(), 0);
            // Leaving the edit with "A" on an empty table locates nothing. OK must still return
            // mrOk.
            Digita(f.EdNome, QStringLiteral("A"));
            f.BitBtn1->click();
        });
        EXPECT_EQ(r, ui::mrOk);
        // With no row, Nome reads as an empty string.
        EXPECT_TRUE(m.tabela()->FieldByName("Nome")->AsString().isEmpty());
    }
}

TEST_F(LocalizarTest, WindowsPng)
{
    for (const Membro &m : membros()) {
        TFrmLocalizarBase *janela = m.cria();
        inclui(m.tabela(), m.chave, kNomes);
        Mostra(m, janela, [&](TFrmLocalizarBase &f) {
            SCOPED_TRACE(m.classe);
            Digita(f.EdNome, QStringLiteral("JO"));
            // Pending events are processed before the window is captured.
            ProcessEvents();
            // The capture is named after the class and read back. Its size must equal the window's
            // for the pixel mapping below to hold.
            const QImage image = ReadPicture(SaveWindowPng(&f, QString::fromLatin1(m.classe)));
            ASSERT_EQ(image.size(), f.size());
            // The typed text in its field; every row in the grid, each
            // cell's text drawn in its cell.
            EXPECT_NEAR(FieldInk(image, &f, f.EdNome).width(),
                TextWidth(f.EdNome, QStringLiteral("JO")), 3);
            ui::TDBGrid *grade = f.JvDBGrid1;
            ASSERT_EQ(grade->RowCount(), kNomes.size());
            int celulas = 0;
            // CellsNotDrawn must return an empty list, meaning every cell's text was found drawn.
            // It reports through celulas how many cells it checked.
            EXPECT_EQ(CellsNotDrawn(
                          image, &f, grade, grade->RowCount(),
                          [&](int r, int c) { return grade->CellText(r, c); }, &celulas),
                QStringList());
            // 5 rows times at least the key and name columns gives 10 cells.
            EXPECT_GE(celulas, 2 * kNomes.size()); // key and name at least
            // The first name starting with the typed text is the line
            // marked in the selection's colour, and no other.
            int nome = 0;
            // The Nome column is found by name. The ASSERT stops the test when the column is
            // absent, instead of reading past the grid.
            while (nome < grade->ColumnCount()
                && grade->ColumnFieldName(nome) != QStringLiteral("Nome"))
                ++nome;
            ASSERT_LT(nome, grade->ColumnCount());
            const QColor marcada = grade->palette().color(QPalette::Highlight);
            for (int r = 0; r < grade->RowCount(); ++r) {
                // The pixel is sampled 2 pixels inside the cell's right edge at its vertical
                // centre, then mapped from the viewport into window coordinates to index the
                // captured image.
                const QRect celula = grade->visualRect(grade->model()->index(r, nome));
                const QColor fundo = image.pixel(
                    grade->viewport()->mapTo(&f, QPoint(celula.right() - 2, celula.center().y())));
                // Both sides are booleans, so exactly one row may carry the highlight colour:
                // JOANA DIAS, the first name starting with JO.
                EXPECT_EQ(
                    fundo == marcada, grade->CellText(r, nome) == QStringLiteral("JOANA DIAS"))
                    << grade->CellText(r, nome).toStdString();
            }
            // Cancel, so the captured state changes nothing that the caller's table keeps.
            f.BitBtn2->click();
        });
    }
}
