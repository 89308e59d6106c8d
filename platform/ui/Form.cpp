#include "platform/ui/Form.h"

#include "platform/ui/Guard.h"
#include "platform/ui/ThemeColors.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QHash>
#include <QKeyEvent>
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
    QDialog::showEvent(event);
    if (!event->spontaneous())
        Guard([&] { FormShow(); });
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
