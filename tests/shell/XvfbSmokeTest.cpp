// The built program on a real X server: the title bars a user sees.
// Offscreen rendering never shows what the X11 platform adds to a title,
// so this starts the program file itself under Xvfb and reads the titles
// back from the server. On a 1024 x 768 screen with a window manager and
// a dark desktop theme, a print preview opens maximised with its whole
// page in view and the tool bar's pictures stand out: read from pictures
// of the screen, pixel by pixel.
#include "datastore/Dados.h"
#include "platform/sys/ProgramFolder.h"
#include "shell/Principal.h"
#include "shell/Startup.h"
#include "tests/support/Fixtures.h"
#include "tests/support/RegistroUnico.h"

#include "tests/support/Contraste.h"
#include "tests/support/Pixels.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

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
// Asks a helper process to end, and ends it if it does not.
void Encerra(QProcess &p)
{
    p.terminate();
    if (!p.waitForFinished(5000)) {
        p.kill();
        p.waitForFinished();
    }
}

class Xvfb
{
public:
    explicit Xvfb(const QString &screen = QStringLiteral("1280x1024x24"))
    {
        m_server.setProgram(QStringLiteral("Xvfb"));
        m_server.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                               QStringLiteral("0"), screen, QStringLiteral("-nolisten"),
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
        Encerra(m_server);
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

    // Presses `tecla` on window `alvo` until a window titled `titulo`
    // appears (the key goes to the window once it has the focus: again if
    // it came too early); its id, or empty.
    QString teclaAteAJanela(const QString &alvo, const QString &tecla, const QString &titulo)
    {
        for (int tentativa = 0; tentativa < 5; ++tentativa) {
            run(QStringLiteral("xdotool"),
                {QStringLiteral("key"), QStringLiteral("--window"), alvo, tecla}, env);
            for (QDeadlineTimer prazo(6000); !prazo.hasExpired(); QThread::msleep(200)) {
                const QStringList ids = windows(titulo);
                if (!ids.isEmpty())
                    return ids.first();
            }
        }
        return {};
    }

    // Where the named tool buttons' centres sit in the main window, with
    // `prepara` run on the tables first.
    void CentrosDosBotoes(const QStringList &nomes, QList<QPoint> &centros,
        const std::function<void()> &prepara = {})
    {
        TDm::SetArguments({});
        CriaJanelas();
        if (prepara)
            prepara();
        QList<QToolButton *> botoes;
        for (const QString &nome : nomes) {
            botoes << FrmPrincipal->findChild<QToolButton *>(nome);
            ASSERT_NE(botoes.last(), nullptr) << nome.toStdString();
        }
        FrmPrincipal->show();
        ProcessEvents();
        for (QToolButton *b : botoes)
            centros << b->mapTo(FrmPrincipal, b->rect().center());
        FrmPrincipal->hide();
        DestroiJanelas();
        TDm::ResetArguments();
    }

    // The built program, copied into the program folder.
    void CopiaPrograma()
    {
        exe = folder.File(QStringLiteral("tramela"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(TRAMELA_BINARY_DIR "/tramela"), exe));
        QFile::setPermissions(exe, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // Starts the copied program on the display of `env`; `principal` gets
    // its main window.
    void IniciaPrograma(QString &principal)
    {
        program.setProcessEnvironment(env);
        program.setWorkingDirectory(folder.Path());
        program.start(exe, {});
        ASSERT_TRUE(program.waitForStarted(10000));
        principal = waitForWindow(QStringLiteral("^Tramela - Software Autorizador"));
        ASSERT_FALSE(principal.isEmpty()) << "the main window never appeared";
    }

    // A click at `ponto` of window `id`.
    void clica(const QString &id, const QPoint &ponto)
    {
        run(QStringLiteral("xdotool"),
            {QStringLiteral("mousemove"), QStringLiteral("--window"), id, QString::number(ponto.x()),
                QString::number(ponto.y()), QStringLiteral("click"), QStringLiteral("1")},
            env);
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
    QString exe;
};

TEST_F(XvfbSmoke, MainWindowAndCounterWindowShowTheirExactTitles)
{
    // A settings record with the pharmacy's CNPJ, so the counter window opens;
    // and where the counter button sits in the main window.
    QList<QPoint> centros;
    ASSERT_NO_FATAL_FAILURE(CentrosDosBotoes({QStringLiteral("ToolButton5")}, centros, [] {
        testing_support::EditaRegistroUnico(Dm->TbConfig);
        Dm->TbConfigCNPJ_Farmacia->SetAsString(QStringLiteral("11222333000181"));
        Dm->TbConfigRazao_Social_Farmacia->SetAsString(QStringLiteral("FARMACIA TESTE"));
        Dm->TbConfig->Post();
    }));
    ASSERT_NO_FATAL_FAILURE(CopiaPrograma());

    Xvfb x;
    ASSERT_FALSE(x.Display().isEmpty()) << "Xvfb did not start";
    env.insert(QStringLiteral("DISPLAY"), x.Display());
    QString principal;
    ASSERT_NO_FATAL_FAILURE(IniciaPrograma(principal));
    const QString titulo = title(principal);
    EXPECT_TRUE(QRegularExpression(
                    QStringLiteral("^Tramela - Software Autorizador da Farmácia Popular - versão \\d+\\.\\d+\\.\\d+$"))
                    .match(titulo)
                    .hasMatch())
        << titulo.toStdString();

    clica(principal, centros.at(0));
    const QString balcao = waitForWindow(QStringLiteral("^Farmácia Popular - Fazer Autorização"));
    ASSERT_FALSE(balcao.isEmpty()) << "the counter window never appeared";
    EXPECT_EQ(title(balcao), QStringLiteral("Farmácia Popular - Fazer Autorização"));
}

} // namespace

namespace {

// Openbox on the display: it frames, maximises and focuses windows as a
// desktop's window manager does.
class Openbox
{
public:
    Openbox(const QProcessEnvironment &env, const QString &configHome)
    {
        QDir().mkpath(configHome + QStringLiteral("/openbox"));
        m_wm.setProcessEnvironment(env);
        m_wm.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
        if (!m_wm.waitForStarted(10000))
            return;
        // Running once it has claimed the screen.
        QDeadlineTimer deadline(30000);
        while (!deadline.hasExpired() && m_wm.state() == QProcess::Running) {
            if (run(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")}, env)
                    .contains(QStringLiteral("window id"))) {
                m_running = true;
                return;
            }
            QThread::msleep(100);
        }
    }
    ~Openbox()
    {
        Encerra(m_wm);
    }
    bool Running() const { return m_running; }

private:
    QProcess m_wm;
    bool m_running = false;
};

// A 1024 x 768 X screen of its own with openbox on it; its display goes
// into `env`.
class TelaComGerenciador
{
public:
    TelaComGerenciador(QProcessEnvironment &env, const QString &configHome)
        : m_x(QStringLiteral("1024x768x24"))
    {
        if (m_x.Display().isEmpty())
            return;
        env.insert(QStringLiteral("DISPLAY"), m_x.Display());
        m_wm = std::make_unique<Openbox>(env, configHome);
    }
    // What did not start; empty when both run.
    QString Falha() const
    {
        if (m_x.Display().isEmpty())
            return QStringLiteral("Xvfb did not start");
        return m_wm->Running() ? QString() : QStringLiteral("openbox did not start");
    }

private:
    Xvfb m_x;
    std::unique_ptr<Openbox> m_wm;
};

// Where a window is on the screen and how big, as the server says.
QRect geometria(const QString &id, const QProcessEnvironment &env)
{
    const QString out = run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id}, env);
    const auto valor = [&](const char *nome) {
        const QRegularExpression re(QLatin1String(nome) + QStringLiteral(":\\s+(-?\\d+)"));
        return re.match(out).captured(1).toInt();
    };
    return QRect(valor("Absolute upper-left X"), valor("Absolute upper-left Y"), valor("Width"), valor("Height"));
}

// The bounding box of the long white runs inside `area`: a sheet of paper
// (captions and icons never run a hundred white pixels in a row).
QRect folhaBranca(const QImage &tela, const QRect &area)
{
    QRect folha;
    const QRect r = area.intersected(tela.rect());
    for (int y = r.top(); y <= r.bottom(); ++y) {
        int inicio = -1;
        for (int x = r.left(); x <= r.right() + 1; ++x) {
            const bool branco = x <= r.right() && (tela.pixel(x, y) & 0xFFFFFF) == 0xFFFFFF;
            if (branco && inicio < 0)
                inicio = x;
            if (!branco && inicio >= 0) {
                if (x - inicio >= 100)
                    folha |= QRect(inicio, y, x - inicio, 1);
                inicio = -1;
            }
        }
    }
    return folha;
}

// A picture of the whole screen of `env`'s display, written to `png`.
QImage FotoDaTela(const QProcessEnvironment &env, const QString &png)
{
    QProcess foto;
    foto.setProcessEnvironment(env);
    foto.start(QStringLiteral(TRAMELA_BINARY_DIR "/tests/shell/tramela_tela_x11"), {png});
    foto.waitForFinished(20000);
    return QImage(png).convertToFormat(QImage::Format_RGB32);
}

} // namespace

TEST_F(XvfbSmoke, PreviewOpensMaximisedAndTheDarkThemeReadsOnA1024x768Screen)
{
    if (QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty())
        FAIL() << "openbox is needed (tools/setup.sh installs it)";
    const QString tema = QStringLiteral("/usr/share/qt6ct/colors/darker.conf");
    if (!QFile::exists(tema))
        FAIL() << "qt6ct is needed (tools/setup.sh installs it)";

    // Where the patients and the doctors buttons sit in the main window.
    QList<QPoint> centros;
    ASSERT_NO_FATAL_FAILURE(
        CentrosDosBotoes({QStringLiteral("ToolButton1"), QStringLiteral("ToolButton2")}, centros));
    const QPoint botao = centros.at(0), medicos = centros.at(1);
    ASSERT_NO_FATAL_FAILURE(CopiaPrograma());

    // A dark desktop theme, as qt6ct gives Qt programs on a desktop
    // without one of its own.
    const QString config = folder.File(QStringLiteral("config"));
    QDir().mkpath(config + QStringLiteral("/qt6ct"));
    {
        QFile f(config + QStringLiteral("/qt6ct/qt6ct.conf"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Appearance]\ncustom_palette=true\ncolor_scheme_path=" + tema.toUtf8()
            + "\nstyle=Fusion\nicon_theme=\nstandard_dialogs=default\n");
    }
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    env.insert(QStringLiteral("QT_QPA_PLATFORMTHEME"), QStringLiteral("qt6ct"));

    const TelaComGerenciador x(env, config);
    ASSERT_EQ(x.Falha(), QString());

    QString principal;
    ASSERT_NO_FATAL_FAILURE(IniciaPrograma(principal));

    const auto fotografa = [&](const QString &nome) { return FotoDaTela(env, folder.File(nome)); };

    // The tool bar under the dark theme: a dark bar, light pictures on it.
    // Pictures are taken until the window manager has placed the window and
    // the program has painted it (a loaded machine is slow): where the
    // window stands is asked again at each picture.
    QImage inicio;
    QColor barra;
    int figuraClara = 0;
    for (QDeadlineTimer prazo(30000); !prazo.hasExpired(); QThread::msleep(300)) {
        const QPoint centro = geometria(principal, env).topLeft() + medicos;
        const QRect figura(centro.x() - 20, centro.y() - 20, 40, 40);
        inicio = fotografa(QStringLiteral("escuro-principal.png"));
        if (inicio.size() != QSize(1024, 768))
            continue;
        barra = inicio.pixelColor(centro.x() - 30, centro.y() - 26);
        figuraClara = PixelsQueSobressaem(inicio, figura, barra, 4.5);
        if (Luminancia(barra) < 0.1 && figuraClara >= 40)
            break;
    }
    ASSERT_EQ(inicio.size(), QSize(1024, 768));
    EXPECT_LT(Luminancia(barra), 0.1) << "the theme's dark bar: " << barra.name().toStdString();
    EXPECT_GE(figuraClara, 40) << "the doctors' picture is lost on the dark bar";

    // The patients list, its printed list in the preview.
    clica(principal, botao);
    const QString lista = waitForWindow(QStringLiteral("^Cadastro de Pacientes$"));
    ASSERT_FALSE(lista.isEmpty()) << "the patients list never appeared";
    const QString previa
        = teclaAteAJanela(lista, QStringLiteral("alt+m"), QStringLiteral("^Visualizar Impressão$"));
    ASSERT_FALSE(previa.isEmpty()) << "the preview never appeared";

    // Maximised by the window manager and painted: waited for.
    QString estado;
    QImage tela;
    QRect area, folha;
    for (QDeadlineTimer prazo(30000); !prazo.hasExpired(); QThread::msleep(300)) {
        estado = run(QStringLiteral("xprop"), {QStringLiteral("-id"), previa, QStringLiteral("_NET_WM_STATE")}, env);
        area = geometria(previa, env);
        tela = fotografa(QStringLiteral("escuro-previa.png"));
        folha = folhaBranca(tela, area);
        if (estado.contains(QStringLiteral("_NET_WM_STATE_MAXIMIZED_VERT")) && folha.isValid()
            && std::abs(double(folha.width()) / folha.height() - 210.0 / 297.0) < 0.02)
            break;
    }
    EXPECT_TRUE(estado.contains(QStringLiteral("_NET_WM_STATE_MAXIMIZED_VERT"))
        && estado.contains(QStringLiteral("_NET_WM_STATE_MAXIMIZED_HORZ")))
        << estado.toStdString();
    const auto texto = [](const QRect &r) {
        return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
    };
    EXPECT_TRUE(QRect(0, 0, 1024, 768).contains(area)) << "off the screen: " << texto(area);
    EXPECT_GE(area.width(), 1000);
    EXPECT_GE(area.height(), 680);

    // The whole A4 page in view: a white sheet of A4's shape inside the
    // window, with the theme's dark desk around it.
    ASSERT_TRUE(folha.isValid()) << "no page in view";
    EXPECT_TRUE(area.adjusted(1, 1, -1, -1).contains(folha))
        << "the page is cut by the window's edge: " << texto(folha) << " in " << texto(area);
    EXPECT_NEAR(double(folha.width()) / folha.height(), 210.0 / 297.0, 0.02);
    EXPECT_GE(folha.height(), area.height() / 2) << "the page is shown too small";
    EXPECT_LT(Luminancia(tela.pixelColor(area.left() + 4, folha.center().y())), 0.1)
        << "the desk beside the page follows the dark theme";
}

// Qt's own words on the screen are Brazilian Portuguese: the program loads
// Qt's translation at start. The right-click menu of the search window's
// field (a plain text field, whose menu is Qt's own) as the program shows
// it is the menu Qt draws with the translation ("Desfazer", "Recortar",
// "Selecionar tudo", ...), not the English one ("Undo", "Cut", "Select
// All", ...): both are drawn on the same screen by a helper and compared
// with the program's, pixel by pixel.
TEST_F(XvfbSmoke, QtsOwnWordsOnTheScreenAreBrazilianPortuguese)
{
    if (QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty())
        FAIL() << "openbox is needed (tools/setup.sh installs it)";
    QList<QPoint> centros;
    ASSERT_NO_FATAL_FAILURE(CentrosDosBotoes({QStringLiteral("ToolButton1")}, centros));
    ASSERT_NO_FATAL_FAILURE(CopiaPrograma());
    const QString config = folder.File(QStringLiteral("config"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    const TelaComGerenciador x(env, config);
    ASSERT_EQ(x.Falha(), QString());
    QString principal;
    ASSERT_NO_FATAL_FAILURE(IniciaPrograma(principal));

    // The patients list, then its search window (Alt+P), which opens with
    // the focus in its empty field.
    clica(principal, centros.at(0));
    const QString lista = waitForWindow(QStringLiteral("^Cadastro de Pacientes$"));
    ASSERT_FALSE(lista.isEmpty()) << "the patients list never appeared";
    const QString pesquisa
        = teclaAteAJanela(lista, QStringLiteral("alt+p"), QStringLiteral("^Pesquisar$"));
    ASSERT_FALSE(pesquisa.isEmpty()) << "the search window never appeared";

    // The field's menu (the keyboard's menu key): a window of the program
    // that was not there before.
    const auto doPrograma = [&] {
        return run(QStringLiteral("xdotool"),
            {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--class"),
                QStringLiteral("tramela")},
            env)
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    };
    const QStringList antes = doPrograma();
    QString menu;
    for (int tentativa = 0; tentativa < 5 && menu.isEmpty(); ++tentativa) {
        run(QStringLiteral("xdotool"),
            {QStringLiteral("key"), QStringLiteral("--window"), pesquisa, QStringLiteral("Menu")},
            env);
        for (QDeadlineTimer prazo(6000); menu.isEmpty() && !prazo.hasExpired();
             QThread::msleep(200))
            for (const QString &id : doPrograma())
                if (!antes.contains(id))
                    menu = id;
    }
    ASSERT_FALSE(menu.isEmpty()) << "no menu appeared";

    // The same menu drawn by Qt on this screen, in Portuguese and in English.
    const auto referencia = [&](const QString &lingua) {
        const QString png = folder.File(QStringLiteral("menu-") + lingua + QStringLiteral(".png"));
        QProcess desenho;
        desenho.setProcessEnvironment(env);
        desenho.setProcessChannelMode(QProcess::ForwardedChannels);
        desenho.start(
            QStringLiteral(TRAMELA_BINARY_DIR "/tests/shell/tramela_menu_x11"), {lingua, png});
        desenho.waitForFinished(20000);
        return QImage(png).convertToFormat(QImage::Format_RGB32);
    };
    const QImage portugues = referencia(QStringLiteral("pt_BR"));
    const QImage ingles = referencia(QStringLiteral("en"));
    ASSERT_FALSE(portugues.isNull());
    ASSERT_FALSE(ingles.isNull());
    ASSERT_NE(portugues.size(), ingles.size()) << "the two languages' menus cannot be told apart";

    // The menu on the screen, once painted, is the Portuguese one: its
    // size, and what is drawn in it (the background left out).
    const QRect area = geometria(menu, env);
    const QColor fundo = portugues.pixelColor(portugues.width() - 4, 3);
    QImage tela;
    double comoPortugues = 0;
    for (QDeadlineTimer prazo(30000); !prazo.hasExpired() && comoPortugues < 0.95;
         QThread::msleep(300)) {
        tela = FotoDaTela(env, folder.File(QStringLiteral("menu-na-tela.png")));
        comoPortugues = InkLikeness(tela, area, portugues, fundo);
    }
    EXPECT_EQ(area.size(), portugues.size())
        << "the English menu is " << ingles.width() << " x " << ingles.height();
    EXPECT_GE(comoPortugues, 0.95) << "the menu on the screen is not Qt's Portuguese one";
    // The measure tells the two apart.
    EXPECT_LT(InkLikeness(tela, area, ingles, fundo), 0.8)
        << "the menu on the screen is like Qt's English one";
}
