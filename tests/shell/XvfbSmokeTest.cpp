// The built program on a real X server: the title bars a user sees.
// Offscreen rendering never shows what the X11 platform adds to a title,
// so this starts the program file itself under Xvfb and reads the titles
// back from the server.
#include "datastore/Dados.h"
#include "platform/sys/ProgramFolder.h"
#include "shell/Principal.h"
#include "shell/Startup.h"
#include "tests/support/Fixtures.h"
#include "tests/support/RegistroUnico.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace testing_support;

namespace {

QString run(const QString &program, const QStringList &args, const QProcessEnvironment &env)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    if (!p.waitForFinished(10000)) {
        p.kill();
        p.waitForFinished();
        return {};
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

// An X server of its own on the first free display.
class Xvfb
{
public:
    Xvfb()
    {
        m_server.setProgram(QStringLiteral("Xvfb"));
        m_server.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                               QStringLiteral("0"), QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                               QStringLiteral("tcp")});
        m_server.start();
        if (!m_server.waitForStarted(10000))
            return;
        QDeadlineTimer deadline(30000);
        QByteArray out;
        while (!out.contains('\n') && !deadline.hasExpired() && m_server.state() == QProcess::Running) {
            m_server.waitForReadyRead(200);
            out += m_server.readAllStandardOutput();
        }
        if (out.contains('\n'))
            m_display = QStringLiteral(":") + QString::fromLatin1(out.trimmed());
    }
    ~Xvfb()
    {
        m_server.terminate();
        if (!m_server.waitForFinished(5000)) {
            m_server.kill();
            m_server.waitForFinished();
        }
    }
    QString Display() const { return m_display; }

private:
    QProcess m_server;
    QString m_display;
};

class XvfbSmoke : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()
            || QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()
            || QStandardPaths::findExecutable(QStringLiteral("xprop")).isEmpty())
            FAIL() << "Xvfb, xdotool and xprop are needed (tools/setup.sh installs them)";
        env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.remove(QStringLiteral("QT_QPA_FONTDIR"));
    }
    void TearDown() override
    {
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished();
        }
    }

    // Ids of the mapped windows whose title matches.
    QStringList windows(const QString &pattern)
    {
        return run(QStringLiteral("xdotool"),
                   {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), pattern},
                   env)
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    QString waitForWindow(const QString &pattern)
    {
        QDeadlineTimer deadline(60000);
        while (!deadline.hasExpired()) {
            const QStringList ids = windows(pattern);
            if (!ids.isEmpty())
                return ids.first();
            QThread::msleep(200);
        }
        return {};
    }

    // The title as the server holds it (what a window manager draws).
    QString title(const QString &id)
    {
        const QString out = run(QStringLiteral("xprop"),
                                {QStringLiteral("-id"), id, QStringLiteral("_NET_WM_NAME")}, env);
        static const QRegularExpression value(QStringLiteral("= \"(.*)\"\\s*$"));
        const auto m = value.match(out);
        return m.hasMatch() ? m.captured(1) : out;
    }

    TempProgramFolder folder;
    QProcessEnvironment env;
    QProcess program;
};

TEST_F(XvfbSmoke, MainWindowAndCounterWindowShowTheirExactTitles)
{
    // A settings record with the pharmacy's CNPJ, so the counter window opens;
    // and where the counter button sits in the main window.
    QPoint botao;
    {
        TDm::SetArguments({});
        CriaJanelas();
        testing_support::EditaRegistroUnico(Dm->TbConfig);
        Dm->TbConfigCNPJ_Farmacia->SetAsString(QStringLiteral("11222333000181"));
        Dm->TbConfigRazao_Social_Farmacia->SetAsString(QStringLiteral("FARMACIA TESTE"));
        Dm->TbConfig->Post();
        auto *button = FrmPrincipal->findChild<QToolButton *>(QStringLiteral("ToolButton5"));
        ASSERT_NE(button, nullptr);
        FrmPrincipal->show();
        ProcessEvents();
        botao = button->mapTo(FrmPrincipal, button->rect().center());
        FrmPrincipal->hide();
        DestroiJanelas();
        TDm::ResetArguments();
    }
    const QString exe = folder.File(QStringLiteral("tramela"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(TRAMELA_BINARY_DIR "/tramela"), exe));
    QFile::setPermissions(exe, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    Xvfb x;
    ASSERT_FALSE(x.Display().isEmpty()) << "Xvfb did not start";
    env.insert(QStringLiteral("DISPLAY"), x.Display());
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(folder.Path());
    program.start(exe, {});
    ASSERT_TRUE(program.waitForStarted(10000));

    const QString principal = waitForWindow(QStringLiteral("^Tramela - Software Autorizador"));
    ASSERT_FALSE(principal.isEmpty()) << "the main window never appeared";
    const QString titulo = title(principal);
    EXPECT_TRUE(QRegularExpression(
                    QStringLiteral("^Tramela - Software Autorizador da Farmácia Popular - versão \\d+\\.\\d+\\.\\d+$"))
                    .match(titulo)
                    .hasMatch())
        << titulo.toStdString();

    run(QStringLiteral("xdotool"),
        {QStringLiteral("mousemove"), QStringLiteral("--window"), principal, QString::number(botao.x()),
         QString::number(botao.y()), QStringLiteral("click"), QStringLiteral("1")},
        env);
    const QString balcao = waitForWindow(QStringLiteral("^Farmácia Popular - Fazer Autorização"));
    ASSERT_FALSE(balcao.isEmpty()) << "the counter window never appeared";
    EXPECT_EQ(title(balcao), QStringLiteral("Farmácia Popular - Fazer Autorização"));
}

} // namespace
