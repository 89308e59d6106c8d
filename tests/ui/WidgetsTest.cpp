// The widgets driven as an operator drives them: keys typed into real
// widgets on the offscreen platform.
#include "platform/ui/CheckListBox.h"
#include "platform/ui/DateEdit.h"
#include "platform/ui/Edit.h"
#include "platform/ui/Memo.h"
#include "platform/ui/NumEdit.h"
#include "platform/ui/RadioGroup.h"
#include "tests/support/CaretProbe.h"
#include "tests/support/DialogScript.h"
#include "tests/support/Fixtures.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QClipboard>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <functional>

namespace {

using testing_support::ProcessEvents;

// Types any text, accented letters included (QTest's key clicks take ASCII
// only).
void typeText(QWidget *w, const QString &text)
{
    // Each character goes out as a press and a release with key code 0 and the character as the
    // event text, so the widget handles it by its text; sendEvent delivers synchronously, so the
    // text is in place when the loop ends.
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &release);
    }
}

// A window with the widget under test and a second control to leave it for.
class Host : public QWidget
{
public:
    // The widget becomes a child of the host, so it is deleted with the host; the tests create
    // widgets with new and never delete them.
    explicit Host(QWidget *w)
        : other(new QLineEdit(this))
    {
        auto *layout = new QVBoxLayout(this);
        w->setParent(this);
        layout->addWidget(w);
        layout->addWidget(other);
        // The window is shown, activated and its events processed before focus is set on the
        // widget.
        show();
        activateWindow();
        ProcessEvents();
        // Tab as the reason makes entry look like the operator tabbing in, which the mask edit
        // answers by selecting all, as a later test relies on.
        w->setFocus(Qt::TabFocusReason);
        ProcessEvents();
    }
    // Moves focus to the second control and processes events, so the widget's focus-out work, such
    // as the currency display or the date check, has run before the caller reads it.
    void leave()
    {
        other->setFocus(Qt::TabFocusReason);
        ProcessEvents();
    }
    QLineEdit *other;
};

TEST(MaskEditTest, TypingCpfFillsTheDigitsAndSkipsTheLiterals)
{
    auto *e = new ui::TMaskEdit;
    e->SetEditMask(QStringLiteral("999\\.999\\.999\\-99;0;_"));
    Host host(e);
    EXPECT_EQ(e->EditText(), "___.___.___-__");
    // The mask puts literals after the third, sixth and ninth digits; at the first dot the 'a' is
    // refused and the typed '.' only steps over the literal, so 456789 fill the next two groups.
    QTest::keyClicks(e, "123a.456789");
    EXPECT_EQ(e->EditText(), "123.456.789-__") << "letters refused, a typed literal only moves on";
    QTest::keyClicks(e, "09");
    EXPECT_EQ(e->EditText(), "123.456.789-09");
    // With this ";0" mask, Text() leaves out the literals.
    EXPECT_EQ(e->Text(), "12345678909");
    QTest::keyClicks(e, "5");
    EXPECT_EQ(e->Text(), "12345678909") << "nothing past the last position";
}

TEST(MaskEditTest, BackspaceDeleteAndSelectionBlankPositions)
{
    auto *e = new ui::TMaskEdit;
    e->SetEditMask(QStringLiteral("999\\.999\\.999\\-99;0;_"));
    Host host(e);
    e->SetText("12345678909");
    // Position 8 sits just after the second dot, so Backspace skips back over that literal, blanks
    // the digit at 6 and leaves the caret there.
    e->setCursorPosition(8); // after the second dot
    QTest::keyClick(e, Qt::Key_Backspace);
    EXPECT_EQ(e->EditText(), "123.45_.789-09") << "the literal is skipped back over";
    EXPECT_EQ(e->cursorPosition(), 6);
    e->setCursorPosition(0);
    QTest::keyClick(e, Qt::Key_Delete);
    EXPECT_EQ(e->EditText(), "_23.45_.789-09");
    // The selection covers the 789 group at positions 8 to 10; typing 0 writes position 8 and
    // blanks the rest of the selection.
    e->setSelection(8, 3);
    QTest::keyClicks(e, "0");
    EXPECT_EQ(e->EditText(), "_23.45_.0__-09");
    EXPECT_EQ(e->Text(), " 2345 0  09") << "inner blanks read as spaces";
    // Positions 8 to 13 cover "0__-09"; once they are blanked the whole tail is blank, so Text()
    // drops it while keeping the leading blank as a space.
    e->setSelection(8, 6);
    QTest::keyClick(e, Qt::Key_Backspace);
    EXPECT_EQ(e->Text(), " 2345") << "trailing blanks are dropped";
}

TEST(MaskEditTest, PasteTypesTheClipboardThroughTheMask)
{
    auto *e = new ui::TMaskEdit;
    e->SetEditMask(QStringLiteral("999\\.999\\.999\\-99;0;_"));
    Host host(e);
    e->setCursorPosition(0);
    // The pasted text carries the literals; each one only steps over its matching position, so the
    // digits come out in order.
    QApplication::clipboard()->setText("529.982.247-25");
    QTest::keyClick(e, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(e->Text(), "52998224725");
}

TEST(MaskEditTest, TabbingInSelectsAllAndTypingReplacesIt)
{
    auto *e = new ui::TMaskEdit;
    e->SetEditMask(QStringLiteral("9999999999;0;_"));
    Host host(e);
    e->SetText("123456");
    // Leaving and tabbing back selects the whole field, so "98" replaces 123456 instead of being
    // added to it.
    host.leave();
    e->setFocus(Qt::TabFocusReason);
    ProcessEvents();
    QTest::keyClicks(e, "98");
    EXPECT_EQ(e->Text(), "98");
}

TEST(MaskEditTest, MobileMaskKeepsItsLiteralsAndTheUpperCase)
{
    auto *e = new ui::TMaskEdit;
    // The case is set before the mask; with ";1" Text() keeps the literals and shows blanks as
    // spaces, so the empty field reads as parentheses, a dash and spaces.
    e->SetCharCase(ui::ecUpperCase);
    e->SetEditMask(QStringLiteral("!\\(99\\)0000-0000;1;_"));
    Host host(e);
    EXPECT_EQ(e->Text(), "(  )    -    ");
    e->setCursorPosition(0);
    QTest::keyClicks(e, "5199");
    EXPECT_EQ(e->EditText(), "(51)99__-____");
    EXPECT_EQ(e->Text(), "(51)99  -    ");
    // IsComplete stays false while input positions are still blank.
    EXPECT_FALSE(e->IsComplete());
    QTest::keyClicks(e, "887766");
    EXPECT_EQ(e->Text(), "(51)9988-7766");
    EXPECT_TRUE(e->IsComplete());
    // Changing the mask keeps the plain text under the new picture.
    e->SetEditMask(QStringLiteral("!\\(99\\)00000-0000;1;_"));
    // The ten digits are laid into the new picture in order, so the dash now falls after the fifth
    // digit of the number and the last position stays blank.
    EXPECT_EQ(e->EditText(), "(51)99887-766_");
}

using MaskEditProbe = testing_support::CaretProbe<ui::TMaskEdit>;

TEST(MaskEditTest, AClickOnTheEmptyPartPutsTheCaretWhereTypingGoesOn)
{
    // Every mask of the program's fields. From another field, a click at the
    // end, in the middle of the unfilled part or on the filled part, then
    // the missing digits typed: the field holds every digit in order.
    const char *const masks[] = {
        "999\\.999\\.999\\-99;0;_", // CPF
        "99\\.999\\.999\\/9999\\-99;0;_", // CNPJ
        "99\\.999\\-999;0;_", // CEP
        "!\\(99\\)9999-9999;1;_", // mobile, eight digits
        "!\\(99\\)99999-9999;1;_", // mobile, nine digits
        "!\\(99\\)0000-0000;1;_", // text message number, eight digits
        "!\\(99\\)00000-0000;1;_", // text message number, nine digits
        "9999999999;0;_", // CRM
        "9999999999999;0;_", // EAN
        "99999999;0;_", // NCM, user
        "9999999;0;_", // CEST
        "999;0;_", // quantities
        "99;0;_", // payment form
        "999\\.999\\.999\\.999\\.999;1;_", // authorisation number
        "000\\.000\\.000\\.000\\.000;0;_", // prescription image key
        "000\\.000\\.000\\-00;0;_", // document image key
    };
    // The probe supplies CaretPoint, used here as the point to click for a given caret position.
    auto *e = new MaskEditProbe;
    Host host(e);
    // Resized and its events processed, so the click points below are computed from the laid-out
    // size.
    host.resize(400, 80);
    ProcessEvents();
    // Twenty digits, more than the fifteen inputs of the longest mask, so left(inputs) always has
    // enough.
    const QString digits = QStringLiteral("73815049268473815049");
    for (const char *mask : masks) {
        SCOPED_TRACE(mask);
        e->SetEditMask(QString::fromLatin1(mask));
        const ui::MaskFormat &m = e->Mask();
        // Counts the non-literal positions: the CPF picture has 14 positions and 3 literals,
        // giving 11 inputs.
        int inputs = 0;
        for (int i = 0; i < m.Length(); ++i)
            inputs += !m.IsLiteral(i);
        const QString all = digits.left(inputs);
        // The edit text with every input filled, which each click case must end with.
        const QString full = m.EditTextFromInputs(all, false);
        // Sets the partial text, moves focus away and then clicks, so each click arrives as focus
        // returning from another field and not as a click in an edit that already has focus.
        const auto clickFromElsewhere
            = [&](const QString &filled, const std::function<QPoint()> &at) {
                  e->SetEditText(m.EditTextFromInputs(filled, false));
                  host.leave();
                  QTest::mouseClick(e, Qt::LeftButton, Qt::NoModifier, at());
                  ProcessEvents();
                  EXPECT_TRUE(e->hasFocus());
              };
        const struct
        {
            const char *where;
            int filled; // digits already in the field
            std::function<QPoint()> at;
        } clicks[] = {
            {"at the end of the empty field", 0,
                [&] { return QPoint(e->width() - 4, e->height() / 2); }},
            {"in the middle of the empty field", 0, [&] { return e->CaretPoint(m.Length() / 2); }},
            {"at the end of a half-filled field", inputs / 2,
                [&] { return QPoint(e->width() - 4, e->height() / 2); }},
            {"in the middle of the empty part of a half-filled field", inputs / 2,
                [&] {
                    // Finds the first blank of the half-filled field: for CPF with 5 digits the
                    // field shows "738.15_.___-__", the blank is at 6, and the click goes to (6 +
                    // 1 + 14) / 2 = 10, inside the third group.
                    const int free
                        = m.EditTextFromInputs(all.left(inputs / 2), false).indexOf(m.Blank());
                    return e->CaretPoint((free + 1 + m.Length()) / 2);
                }},
        };
        for (const auto &c : clicks) {
            SCOPED_TRACE(c.where);
            clickFromElsewhere(all.left(c.filled), c.at);
            // Typing the remaining digits must produce the full text, so wherever the click on the
            // empty part fell, typing went on at the first blank.
            QTest::keyClicks(e, all.mid(c.filled));
            EXPECT_EQ(e->EditText().toStdString(), full.toStdString());
        }

        // A click on the filled part places the caret there, as in any
        // edit: what is typed overwrites from it.
        if (inputs >= 4) {
            // The first input position is 0 for CPF and 1 for the masks that open with a
            // parenthesis; clicking at first + 1 puts the caret on the second input, inside the
            // filled half, since four or more inputs leave at least two digits there.
            const int first = m.NextInput(0);
            clickFromElsewhere(all.left(inputs / 2), [&] { return e->CaretPoint(first + 1); });
            EXPECT_EQ(e->cursorPosition(), first + 1);
            QTest::keyClicks(e, "0");
            QString expected = all.left(inputs / 2);
            // Only the second input changes, so typing overwrote at the clicked position and did
            // not jump to the first blank.
            expected[1] = QLatin1Char('0');
            EXPECT_EQ(
                e->EditText().toStdString(), m.EditTextFromInputs(expected, false).toStdString());
        }
    }
}

TEST(MaskEditTest, WithoutAMaskItIsAPlainEditWithItsCase)
{
    auto *e = new ui::TMaskEdit;
    e->SetCharCase(ui::ecUpperCase);
    Host host(e);
    // typeText is needed for the ã, which QTest's key clicks cannot send; with no mask the case
    // setting still applies both to typing and to SetText.
    typeText(e, QStringLiteral("joão da silva"));
    EXPECT_EQ(e->Text(), QStringLiteral("JOÃO DA SILVA"));
    e->SetText(QStringLiteral("maria"));
    EXPECT_EQ(e->Text(), "MARIA");
}

TEST(EditTest, CharCaseAppliesToTypingPastingAndSetting)
{
    auto *e = new ui::TEdit;
    e->SetCharCase(ui::ecLowerCase);
    Host host(e);
    QTest::keyClicks(e, "Fulano@Exemplo.COM");
    EXPECT_EQ(e->Text(), "fulano@exemplo.com");
    // Pasted text takes the current case too: "ÇÃO" arrives as "ção".
    QApplication::clipboard()->setText(QStringLiteral("ÇÃO"));
    QTest::keyClick(e, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(e->Text(), QStringLiteral("fulano@exemplo.comção"));
    // Switching the case converts the text already in the field.
    e->SetCharCase(ui::ecUpperCase);
    EXPECT_EQ(e->Text(), QStringLiteral("FULANO@EXEMPLO.COMÇÃO"));
}

TEST(EditTest, PasswordCharacterHidesTheTextNotTheValue)
{
    auto *e = new ui::TEdit;
    e->SetPasswordChar(QLatin1Char('#'));
    Host host(e);
    // The password character changes only displayText; Text() keeps what was typed, and a null
    // QChar turns the hiding off.
    QTest::keyClicks(e, "s3nh4");
    EXPECT_EQ(e->Text(), "s3nh4");
    EXPECT_EQ(e->displayText(), "#####");
    e->SetPasswordChar(QChar());
    EXPECT_EQ(e->displayText(), "s3nh4");
}

TEST(NumEditTest, ShowsMoneyInTheBrazilianFormat)
{
    // A half cent rounds up, so 1234567.005 ends in ,01 and 999.999 carries to 1.000,00; a
    // negative sign goes before the symbol, and the call with 2 and false gives the number without
    // "R$".
    EXPECT_EQ(ui::CurrencyText(Currency::FromString("1234.56")), QStringLiteral("R$ 1.234,56"));
    EXPECT_EQ(
        ui::CurrencyText(Currency::FromString("1234567.005")), QStringLiteral("R$ 1.234.567,01"));
    EXPECT_EQ(ui::CurrencyText(Currency::FromString("-0.5")), QStringLiteral("-R$ 0,50"));
    EXPECT_EQ(ui::CurrencyText(Currency(0), 2, false), QStringLiteral("0,00"));
    EXPECT_EQ(ui::CurrencyText(Currency::FromString("999.999")), QStringLiteral("R$ 1.000,00"));
}

TEST(NumEditTest, OperatorTypesAPlainNumberAndSeesCurrencyAfterwards)
{
    auto *e = new ui::TNumEdit;
    Host host(e);
    EXPECT_TRUE(e->IsEmpty());
    EXPECT_EQ(e->Value(), Currency());
    // While the field has focus it holds the raw number: the point becomes the decimal comma and
    // the x is refused.
    QTest::keyClicks(e, "1234.5x6");
    EXPECT_EQ(e->text(), "1234,56") << "a point becomes the comma, letters are refused";
    EXPECT_EQ(e->Value(), Currency::FromString("1234.56"));
    // A third decimal is refused.
    QTest::keyClicks(e, "7");
    EXPECT_EQ(e->text(), "1234,56") << "two decimals at most";
    // On leaving, Text() shows the currency form while Value keeps the number; focusing again
    // brings back the raw text.
    host.leave();
    EXPECT_EQ(e->Text(), QStringLiteral("R$ 1.234,56"));
    EXPECT_EQ(e->Value(), Currency::FromString("1234.56"));
    e->setFocus(Qt::TabFocusReason);
    ProcessEvents();
    EXPECT_EQ(e->text(), "1234,56");
    // One Delete empties the field, so tabbing back in left the whole text selected; an empty
    // field reads as empty text and a default Currency.
    QTest::keyClick(e, Qt::Key_Delete);
    EXPECT_TRUE(e->IsEmpty());
    host.leave();
    EXPECT_EQ(e->Text(), QString());
    EXPECT_EQ(e->Value(), Currency());
}

TEST(NumEditTest, ValueSetByTheProgramKeepsItsPrecisionUntilEdited)
{
    auto *e = new ui::TNumEdit;
    Host host(e);
    host.leave();
    // SetValue keeps all four decimals in Value while Text() shows two.
    e->SetValue(Currency::FromString("10.4567"));
    EXPECT_EQ(e->Text(), QStringLiteral("R$ 10,46"));
    EXPECT_EQ(e->Value(), Currency::FromString("10.4567"));
    // SetText parses formatted currency text; text that is not a number leaves the field empty.
    e->SetText(QStringLiteral("R$ 2.500,00"));
    EXPECT_EQ(e->Value(), Currency(2500));
    e->SetText(QStringLiteral("abc"));
    EXPECT_TRUE(e->IsEmpty());
    // Zero and empty differ: a zero value shows R$ 0,00, while Clear leaves no text at all.
    e->SetValue(Currency());
    EXPECT_EQ(e->Text(), QStringLiteral("R$ 0,00"));
    e->Clear();
    EXPECT_EQ(e->Text(), QString());
}

TEST(DateEditTest, TypedFormsAndTheTwoDigitYearWindow)
{
    // In the year window 49 maps to 2049, 50 to 1950 and 99 to 1999; six digits without slashes
    // read as ddmmyy; impossible dates, empty text and a one-digit year give a null QDate.
    const struct
    {
        const char *typed;
        QDate expected;
    } cases[] = {
        {"05/03/2024", QDate(2024, 3, 5)},
        {"5/3/24", QDate(2024, 3, 5)},
        {"050324", QDate(2024, 3, 5)},
        {"01/01/49", QDate(2049, 1, 1)},
        {"31/12/50", QDate(1950, 12, 31)},
        {"15/06/99", QDate(1999, 6, 15)},
        {"29/02/2023", QDate()},
        {"32/01/2024", QDate()},
        {"", QDate()},
        {"1/2/3", QDate()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ui::TDateEdit::Parse(QString::fromLatin1(c.typed)), c.expected) << c.typed;
}

TEST(DateEditTest, LeavingTheEditShowsTheStandardFormOrComplains)
{
    auto *e = new ui::TDateEdit;
    Host host(e);
    // Leaving reformats the text to dd/MM/yyyy with a four-digit year, and DateTime gives that day
    // at midnight.
    QTest::keyClicks(e, "7/9/25");
    host.leave();
    EXPECT_EQ(e->Text(), "07/09/2025");
    EXPECT_EQ(e->Date(), QDate(2025, 9, 7));
    EXPECT_EQ(e->DateTime(), QDateTime(QDate(2025, 9, 7), QTime(0, 0)));

    e->Clear();
    EXPECT_TRUE(e->IsEmpty());
    EXPECT_FALSE(e->Date().isValid());

    // The script answers the complaint box with Ok; without it, the box would fail the test as
    // unscripted.
    testing_support::DialogScript script;
    script.Ok();
    e->setFocus(Qt::TabFocusReason);
    ProcessEvents();
    QTest::keyClicks(e, "31/02/2024x");
    // The x is refused, so the field holds an impossible date that passes the key filter and is
    // caught only on leaving.
    EXPECT_EQ(e->Text(), "31/02/2024") << "only digits and slashes are taken";
    host.leave();
    ProcessEvents();
    // Exactly one box appears, quoting the typed text, and focus goes back to the edit.
    ASSERT_EQ(script.Texts().size(), 1);
    EXPECT_EQ(script.Texts().at(0), QStringLiteral("\"31/02/2024\" não é uma data válida."));
    EXPECT_TRUE(e->hasFocus()) << "the operator is sent back to correct it";
}

TEST(DateEditTest, CalendarChoiceFillsTheEdit)
{
    auto *e = new ui::TDateEdit;
    Host host(e);
    e->SetDate(QDate(2016, 8, 26));
    // DropDown shows the calendar with the edit's current date already selected.
    e->DropDown();
    ProcessEvents();
    ASSERT_TRUE(e->Calendar()->isVisible());
    EXPECT_EQ(e->Calendar()->selectedDate(), QDate(2016, 8, 26));
    QSignalSpy chosen(e, &ui::TDateEdit::DateChosen);
    // Selecting the date and emitting activated stand in for the operator's choice; the edit takes
    // the date, DateChosen fires once and the calendar closes.
    e->Calendar()->setSelectedDate(QDate(2016, 9, 1));
    emit e->Calendar()->activated(QDate(2016, 9, 1));
    EXPECT_EQ(e->Text(), "01/09/2016");
    EXPECT_EQ(chosen.count(), 1);
    EXPECT_FALSE(e->Calendar()->isVisible());
}

TEST(CheckListBoxTest, EntriesMarksAndTheOperatorsClick)
{
    auto *l = new ui::TCheckListBox;
    Host host(l);
    l->Add("51999887766");
    l->Add("11988776655");
    // Add returns the new entry's index, here 2 for the third entry.
    EXPECT_EQ(l->Add("4133221100"), 2);
    EXPECT_EQ(l->Count(), 3);
    EXPECT_EQ(l->CheckedCount(), 0);
    QSignalSpy clicks(l, &ui::TCheckListBox::ClickCheck);
    // ClickCheck fires only for the operator's toggle: SetChecked gives none, while Space on the
    // current item gives one.
    l->SetChecked(1, true);
    EXPECT_EQ(clicks.count(), 0) << "setting a mark by program is not a click";
    EXPECT_TRUE(l->Checked(1));
    l->SetItemIndex(2);
    l->setFocus();
    QTest::keyClick(l, Qt::Key_Space);
    EXPECT_TRUE(l->Checked(2));
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_EQ(l->CheckedCount(), 2);
    // Marks move with their entries: deleting entry 1 shifts the checked third entry to index 1.
    l->Delete(1);
    EXPECT_EQ(l->Items(), QStringList({"51999887766", "4133221100"}));
    EXPECT_TRUE(l->Checked(1));
    l->Clear();
    EXPECT_EQ(l->Count(), 0);
}

TEST(RadioGroupTest, ItemsColumnsAndIndex)
{
    auto *g = new ui::TRadioGroup;
    g->setObjectName("RdTipo");
    g->SetCaption("Tipo");
    // The caption, columns and items are set before the host shows the group.
    g->SetColumns(3);
    g->SetItems({QStringLiteral("Autorizações"), "Estornos", "Tudo"});
    Host host(g);
    EXPECT_EQ(g->ItemIndex(), -1);
    QSignalSpy clicks(g, &ui::TRadioGroup::Click);
    // Click fires only when the index changes, whether the change comes from the program or from a
    // mouse click on a button.
    g->SetItemIndex(0);
    EXPECT_TRUE(g->Button(0)->isChecked());
    EXPECT_EQ(clicks.count(), 1);
    g->SetItemIndex(0);
    EXPECT_EQ(clicks.count(), 1) << "no change, no click";
    QTest::mouseClick(g->Button(2), Qt::LeftButton);
    EXPECT_EQ(g->ItemIndex(), 2);
    EXPECT_EQ(clicks.count(), 2);
    // Each button is named from the group's objectName plus "_item" and its index.
    EXPECT_EQ(g->Button(2)->objectName(), "RdTipo_item2");
    EXPECT_LT(g->Button(0)->x(), g->Button(1)->x()) << "three columns side by side";
    // An index of -1 leaves no button checked.
    g->SetItemIndex(-1);
    EXPECT_FALSE(g->Button(2)->isChecked());
}

TEST(MemoTest, LinesInAndOut)
{
    auto *m = new ui::TMemo;
    Host host(m);
    EXPECT_TRUE(m->Lines().isEmpty());
    m->AddLine("Receita : 123");
    m->AddLine("arquivada");
    EXPECT_EQ(m->Lines(), QStringList({"Receita : 123", "arquivada"}));
    // CRLF, CR and LF all split lines, a final break adds no empty line, and Text() rejoins the
    // lines with LF and ends with one.
    m->SetText("a\r\nb\rc\n");
    EXPECT_EQ(m->Lines(), QStringList({"a", "b", "c"}));
    EXPECT_EQ(m->Text(), "a\nb\nc\n");
    m->Clear();
    EXPECT_EQ(m->LineCount(), 0);
}

} // namespace
