#pragma once
// Base of every window: a dialog with the classic form behaviours the
// windows rely on (Tag, modal result, key preview, active control, tab
// order moves, default and cancel buttons, show/close handlers).
#include "platform/ui/Dialogs.h"

#include <QAbstractButton>
#include <QDialog>
#include <QPointer>
#include <functional>

class QScrollArea;

namespace ui {

class TForm;

// Key-press handler of a form: the sender and the typed character, which
// the handler may clear (QChar()) so the focused control never sees it.
using KeyPressHandler = std::function<void(QObject *sender, QChar &key)>;

// What a test does when a given window class is shown modally.
using ModalHook = std::function<int(TForm &form)>;

class TForm : public QDialog
{
    Q_OBJECT
public:
    explicit TForm(QWidget *parent = nullptr);
    ~TForm() override;

    int Tag() const { return m_tag; }
    void SetTag(int tag) { m_tag = tag; }

    QString Caption() const { return windowTitle(); }
    void SetCaption(const QString &caption) { setWindowTitle(caption); }

    // Shows the window modally and returns its modal result.
    int ShowModal();
    // A single fixed border: the window keeps the size it has now. Data-entry
    // forms have nothing that grows, and window managers draw a resize handle
    // (a strip under the last row) on a resizable dialog. Whatever its size,
    // a shown window grows to the room its controls need (a larger font) and
    // never beyond its screen's available area: there its controls scroll,
    // a row of buttons at its foot staying in view.
    void SetFixedBorder() { setFixedSize(size()); }
    bool IsModal() const { return m_modal; }
    int ModalResult() const { return m_modalResult; }
    // While modal, a result other than mrNone closes the window once the
    // current handler has returned (a handler may still reset it).
    void SetModalResult(int result);
    // Closes the window (close query and close handlers run; a modal window
    // ends with mrCancel unless a result was set).
    void Close();

    bool KeyPreview() const { return m_keyPreview; }
    void SetKeyPreview(bool on) { m_keyPreview = on; }
    KeyPressHandler OnKeyPress() const { return m_onKeyPress; }
    void SetOnKeyPress(KeyPressHandler handler) { m_onKeyPress = std::move(handler); }

    QWidget *ActiveControl() const;
    void SetActiveControl(QWidget *control);
    // Moves the focus to the next (or previous) control after `current` in
    // tab order, wrapping around; `tabStopsOnly` skips controls that are
    // not tab stops.
    void SelectNext(QWidget *current, bool forward = true, bool tabStopsOnly = true);

    // Buttons that take Enter (default) and Esc (cancel) anywhere on the form.
    void SetDefaultButton(QAbstractButton *button) { m_defaultButton = button; }
    void SetCancelButton(QAbstractButton *button) { m_cancelButton = button; }
    // Clicking `button` sets the form's modal result before its own handler.
    void SetButtonModalResult(QAbstractButton *button, int result);

    // Delivers a key to the key-preview handler as the form would; returns
    // true when the key was consumed.
    bool DispatchKeyPreview(QObject *sender, QChar &key);

protected:
    // Window event handlers; each runs inside the handler guard.
    virtual void FormShow() {}
    virtual void FormActivate() {}
    virtual void FormCloseQuery(bool &canClose) { Q_UNUSED(canClose) }
    virtual void FormClose() {}

    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;
    void done(int result) override;

private:
    void checkModalClose();
    bool runCloseQuery();
    bool fitToScreen();
    void putClientAreaInScrollArea();

    int m_tag = 0;
    int m_modalResult = mrNone;
    bool m_modal = false;
    bool m_closeCheckPending = false;
    bool m_keyPreview = false;
    KeyPressHandler m_onKeyPress;
    QPointer<QAbstractButton> m_defaultButton;
    QPointer<QAbstractButton> m_cancelButton;
    // Set once the window's controls needed more room than its screen has.
    QPointer<QScrollArea> m_clientScroll;
    int m_buttonRowHeight = 0;
};

// True once the form's destructor has started: components owned by a form
// check it before they touch their owner from their own destructor.
bool IsFormDestroying(const QObject *form);
inline constexpr char kDestroyingProperty[] = "tramela_form_destroying";

// Registers what happens when a window whose class name (as written in the
// code, e.g. "TFrmLocalizarPaciente") is shown modally. The hook runs after
// the window's show handler; its return value is the modal result unless
// the window set one itself.
void SetModalHook(const QString &className, ModalHook hook);
void ClearModalHooks();
// Called for a modal window that has no hook; by default (nullptr) the
// window runs its real modal loop. Tests install a handler that fails.
void SetUnhookedModal(ModalHook handler);

// Runs `handler` (through the guard) when `control` loses the focus to
// another control (not when its window merely goes inactive).
void OnExit(QWidget *control, QObject *context, std::function<void()> handler);
// Same, when `control` receives the focus.
void OnEnter(QWidget *control, QObject *context, std::function<void()> handler);

// Character code that a key event stands for in key-press handlers
// (Enter is '\r', Ctrl+Enter '\n', Esc 27, Backspace 8); null for keys
// with no character.
QChar KeyChar(const class QKeyEvent &event);

} // namespace ui
