// The separate scanning program's window on a real X server (Xvfb): found
// by its exact title and closed by the close request; on the offscreen
// platform of the other tests there is no window list and none is found.
#include "platform/sys/Desktop.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

TEST(JanelaX11, VekScannerWindowFoundAndClosedOnARealXServer)
{
    EXPECT_EQ(sys::FindTopLevelWindow(QStringLiteral("VekScanner")), 0u); // offscreen: none
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        GTEST_FAIL() << "Xvfb is needed (tools/setup.sh installs it)";
    QProcess servidor;
    servidor.start(QStringLiteral("Xvfb"),
        {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
            QStringLiteral("0"), QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"),
            QStringLiteral("tcp")});
    ASSERT_TRUE(servidor.waitForStarted(10000));
    QByteArray saida;
    QDeadlineTimer prazo(30000);
    while (!saida.contains('\n') && !prazo.hasExpired() && servidor.state() == QProcess::Running) {
        servidor.waitForReadyRead(200);
        saida += servidor.readAllStandardOutput();
    }
    ASSERT_TRUE(saida.contains('\n')) << "Xvfb did not start";
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(
        QStringLiteral("DISPLAY"), QStringLiteral(":") + QString::fromLatin1(saida.trimmed()));
    QProcess janela;
    janela.setProcessEnvironment(env);
    janela.start(QStringLiteral(JANELA_X11), {});
    ASSERT_TRUE(janela.waitForFinished(60000));
    const QString texto = QString::fromUtf8(janela.readAllStandardOutput());
    servidor.terminate();
    servidor.waitForFinished(5000);
    EXPECT_EQ(texto, QStringLiteral("achada sim\noutra nao\nfechada sim sim\n"))
        << QString::fromUtf8(janela.readAllStandardError()).toStdString();
}
