// The real file dialogs (the test main's script taken away): what the operator types,
// what the dialog asks and which path it gives back. A timer plays the
// operator: it types a name into the open dialog and accepts it; any
// question the dialog raises on top is recorded and answered "No".
#include "platform/ui/Dialogs.h"
#include "tests/support/DialogScript.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

struct Operator
{
    QStringList questions; // texts of the boxes the dialog showed on top
    bool sawDialog = false;
};

// Types `name` into the next file dialog and accepts it.
void TypeAndAccept(const QString &name, Operator &op)
{
    QTimer::singleShot(0, [name, &op] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog) {
            // Not up yet: try again at the next turn of the loop.
            TypeAndAccept(name, op);
            return;
        }
        op.sawDialog = true;
        auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(edit, nullptr);
        edit->setText(name);
        // A question raised by the accept runs its own loop: answer it there.
        const auto answer = [&op] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (box) {
                op.questions << box->text();
                if (QAbstractButton *no = box->button(QMessageBox::No))
                    no->click();
                else
                    box->reject();
            }
        };
        QTimer::singleShot(50, dialog, answer);
        QTimer::singleShot(200, dialog, answer);
        static_cast<QDialog *>(dialog)->accept(); // QFileDialog's own accept checks the name
        if (dialog->isVisible())
            dialog->reject();
    });
}

ui::FileRequest Request(ui::FileDialogKind kind, const QString &folder)
{
    ui::FileRequest r;
    r.kind = kind;
    r.caption = QStringLiteral("Cópia");
    r.initialDir = folder;
    r.fileName = QStringLiteral("Tramela.bkp");
    r.filter = QStringLiteral("Copia Segurança (*.bkp)");
    r.defaultExt = QStringLiteral("bkp");
    return r;
}

void WriteFile(const QString &path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("antigo");
}

} // namespace

TEST(RealFileDialog, OpenAddsTheDefaultExtensionToATypedName)
{
    testing_support::RealDialogs real; // the test main scripts dialogs otherwise
    QTemporaryDir dir;
    WriteFile(dir.filePath(QStringLiteral("Tramela.bkp")));
    Operator op;
    TypeAndAccept(QStringLiteral("Tramela"), op);
    const QString chosen = ui::OpenFileName(Request(ui::FileDialogKind::Open, dir.path()));
    EXPECT_TRUE(op.sawDialog);
    EXPECT_EQ(op.questions, QStringList());
    EXPECT_EQ(chosen, dir.filePath(QStringLiteral("Tramela.bkp")));
}

TEST(RealFileDialog, OpenRefusesAFileThatDoesNotExist)
{
    testing_support::RealDialogs real; // the test main scripts dialogs otherwise
    QTemporaryDir dir;
    Operator op;
    TypeAndAccept(QStringLiteral("outro.bkp"), op);
    const QString chosen = ui::OpenFileName(Request(ui::FileDialogKind::Open, dir.path()));
    EXPECT_TRUE(op.sawDialog);
    EXPECT_EQ(op.questions.size(), 1);
    EXPECT_EQ(chosen, QString());
}

TEST(RealFileDialog, SaveReplacesWithoutAQuestionOnlyWhenTheCallerSaysSo)
{
    testing_support::RealDialogs real; // the test main scripts dialogs otherwise
    QTemporaryDir dir;
    const QString existing = dir.filePath(QStringLiteral("Tramela.bkp"));
    WriteFile(existing);
    {
        Operator op;
        TypeAndAccept(QStringLiteral("Tramela"), op);
        ui::FileRequest r = Request(ui::FileDialogKind::Save, dir.path());
        r.confirmOverwrite = false;
        EXPECT_EQ(ui::SaveFileName(r), existing);
        EXPECT_TRUE(op.sawDialog);
        EXPECT_EQ(op.questions, QStringList());
    }
    {
        // The default asks; "No" keeps the dialog open and nothing is chosen.
        Operator op;
        TypeAndAccept(QStringLiteral("Tramela.bkp"), op);
        EXPECT_EQ(ui::SaveFileName(Request(ui::FileDialogKind::Save, dir.path())), QString());
        EXPECT_EQ(op.questions.size(), 1);
    }
}
