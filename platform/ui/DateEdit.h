#pragma once
// Date picker: an edit showing "dd/mm/yyyy" with a drop-down calendar.
// It may be empty. Typed dates may use one or two digits for day and month
// and two or four for the year ("5/3/24", "050324", "05/03/2024"); a
// two-digit year falls in the hundred years starting at Epoch() (1950:
// 50-99 are 1950-1999, 00-49 are 2000-2049). The edit's dates lie in the
// years 1900 to 2099; a date outside them is refused as not a date.
// Entering the edit, by Tab, Enter or a click, selects the whole date, so
// what is typed replaces it; a date typed in full with its four-digit year
// is shown in the standard form at once. A click into the edit that already has the
// focus places the caret, and digits typed then replace the date digit by
// digit from the caret, the separators stepped over, up to the date's last
// digit; a caret after the last digit starts at the day.
#include <QDate>
#include <QDateTime>
#include <QLineEdit>

class QCalendarWidget;

namespace ui {

class TDateEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit TDateEdit(QWidget *parent = nullptr);

    // The date shown; null when the edit is empty or does not hold a date
    // of the years it takes.
    QDate Date() const;
    // A null date empties the edit.
    void SetDate(const QDate &date);
    // The date at midnight, local time (null when empty).
    QDateTime DateTime() const;

    // The text as shown ("05/03/2024", or "" when empty).
    QString Text() const { return text(); }
    // Shows a typed form of a date in the standard form; a text that is not
    // a date is kept as it is (Date() is then null).
    void SetText(const QString &text);
    void Clear() { SetText(QString()); }
    bool IsEmpty() const { return text().trimmed().isEmpty(); }

    int Epoch() const { return m_epoch; }
    void SetEpoch(int year) { m_epoch = year; }

    // Reads a typed date; null when it is not one.
    static QDate Parse(const QString &text, int epoch = 1950);
    // The first and last dates the edit takes.
    static QDate MinDate() { return QDate(1900, 1, 1); }
    static QDate MaxDate() { return QDate(2099, 12, 31); }

    // Opens the calendar (also the button at the right and Alt+Down); the
    // year of its navigation bar shows the year label and prompt in force
    // (Intl.h).
    void DropDown();
    QCalendarWidget *Calendar() const { return m_calendar; }

signals:
    // A date was chosen in the calendar.
    void DateChosen(const QDate &date);

protected:
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void normalise(bool complain);
    // Typing over a filled date; true when the key was taken.
    bool overwrite(QKeyEvent *event);
    void showTypedDate(QKeyEvent *event);
    void applyTexts();

    int m_epoch = 1950;
    // Digits typed over the date have reached its last digit: the next ones
    // are dropped until the caret or the text is moved some other way.
    bool m_filledToEnd = false;
    bool m_overwriting = false;
    // The focus came in by a click whose press has not arrived yet.
    bool m_clickEntering = false;
    // The press that brought the focus in selected the date: the rest of
    // that click leaves the selection alone.
    bool m_holdSelection = false;
    QWidget *m_popup = nullptr;
    QCalendarWidget *m_calendar = nullptr;
};

} // namespace ui
