// The locate dialog on a real table: exact, start and anywhere matches with
// and without case, find next to the end, no match, the row kept when
// nothing is found, values of fields that are not texts; the dialog itself
// through a modal hook, its Portuguese texts and its picture.
#include "platform/ui/LocateDialog.h"
#include "platform/ui/RadioGroup.h"
#include "tests/support/DialogScript.h"
#include "tests/support/Fixtures.h"
#include "tests/ui/GridPackTestUtil.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

using namespace testing_support;
using gridpacktest::ShownTexts;

namespace {

// Fixture that searches Nome from the start of the field. Case sensitivity is left at its default,
// which the dialog test expects to be off.
class LocateDialog : public gridpacktest::ClientTable
{
protected:
    void SetUp() override
    {
        ClientTable::SetUp();
        locate.SetCaption(QStringLiteral("Pesquisar"));
        locate.SetDataSource(&source);
        locate.SetSearchField(QStringLiteral("Nome"));
        locate.SetMatchType(ui::mtPartialMatchStart);
    }
    ui::TwwLocateDialog locate;
};

// Shown when a search finds no matching row in the whole table.
const QString kNoMatch = QStringLiteral("Nenhuma ocorrência encontrada");
// Shown when matches exist but none lies beyond the row just found or the current row.
const QString kNoMore = QStringLiteral("Não há mais registros");

} // namespace

TEST_F(LocateDialog, FindsByMatchTypeAndCase)
{
    struct Case
    {
        const char *field;
        QString value;
        ui::TwwMatchType match;
        bool caseSensitive;
        QList<int> found; // FindFirst, then FindNext until nothing more
    };
    // Traced examples: "ana" from the start without case finds 1 ("ANA MARIA") and 4 ("ana paula")
    // but not 3, where it sits mid-field. "MARIA" exact finds nothing, because the whole value
    // must match. "31/1/24" is read as a date and finds row 5, while "/01/2024" anywhere matches
    // the January rows 1 and 5.
    const QList<Case> cases = {
        {"Nome", QStringLiteral("MARIANA"), ui::mtExactMatch, false, {3}},
        {"Nome", QStringLiteral("mariana"), ui::mtExactMatch, false, {3}},
        {"Nome", QStringLiteral("mariana"), ui::mtExactMatch, true, {}},
        {"Nome", QStringLiteral("MARIA"), ui::mtExactMatch, false, {}},
        {"Nome", QStringLiteral("ana"), ui::mtPartialMatchStart, false, {1, 4}},
        {"Nome", QStringLiteral("ana"), ui::mtPartialMatchStart, true, {4}},
        {"Nome", QStringLiteral("maria"), ui::mtPartialMatchAny, false, {1, 3}},
        {"Nome", QStringLiteral("MARIA"), ui::mtPartialMatchAny, true, {1, 3}},
        {"Nome", QStringLiteral("d'á"), ui::mtPartialMatchAny, false, {2}}, // quote, accent
        {"Cidade", QStringLiteral("são paulo"), ui::mtExactMatch, false, {1, 5}},
        {"Data", QStringLiteral("31/1/24"), ui::mtExactMatch, false, {5}},
        {"Data", QStringLiteral("/01/2024"), ui::mtPartialMatchAny, false, {1, 5}},
        {"Valor", QStringLiteral("10"), ui::mtExactMatch, false, {1, 5}},
        {"Valor", QStringLiteral("12,34"), ui::mtExactMatch, false, {2}},
        {"Codigo", QStringLiteral("4"), ui::mtExactMatch, false, {4}},
    };
    for (const Case &c : cases) {
        // Labels any failure with the field and the value being searched.
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(QLatin1String(c.field), c.value).toStdString());
        // A fresh script per case, so its single Ok answers the one message that ends the search
        // loop.
        DialogScript script;
        script.Ok();
        locate.SetSearchField(QLatin1String(c.field));
        locate.SetFieldValue(c.value);
        locate.SetMatchType(c.match);
        locate.SetCaseSensitive(c.caseSensitive);
        // Starting on row 2 shows that FindFirst searches from the top: "ana" still finds row 1.
        table.SetRecNo(2);
        QList<int> found;
        // The loop stops at the first false, and the message checked below is the one that failing
        // call showed.
        for (bool ok = locate.FindFirst(); ok; ok = locate.FindNext())
            found << current();
        EXPECT_EQ(found, c.found);
        // The last search found nothing: the row stays where it was.
        EXPECT_EQ(current(), c.found.isEmpty() ? 2 : c.found.last());
        // Exactly one message per case: no match when nothing was found, otherwise no more after
        // the last hit.
        EXPECT_EQ(script.Texts(), QStringList {c.found.isEmpty() ? kNoMatch : kNoMore});
    }
}

TEST_F(LocateDialog, FindNextStartsAfterTheCurrentRowAndTellsNothingFromNothingMore)
{
    DialogScript script;
    locate.SetFieldValue(QStringLiteral("MARIA"));
    locate.SetMatchType(ui::mtPartialMatchAny);
    table.SetRecNo(2);
    // No answer is queued because a successful find shows nothing. FindNext skips current row 2
    // and finds 3 ("MARIANA").
    EXPECT_TRUE(locate.FindNext());
    EXPECT_EQ(current(), 3);

    // Matches only before the current row: nothing more.
    script.Ok();
    // From the last row, the only matches (1 and 3) lie behind it, so kNoMore is shown and the row
    // stays on 5.
    table.Last();
    EXPECT_FALSE(locate.FindNext());
    EXPECT_EQ(current(), 5);
    // No match anywhere: nothing at all.
    script.Ok();
    locate.SetFieldValue(QStringLiteral("ZÉ"));
    // "ZÉ" matches no row, so kNoMatch is shown even though the search starts mid-table.
    table.SetRecNo(3);
    EXPECT_FALSE(locate.FindNext());
    EXPECT_EQ(current(), 3);
    EXPECT_EQ(script.Texts(), QStringList({kNoMore, kNoMatch}));

    // Quiet when messages are off.
    script.Clear();
    // No answer is queued after the clear, so FindFirst must not ask anything at all.
    locate.SetShowMessages(false);
    EXPECT_FALSE(locate.FindFirst());
    EXPECT_TRUE(script.Texts().isEmpty());
}

// The search moves the table without a Scrolled signal from the source and leaves the controls
// enabled afterwards.
TEST_F(LocateDialog, WalksWithTheControlsStill)
{
    int scrolls = 0;
    QObject::connect(&source, &ui::TDataSource::Scrolled, [&] { ++scrolls; });
    locate.SetFieldValue(QStringLiteral("BRUNO"));
    locate.SetMatchType(ui::mtExactMatch);
    EXPECT_TRUE(locate.FindNext());
    EXPECT_EQ(current(), 5);
    EXPECT_EQ(scrolls, 0);
    EXPECT_FALSE(table.ControlsDisabled());
}

TEST_F(LocateDialog, AValueAFieldCannotHoldIsRefused)
{
    locate.SetSearchField(QStringLiteral("Valor"));
    locate.SetMatchType(ui::mtExactMatch);
    table.SetRecNo(2);
    // "dez" is not a number and "1,2,3" has too many separators, so neither can be held as a
    // currency.
    for (const QString &bad : {QStringLiteral("dez"), QStringLiteral("1,2,3")}) {
        locate.SetFieldValue(bad);
        try {
            locate.FindFirst();
            // Reached only if FindFirst did not throw.
            ADD_FAILURE() << "accepted " << bad.toStdString();
        } catch (const sys::Exception &e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Caracteres inválidos para o campo: Valor"));
        }
        // A refused value leaves the row where it was.
        EXPECT_EQ(current(), 2);
    }
}

TEST_F(LocateDialog, DialogFindsFromTheKeyboardAndKeepsWhatWasTyped)
{
    DialogScript script;
    ModalScript modal;
    int inits = 0;
    // Expected to run once per Execute; the focus it gives lets the typed keys reach SearchValue.
    locate.OnInitDialog = [&](ui::TwwLocateDlg *dialog) {
        ++inits;
        dialog->SearchValue->setFocus();
    };
    table.First();
    modal.When(QStringLiteral("ui::TwwLocateDlg"), [&](ui::TForm &form) {
        auto &dlg = static_cast<ui::TwwLocateDlg &>(form);
        EXPECT_EQ(dlg.Caption(), QStringLiteral("Pesquisar"));
        EXPECT_EQ(dlg.focusWidget(), dlg.SearchValue);
        // Fields sorted by name, the search field chosen.
        QStringList fields;
        for (int i = 0; i < dlg.FieldNameComboBox->count(); ++i)
            fields << dlg.FieldNameComboBox->itemText(i);
        // The combo box lists fields alphabetically, not in the table's order (Codigo, Nome,
        // Cidade, Data, Valor).
        EXPECT_EQ(fields, QStringList({"Cidade", "Codigo", "Data", "Nome", "Valor"}));
        EXPECT_EQ(dlg.FieldNameComboBox->currentText(), QStringLiteral("Nome"));
        EXPECT_TRUE(dlg.SearchTypeGroup->Button(ui::mtPartialMatchStart)->isChecked());
        EXPECT_FALSE(dlg.CaseSensitiveCheckBox->isChecked());
        EXPECT_TRUE(dlg.NextButton->isDefault());
        EXPECT_EQ(dlg.CancelButton->text(), QStringLiteral("Cancelar"));

        // Enter finds the next row holding the value anywhere.
        dlg.SearchTypeGroup->Button(ui::mtPartialMatchAny)->click();
        QTest::keyClicks(dlg.SearchValue, QStringLiteral("maria"));
        // Return presses the default Next button. From row 1, "maria" anywhere skips the current
        // row and lands on 3.
        QTest::keyClick(dlg.SearchValue, Qt::Key_Return);
        EXPECT_EQ(current(), 3);
        // After a successful find, the cancel button reads "Fechar".
        EXPECT_EQ(dlg.CancelButton->text(), QStringLiteral("Fechar"));
        script.Ok();
        // Rows 4 and 5 hold no "maria", so the second Return reports kNoMore and stays on 3.
        QTest::keyClick(dlg.SearchValue, Qt::Key_Return);
        EXPECT_EQ(current(), 3);
        EXPECT_EQ(script.Texts(), QStringList {kNoMore});
        dlg.FirstButton->click();
        EXPECT_EQ(current(), 1);
        // The close comes from the button while the hook returns mrNone; Execute is expected true
        // because a find was made.
        dlg.CancelButton->click();
        return int(ui::mrNone);
    });
    EXPECT_TRUE(locate.Execute());
    EXPECT_EQ(inits, 1);
    EXPECT_EQ(current(), 1);
    // The typed value and the chosen match type are expected back on the component after the
    // dialog closes.
    EXPECT_EQ(locate.FieldValue(), QStringLiteral("maria"));
    EXPECT_EQ(locate.MatchType(), ui::mtPartialMatchAny);

    // The next time the dialog shows what was typed; cancelling before any
    // find moves nothing.
    modal.When(QStringLiteral("ui::TwwLocateDlg"), [&](ui::TForm &form) {
        auto &dlg = static_cast<ui::TwwLocateDlg &>(form);
        EXPECT_EQ(dlg.SearchValue->text(), QStringLiteral("maria"));
        EXPECT_TRUE(dlg.SearchTypeGroup->Button(ui::mtPartialMatchAny)->isChecked());
        // Escape cancels before any find, so Execute is expected false and the row stays on 1.
        QTest::keyClick(&dlg, Qt::Key_Escape);
        return int(ui::mrNone);
    });
    EXPECT_FALSE(locate.Execute());
    EXPECT_EQ(current(), 1);
}

TEST_F(LocateDialog, DialogShowsThePortugueseTextsAndPng)
{
    ModalScript modal;
    modal.When(QStringLiteral("ui::TwwLocateDlg"), [&](ui::TForm &form) {
        const QSet<QString> shown = ShownTexts(&form);
        for (const QString &text : {
                 QStringLiteral("Conteúdo do Campo"),
                 QStringLiteral("Digite o valor a ser pesquisado"),
                 QStringLiteral("Campo"),
                 QStringLiteral("Campo a ser pesquisado"),
                 QStringLiteral("Tipo de Pesquisa"),
                 QStringLiteral("Pesquisa Exata"),
                 QStringLiteral("Localiza valor exato do campo"),
                 QStringLiteral("Pesquisa Parcial do Início"),
                 QStringLiteral("Localiza valor em qualquer lugar do campo a partir do início do "
                                "arquivo"),
                 QStringLiteral("Pesquisa Parcial"),
                 QStringLiteral("Localiza valor em qualquer lugar do campo"),
                 QStringLiteral("Maiúsculas/minúsculas"),
                 QStringLiteral("Diferenciar Maiúsculas de minúsculas"),
                 QStringLiteral("Primeiro"),
                 QStringLiteral("Próximo"),
                 QStringLiteral("Cancelar"),
                 QStringLiteral("Encontra primeiro registro"),
                 QStringLiteral("Encontra próximo registro"),
             })
            EXPECT_TRUE(shown.contains(text)) << text.toStdString();
        SaveWindowPng(&form, QStringLiteral("LocateDialogPng"));
        // Returning mrCancel closes the dialog without touching the table.
        return int(ui::mrCancel);
    });
    locate.SetCaption(QStringLiteral("Pesquisar"));
    locate.Execute();

    // Without the program's component the pack speaks its own language.
    intl.SetConnected(false);
    modal.When(QStringLiteral("ui::TwwLocateDlg"), [&](ui::TForm &form) {
        EXPECT_FALSE(ShownTexts(&form).contains(QStringLiteral("Primeiro")));
        return int(ui::mrCancel);
    });
    locate.Execute();
}
