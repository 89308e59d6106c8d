// The filter dialog on a real table: criteria by value and by range made
// into the table's filter text and the rows that text lets through,
// negation, quotes in values, refused values, the summary, clearing; the
// dialog itself through a modal hook, its Portuguese texts and picture;
// the date picker's year texts.
#include "platform/ui/FilterDialog.h"
#include "platform/ui/DateEdit.h"
#include "platform/ui/RadioGroup.h"
#include "tests/support/DialogScript.h"
#include "tests/support/Fixtures.h"
#include "tests/ui/GridPackTestUtil.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

using namespace testing_support;
using gridpacktest::ShownTexts;

namespace {

class FilterDialog : public gridpacktest::ClientTable
{
protected:
    // The base fixture's set-up runs before the dialog is pointed at `source`, the data source
    // behind `table`, so the dialog starts on the table the base has prepared.
    void SetUp() override
    {
        ClientTable::SetUp();
        filter.SetCaption(QStringLiteral("Filtrar"));
        filter.SetDataSource(&source);
        filter.SetDefaultField(QStringLiteral("Nome"));
    }

    // Builds a by-value criterion. With the defaults it is a case-insensitive match on the start
    // of the field, so value("Nome", "ana") becomes (upper(Nome) like 'ANA%').
    static ui::TwwFieldCriteria value(const char *field, const QString &v,
        ui::TwwMatchType match = ui::mtPartialMatchStart, bool caseSensitive = false,
        bool nonMatching = false)
    {
        ui::TwwFieldCriteria c;
        c.FieldName = QLatin1String(field);
        c.Value = v;
        c.MatchType = match;
        c.CaseSensitive = caseSensitive;
        c.NonMatching = nonMatching;
        return c;
    }
    // Builds a by-range criterion. An empty bound drops that side, so range("Valor", "10", "")
    // becomes (Valor >= 10.0000), and range("Data", "", "10/02/24") keeps only the <= part.
    static ui::TwwFieldCriteria range(
        const char *field, const QString &lo, const QString &hi, bool nonMatching = false)
    {
        ui::TwwFieldCriteria c;
        c.FieldName = QLatin1String(field);
        c.ByRange = true;
        c.MinValue = lo;
        c.MaxValue = hi;
        c.NonMatching = nonMatching;
        return c;
    }

    ui::TwwFilterDialog filter;
};

// Collects a list widget's item texts in display order, so a field list can be compared whole, its
// ordering included.
QStringList listed(const QListWidget *list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

} // namespace

// Each case clears the criteria and sets its own. It then checks the text FilterText builds, that
// applying it sets the table's Filtered flag only when that text is non-empty, that the table
// holds that same text, and which codes come through.
TEST_F(FilterDialog, CriteriaBecomeTheFilterTextAndItsRows)
{
    struct Case
    {
        QList<ui::TwwFieldCriteria> criteria;
        QString text;
        QList<int> rows;
    };
    // Worked conversions in these cases: day-first dates come out month first, so 31/01/2024
    // becomes '1/31/2024' and 10/02/24 becomes '2/10/2024'. A decimal comma is converted, so 12,34
    // becomes 12.3400. Codigo " 3 " is trimmed to 3. A quote inside a value is doubled.
    const QList<Case> cases = {
        {{value("Nome", "ana")}, "(upper(Nome) like 'ANA%')", {1, 4}},
        {{value("Nome", "ana", ui::mtPartialMatchStart, true)}, "(Nome like 'ana%')", {4}},
        {{value("Nome", "Bruno", ui::mtExactMatch)}, "(upper(Nome) = 'BRUNO')", {5}},
        {{value("Nome", "Bruno", ui::mtExactMatch, true)}, "(Nome = 'Bruno')", {}},
        {{value("Nome", "d'á", ui::mtPartialMatchAny)}, "(upper(Nome) like '%D''Á%')", {2}},
        // A value cannot end its quotes early.
        {{value("Nome", "X' or Nome like '%", ui::mtExactMatch)},
            "(upper(Nome) = 'X'' OR NOME LIKE ''%')", {}},
        // Rows that do not match, empty fields among them.
        {{value("Cidade", "são", ui::mtPartialMatchStart, false, true)},
            "not (upper(Cidade) like 'SÃO%')", {2, 3, 4}},
        {{range("Data", "1/1/2024", "31/01/2024")}, "(Data >= '1/1/2024' and Data <= '1/31/2024')",
            {1, 5}},
        {{range("Data", "", "10/02/24", true)}, "not (Data <= '2/10/2024')", {3, 4}},
        {{range("Valor", "10", "")}, "(Valor >= 10.0000)", {1, 2, 4, 5}},
        {{value("Valor", "12,34")}, "(Valor = 12.3400)", {2}},
        {{range("Nome", "b", "k")}, "(upper(Nome) >= 'B' and upper(Nome) <= 'K')", {2, 5}},
        {{value("Codigo", " 3 ")}, "(Codigo = 3)", {3}},
        // Criteria join in field order, whatever order they were given in.
        {{range("Valor", "", "50"), value("Nome", "ana")},
            "(upper(Nome) like 'ANA%') and (Valor <= 50.0000)", {1}},
        // Empty criteria filter nothing.
        {{value("Nome", "  "), range("Data", "", "")}, "", {1, 2, 3, 4, 5}},
    };
    for (const Case &c : cases) {
        // Labels any failure with the case's expected filter text.
        SCOPED_TRACE(c.text.toStdString());
        // Without clearing first, the previous case's criteria would still be set and would join
        // this one's text.
        filter.ClearCriteria();
        for (const auto &criteria : c.criteria)
            filter.SetCriteria(criteria);
        EXPECT_EQ(filter.FilterText(), c.text);
        filter.ApplyFilter();
        EXPECT_EQ(table.Filtered(), !c.text.isEmpty());
        EXPECT_EQ(table.Filter(), c.text);
        EXPECT_EQ(codes(), c.rows);
    }
}

// The bad values are day 32, a currency sign for Valor, a fraction for Codigo and a word as a
// date's maximum. Each apply must throw the field's message and leave the "ana" filter with codes
// 1 and 4.
TEST_F(FilterDialog, AValueAFieldCannotHoldKeepsTheFilterInForce)
{
    filter.SetCriteria(value("Nome", "ana"));
    filter.ApplyFilter();
    for (const auto &bad : {range("Data", "32/01/2024", ""), value("Valor", "R$ 10"),
             value("Codigo", "1.5"), range("Data", "1/1/2024", "amanhã")}) {
        filter.SetCriteria(bad);
        try {
            filter.ApplyFilter();
            ADD_FAILURE() << "accepted a bad value for " << bad.FieldName.toStdString();
        } catch (const sys::Exception &e) {
            EXPECT_EQ(e.Message(), "Caracteres inválidos para o campo: " + bad.FieldName);
        }
        // Emptying the bad criterion's values takes it out again, so the next turn of the loop
        // tests only its own bad value. The checks that follow show the refused apply left the
        // table's filter unchanged.
        ui::TwwFieldCriteria cleared = bad;
        cleared.Value.clear();
        cleared.MinValue.clear();
        cleared.MaxValue.clear();
        filter.SetCriteria(cleared);
        EXPECT_EQ(table.Filter(), QStringLiteral("(upper(Nome) like 'ANA%')"));
        EXPECT_EQ(codes(), QList<int>({1, 4}));
    }
}

// The summary is checked in field order, one row per criterion with field, kind and value. A
// negated criterion's kind starts with "NÃO". A range with only a maximum shows as "<= 50".
TEST_F(FilterDialog, SummaryListsFieldKindAndValue)
{
    filter.SetCriteria(value("Nome", "ana"));
    filter.SetCriteria(value("Cidade", "são", ui::mtPartialMatchAny, false, true));
    filter.SetCriteria(range("Data", "1/1/2024", "31/01/2024"));
    filter.SetCriteria(range("Valor", "", "50", true));
    filter.SetCriteria(value("Codigo", "")); // empty: not listed
    const QList<QStringList> expected = {
        {"Nome", "Pesquisa Parcial do Início", "ana"},
        {"Cidade", "NÃO Pesquisa Parcial", "são"},
        {"Data", "Por faixa", "1/1/2024 - 31/01/2024"},
        {"Valor", "NÃO Por faixa", "<= 50"},
    };
    EXPECT_EQ(filter.Summary(), expected);
}

// The ModalScript hook stands in for the user while the dialog is modal. When the hook returns
// mrNone, Execute's result follows the buttons clicked: OK gives true and Escape gives false.
// Returning mrCancel cancels.
TEST_F(FilterDialog, DialogEditsCriteriaShowsTheSummaryClearsAndApplies)
{
    // Each script.Ok() below answers the next message box the dialog raises, and that box's text
    // is added to script.Texts().
    DialogScript script;
    ModalScript modal;
    modal.When(QStringLiteral("ui::TwwFilterDlg"), [&](ui::TForm &form) {
        auto &dlg = static_cast<ui::TwwFilterDlg &>(form);
        EXPECT_EQ(dlg.Caption(), QStringLiteral("Filtrar"));
        // Fields by number, the default field chosen, texts by value.
        EXPECT_EQ(
            listed(dlg.FieldsListBox), QStringList({"Codigo", "Nome", "Cidade", "Data", "Valor"}));
        EXPECT_EQ(dlg.CurrentField(), QStringLiteral("Nome"));
        EXPECT_TRUE(dlg.ByValueButton->isChecked());
        EXPECT_TRUE(dlg.SearchTypeGroup->Button(ui::mtPartialMatchStart)->isChecked());

        // Nothing given yet: the summary says so.
        script.Ok();
        // With no criteria, the summary button raises a message box instead of opening the summary
        // pane.
        dlg.BtnSummary->click();
        EXPECT_EQ(script.Texts(), QStringList {"Nenhum critério selecionado"});
        EXPECT_FALSE(dlg.SummaryShown());

        // Typing here gives Nome the value "ana" before the field changes. The summary later still
        // lists it.
        QTest::keyClicks(dlg.FieldValueEdit, QStringLiteral("ana"));
        // Numbers and dates start by range; match type and case are for texts.
        dlg.FieldsListBox->setCurrentRow(3);
        EXPECT_EQ(dlg.CurrentField(), QStringLiteral("Data"));
        EXPECT_TRUE(dlg.ByRangeButton->isChecked());
        EXPECT_FALSE(dlg.SearchTypeGroup->isEnabled());
        EXPECT_FALSE(dlg.CaseSensitiveCheckBox->isEnabled());
        QTest::keyClicks(dlg.MinValueEdit, QStringLiteral("01/01/2024"));
        QTest::keyClicks(dlg.MaxValueEdit, QStringLiteral("31/01/2024"));
        dlg.NonMatchingCheckBox->click();
        // Clearing the start leaves only the maximum, so Data's negated criterion is summarised as
        // "<= 31/01/2024".
        dlg.BtnClearStart->click();
        EXPECT_TRUE(dlg.MinValueEdit->text().isEmpty());

        // Only the fields with criteria, alphabetically.
        dlg.SelectedFieldsButton->click();
        // Button 0 gives alphabetical order, as both listings show.
        dlg.FieldOrderGroup->Button(0)->click();
        EXPECT_EQ(listed(dlg.FieldsListBox), QStringList({"Data", "Nome"}));
        dlg.AllFieldsButton->click();
        EXPECT_EQ(
            listed(dlg.FieldsListBox), QStringList({"Cidade", "Codigo", "Data", "Nome", "Valor"}));

        // The summary now has two rows: Nome's "ana" and Data's negated range.
        dlg.BtnSummary->click();
        EXPECT_TRUE(dlg.SummaryShown());
        EXPECT_EQ(dlg.SummaryList->topLevelItemCount(), 2);
        // With fewer than two rows, topLevelItem(1) would be null, so the hook cancels instead of
        // reading it.
        if (dlg.SummaryList->topLevelItemCount() != 2)
            return int(ui::mrCancel);
        EXPECT_EQ(dlg.SummaryList->topLevelItem(0)->text(0), QStringLiteral("Nome"));
        EXPECT_EQ(dlg.SummaryList->topLevelItem(1)->text(1), QStringLiteral("NÃO Por faixa"));
        EXPECT_EQ(dlg.SummaryList->topLevelItem(1)->text(2), QStringLiteral("<= 31/01/2024"));

        // A new selection forgets everything.
        dlg.BtnNewSearch->click();
        EXPECT_FALSE(dlg.SummaryShown());
        EXPECT_TRUE(dlg.MaxValueEdit->text().isEmpty());
        script.Ok();
        dlg.BtnSummary->click();
        // A second "nothing selected" message shows the new selection dropped both Nome and Data.
        EXPECT_EQ(script.Texts().size(), 2);

        dlg.SelectField(QStringLiteral("Nome"));
        QTest::keyClicks(dlg.FieldValueEdit, QStringLiteral("x"));
        // Clearing the value removes the "x", so the text typed next is exactly "maria".
        dlg.BtnClearValue->click();
        QTest::keyClicks(dlg.FieldValueEdit, QStringLiteral("maria"));
        dlg.SearchTypeGroup->Button(ui::mtPartialMatchAny)->click();
        EXPECT_EQ(table.Filtered(), false); // nothing applied before OK
        // OK applies the criterion. A match anywhere in the field gives like '%MARIA%', which lets
        // through codes 1 and 3.
        dlg.BtnOK->click();
        return int(ui::mrNone);
    });
    EXPECT_TRUE(filter.Execute());
    EXPECT_TRUE(table.Filtered());
    EXPECT_EQ(table.Filter(), QStringLiteral("(upper(Nome) like '%MARIA%')"));
    EXPECT_EQ(codes(), QList<int>({1, 3}));

    // Shown again while its filter is in force: the criteria come back;
    // Cancel changes nothing.
    modal.When(QStringLiteral("ui::TwwFilterDlg"), [&](ui::TForm &form) {
        auto &dlg = static_cast<ui::TwwFilterDlg &>(form);
        EXPECT_EQ(dlg.FieldValueEdit->text(), QStringLiteral("maria"));
        dlg.FieldValueEdit->setText(QStringLiteral("bruno"));
        // Escape cancels. The "bruno" typed into the edit is never applied, and the codes stay 1
        // and 3.
        QTest::keyClick(&dlg, Qt::Key_Escape);
        return int(ui::mrNone);
    });
    EXPECT_FALSE(filter.Execute());
    EXPECT_EQ(codes(), QList<int>({1, 3}));

    // The window took the filter away: the dialog starts afresh.
    table.SetFilter(QString());
    table.SetFiltered(false);
    modal.When(QStringLiteral("ui::TwwFilterDlg"), [&](ui::TForm &form) {
        auto &dlg = static_cast<ui::TwwFilterDlg &>(form);
        EXPECT_TRUE(dlg.FieldValueEdit->text().isEmpty());
        EXPECT_TRUE(dlg.Working().isEmpty());
        return int(ui::mrCancel);
    });
    EXPECT_FALSE(filter.Execute());
}

TEST_F(FilterDialog, DialogRefusingAValueStaysOpenWithTheFilterInForce)
{
    filter.SetCriteria(value("Nome", "ana"));
    filter.ApplyFilter();
    DialogScript script;
    ModalScript modal;
    modal.When(QStringLiteral("ui::TwwFilterDlg"), [&](ui::TForm &form) {
        auto &dlg = static_cast<ui::TwwFilterDlg &>(form);
        // "dez" is not a number, so OK raises the invalid-characters message for Valor. The modal
        // result stays mrNone, keeping the dialog open, and the "ana" filter stays in force.
        dlg.SelectField(QStringLiteral("Valor"));
        QTest::keyClicks(dlg.MinValueEdit, QStringLiteral("dez"));
        script.Ok();
        dlg.BtnOK->click();
        EXPECT_EQ(script.Texts(), QStringList {"Caracteres inválidos para o campo: Valor"});
        EXPECT_EQ(dlg.ModalResult(), int(ui::mrNone));
        EXPECT_EQ(table.Filter(), QStringLiteral("(upper(Nome) like 'ANA%')"));
        // Cancel closes the dialog. Afterwards codes 1 and 4 remain, and Valor's refused minimum
        // is not kept among the filter's criteria.
        dlg.BtnCancel->click();
        return int(ui::mrNone);
    });
    EXPECT_FALSE(filter.Execute());
    EXPECT_EQ(codes(), QList<int>({1, 4}));
    EXPECT_EQ(filter.Criteria(QStringLiteral("Valor")).MinValue, QString());
}

TEST_F(FilterDialog, DialogShowsThePortugueseTextsAndPng)
{
    ModalScript modal;
    modal.When(QStringLiteral("ui::TwwFilterDlg"), [&](ui::TForm &form) {
        const QSet<QString> shown = ShownTexts(&form);
        // Each text is compared exactly as the dialog spells it, including the trailing space of
        // "Ordem ".
        for (const char *text : {"Campos", "Ordem ", "Alfabético", "Lógico", "&Todos",
                 "Selecionados", "Por valor", "Por faixa", "Valor do campo", "Valor Inicial",
                 "Valor Final", "TIpo de Seleção", "Pesquisa Exata", "Pesquisa Parcial do Início",
                 "Pesquisa Parcial", "Mainúsculas/minúsculas", "Não Selecionados", "Limpar",
                 "Sumário", "Nova seleção", "Campo", "Tipo Seleção", "Valor", "&OK", "Cancelar"})
            EXPECT_TRUE(shown.contains(QString::fromUtf8(text))) << text;
        auto &dlg = static_cast<ui::TwwFilterDlg &>(form);
        for (QPushButton *b : {dlg.BtnClearValue, dlg.BtnClearStart, dlg.BtnClearEnd})
            EXPECT_EQ(b->text(), QStringLiteral("Limpar"));
        // The OK button carries an icon.
        EXPECT_FALSE(dlg.BtnOK->icon().isNull());
        QTest::keyClicks(dlg.FieldValueEdit, QStringLiteral("ana"));
        // Two pictures are saved: one with a value typed, and one with the summary pane open after
        // a negated Data range.
        SaveWindowPng(&form, QStringLiteral("FilterDialogPng"));
        dlg.SelectField(QStringLiteral("Data"));
        QTest::keyClicks(dlg.MinValueEdit, QStringLiteral("01/01/2024"));
        dlg.NonMatchingCheckBox->click();
        dlg.BtnSummary->click();
        SaveWindowPng(&form, QStringLiteral("FilterDialogSummaryPng"));
        // The hook cancels, and Execute's result is not checked in this test.
        return int(ui::mrCancel);
    });
    filter.Execute();
}

TEST_F(FilterDialog, DatePickerYearSpeaksTheTextsInForce)
{
    ui::TDateEdit edit;
    edit.show();
    edit.DropDown();
    // The calendar's year spin box and year button are found by the object names Qt's calendar
    // widget gives them.
    auto *year = edit.Calendar()->findChild<QSpinBox *>(QStringLiteral("qt_calendar_yearedit"));
    auto *button
        = edit.Calendar()->findChild<QToolButton *>(QStringLiteral("qt_calendar_yearbutton"));
    // Stops the test before either pointer is used if Qt's calendar did not create both.
    ASSERT_TRUE(year && button);
    EXPECT_EQ(year->toolTip(), QStringLiteral("Digite um ano válido"));
    EXPECT_EQ(year->accessibleName(), QStringLiteral("Ano"));
    EXPECT_EQ(button->toolTip(), QStringLiteral("Ano"));
}
