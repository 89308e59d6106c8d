// Writes the right-click menu of an empty text field, as Qt draws it on the
// X display ($DISPLAY) with the environment's theme, to the PNG file named
// on the command line: with Qt's Brazilian Portuguese translation loaded
// ("pt_BR", as the program loads it at start) or without it ("en"). The
// smoke test compares it with the menu the program shows on the screen.
#include "platform/ui/QtTexts.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPixmap>
#include <cstdio>
#include <cstring>
#include <memory>

int main(int argc, char **argv)
{
    if (argc != 3 || (std::strcmp(argv[1], "pt_BR") != 0 && std::strcmp(argv[1], "en") != 0)) {
        std::fprintf(stderr, "usage: tramela_menu_x11 pt_BR|en file.png\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    if (std::strcmp(argv[1], "pt_BR") == 0 && !ui::LoadQtTranslations()) {
        std::fprintf(stderr, "no Qt translation in %s\n", qPrintable(ui::QtTranslationsFolder()));
        return 1;
    }
    QLineEdit field;
    const std::unique_ptr<QMenu> menu(field.createStandardContextMenu());
    menu->adjustSize();
    const QPixmap picture = menu->grab();
    return !picture.isNull() && picture.save(QString::fromLocal8Bit(argv[2]), "PNG") ? 0 : 1;
}
