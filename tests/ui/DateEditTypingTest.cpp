// Typing over a filled date edit: the digits replace the date's digits one
// by one and the separators are stepped over, with no selection first; they
// stop at the date's last digit and never go round to the day. A click from
// another field selects the whole date instead, so a new date replaces it.
#include "platform/ui/DateEdit.h"
#include "tests/support/CaretProbe.h"
#include "tests/support/DialogScript.h"
#include "tests/support/Fixtures.h"

#include <QCalendarWidget>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

using testing_support::ProcessEvents;

using DateEditProbe = testing_support::CaretProbe<ui::TDateEdit>;

// A date edit with another field below it, in a shown and active window
// (of `size`, when one is given).
struct DateAndAnotherField
{
    explicit DateAndAnotherField(QSize size = {})
    {
        auto *layout = new QVBoxLayout(&host);
        layout->addWidget(e);
        layout->addWidget(other);
        if (size.isValid())
            host.resize(size);
        host.show();
        host.activateWindow();
        ProcessEvents();
    }
    QWidget host;
    DateEditProbe *const e = new DateEditProbe(&host);
    QLineEdit *const other = new QLineEdit(&host);
};

TEST(DateEditTypingTest, DigitsTypedIntoAFilledDateReplaceItDigitByDigit)
{
    const struct
    {
        int cursor; // -1: where the edit leaves it (the end)
        const char *typed;
        const char *shown;
        int cursorAfter;
    } cases[] = {
        {-1, "01122025", "01/12/2025", 10},
        {-1, "01/12/2025", "01/12/2025", 10},
        {0, "2", "25/03/2024", 1},
        {1, "8", "18/03/2024", 3},
        {3, "07", "15/07/2024", 6},
        {2, "1", "15/13/2024", 4},
        {6, "2023", "15/03/2023", 10},
        {6, "/", "15/03/2024", 6},
        {5, "/", "15/03/2024", 6},
    };
    DateAndAnotherField w;
    auto *e = w.e;
    auto *other = w.other;
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.typed) + " at " + std::to_string(c.cursor));
        e->SetDate(QDate(2024, 3, 15));
        // A click puts the cursor in the text and selects nothing.
        e->setFocus(Qt::MouseFocusReason);
        ProcessEvents();
        if (c.cursor >= 0)
            e->setCursorPosition(c.cursor);
        ASSERT_FALSE(e->hasSelectedText());
        QTest::keyClicks(e, c.typed);
        EXPECT_EQ(e->text(), QString::fromLatin1(c.shown));
        EXPECT_EQ(e->cursorPosition(), c.cursorAfter);
    }

    // The date typed over the old one is the edit's date once it is left.
    e->SetDate(QDate(2024, 3, 15));
    e->setFocus(Qt::MouseFocusReason);
    ProcessEvents();
    QTest::keyClicks(e, "01122025");
    other->setFocus(Qt::TabFocusReason);
    ProcessEvents();
    EXPECT_EQ(e->Text(), QStringLiteral("01/12/2025"));
    EXPECT_EQ(e->Date(), QDate(2025, 12, 1));

    // Letters are still refused, and a read-only date takes nothing.
    e->setFocus(Qt::MouseFocusReason);
    ProcessEvents();
    e->setCursorPosition(0);
    QTest::keyClicks(e, "ab");
    EXPECT_EQ(e->text(), QStringLiteral("01/12/2025"));
    e->setReadOnly(true);
    e->setCursorPosition(0);
    QTest::keyClicks(e, "09");
    EXPECT_EQ(e->text(), QStringLiteral("01/12/2025"));
}

TEST(DateEditTypingTest, DigitsTypedAfterAClickOverwriteFromTheCaretAndStopAtTheLastDigit)
{
    // 26/08/2016, the focus already in it, clicked into, then the digits of
    // 01/12/2025 typed: they fill the digits from the caret on and those
    // that find no digit left are dropped.
    const struct
    {
        const char *where;
        int caret;
        const char *typed;
        const char *shown;
    } cases[] = {
        {"start", 0, "01122025", "01/12/2025"},
        {"middle of the day", 1, "01122025", "20/11/2202"},
        {"start of the month", 3, "01122025", "26/01/1220"},
        {"middle of the month", 4, "01122025", "26/00/1122"},
        {"start of the year", 6, "01122025", "26/08/0112"},
        {"middle of the year", 8, "01122025", "26/08/2001"},
        {"after the last digit", 10, "01122025", "01/12/2025"},
        {"after the last digit, one digit too many", 10, "011220259", "01/12/2025"},
        {"middle of the month, with separators", 4, "0/1122025", "26/00/1122"},
    };
    DateAndAnotherField w(QSize(300, 80));
    auto *e = w.e;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.where);
        e->setFocus(Qt::TabFocusReason);
        e->SetDate(QDate(2016, 8, 26));
        const QPoint at = e->CaretPoint(c.caret);
        e->setCursorPosition(c.caret == 0 ? 10 : 0);
        ProcessEvents();
        QTest::mouseClick(e, Qt::LeftButton, Qt::NoModifier, at);
        ProcessEvents();
        ASSERT_TRUE(e->hasFocus());
        ASSERT_FALSE(e->hasSelectedText());
        ASSERT_EQ(e->cursorPosition(), c.caret);
        QTest::keyClicks(e, c.typed);
        EXPECT_EQ(e->text().toStdString(), c.shown);
        EXPECT_EQ(e->cursorPosition(), 10);
    }

    // After the stop, a click on the date starts a new run from its caret.
    QTest::mouseClick(e, Qt::LeftButton, Qt::NoModifier, e->CaretPoint(6));
    ProcessEvents();
    ASSERT_EQ(e->cursorPosition(), 6);
    QTest::keyClicks(e, "2024");
    EXPECT_EQ(e->text().toStdString(), "26/00/2024");
}

TEST(DateEditTypingTest, AClickFromAnotherFieldSelectsTheDateAndAClickInsideItPlacesTheCaret)
{
    // 26/08/2016, clicked into from another field, then a new date typed:
    // it replaces the old one wherever the click fell. A second click, the
    // focus now in the date, places the caret and two digits overwrite the
    // two from it.
    const struct
    {
        const char *where;
        int caret;
        int secondCaret;
        const char *secondTyped;
        const char *secondShown;
    } cases[] = {
        {"the day", 1, 0, "15", "15/12/2025"},
        {"the month", 4, 3, "07", "01/07/2025"},
        {"the year", 8, 6, "19", "01/12/1925"},
        {"after the last digit", 10, 8, "30", "01/12/2030"},
    };
    DateAndAnotherField w(QSize(300, 80));
    auto *e = w.e;
    auto *other = w.other;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.where);
        other->setFocus(Qt::TabFocusReason);
        e->SetDate(QDate(2016, 8, 26));
        ProcessEvents();
        QTest::mouseClick(e, Qt::LeftButton, Qt::NoModifier, e->CaretPoint(c.caret));
        ProcessEvents();
        ASSERT_TRUE(e->hasFocus());
        EXPECT_EQ(e->selectedText(), QStringLiteral("26/08/2016"));
        QTest::keyClicks(e, "01122025");
        EXPECT_EQ(e->text().toStdString(), "01/12/2025");
        EXPECT_EQ(e->Date(), QDate(2025, 12, 1));
        QTest::keyClicks(e, "9");
        EXPECT_EQ(e->text().toStdString(), "01/12/2025") << "nothing goes in after the year";

        QTest::mouseClick(e, Qt::LeftButton, Qt::NoModifier, e->CaretPoint(c.secondCaret));
        ProcessEvents();
        ASSERT_FALSE(e->hasSelectedText());
        ASSERT_EQ(e->cursorPosition(), c.secondCaret);
        QTest::keyClicks(e, c.secondTyped);
        EXPECT_EQ(e->text().toStdString(), c.secondShown);
    }
}

TEST(DateEditTypingTest, YearsBefore1900OrAfter2099AreRefusedAsNotADate)
{
    const struct
    {
        const char *typed;
        const char *refused; // the text the message quotes; null: taken
        QDate date;
    } cases[] = {
        {"01/01/1899", "01/01/1899", {}},
        {"31121899", "31121899", {}},
        {"01/01/2100", "01/01/2100", {}},
        {"01/11/5112", "01/11/5112", {}},
        {"01/01/1900", nullptr, QDate(1900, 1, 1)},
        {"31122099", nullptr, QDate(2099, 12, 31)},
    };
    DateAndAnotherField w;
    auto *e = w.e;
    auto *other = w.other;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        testing_support::DialogScript script;
        if (c.refused)
            script.Ok();
        e->SetDate(QDate(2016, 8, 26));
        other->setFocus(Qt::TabFocusReason);
        e->setFocus(Qt::TabFocusReason);
        ProcessEvents();
        ASSERT_EQ(e->selectedText(), QStringLiteral("26/08/2016"));
        QTest::keyClicks(e, c.typed);
        EXPECT_EQ(e->Date(), c.date);
        other->setFocus(Qt::TabFocusReason);
        ProcessEvents();
        if (c.refused) {
            EXPECT_EQ(script.Texts(),
                QStringList(QStringLiteral("\"%1\" não é uma data válida.").arg(c.refused)));
            EXPECT_TRUE(e->hasFocus()) << "the operator is sent back to correct it";
        } else {
            EXPECT_TRUE(script.Texts().isEmpty());
            EXPECT_EQ(e->Text(), c.date.toString(QStringLiteral("dd/MM/yyyy")));
        }
    }
    EXPECT_EQ(e->Calendar()->minimumDate(), QDate(1900, 1, 1));
    EXPECT_EQ(e->Calendar()->maximumDate(), QDate(2099, 12, 31));
}

TEST(DateEditTypingTest, EmptyOrPartlyTypedDatesAndSelectionsTakeTypingAsBefore)
{
    QWidget host;
    auto *e = new ui::TDateEdit(&host);
    (new QVBoxLayout(&host))->addWidget(e);
    host.show();
    ProcessEvents();
    e->setFocus(Qt::MouseFocusReason);
    QTest::keyClicks(e, "7/9/25");
    EXPECT_EQ(e->text(), QStringLiteral("7/9/25"));

    // Tabbing in selects the whole date: typing replaces it at once.
    e->SetDate(QDate(2024, 3, 15));
    e->selectAll();
    QTest::keyClicks(e, "0105");
    EXPECT_EQ(e->text(), QStringLiteral("0105"));
}

} // namespace
