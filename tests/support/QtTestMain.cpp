// gtest main for tests that need Qt: offscreen platform, one application
// object for the whole run, Portuguese locale, and modal windows that no
// test expected fail instead of blocking.
#include "platform/ui/Form.h"

#include <QApplication>
#include <QLocale>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_QPA_FONTDIR"))
        qputenv("QT_QPA_FONTDIR", "/usr/share/fonts/truetype/dejavu");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    ui::SetUnhookedModal([](ui::TForm &form) {
        ADD_FAILURE() << "window shown modally with no hook: " << form.metaObject()->className();
        return int(ui::mrCancel);
    });
    return RUN_ALL_TESTS();
}
