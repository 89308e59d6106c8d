// Qt's own words in Portuguese: the widget file dialog and the right-click
// menu of a text field, as the operator sees them (the test program loads
// Qt's translation at start as the program does).
#include "platform/ui/Edit.h"
#include "platform/ui/QtTexts.h"
#include "tests/support/Fixtures.h"

#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using testing_support::ProcessEvents;

// Strips accelerator markers, so "&Salvar" compares as "Salvar".
QString plain(QString text)
{
    return text.remove(QLatin1Char('&'));
}

TEST(QtTextsTest, TheWidgetFileDialogSpeaksPortuguese)
{
    // Fails early and names the folder searched, since every text below depends on the translation
    // being loaded.
    ASSERT_TRUE(ui::LoadQtTranslations()) << "no qtbase_pt_BR in " << ui::QtTranslationsFolder().toStdString();
    QTemporaryDir dir;
    QFileDialog dialog(nullptr, QStringLiteral("Gravar"), dir.path(), QStringLiteral("Arquivo Texto (*.txt)"));
    // Forces Qt's widget dialog, whose children carry the object names looked up below.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.show();
    ProcessEvents();
    const auto label = [&](const char *name) {
        auto *l = dialog.findChild<QLabel *>(QLatin1String(name));
        return l ? plain(l->text()) : QStringLiteral("<none>");
    };
    EXPECT_EQ(label("lookInLabel"), QStringLiteral("Procurar em:"));
    EXPECT_EQ(label("fileNameLabel"), QStringLiteral("Nome do arquivo:"));
    EXPECT_EQ(label("fileTypeLabel"), QStringLiteral("Arquivos do tipo:"));
    auto *buttons = dialog.findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
    ASSERT_NE(buttons, nullptr);
    QStringList texts;
    for (QAbstractButton *b : buttons->buttons())
        texts << plain(b->text());
    // Sorted, so the platform's button order does not matter.
    texts.sort();
    EXPECT_EQ(texts, QStringList({QStringLiteral("Cancelar"), QStringLiteral("Salvar")}));
    dialog.reject();
}

TEST(QtTextsTest, TheRightClickMenuOfAFieldSpeaksPortuguese)
{
    ui::TEdit edit;
    edit.setText(QStringLiteral("MARIA"));
    edit.show();
    ProcessEvents();
    // A mouse context-menu event at local point (5,5), with the matching global point.
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), edit.mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(&edit, &event);
    ProcessEvents();
    // The field's menu pops up and waits for the operator: read it and close it.
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr) << "no menu on the right click";
    QStringList shown;
    for (QAction *a : menu->actions())
        if (!a->isSeparator())
            shown << plain(a->text()).section(QLatin1Char('\t'), 0, 0);
    // Closed before the expectation, so a mismatch still leaves no popup open for later tests.
    menu->close();
    ProcessEvents();
    EXPECT_EQ(shown, QStringList({QStringLiteral("Desfazer"), QStringLiteral("Refazer"), QStringLiteral("Recortar"),
                         QStringLiteral("Copiar"), QStringLiteral("Colar"), QStringLiteral("Excluir"),
                         QStringLiteral("Selecionar tudo")}));
}

} // namespace
