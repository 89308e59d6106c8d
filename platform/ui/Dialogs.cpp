/*
 * Routes every message box and file dialog through one function-local backend pointer: when a
 * DialogBackend is installed, requests go to it, otherwise realMessage and realFile build Qt
 * dialogs parented to the active window. The message helpers only choose a caption, icon and
 * button set and funnel into ShowDialog; the file helpers copy the request and force its kind.
 * realMessage maps the button bits to Qt buttons through kButtons and turns the clicked button
 * back into a ModalResult, with a fallback result for a box closed without a click.
 */
#include "platform/ui/Dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

namespace ui {

namespace {

// Returned by reference so SetDialogBackend can assign it; null selects the real Qt dialogs. The
// pointer is not owned, so an installed backend must stay alive while it is installed.
DialogBackend *&backend()
{
    static DialogBackend *current = nullptr;
    return current;
}

// Read as caption of plain boxes and error boxes; SetApplicationTitle overwrites it.
QString &title()
{
    static QString t = QStringLiteral("Tramela");
    return t;
}

struct ButtonInfo
{
    Button button;
    int result;
    QMessageBox::ButtonRole role;
};

// The order of this table is the order the buttons are added to the box, whatever order the
// caller's bits have.
constexpr ButtonInfo kButtons[] = {
    {btYes, mrYes, QMessageBox::YesRole},       {btNo, mrNo, QMessageBox::NoRole},
    {btOk, mrOk, QMessageBox::AcceptRole},      {btCancel, mrCancel, QMessageBox::RejectRole},
    {btAbort, mrAbort, QMessageBox::RejectRole}, {btRetry, mrRetry, QMessageBox::AcceptRole},
    {btIgnore, mrIgnore, QMessageBox::AcceptRole},
};

QMessageBox::Icon qtIcon(Icon icon)
{
    switch (icon) {
    case Icon::Warning: return QMessageBox::Warning;
    case Icon::Error: return QMessageBox::Critical;
    case Icon::Information: return QMessageBox::Information;
    case Icon::Question: return QMessageBox::Question;
    case Icon::None: break;
    }
    return QMessageBox::NoIcon;
}

int realMessage(const MessageRequest &request)
{
    QMessageBox box(qtIcon(request.icon), request.caption, request.text, QMessageBox::NoButton,
                    QApplication::activeWindow());
    // cancelResult is what a box closed without a click returns: Cancel when offered, else No,
    // else OK when OK is the only button.
    int cancelResult = mrNone;
    QPushButton *first = nullptr;
    QPushButton *def = nullptr;
    QHash<QAbstractButton *, int> results;
    for (const auto &info : kButtons) {
        if (!(request.buttons & info.button))
            continue;
        auto *b = box.addButton(ButtonCaption(info.button), info.role);
        results.insert(b, info.result);
        if (!first)
            first = b;
        // A defaultResult that matches no offered button, mrNone included, leaves def null, and
        // the first added button becomes the default.
        if (info.result == request.defaultResult)
            def = b;
        if (info.result == mrCancel || (info.result == mrNo && cancelResult == mrNone)
            || (info.result == mrOk && request.buttons == btOk))
            cancelResult = info.result;
    }
    box.setDefaultButton(def ? def : first);
    box.exec();
    // Can be null or a button not in results; then the fallback result is used.
    auto *clicked = box.clickedButton();
    if (clicked && results.contains(clicked))
        return results.value(clicked);
    // Example: Abort|Retry|Ignore offers no Cancel, no No and no lone OK, so cancelResult stays
    // mrNone and a box closed without a click reports mrCancel.
    return cancelResult == mrNone ? mrCancel : cancelResult;
}

QString realFile(const FileRequest &request)
{
    QWidget *parent = QApplication::activeWindow();
    // The proposed name is joined to the initial directory with a slash; with no directory the
    // name alone is the start path.
    QString start = request.initialDir;
    if (!request.fileName.isEmpty())
        start = start.isEmpty() ? request.fileName : start + QLatin1Char('/') + request.fileName;
    // A directory request uses only the caption and the start path; filter and extension play no
    // part.
    if (request.kind == FileDialogKind::Directory)
        return QFileDialog::getExistingDirectory(parent, request.caption, start);
    QFileDialog dialog(parent, request.caption, start, request.filter);
    if (request.kind == FileDialogKind::Save) {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        // The request's confirmOverwrite flag is the inverse of Qt's DontConfirmOverwrite option.
        dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.confirmOverwrite);
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
    }
    // A name typed without an extension gets the default one, when opening too.
    dialog.setDefaultSuffix(request.defaultExt);
    // An empty text means cancelled, as the DialogBackend::file contract states.
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        return dialog.selectedFiles().constFirst();
    return QString();
}

} // namespace

void SetDialogBackend(DialogBackend *b) { backend() = b; }

QString ApplicationTitle() { return title(); }
void SetApplicationTitle(const QString &t) { title() = t; }

// Single dispatch point for boxes: an installed backend answers instead of a real box, and its
// return value is passed through unchanged.
int ShowDialog(const MessageRequest &request)
{
    if (backend())
        return backend()->message(request);
    return realMessage(request);
}

void ShowMessage(const QString &text)
{
    ShowDialog({ApplicationTitle(), text, Icon::None, btOk, mrNone});
}

// The caption depends only on the icon; Icon::None falls back to the application title.
int MessageDlg(const QString &text, Icon icon, unsigned buttons, int defaultResult)
{
    QString caption;
    switch (icon) {
    case Icon::Warning: caption = QStringLiteral("Aviso"); break;
    case Icon::Error: caption = QStringLiteral("Erro"); break;
    case Icon::Information: caption = QStringLiteral("Informação"); break;
    case Icon::Question: caption = QStringLiteral("Confirmação"); break;
    case Icon::None: caption = ApplicationTitle(); break;
    }
    return ShowDialog({caption, text, icon, buttons, defaultResult});
}

int MessageBox(const QString &text, const QString &caption, Icon icon, unsigned buttons,
               int defaultResult)
{
    return ShowDialog({caption, text, icon, buttons, defaultResult});
}

// Any result but mrYes counts as false, including mrNo from a box closed without a click.
bool Confirm(const QString &text, int defaultResult)
{
    return MessageDlg(text, Icon::Question, btYes | btNo, defaultResult) == mrYes;
}

void ShowException(const QString &message)
{
    ShowDialog({ApplicationTitle(), message, Icon::Error, btOk, mrNone});
}

QString OpenFileName(const FileRequest &request)
{
    // The request is copied so its kind can be forced without touching the caller's object.
    FileRequest r = request;
    r.kind = FileDialogKind::Open;
    return backend() ? backend()->file(r) : realFile(r);
}

QString SaveFileName(const FileRequest &request)
{
    FileRequest r = request;
    r.kind = FileDialogKind::Save;
    return backend() ? backend()->file(r) : realFile(r);
}

QString SelectDirectory(const QString &caption, const QString &initialDir)
{
    FileRequest r;
    r.kind = FileDialogKind::Directory;
    r.caption = caption;
    r.initialDir = initialDir;
    return backend() ? backend()->file(r) : realFile(r);
}

// The ampersand marks the mnemonic letter of the button; a value that is not a single known bit
// gives an empty caption.
QString ButtonCaption(Button button)
{
    switch (button) {
    case btOk: return QStringLiteral("OK");
    case btCancel: return QStringLiteral("Cancelar");
    case btYes: return QStringLiteral("&Sim");
    case btNo: return QStringLiteral("&Não");
    case btAbort: return QStringLiteral("&Abortar");
    case btRetry: return QStringLiteral("&Repetir");
    case btIgnore: return QStringLiteral("&Ignorar");
    }
    return {};
}

} // namespace ui
