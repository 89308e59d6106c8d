// gtest main for tests that need Qt: offscreen platform, one application
// object for the whole run, Portuguese locale, and modal windows that no
// test expected fail instead of blocking.
#include "platform/ui/Form.h"
#include "platform/ui/QtTexts.h"
#include "tests/support/DialogScript.h"
#include "tests/support/TelaDoFilho.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <csignal>
#include <unistd.h>
#include <QLocale>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    // As in the program: a peer that closes a connection is an error of the
    // call, never a signal that kills the process.
    signal(SIGPIPE, SIG_IGN);
    if (qEnvironmentVariableIsEmpty("QT_QPA_FONTDIR"))
        qputenv("QT_QPA_FONTDIR", "/usr/share/fonts/truetype/dejavu");
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        // Qt wants a private runtime folder; CI runs as root without one.
        const QByteArray dir = QDir::tempPath().toUtf8() + "/tramela-runtime-" + QByteArray::number(getuid());
        QDir().mkpath(QString::fromUtf8(dir));
        QFile::setPermissions(QString::fromUtf8(dir), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", dir);
    }
    // A test may start its own program again on an offscreen screen of a
    // given size ("offscreen:configfile=..."); anything else runs on an
    // offscreen screen of a usual desktop, 1280 x 1024: the platform's own
    // 800 x 600 is smaller than the windows are made for, and a window
    // never takes more than its screen.
    // The file is this process's own (its children, which it outlives,
    // read it too): no other test program can replace or remove it while
    // this one starts.
    QString tela;
    if (!qgetenv("QT_QPA_PLATFORM").startsWith("offscreen:")) {
        tela = qEnvironmentVariable("XDG_RUNTIME_DIR")
            + QStringLiteral("/tramela-tela-%1.json").arg(::getpid());
        if (testing_support::GravaTela(tela, 1280, 1024))
            qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + tela.toLocal8Bit());
        else
            tela.clear(); // the platform's own screen, then
    }
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    // As the program does at start: Qt's own words in Portuguese.
    ui::LoadQtTranslations();
    ui::SetUnhookedModal([](ui::TForm &form) {
        ADD_FAILURE() << "window shown modally with no hook: " << form.metaObject()->className()
                      << " [" << form.windowTitle().toStdString() << "]";
        return int(ui::mrCancel);
    });
    // Message boxes and file dialogs no test scripted fail it instead of
    // waiting for an operator.
    testing_support::InstallUnscriptedDialogs();
    const int resultado = RUN_ALL_TESTS();
    if (!tela.isEmpty())
        QFile::remove(tela);
    return resultado;
}
