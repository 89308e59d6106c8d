// The data-aware controls over an in-memory data set: the grid's columns,
// texts and colours, the grid and the data set following each other, the
// navigator's buttons, the read-only edit and memo, the lookup combo.
#include "platform/ui/DbControls.h"
#include "platform/db/ClientDataSet.h"
#include "platform/ui/DbDataSource.h"
#include "platform/ui/DbGrid.h"
#include "platform/ui/DbLookupCombo.h"
#include "platform/ui/DbNavigator.h"
#include "tests/support/Contraste.h"
#include "tests/support/DialogScript.h"
#include "tests/support/Fixtures.h"
#include "tests/support/Pixels.h"

#include <QHeaderView>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace testing_support;

namespace {

// Each test gets a fresh in-memory data set of six fields and five rows, reached through one data
// source that the controls under test are bound to.
class DbControlsTest : public ::testing::Test
{
protected:
    // The fields must be added before CreateDataSet and the rows appended after it; First runs
    // before the source is attached, so every control starts on the CARLA row.
    void SetUp() override
    {
        cpf = ds.AddField(QStringLiteral("CPF"), db::ftString, 11);
        cpf->SetDisplayLabel(QStringLiteral("CPF Paciente"));
        // The stored CPF is the 11 bare digits; the mask's escaped dots and dash show only in
        // display texts, as in 111.111.111-11.
        cpf->SetEditMask(QStringLiteral("999\\.999\\.999\\-99;0;_"));
        nome = ds.AddField(QStringLiteral("Nome"), db::ftString, 65);
        senha = ds.AddField(QStringLiteral("Senha"), db::ftString, 8);
        // A hidden field is left out of the grid's default columns but can still be shown when a
        // column names it.
        senha->SetVisible(false);
        valor = ds.AddField(QStringLiteral("Valor"), db::ftCurrency);
        valor->SetDisplayLabel(QStringLiteral("Vlr. Venda"));
        data = ds.AddField(QStringLiteral("Data"), db::ftDate);
        obs = ds.AddField(QStringLiteral("Obs"), db::ftMemo);
        ds.CreateDataSet();
        // The names are not in alphabetical order, so indexing by Nome visibly reorders the rows.
        const char *nomes[] = {"CARLA", "ANA", "BRUNO", "EDU", "DORA"};
        for (int i = 0; i < 5; ++i) {
            ds.Append();
            // Row i's CPF is the digit i+1 repeated eleven times; for example ANA, row 1, gets
            // 22222222222, which the lookup combo test expects as its key.
            cpf->SetAsString(QString::number(i + 1).repeated(11));
            nome->SetAsString(QString::fromLatin1(nomes[i]));
            senha->SetAsString(QStringLiteral("segredo"));
            // Row i holds 12345 times (i+1) raw, so ANA's row holds 24690.
            valor->SetAsCurrency(Currency::FromRaw(12345 * (i + 1)));
            // The dates run from 5 to 9 January 2024, one per row in append order.
            data->SetAsDate(QDate(2024, 1, 5 + i));
            obs->SetAsString(QStringLiteral("linha 1 de %1\nlinha 2").arg(i + 1));
            ds.Post();
        }
        ds.First();
        source.SetDataSet(&ds);
    }

    // Declared before source, so source, which points at it, is destroyed first.
    db::TClientDataSet ds;
    db::TField *cpf, *nome, *senha, *valor, *data, *obs;
    ui::TDataSource source;
};

// Gathers the column titles in column order.
QStringList Titulos(const ui::TDBGrid &grid)
{
    QStringList t;
    for (int c = 0; c < grid.ColumnCount(); ++c)
        t << grid.ColumnTitle(c);
    return t;
}

// Gathers one column's cell texts from the top row down, over the rows the grid currently has, so
// ordering and filtering show in the result.
QStringList Coluna(const ui::TDBGrid &grid, int column)
{
    QStringList t;
    for (int r = 0; r < grid.RowCount(); ++r)
        t << grid.CellText(r, column);
    return t;
}

} // namespace

// The default columns are the visible fields in the order they were added, each titled by its
// display label, or by its name when it has none.
TEST_F(DbControlsTest, GridShowsVisibleFieldsWithTheirLabelsAndDisplayTexts)
{
    ui::TDBGrid grid;
    grid.SetDataSource(&source);
    EXPECT_EQ(Titulos(grid), QStringList({"CPF Paciente", "Nome", "Vlr. Venda", "Data", "Obs"}));
    ASSERT_EQ(grid.RowCount(), 5);
    EXPECT_EQ(grid.CellText(0, 0), QStringLiteral("111.111.111-11"));
    EXPECT_EQ(grid.CellText(1, 1), QStringLiteral("ANA"));
    // This is compared with the field's own display text, so the test does not depend on how
    // currency is formatted.
    EXPECT_EQ(
        grid.CellText(1, 2), valor->DisplayTextOf(QVariant::fromValue(Currency::FromRaw(24690))));
    // ANA's date of 6 January shows as day, month and four-digit year.
    EXPECT_EQ(grid.CellText(1, 3), QStringLiteral("06/01/2024"));
    // Numbers lean right, texts left.
    const auto alinhamento = [&](int column) {
        // Alignment is read through the model's TextAlignmentRole, the same data the view uses.
        return Qt::Alignment(grid.model()->index(0, column).data(Qt::TextAlignmentRole).toInt());
    };
    EXPECT_TRUE(alinhamento(2) & Qt::AlignRight);
    EXPECT_TRUE(alinhamento(1) & Qt::AlignLeft);

    // Columns of its own, in their order, with titles of their own.
    grid.SetColumns({{QStringLiteral("Nome"), QString(), 0},
        {QStringLiteral("Senha"), QStringLiteral("Senha Vendedor"), 10},
        {QStringLiteral("CPF"), QStringLiteral("CPF"), 0}});
    // An empty title falls back to the field's label, here its name Nome, while Senha, hidden by
    // default, appears once a column names it.
    EXPECT_EQ(Titulos(grid), QStringList({"Nome", "Senha Vendedor", "CPF"}));
    EXPECT_EQ(grid.CellText(4, 1), QStringLiteral("segredo"));
    EXPECT_EQ(grid.ColumnFieldName(2), QStringLiteral("CPF"));

    // Closed: no rows, the columns keep their titles.
    ds.Close();
    // Closing the data set empties the rows but keeps the columns set above.
    EXPECT_EQ(grid.RowCount(), 0);
    EXPECT_EQ(Titulos(grid), QStringList({"Nome", "Senha Vendedor", "CPF"}));
}

TEST_F(DbControlsTest, GridAlternatesRowColours)
{
    ui::TDBGrid grid;
    grid.SetDataSource(&source);
    // A grid reads its rows once it is shown.
    grid.resize(500, 300);
    grid.show();
    const QColor verde(0xC0, 0xDC, 0xC0), prata(0xC0, 0xC0, 0xC0);
    grid.SetColor(verde);
    grid.SetAlternateRowColor(prata);
    auto fundo = [&](int row) {
        return grid.model()->index(row, 0).data(Qt::BackgroundRole).value<QColor>();
    };
    // Even rows take the grid's colour and odd rows the alternate one.
    EXPECT_EQ(fundo(0), verde);
    EXPECT_EQ(fundo(1), prata);
    EXPECT_EQ(fundo(2), verde);
    EXPECT_EQ(fundo(3), prata);

    // Text on the window's own colours reads whatever the desktop theme's
    // text colour is: dark on these light rows, light on dark ones.
    auto texto = [&](int row) {
        return grid.model()->index(row, 0).data(Qt::ForegroundRole).value<QColor>();
    };
    // Both light backgrounds get black text.
    EXPECT_EQ(texto(0), QColor(Qt::black));
    EXPECT_EQ(texto(1), QColor(Qt::black));
    // Darkening only the base colour flips the even rows to white text while the silver odd rows
    // keep black, so the text colour is chosen per row from its own background.
    grid.SetColor(QColor(0x20, 0x30, 0x20));
    EXPECT_EQ(texto(0), QColor(Qt::white));
    EXPECT_EQ(texto(1), QColor(Qt::black));
}

// Rows on a colour of the window's own carry black or white text,
// whichever reads on it. A colour's lightness weighs green most and blue
// least: a pure blue row is dark and gets white text, a pure green one is
// light and gets black. Checked in the drawn rows too: the text is that
// colour and stands out from the row (the web's contrast ratio, 4.5 or
// more).
TEST_F(DbControlsTest, GridTextIsWhiteOnDarkRowsAndBlackOnLightOnes)
{
    using testing_support::InkBox;
    // The grid sits inside a window so that grabbing the window captures what the grid actually
    // draws.
    QWidget janela;
    janela.resize(500, 200);
    auto *grid = new ui::TDBGrid(&janela);
    grid->setGeometry(0, 0, 500, 200);
    grid->SetDataSource(&source);
    janela.show();
    ProcessEvents();
    const struct
    {
        const char *nome;
        QColor fundo;
        QColor texto;
    } casos[] = {
        {"pure blue", QColor(0, 0, 255), QColor(Qt::white)},
        {"pure green", QColor(0, 255, 0), QColor(Qt::black)},
        {"navy", QColor(0, 0, 128), QColor(Qt::white)},
        {"yellow", QColor(255, 255, 0), QColor(Qt::black)},
        {"dark green", QColor(0, 100, 0), QColor(Qt::white)},
        {"cyan", QColor(0, 255, 255), QColor(Qt::black)},
        {"money green", QColor(0xC0, 0xDC, 0xC0), QColor(Qt::black)},
        {"dark grey", QColor(0x40, 0x40, 0x40), QColor(Qt::white)},
    };
    // The third line: not the current one, which has the selection's colours.
    const QModelIndex celulaBruno = grid->model()->index(2, 1);
    // With no index set, row 2 is BRUNO in append order; being even, it takes the colour passed to
    // SetColor.
    ASSERT_EQ(celulaBruno.data(Qt::DisplayRole).toString(), QStringLiteral("BRUNO"));
    for (const auto &c : casos) {
        SCOPED_TRACE(c.nome);
        grid->SetColor(c.fundo);
        ProcessEvents();
        EXPECT_EQ(celulaBruno.data(Qt::ForegroundRole).value<QColor>(), c.texto);
        // Converting to RGB32 lets pixels be compared as plain colours, with no alpha.
        const QImage image = janela.grab().toImage().convertToFormat(QImage::Format_RGB32);
        // The name's column runs past the window: its visible part.
        const QRect celula = testing_support::PlaceIn(&janela, grid->viewport(),
            grid->visualRect(celulaBruno) & grid->viewport()->rect().adjusted(0, 0, -4, 0));
        // The pixel near the cell's right end lies past the left-aligned name, so it must be the
        // plain background colour of the case.
        ASSERT_EQ(QColor(image.pixel(celula.right() - 2, celula.center().y())), c.fundo);
        // The width InkBox finds against the background is checked against the width of the text
        // BRUNO, within 3 pixels.
        const QRect tinta = InkBox(image, celula.adjusted(2, 1, -2, -1), c.fundo);
        EXPECT_NEAR(tinta.width(), testing_support::TextWidth(grid, QStringLiteral("BRUNO")), 3);
        // More than 10 pixels must be counted in the expected text colour.
        EXPECT_GT(testing_support::CountColour(image, tinta, c.texto, 16), 10)
            << "text drawn in its colour";
        // A ratio of 4.5 is the threshold the web's contrast rules set for normal text.
        EXPECT_GE(testing_support::MaiorContraste(image, tinta, c.fundo), 4.5);
    }
}

TEST_F(DbControlsTest, GridAndDataSetFollowEachOther)
{
    ui::TDBGrid grid;
    grid.SetDataSource(&source);
    grid.resize(500, 300);
    grid.show();
    // The fixture left the data set on its first record, so the grid starts on row 0.
    EXPECT_EQ(grid.CurrentRow(), 0);

    // Moving the data set moves both the grid's CurrentRow and the view's current index.
    ds.Last();
    EXPECT_EQ(grid.CurrentRow(), 4);
    EXPECT_EQ(grid.currentIndex().row(), 4);

    // Choosing a line moves the data set.
    grid.setCurrentIndex(grid.model()->index(2, 1));
    // Grid rows count from 0 and RecNo from 1, so grid row 2 is record 3, BRUNO.
    EXPECT_EQ(ds.RecNo(), 3);
    EXPECT_EQ(nome->AsString(), QStringLiteral("BRUNO"));
    QTest::keyClick(&grid, Qt::Key_Down);
    // In append order the row after BRUNO is EDU.
    EXPECT_EQ(nome->AsString(), QStringLiteral("EDU"));

    // Order and filter are the data set's: the grid re-reads its rows and
    // keeps the current row.
    ds.SetIndexFieldNames(QStringLiteral("Nome"));
    // Under the Nome index, EDU moves from row 3 to row 4; the current row follows the record
    // rather than staying at 3.
    EXPECT_EQ(Coluna(grid, 1), QStringList({"ANA", "BRUNO", "CARLA", "DORA", "EDU"}));
    EXPECT_EQ(grid.CurrentRow(), 4);
    ds.SetFilter(QStringLiteral("Nome < 'D'"));
    ds.SetFiltered(true);
    // The filter applies on top of the index, so the survivors stay sorted.
    EXPECT_EQ(Coluna(grid, 1), QStringList({"ANA", "BRUNO", "CARLA"}));
    ASSERT_TRUE(ds.Locate(QStringLiteral("Nome"), QStringLiteral("BRUNO")));
    // Once EDU is filtered out, Locate places the current record on BRUNO, row 1 of the filtered
    // view.
    EXPECT_EQ(grid.CurrentRow(), 1);

    // Rows posted and deleted show at once.
    ds.SetFiltered(false);
    ds.Append();
    cpf->SetAsString(QStringLiteral("99999999999"));
    nome->SetAsString(QStringLiteral("AARAO"));
    ds.Post();
    // AARAO sorts before ANA under the index, so the posted row appears first and becomes current.
    EXPECT_EQ(grid.RowCount(), 6);
    EXPECT_EQ(grid.CellText(0, 1), QStringLiteral("AARAO"));
    EXPECT_EQ(grid.CurrentRow(), 0);
    ds.Delete();
    EXPECT_EQ(grid.RowCount(), 5);
    // The grid must show whatever record the data set moved to after the delete; the next check
    // finds it to be ANA.
    EXPECT_EQ(grid.CellText(grid.CurrentRow(), 1), nome->AsString());

    // An edit shows its buffer in the current line.
    ds.Edit();
    nome->SetAsString(QStringLiteral("ANA MARIA"));
    // An unposted edit buffer already shows in the current line, and Cancel restores the stored
    // value.
    EXPECT_EQ(grid.CellText(grid.CurrentRow(), 1), QStringLiteral("ANA MARIA"));
    ds.Cancel();
    EXPECT_EQ(grid.CellText(grid.CurrentRow(), 1), QStringLiteral("ANA"));
}

TEST_F(DbControlsTest, DisabledControlsDoNotFollowUntilEnabled)
{
    ui::TDBGrid grid;
    grid.SetDataSource(&source);
    grid.resize(500, 300);
    grid.show();
    ui::TDBEdit edit;
    edit.SetDataSource(&source);
    edit.SetDataField(QStringLiteral("Nome"));
    int scrolls = 0;
    QObject::connect(&source, &ui::TDataSource::Scrolled, [&] { ++scrolls; });

    // While controls are disabled, the loop and Last move the data set without any Scrolled
    // signal, and the grid and edit stay on the first record.
    ds.DisableControls();
    QStringList lidos;
    for (ds.First(); !ds.Eof(); ds.Next())
        lidos << nome->AsString();
    ds.Last();
    EXPECT_EQ(lidos.size(), 5);
    EXPECT_EQ(scrolls, 0);
    EXPECT_EQ(grid.CurrentRow(), 0);
    EXPECT_EQ(edit.Text(), QStringLiteral("CARLA"));

    // Enabling controls brings both controls at once to the record the data set now holds, DORA in
    // row 4.
    ds.EnableControls();
    EXPECT_EQ(grid.CurrentRow(), 4);
    EXPECT_EQ(edit.Text(), QStringLiteral("DORA"));
}

TEST_F(DbControlsTest, NavigatorShowsChosenButtonsAndEnablesThemByPosition)
{
    ui::TDBNavigator nav;
    nav.SetDataSource(&source);
    // All buttons are visible until a chosen set is given.
    EXPECT_EQ(nav.VisibleButtons().size(), ui::kNavigateButtonCount);
    nav.SetVisibleButtons({ui::nbFirst, ui::nbPrior, ui::nbNext, ui::nbLast});
    EXPECT_EQ(nav.VisibleButtons(),
        QList<ui::TNavigateBtn>({ui::nbFirst, ui::nbPrior, ui::nbNext, ui::nbLast}));

    // One character per button in the order First, Prior, Next, Last: 1 for enabled, 0 for
    // disabled.
    auto ativos = [&] {
        QString s;
        for (ui::TNavigateBtn b : {ui::nbFirst, ui::nbPrior, ui::nbNext, ui::nbLast})
            s += nav.Button(b)->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
        return s;
    };
    ds.First();
    // On the first record, First and Prior are disabled.
    EXPECT_EQ(ativos(), QStringLiteral("0011"));
    nav.Button(ui::nbNext)->click();
    EXPECT_EQ(nome->AsString(), QStringLiteral("ANA"));
    EXPECT_EQ(ativos(), QStringLiteral("1111"));
    nav.Button(ui::nbLast)->click();
    EXPECT_EQ(nome->AsString(), QStringLiteral("DORA"));
    // On the last record, Next and Last are disabled.
    EXPECT_EQ(ativos(), QStringLiteral("1100"));
    nav.Button(ui::nbFirst)->click();
    EXPECT_EQ(nome->AsString(), QStringLiteral("CARLA"));

    ds.Close();
    // A closed data set disables every button.
    EXPECT_EQ(ativos(), QStringLiteral("0000"));
}

TEST_F(DbControlsTest, NavigatorEditsWithConfirmedDelete)
{
    ui::TDBNavigator nav;
    nav.SetDataSource(&source);
    // Post is disabled while browsing; Edit enables it and disables Delete.
    EXPECT_FALSE(nav.Button(ui::nbPost)->isEnabled());
    nav.Button(ui::nbEdit)->click();
    EXPECT_EQ(ds.State(), db::dsEdit);
    EXPECT_TRUE(nav.Button(ui::nbPost)->isEnabled());
    EXPECT_FALSE(nav.Button(ui::nbDelete)->isEnabled());
    nome->SetAsString(QStringLiteral("CARLA SILVA"));
    nav.Button(ui::nbPost)->click();
    EXPECT_EQ(ds.State(), db::dsBrowse);
    EXPECT_EQ(nome->AsString(), QStringLiteral("CARLA SILVA"));

    DialogScript script;
    // The first confirmation is answered No, so nothing is deleted; the second is answered Yes and
    // removes one record; both ask the same question.
    script.No().Yes();
    nav.Button(ui::nbDelete)->click();
    EXPECT_EQ(ds.RecordCount(), 5);
    nav.Button(ui::nbDelete)->click();
    EXPECT_EQ(ds.RecordCount(), 4);
    EXPECT_EQ(script.Texts(), QStringList({"Excluir o registro?", "Excluir o registro?"}));

    nav.Button(ui::nbInsert)->click();
    EXPECT_EQ(ds.State(), db::dsInsert);
    cpf->SetAsString(QStringLiteral("77777777777"));
    // Cancel drops the inserted record, so the count stays at 4.
    nav.Button(ui::nbCancel)->click();
    EXPECT_EQ(ds.State(), db::dsBrowse);
    EXPECT_EQ(ds.RecordCount(), 4);
}

TEST_F(DbControlsTest, ReadOnlyEditAndMemoFollowTheCurrentRow)
{
    ui::TDBEdit edit;
    edit.SetDataSource(&source);
    edit.SetDataField(QStringLiteral("CPF"));
    ui::TDBEdit edData;
    edData.SetDataSource(&source);
    edData.SetDataField(QStringLiteral("Data"));
    ui::TDBMemo memo;
    memo.SetDataSource(&source);
    memo.SetDataField(QStringLiteral("Obs"));

    // Both controls are read-only even though their source allows editing.
    EXPECT_TRUE(edit.isReadOnly());
    EXPECT_TRUE(memo.isReadOnly());
    EXPECT_EQ(edit.Text(), QStringLiteral("111.111.111-11"));
    EXPECT_EQ(edData.Text(), QStringLiteral("05/01/2024"));
    // The memo's lines are the field's text split at the newline.
    EXPECT_EQ(memo.Lines(), QStringList({"linha 1 de 1", "linha 2"}));

    ds.Next();
    EXPECT_EQ(edit.Text(), QStringLiteral("222.222.222-22"));
    EXPECT_EQ(memo.Lines(), QStringList({"linha 1 de 2", "linha 2"}));

    ds.Edit();
    obs->SetAsString(QStringLiteral("nova"));
    // The memo shows the unposted edit buffer as it changes.
    EXPECT_EQ(memo.Text(), QStringLiteral("nova"));
    ds.Cancel();

    // Nothing to show: an empty set, a closed one, a disabled source, a
    // field that does not exist.
    ds.SetFilter(QStringLiteral("Nome = 'NINGUEM'"));
    ds.SetFiltered(true);
    // An empty filtered set leaves both controls with empty text.
    EXPECT_EQ(edit.Text(), QString());
    EXPECT_EQ(memo.Text(), QString());
    ds.SetFiltered(false);
    // Removing the filter brings the text back, so the same edit recovers.
    EXPECT_FALSE(edit.Text().isEmpty());
    source.SetEnabled(false);
    EXPECT_EQ(edit.Text(), QString());
    source.SetEnabled(true);
    edit.SetDataField(QStringLiteral("NaoExiste"));
    // An unknown field name gives empty text, not an error.
    EXPECT_EQ(edit.Text(), QString());
    ds.Close();
    EXPECT_EQ(memo.Text(), QString());
}

TEST_F(DbControlsTest, LookupComboListsTheFieldAndKeepsItsChoice)
{
    ui::TDBLookupCombo combo;
    combo.SetListSource(&source);
    combo.SetListField(QStringLiteral("Nome"));
    // The index makes the list sorted; Last leaves the data set on EDU, which the choice must not
    // disturb.
    ds.SetIndexFieldNames(QStringLiteral("Nome"));
    ds.Last();
    EXPECT_EQ(combo.Items(), QStringList({"ANA", "BRUNO", "CARLA", "DORA", "EDU"}));
    EXPECT_EQ(combo.Text(), QString());
    // Nothing is chosen at first: empty text and a null key.
    EXPECT_TRUE(combo.KeyValue().isNull());

    combo.SetText(QStringLiteral("CARLA"));
    EXPECT_EQ(combo.Text(), QStringLiteral("CARLA"));
    // With no key field set, the key is the listed name itself.
    EXPECT_EQ(combo.KeyValue().toString(), QStringLiteral("CARLA"));
    // Listing never moved the data set.
    EXPECT_EQ(nome->AsString(), QStringLiteral("EDU"));

    // New rows join the list; the choice stays.
    ds.Append();
    cpf->SetAsString(QStringLiteral("99999999999"));
    nome->SetAsString(QStringLiteral("BETO"));
    ds.Post();
    // The posted row joins the list in its sorted place, and CARLA stays chosen.
    EXPECT_EQ(combo.Items(), QStringList({"ANA", "BETO", "BRUNO", "CARLA", "DORA", "EDU"}));
    EXPECT_EQ(combo.Text(), QStringLiteral("CARLA"));

    // The key may be another field.
    combo.SetKeyField(QStringLiteral("CPF"));
    combo.SetText(QStringLiteral("ANA"));
    // ANA's CPF in the fixture is the digit 2 repeated eleven times.
    EXPECT_EQ(combo.KeyValue().toString(), QStringLiteral("22222222222"));

    // A name no row has, or the empty entry, means no choice.
    combo.SetText(QStringLiteral("ZECA"));
    EXPECT_EQ(combo.Text(), QString());
    combo.SetText(QStringLiteral("ANA"));
    combo.Clear();
    EXPECT_EQ(combo.Text(), QString());
    // Clear leaves index 0 current, the empty entry, which Items does not list.
    EXPECT_EQ(combo.currentIndex(), 0);
}

TEST_F(DbControlsTest, GridKeyPressHandlerAndDoubleClick)
{
    ui::TDBGrid grid;
    grid.SetDataSource(&source);
    grid.show();
    QList<QChar> teclas;
    // The key arrives by reference; setting it to a null QChar marks it as taken, and Return
    // arrives as a carriage return.
    grid.SetOnKeyPress([&](QObject *, QChar &key) {
        teclas << key;
        if (key == QLatin1Char('\r'))
            key = QChar(); // taken: the grid does nothing with it
    });
    int duplos = 0;
    QObject::connect(&grid, &ui::TDBGrid::DblClick, [&] { ++duplos; });
    QTest::keyClick(&grid, Qt::Key_Return);
    QTest::keyClick(&grid, Qt::Key_A);
    EXPECT_EQ(teclas, QList<QChar>({QLatin1Char('\r'), QLatin1Char('a')}));
    const QRect celula = grid.visualRect(grid.model()->index(1, 1));
    QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, celula.center());
    EXPECT_EQ(duplos, 1);
    // The double-click on row 1 fires DblClick once and leaves the data set on that row's record,
    // ANA.
    EXPECT_EQ(nome->AsString(), QStringLiteral("ANA"));
}

// The window is saved as a picture and read back, so every pixel check below runs on the saved
// image.
TEST_F(DbControlsTest, GridPng)
{
    QWidget janela;
    janela.resize(640, 220);
    auto *grid = new ui::TDBGrid(&janela);
    grid->setGeometry(0, 0, 640, 190);
    grid->SetDataSource(&source);
    // The low byte of the number gives red, the next green and the high byte blue, the same colour
    // checked later as the alternate one.
    grid->SetAlternateRowColor(QColor(16776176 & 0xFF, (16776176 >> 8) & 0xFF, 16776176 >> 16));
    auto *nav = new ui::TDBNavigator(&janela);
    nav->move(0, 192);
    nav->SetDataSource(&source);
    // Next makes row 1, ANA, the current line, which carries the selection's colours and the
    // indicator.
    ds.Next();
    janela.show();
    ProcessEvents();
    const QImage image = testing_support::ReadPicture(SaveWindowPng(&janela, QStringLiteral("DbGridNavigator")));
    ASSERT_EQ(image.size(), QSize(640, 220));
    using testing_support::InkBox;
    using testing_support::PlaceIn;
    QWidget *area = grid->viewport();

    // Titles in the header, each across its own column; the hidden field has none.
    QHeaderView *cabecalho = grid->horizontalHeader();
    // There are five columns, because the hidden Senha field has none.
    ASSERT_EQ(grid->ColumnCount(), 5);
    for (int c = 0; c < grid->ColumnCount(); ++c) {
        const QRect secao = PlaceIn(&janela, cabecalho,
                                    QRect(cabecalho->sectionViewportPosition(c), 0, cabecalho->sectionSize(c),
                                          cabecalho->height()));
        // Sections reaching within 4 pixels of the window's right edge are cut off and skipped.
        if (secao.right() >= 636)
            continue; // cut by the window's edge
        const QString titulo = grid->ColumnTitle(c);
        // The background is sampled 4 pixels inside the section's right edge, past the end of the
        // title.
        const QRect tinta = InkBox(image, secao.adjusted(3, 3, -3, -3),
                                   image.pixel(secao.right() - 4, secao.center().y()));
        EXPECT_NEAR(tinta.width(), testing_support::TextWidth(cabecalho, titulo), 3) << titulo.toStdString();
    }
    EXPECT_EQ(Titulos(*grid), QStringList({"CPF Paciente", "Nome", "Vlr. Venda", "Data", "Obs"}));

    // Each cell's text in its cell; the odd lines in the alternate colour,
    // the even ones clear, the current line marked beside it.
    const QColor alternada(0xF0, 0xFB, 0xFF); // 16776176, as set above
    const QColor clara = grid->palette().color(QPalette::Base);
    for (int r = 0; r < 5; ++r) {
        for (int c = 0; c < grid->ColumnCount(); ++c) {
            const QRect celula = PlaceIn(&janela, area, grid->visualRect(grid->model()->index(r, c)));
            // Cells too close to the window's right edge or to the grid's bottom at 190 pixels are
            // cut off and skipped.
            if (celula.right() >= 636 || celula.bottom() >= 186)
                continue; // cut by the window's edge
            // Only the first line of the two-line memo text is used for the width comparison.
            const QString texto = grid->CellText(r, c).split(QLatin1Char('\n')).constFirst();
            const QColor fundo = image.pixel(celula.right() - 2, celula.center().y());
            const QRect tinta = InkBox(image, celula.adjusted(2, 1, -2, -1), fundo);
            EXPECT_NEAR(tinta.width(), testing_support::TextWidth(grid, texto), 3)
                << r << "," << c << " " << texto.toStdString();
            // Row 1 is current and drawn in selection colours, so its background is not compared.
            if (r == 1)
                continue;
            // Even rows show the palette's Base colour and odd rows the alternate colour.
            EXPECT_EQ(fundo, r % 2 ? alternada : clara) << r << "," << c;
        }
    }
    // The indicator column marks the current line, the second, and no other.
    QHeaderView *indicador = grid->verticalHeader();
    for (int r = 0; r < 5; ++r) {
        const QRect secao = PlaceIn(&janela, indicador,
                                    QRect(0, indicador->sectionViewportPosition(r), indicador->width(),
                                          indicador->sectionSize(r)));
        const QRect tinta = InkBox(image, secao.adjusted(2, 2, -2, -2), image.pixel(secao.left() + 1, secao.top() + 2));
        // Only the current line, row 1, has ink in the indicator column, and that ink is centred
        // horizontally within 2 pixels.
        EXPECT_EQ(!tinta.isEmpty(), r == 1) << "line " << r;
        if (r == 1) {
            EXPECT_LE(std::abs(testing_support::OffCentre(tinta, secao).x()), 2);
        }
    }

    // The navigator under the grid: each button shows its picture centred.
    EXPECT_GE(nav->y(), grid->geometry().bottom());
    int botoes = 0;
    for (QToolButton *b : nav->findChildren<QToolButton *>()) {
        // Hidden buttons are not drawn, so only visible ones are checked.
        if (!b->isVisible())
            continue;
        ++botoes;
        const QRect r = PlaceIn(&janela, b, b->rect());
        const QRect tinta = InkBox(image, r.adjusted(3, 3, -3, -3), image.pixel(r.left() + 2, r.center().y()));
        ASSERT_FALSE(tinta.isEmpty()) << b->objectName().toStdString();
        EXPECT_LE(std::abs(testing_support::OffCentre(tinta, r).x()), 3) << b->objectName().toStdString();
        EXPECT_LE(std::abs(testing_support::OffCentre(tinta, r).y()), 3) << b->objectName().toStdString();
    }
    // At least four visible buttons must have been checked.
    EXPECT_GT(botoes, 3);
}
