#pragma once
// Every message box, question and file dialog of the program goes through
// here, so tests can answer them from a script and read back what was shown.
#include <QString>
#include <QStringList>
#include <memory>

namespace ui {

enum class Icon { None, Warning, Error, Information, Question };

// Button set bits.
enum Button : unsigned {
    btOk = 1u << 0,
    btCancel = 1u << 1,
    btYes = 1u << 2,
    btNo = 1u << 3,
    btAbort = 1u << 4,
    btRetry = 1u << 5,
    btIgnore = 1u << 6,
};

// Results of modal windows and dialogs (the values follow the classic
// modal-result numbering so stored/tested numbers stay meaningful).
enum ModalResult : int {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7,
    mrClose = 8,
};

struct MessageRequest
{
    QString caption;
    QString text;
    Icon icon = Icon::None;
    unsigned buttons = btOk;
    int defaultResult = mrNone; // mrNone: the first button
};

enum class FileDialogKind { Open, Save, Directory };

struct FileRequest
{
    FileDialogKind kind = FileDialogKind::Open;
    QString caption;
    QString initialDir;
    QString fileName;   // proposed name
    QString filter;     // "Cópia de Segurança (*.bkp);;Todos (*)"
    QString defaultExt; // without the dot: added to a typed name that has none
    // Save dialogs: ask before replacing an existing file. Open dialogs
    // always require an existing file.
    bool confirmOverwrite = true;
};

// Where dialogs end up: real Qt boxes in the program, a script in tests.
class DialogBackend
{
public:
    virtual ~DialogBackend() = default;
    virtual int message(const MessageRequest &request) = 0;
    // The chosen path, or an empty text when cancelled.
    virtual QString file(const FileRequest &request) = 0;
};

// Installs a backend (not owned); nullptr restores the real Qt dialogs.
void SetDialogBackend(DialogBackend *backend);

// The application title used as caption of plain boxes ("Tramela").
QString ApplicationTitle();
void SetApplicationTitle(const QString &title);

int ShowDialog(const MessageRequest &request);

// Plain box: application title, no icon, OK.
void ShowMessage(const QString &text);

// Typed box with the standard Portuguese caption of its kind
// ("Aviso", "Erro", "Informação", "Confirmação").
int MessageDlg(const QString &text, Icon icon, unsigned buttons, int defaultResult = mrNone);

// Box with a caption of the caller's own.
int MessageBox(const QString &text, const QString &caption, Icon icon, unsigned buttons,
               int defaultResult = mrNone);

// Yes/No confirmation with question icon; true only on Yes.
bool Confirm(const QString &text, int defaultResult = mrNone);

// The default error box of the handler guard: the message alone.
void ShowException(const QString &message);

QString OpenFileName(const FileRequest &request);
QString SaveFileName(const FileRequest &request);
QString SelectDirectory(const QString &caption, const QString &initialDir);

// Portuguese caption of a button ("&Sim", "&Não", "OK", "Cancelar", ...).
QString ButtonCaption(Button button);

} // namespace ui
