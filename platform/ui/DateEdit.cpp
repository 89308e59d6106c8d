#include "platform/ui/DateEdit.h"

#include "platform/ui/Dialogs.h"
#include "platform/ui/Intl.h"

#include <QAction>
#include <QCalendarWidget>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace ui {

namespace {

const QString kFormat = QStringLiteral("dd/MM/yyyy");

QIcon calendarIcon()
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(QColor(60, 60, 60));
    p.setBrush(Qt::white);
    p.drawRect(1, 2, 13, 12);
    p.fillRect(2, 3, 12, 3, QColor(180, 40, 40));
    p.setPen(QColor(90, 90, 90));
    for (int y = 8; y <= 12; y += 2)
        for (int x = 3; x <= 12; x += 3)
            p.drawPoint(x, y);
    return QIcon(pm);
}

} // namespace

TDateEdit::TDateEdit(QWidget *parent)
    : QLineEdit(parent)
{
    setMaxLength(10);
    setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9/]{0,10}")), this));
    QAction *drop = addAction(calendarIcon(), QLineEdit::TrailingPosition);
    drop->setToolTip(QStringLiteral("Calendário"));
    connect(drop, &QAction::triggered, this, &TDateEdit::DropDown);

    m_popup = new QWidget(this, Qt::Popup);
    auto *layout = new QVBoxLayout(m_popup);
    layout->setContentsMargins(1, 1, 1, 1);
    m_calendar = new QCalendarWidget(m_popup);
    m_calendar->setLocale(QLocale(QLocale::Portuguese, QLocale::Brazil));
    m_calendar->setGridVisible(true);
    m_calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    m_calendar->setDateRange(MinDate(), MaxDate());
    layout->addWidget(m_calendar);
    connect(m_calendar, &QCalendarWidget::activated, this, [this](const QDate &date) {
        m_popup->hide();
        SetDate(date);
        setFocus(Qt::PopupFocusReason);
        emit DateChosen(date);
    });
    connect(m_calendar, &QCalendarWidget::clicked, m_calendar, &QCalendarWidget::activated);
    // Any move of the caret or change of the text but typing over the date
    // ends a run of typed digits.
    const auto endRun = [this] {
        if (!m_overwriting)
            m_filledToEnd = false;
    };
    connect(this, &QLineEdit::cursorPositionChanged, this, endRun);
    connect(this, &QLineEdit::textChanged, this, endRun);
}

QDate TDateEdit::Parse(const QString &input, int epoch)
{
    const QString text = input.trimmed();
    if (text.isEmpty())
        return {};
    int day = 0, month = 0, year = 0, yearDigits = 0;
    static const QRegularExpression withSlashes(
        QStringLiteral("^(\\d{1,2})/(\\d{1,2})(?:/(\\d{2}|\\d{4}))?$"));
    static const QRegularExpression digitsOnly(QStringLiteral("^(\\d{2})(\\d{2})(\\d{2}|\\d{4})$"));
    QRegularExpressionMatch m = withSlashes.match(text);
    if (!m.hasMatch())
        m = digitsOnly.match(text);
    if (!m.hasMatch())
        return {};
    day = m.captured(1).toInt();
    month = m.captured(2).toInt();
    const QString y = m.captured(3);
    if (y.isEmpty()) {
        year = QDate::currentDate().year();
        yearDigits = 4;
    } else {
        year = y.toInt();
        yearDigits = int(y.size());
    }
    if (yearDigits == 2) {
        const int century = epoch - epoch % 100;
        year += century;
        if (year < epoch)
            year += 100;
    }
    const QDate date(year, month, day);
    return date.isValid() ? date : QDate();
}

QDate TDateEdit::Date() const
{
    // A year outside them is a slip of the keyboard (a year typed into the
    // wrong place, one digit too many or too few), never a date the
    // program deals with.
    const QDate d = Parse(text(), m_epoch);
    return d >= MinDate() && d <= MaxDate() ? d : QDate();
}

void TDateEdit::SetDate(const QDate &date)
{
    setText(date.isValid() ? date.toString(kFormat) : QString());
}

QDateTime TDateEdit::DateTime() const
{
    const QDate d = Date();
    return d.isValid() ? QDateTime(d, QTime(0, 0)) : QDateTime();
}

void TDateEdit::SetText(const QString &value)
{
    const QDate d = Parse(value, m_epoch);
    setText(d.isValid() ? d.toString(kFormat) : value.trimmed());
}

void TDateEdit::normalise(bool complain)
{
    if (IsEmpty()) {
        if (!text().isEmpty())
            setText(QString());
        return;
    }
    const QDate d = Date();
    if (d.isValid()) {
        const QString shown = d.toString(kFormat);
        if (shown != text())
            setText(shown);
        return;
    }
    if (complain) {
        // Told once, through the dialog service; the focus comes back so the
        // operator can correct it.
        const QString typed = text();
        QTimer::singleShot(0, this, [this, typed] {
            if (text() != typed || !isVisible())
                return;
            MessageDlg(
                QStringLiteral("\"%1\" não é uma data válida.").arg(typed), Icon::Error, btOk);
            setFocus(Qt::OtherFocusReason);
            selectAll();
        });
    }
}

void TDateEdit::focusInEvent(QFocusEvent *event)
{
    m_filledToEnd = false;
    // The click's press follows its focus change.
    m_clickEntering = event->reason() == Qt::MouseFocusReason;
    m_holdSelection = false;
    QLineEdit::focusInEvent(event);
}

void TDateEdit::mousePressEvent(QMouseEvent *event)
{
    // A click starts a new run, even one that leaves the caret where it was.
    m_filledToEnd = false;
    const bool entering = m_clickEntering;
    m_clickEntering = false;
    if (entering && event->button() == Qt::LeftButton
        && !(event->modifiers() & Qt::ShiftModifier)) {
        // Coming from another field, the operator means a new date: the
        // whole date is selected, as by Tab, so the digits typed replace it
        // instead of overwriting a part of it from wherever the click fell.
        selectAll();
        m_holdSelection = true;
        event->accept();
        return;
    }
    QLineEdit::mousePressEvent(event);
}

void TDateEdit::mouseMoveEvent(QMouseEvent *event)
{
    if (m_holdSelection) {
        event->accept();
        return;
    }
    QLineEdit::mouseMoveEvent(event);
}

void TDateEdit::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_holdSelection) {
        m_holdSelection = false;
        event->accept();
        return;
    }
    QLineEdit::mouseReleaseEvent(event);
}

void TDateEdit::focusOutEvent(QFocusEvent *event)
{
    m_clickEntering = false;
    m_holdSelection = false;
    QLineEdit::focusOutEvent(event);
    if (event->reason() != Qt::PopupFocusReason && event->reason() != Qt::ActiveWindowFocusReason)
        normalise(true);
}

void TDateEdit::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Down && event->modifiers() & Qt::AltModifier)
        || event->key() == Qt::Key_F4) {
        DropDown();
        return;
    }
    if (overwrite(event))
        return;
    QLineEdit::keyPressEvent(event);
    showTypedDate(event);
}

void TDateEdit::showTypedDate(QKeyEvent *event)
{
    // A date typed in full (four-digit year) is shown in the standard form
    // at once: a later click into it then finds the date's own places, and
    // digits typed there overwrite them. Nothing more goes in after it.
    static const QRegularExpression whole(QStringLiteral("^(?:\\d{1,2}/\\d{1,2}/\\d{4}|\\d{8})$"));
    const QString typed = event->text();
    if (typed.size() != 1 || !typed.at(0).isDigit() || cursorPosition() != text().size()
        || !whole.match(text()).hasMatch())
        return;
    const QDate d = Date();
    if (!d.isValid())
        return;
    m_overwriting = true;
    setText(d.toString(kFormat));
    m_overwriting = false;
    m_filledToEnd = true;
}

bool TDateEdit::overwrite(QKeyEvent *event)
{
    // A filled date has no room for another character: a digit typed into
    // it replaces the one at the caret and the separators are stepped over,
    // as a date picker does, so the operator types a new date over the old
    // one without selecting it first. The digits stop at the date's last
    // one: going on at the day would garble the part typed first.
    const QString typed = event->text();
    if (isReadOnly() || hasSelectedText() || typed.size() != 1
        || (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
        return false;
    const QChar c = typed.at(0);
    const QString shown = text();
    if ((!c.isDigit() && c != QLatin1Char('/')) || shown.size() < maxLength())
        return false;
    const QChar separator = QLatin1Char('/');
    int pos = cursorPosition();
    if (pos >= shown.size()) {
        if (m_filledToEnd)
            return true; // the typed date is complete: nothing more goes in
        pos = 0; // a caret left after the last digit: the new date starts at the day
    }
    if (c == separator) {
        // A typed separator only moves on to the next part; right after a
        // digit that already stepped over one, it does nothing.
        if (shown.at(pos) == separator) {
            m_overwriting = true;
            setCursorPosition(pos + 1);
            m_overwriting = false;
        }
        return true;
    }
    if (shown.at(pos) == separator)
        ++pos;
    if (pos >= shown.size())
        return true;
    m_overwriting = true;
    setSelection(pos, 1);
    insert(QString(c)); // one step of the edit's undo
    if (pos + 1 < shown.size() && text().at(pos + 1) == separator)
        setCursorPosition(pos + 2);
    m_overwriting = false;
    m_filledToEnd = cursorPosition() >= text().size();
    return true;
}

void TDateEdit::DropDown()
{
    const QDate d = Date();
    m_calendar->setSelectedDate(d.isValid() ? d : QDate::currentDate());
    applyTexts();
    m_popup->adjustSize();
    QPoint at = mapToGlobal(QPoint(0, height()));
    if (const QScreen *s = screen()) {
        const QRect area = s->availableGeometry();
        if (at.y() + m_popup->height() > area.bottom())
            at.setY(mapToGlobal(QPoint(0, 0)).y() - m_popup->height());
        at.setX(qBound(area.left(), at.x(), area.right() - m_popup->width()));
    }
    m_popup->move(at);
    m_popup->show();
    m_calendar->setFocus(Qt::PopupFocusReason);
}

void TDateEdit::applyTexts()
{
    // The year of the calendar's navigation bar speaks the texts in force.
    const TwwIntlTexts &t = Intl();
    if (auto *year = m_calendar->findChild<QSpinBox *>(QStringLiteral("qt_calendar_yearedit"))) {
        year->setToolTip(t.YearPrompt);
        year->setAccessibleName(t.YearLabel);
        year->setAccessibleDescription(t.YearPrompt);
    }
    if (auto *button
        = m_calendar->findChild<QToolButton *>(QStringLiteral("qt_calendar_yearbutton"))) {
        button->setToolTip(t.YearLabel);
        button->setAccessibleName(t.YearLabel);
    }
}

} // namespace ui
