#include "platform/ui/Form.h"

#include "platform/ui/Guard.h"
#include "platform/ui/Placement.h"
#include "platform/ui/ThemeColors.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QCloseEvent>
#include <QEventLoop>
#include <QHash>
#include <QKeyEvent>
#include <QRadioButton>
#include <QScrollArea>
#include <QStyle>
#include <QTimer>

namespace ui {

namespace {

QHash<QString, ModalHook> &hooks()
{
    static QHash<QString, ModalHook> h;
    return h;
}

ModalHook &unhooked()
{
    static ModalHook h;
    return h;
}

// Gives forms with key preview the first look at every key typed in them,
// before the focused control.
class KeyPreviewFilter : public QObject
{
public:
    bool eventFilter(QObject *receiver, QEvent *event) override
    {
        if (event->type() == QEvent::KeyRelease) {
            m_event = nullptr;
            return false;
        }
        if (event->type() != QEvent::KeyPress || !receiver->isWidgetType())
            return false;
        auto *widget = static_cast<QWidget *>(receiver);
        // A key the target ignored travels up to its parents: handle it once.
        if (event == m_event && m_first && widget != m_first && widget->isAncestorOf(m_first))
            return false;
        m_event = event;
        m_first = widget;
        auto *form = qobject_cast<TForm *>(widget->window());
        if (!form || !form->KeyPreview())
            return false;
        QChar key = KeyChar(*static_cast<QKeyEvent *>(event));
        if (key.isNull())
            return false;
        return form->DispatchKeyPreview(form, key);
    }

private:
    const QEvent *m_event = nullptr;
    QPointer<QWidget> m_first;
};

void installKeyPreviewFilter()
{
    static KeyPreviewFilter *filter = nullptr;
    if (!filter && qApp) {
        filter = new KeyPreviewFilter;
        filter->setParent(qApp);
        qApp->installEventFilter(filter);
    }
}

class FocusWatcher : public QObject
{
public:
    FocusWatcher(QObject *parent, QEvent::Type type, std::function<void()> handler)
        : QObject(parent), m_type(type), m_handler(std::move(handler))
    {
    }
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != m_type)
            return false;
        auto reason = static_cast<QFocusEvent *>(event)->reason();
        if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason)
            return false;
        // A window being torn down loses its focus widget: no handler runs
        // on half-destroyed controls.
        auto *form = parent() && parent()->isWidgetType()
            ? static_cast<QWidget *>(parent())->window() : nullptr;
        if (IsFormDestroying(form) || IsFormDestroying(parent()))
            return false;
        // A handler that sends the focus back (a refused field) makes the
        // control the focus was heading to lose it at once: that is not an
        // exit of its own, so focus events inside a handler run nothing.
        if (s_depth > 0)
            return false;
        ++s_depth;
        Guard(m_handler);
        --s_depth;
        return false;
    }

private:
    static inline int s_depth = 0;
    QEvent::Type m_type;
    std::function<void()> m_handler;
};

// A button that acts when pressed (a check box or a radio button is a
// value of the form, not one of its closing buttons).
bool isPushButton(const QWidget *widget)
{
    return qobject_cast<const QAbstractButton *>(widget)
        && !qobject_cast<const QCheckBox *>(widget) && !qobject_cast<const QRadioButton *>(widget);
}

// A widget that is a button, or a panel that holds buttons and nothing else.
bool onlyButtons(QWidget *widget)
{
    if (isPushButton(widget))
        return true;
    const QList<QWidget *> inside = widget->findChildren<QWidget *>();
    if (inside.isEmpty())
        return false;
    for (QWidget *w : inside)
        if (!isPushButton(w) && !isPushButton(w->parentWidget()))
            return false;
    return true;
}

bool onlyButtons(QLayoutItem *item)
{
    if (QWidget *w = item->widget())
        return onlyButtons(w);
    QLayout *row = item->layout();
    if (!row)
        return false;
    bool any = false;
    for (int i = 0; i < row->count(); ++i) {
        QLayoutItem *part = row->itemAt(i);
        if (part->spacerItem())
            continue;
        if (!onlyButtons(part))
            return false;
        any = true;
    }
    return any;
}

// The row of buttons at the foot of a form laid out as a column (OK,
// Cancelar, Fechar...), taken out of the column; null when the form ends
// otherwise.
QLayoutItem *takeButtonRow(QLayout *top)
{
    auto *column = qobject_cast<QBoxLayout *>(top);
    if (!column || column->direction() != QBoxLayout::TopToBottom || column->count() < 2)
        return nullptr;
    const int last = column->count() - 1;
    if (!onlyButtons(column->itemAt(last)))
        return nullptr;
    return column->takeAt(last);
}

bool inItem(QLayoutItem *item, QWidget *widget)
{
    if (!item)
        return false;
    if (item->widget())
        return item->widget() == widget;
    QLayout *l = item->layout();
    for (int i = 0; l && i < l->count(); ++i)
        if (inItem(l->itemAt(i), widget))
            return true;
    return false;
}

// What the controls of a window need at least: its layout's minimum, or
// the room its controls placed by hand take.
QSize roomNeeded(const QWidget *window)
{
    if (const QLayout *l = window->layout())
        return l->totalMinimumSize();
    const QRect placed = window->childrenRect();
    return placed.isValid() ? QSize(placed.right() + 1, placed.bottom() + 1) : QSize(0, 0);
}

void giveSize(QWidget *window, const QSize &size)
{
    if (window->minimumSize() == window->maximumSize()) {
        window->setFixedSize(size);
    } else {
        window->setMinimumSize(window->minimumSize().boundedTo(size));
        window->resize(size);
    }
}

bool fitsIn(const QSize &size, const QSize &room)
{
    return size.width() <= room.width() && size.height() <= room.height();
}

} // namespace

QChar KeyChar(const QKeyEvent &event)
{
    switch (event.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Ctrl+Enter types a line feed, as on the classic desktop: it is
        // how a memo takes a new line where Enter moves to the next field.
        return event.modifiers().testFlag(Qt::ControlModifier) ? QChar(10) : QChar(13);
    case Qt::Key_Escape: return QChar(27);
    case Qt::Key_Backspace: return QChar(8);
    case Qt::Key_Tab: return QChar(9);
    default: break;
    }
    const QString text = event.text();
    if (text.isEmpty() || event.modifiers().testFlag(Qt::AltModifier))
        return QChar();
    return text.at(0);
}

TForm::TForm(QWidget *parent) : QDialog(parent)
{
    installKeyPreviewFilter();
    setSizeGripEnabled(false);
    // A greyed-out field or caption still says something (a number to
    // read, a choice not open now): the theme's pale grey would hide it.
    KeepDisabledTextReadable(this);
}

TForm::~TForm()
{
    // Components owned by the form are destroyed after this body has run;
    // this mark (kept on the QObject part, which outlives us) tells them not
    // to call back into the form.
    setProperty(kDestroyingProperty, true);
}

bool IsFormDestroying(const QObject *form)
{
    return form && form->property(kDestroyingProperty).toBool();
}

int TForm::ShowModal()
{
    m_modalResult = mrNone;
    const QString name = QString::fromLatin1(metaObject()->className());
    ModalHook hook = hooks().value(name);
    if (!hook)
        hook = unhooked();
    m_modal = true;
    if (hook) {
        setModal(true);
        show();
        int result = mrNone;
        Guard([&] { result = hook(*this); });
        if (m_modalResult == mrNone)
            m_modalResult = result == mrNone ? mrCancel : result;
        if (isVisible()) {
            if (!runCloseQuery()) {
                // A test hook cannot wait for the operator: the window is
                // hidden anyway, its result stays as set.
            }
            QDialog::done(m_modalResult);
        }
        m_modal = false;
        return m_modalResult;
    }
    const int r = exec();
    m_modal = false;
    Q_UNUSED(r)
    if (m_modalResult == mrNone)
        m_modalResult = mrCancel;
    return m_modalResult;
}

void TForm::SetModalResult(int result)
{
    m_modalResult = result;
    if (m_modal && result != mrNone && !m_closeCheckPending) {
        m_closeCheckPending = true;
        QTimer::singleShot(0, this, [this] { checkModalClose(); });
    }
}

void TForm::checkModalClose()
{
    m_closeCheckPending = false;
    if (!m_modal || m_modalResult == mrNone || !isVisible())
        return;
    if (!runCloseQuery()) {
        m_modalResult = mrNone;
        return;
    }
    QDialog::done(m_modalResult);
}

bool TForm::runCloseQuery()
{
    bool canClose = true;
    Guard([&] { FormCloseQuery(canClose); });
    if (!canClose)
        return false;
    Guard([&] { FormClose(); });
    return true;
}

void TForm::Close() { close(); }

void TForm::done(int result)
{
    if (m_modal && m_modalResult == mrNone)
        m_modalResult = result == QDialog::Accepted ? mrOk : (result == QDialog::Rejected ? mrCancel : result);
    QDialog::done(m_modal ? m_modalResult : result);
}

void TForm::closeEvent(QCloseEvent *event)
{
    if (!runCloseQuery()) {
        event->ignore();
        return;
    }
    if (m_modal && m_modalResult == mrNone)
        m_modalResult = mrCancel;
    QDialog::closeEvent(event);
}

void TForm::showEvent(QShowEvent *event)
{
    if (event->spontaneous()) {
        QDialog::showEvent(event);
        return;
    }
    // Fitted before the window is placed and its show handler centres it,
    // and again in case the handler gave it another size.
    fitToScreen();
    QDialog::showEvent(event);
    Guard([&] { FormShow(); });
    const bool centred = IsCentredOnScreen(this);
    if (fitToScreen() && centred)
        CenterOnScreen(this);
    // Placed partly beyond an edge (to the right of its opener, say): moved in.
    KeepOnScreen(this);
}

bool TForm::fitToScreen()
{
    // A maximised window is the window manager's to fit.
    if (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))
        return false;
    const QSize limit = ClientAreaLimit(this).size();
    if (!m_clientScroll) {
        // Grown to the room its controls need (a larger font), shrunk to
        // the screen; scrolled only when the screen cannot give that room.
        const QSize have = size();
        const QSize need = roomNeeded(this);
        const QSize fitted = have.expandedTo(need).boundedTo(limit);
        if (fitsIn(need, fitted)) {
            if (fitted == have)
                return false;
            giveSize(this, fitted);
            return true;
        }
        putClientAreaInScrollArea();
    }
    // The client area as it was laid out, and a scroll bar where the screen
    // leaves less than that.
    const QSize client = m_clientScroll->widget()->minimumSize();
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_clientScroll);
    QSize size = QSize(client.width(), client.height() + m_buttonRowHeight).boundedTo(limit);
    for (int pass = 0; pass < 2; ++pass) {
        const bool across = client.width() > size.width();
        const bool down = client.height() > size.height() - m_buttonRowHeight - (across ? bar : 0);
        const QSize withBars(client.width() + (down ? bar : 0),
            client.height() + m_buttonRowHeight + (across ? bar : 0));
        size = size.expandedTo(withBars).boundedTo(limit);
    }
    const bool changed = size != this->size();
    if (changed || (minimumSize() == maximumSize() && minimumSize() != size))
        giveSize(this, size);
    return changed;
}

void TForm::putClientAreaInScrollArea()
{
    const QSize designed = size();
    QLayout *top = layout();
    QLayoutItem *buttonRow = top ? takeButtonRow(top) : nullptr;
    QMargins margins;
    int spacing = 0;
    auto *client = new QWidget;
    client->setObjectName(QStringLiteral("ClientArea"));
    if (top) {
        margins = top->contentsMargins();
        spacing = qMax(0, top->spacing());
        // The layout moves with the controls it places.
        client->setLayout(top);
    }
    // Controls placed by hand, or outside the layout, go along where they are.
    const QList<QWidget *> children = findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    for (QWidget *child : children) {
        if (child->isWindow() || child == client || inItem(buttonRow, child))
            continue;
        const bool hidden = child->isHidden();
        const QPoint at = child->pos();
        child->setParent(client);
        child->move(at);
        child->setVisible(!hidden);
    }

    m_clientScroll = new QScrollArea(this);
    m_clientScroll->setObjectName(QStringLiteral("ClientScroll"));
    m_clientScroll->setFrameShape(QFrame::NoFrame);
    // Not a stop of its own for Tab or Enter: the controls are.
    m_clientScroll->setFocusPolicy(Qt::NoFocus);
    m_clientScroll->setWidgetResizable(true);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_clientScroll, 1);
    m_buttonRowHeight = 0;
    if (buttonRow) {
        // The margins the row had at the foot of the form.
        auto *foot = new QVBoxLayout;
        foot->setContentsMargins(margins.left(), spacing, margins.right(), margins.bottom());
        if (QLayout *row = buttonRow->layout()) {
            foot->addLayout(row);
        } else {
            foot->addWidget(buttonRow->widget());
            delete buttonRow;
        }
        column->addLayout(foot);
        m_buttonRowHeight = foot->sizeHint().height();
    }
    // The controls keep the room they were laid out in; the view scrolls.
    const QSize laidOut(designed.width(), designed.height() - m_buttonRowHeight);
    client->setMinimumSize(laidOut.expandedTo(client->minimumSizeHint()));
    m_clientScroll->setWidget(client);
    m_clientScroll->show();

    // A control reached by the keyboard (Tab, Enter as Tab, a handler's
    // focus change) is scrolled into view, all of it: ensureWidgetVisible
    // would settle for an edit's text cursor.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        QWidget *client = m_clientScroll ? m_clientScroll->widget() : nullptr;
        if (!client || !now || !client->isAncestorOf(now))
            return;
        const QRect at(now->mapTo(client, QPoint(0, 0)), now->size());
        const int margin = 6;
        m_clientScroll->ensureVisible(at.center().x(), at.center().y(),
            at.width() / 2 + margin, at.height() / 2 + margin);
    });
}

void TForm::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        Guard([&] { FormActivate(); });
}

void TForm::keyPressEvent(QKeyEvent *event)
{
    // Only explicit default/cancel buttons react; a plain form ignores Esc
    // and Enter (unlike QDialog, which would close itself).
    if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
        if (event->key() == Qt::Key_Escape) {
            if (m_cancelButton && m_cancelButton->isEnabled() && m_cancelButton->isVisible())
                m_cancelButton->click();
            event->accept();
            return;
        }
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            if (m_defaultButton && m_defaultButton->isEnabled() && m_defaultButton->isVisible())
                m_defaultButton->click();
            event->accept();
            return;
        }
    }
    QWidget::keyPressEvent(event);
}

bool TForm::DispatchKeyPreview(QObject *sender, QChar &key)
{
    if (!m_keyPreview || !m_onKeyPress)
        return false;
    KeyPressHandler handler = m_onKeyPress;
    Guard([&] { handler(sender, key); });
    return key.isNull();
}

QWidget *TForm::ActiveControl() const
{
    QWidget *w = focusWidget();
    return (w && w != this && isAncestorOf(w)) ? w : nullptr;
}

void TForm::SetActiveControl(QWidget *control)
{
    if (control)
        control->setFocus(Qt::OtherFocusReason);
}

void TForm::SelectNext(QWidget *current, bool forward, bool tabStopsOnly)
{
    QWidget *start = current ? current : this;
    QWidget *w = start;
    for (;;) {
        w = forward ? w->nextInFocusChain() : w->previousInFocusChain();
        if (!w || w == start)
            return;
        if (w == this || !isAncestorOf(w) || w->window() != this)
            continue;
        if (!w->isEnabled() || !w->isVisibleTo(this) || w->focusProxy())
            continue;
        if (tabStopsOnly ? !(w->focusPolicy() & Qt::TabFocus) : w->focusPolicy() == Qt::NoFocus)
            continue;
        w->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return;
    }
}

void TForm::SetButtonModalResult(QAbstractButton *button, int result)
{
    // Connected before the window's own click handler, so that handler can
    // still reset the result.
    QObject::connect(button, &QAbstractButton::clicked, this, [this, result] { SetModalResult(result); });
}

void SetModalHook(const QString &className, ModalHook hook)
{
    if (hook)
        hooks().insert(className, std::move(hook));
    else
        hooks().remove(className);
}

void ClearModalHooks() { hooks().clear(); }

void SetUnhookedModal(ModalHook handler) { unhooked() = std::move(handler); }

void OnExit(QWidget *control, QObject *context, std::function<void()> handler)
{
    control->installEventFilter(new FocusWatcher(context, QEvent::FocusOut, std::move(handler)));
}

void OnEnter(QWidget *control, QObject *context, std::function<void()> handler)
{
    control->installEventFilter(new FocusWatcher(context, QEvent::FocusIn, std::move(handler)));
}

} // namespace ui
