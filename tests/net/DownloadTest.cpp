// Downloads against a local HTTP server: success, redirects, HTTP errors,
// dead servers and time-outs, and never a partial file.
#include "platform/net/Download.h"
#include "tests/support/FilhoDiscoCheio.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <thread>

namespace {

class LocalServer
{
public:
    LocalServer()
    {
        // The 300000-byte body cycles through the values 0 to 250, so byte 252 holds 1 (252 %
        // 251). The first test checks that byte, so a shifted, truncated or re-encoded copy cannot
        // pass on its size alone.
        server.Get("/arquivo.bin", [](const httplib::Request &, httplib::Response &res) {
            std::string body(300000, '\0');
            for (size_t i = 0; i < body.size(); ++i)
                body[i] = char(i % 251);
            res.set_content(body, "application/octet-stream");
        });
        // Accented UTF-8 text. It is the target of /redireciona and the case that GetText must
        // decode as UTF-8.
        server.Get("/texto", [](const httplib::Request &, httplib::Response &res) {
            res.set_content("Olá, farmácia", "text/plain; charset=utf-8");
        });
        // A single non-ASCII byte labelled ISO-8859-1. GetText must honour the declared charset to
        // produce the same "Olá" that the UTF-8 route gives.
        server.Get("/latin1", [](const httplib::Request &, httplib::Response &res) {
            res.set_content(std::string("Ol\xe1"), "text/plain; charset=ISO-8859-1");
        });
        server.Get("/redireciona",
            [](const httplib::Request &, httplib::Response &res) { res.set_redirect("/texto"); });
        // The 404 response carries a body, so a client that wrote whatever arrived would leave a
        // file; the tests require none.
        server.Get("/nao-existe", [](const httplib::Request &, httplib::Response &res) {
            res.status = 404;
            res.set_content("sumiu", "text/plain");
        });
        server.Get("/lento", [](const httplib::Request &, httplib::Response &res) {
            // Starts the body, then stalls beyond the client's time-out.
            res.set_chunked_content_provider(
                "application/octet-stream", [](size_t offset, httplib::DataSink &sink) {
                    // The first call (offset 0) sends 7 bytes, so data has already reached the
                    // client. The next call sleeps 3000 ms, well past the 700 ms time-out used
                    // below, so the client gives up in mid-body.
                    if (offset == 0) {
                        sink.write("parcial", 7);
                        return true;
                    }
                    std::this_thread::sleep_for(std::chrono::milliseconds(3000));
                    sink.done();
                    return true;
                });
        });
        // Binding to any port lets the kernel pick a free one. The port is known before the thread
        // starts, so url() is valid at once.
        port = server.bind_to_any_port("127.0.0.1");
        // listen_after_bind blocks until stop(), so it runs on its own thread.
        thread = std::thread([this] { server.listen_after_bind(); });
        // Waiting until the server reports running keeps the first test's request from being
        // refused.
        while (!server.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ~LocalServer()
    {
        // stop() makes listen_after_bind return; only then can join() finish.
        server.stop();
        thread.join();
    }
    QString url(const char *path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path);
    }

    httplib::Server server;
    int port = 0;
    std::thread thread;
};

// A file that cannot be opened reads as an empty array, so a missing file fails a content
// comparison rather than crashing.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class DownloadTest : public ::testing::Test
{
protected:
    // One server serves the whole suite; it is created before the first test and deleted after the
    // last.
    static void SetUpTestSuite() { server = new LocalServer; }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }
    static LocalServer *server;
    // Each test gets a fresh fixture and therefore a fresh temporary directory, so the entryList
    // checks see only files made by that test.
    QTemporaryDir dir;
};
LocalServer *DownloadTest::server = nullptr;

TEST_F(DownloadTest, WholeBodyLandsInTheFile)
{
    const QString target = dir.filePath("VekSuporte_SC.bin");
    QString error = "antes";
    ASSERT_TRUE(net::DownloadToFile(server->url("/arquivo.bin"), target, &error))
        << error.toStdString();
    const QByteArray got = readAll(target);
    ASSERT_EQ(got.size(), 300000);
    EXPECT_EQ(uchar(got.at(252)), 1);
    // The exact listing proves that the download left no temporary or partial file next to the
    // target.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({"VekSuporte_SC.bin"}))
        << "no temporary file is left behind";
}

TEST_F(DownloadTest, RedirectsAreFollowed)
{
    const QString target = dir.filePath("t.txt");
    ASSERT_TRUE(net::DownloadToFile(server->url("/redireciona"), target));
    EXPECT_EQ(QString::fromUtf8(readAll(target)), QStringLiteral("Olá, farmácia"));
}

TEST_F(DownloadTest, FailuresLeaveNoFileAndKeepAnOldOne)
{
    const struct
    {
        const char *what;
        QString url;
        QString cause; // the Portuguese cause after the address
        bool technical; // libcurl's words follow on a last line
    } cases[] = {
        {"HTTP 404", server->url("/nao-existe"), QStringLiteral("o servidor respondeu com o código HTTP 404"), false},
        {"closed port", QStringLiteral("http://127.0.0.1:1/arquivo.bin"),
            QStringLiteral("não foi possível conectar ao servidor."), true},
        {"unsupported scheme", QStringLiteral("ftp://127.0.0.1/arquivo.bin"),
            QStringLiteral("endereço do servidor inválido."), true},
        {"malformed address", QStringLiteral("http://"),
            QStringLiteral("endereço do servidor inválido."), true},
    };
    // Each case runs twice: first against a new path, which must not appear, then against an
    // existing file, which must keep its old contents.
    for (const auto &c : cases) {
        const QString fresh = dir.filePath("novo.bin");
        QString error;
        EXPECT_FALSE(net::DownloadToFile(c.url, fresh, &error)) << c.what;
        EXPECT_FALSE(QFile::exists(fresh)) << c.what;
        // The first line of the error is the address plus the cause. Technical cases add a second
        // line, separated by CRLF.
        const QStringList lines = error.split(QStringLiteral("\r\n"));
        EXPECT_EQ(lines[0], QStringLiteral("Não foi possível baixar \"%1\": %2").arg(c.url, c.cause))
            << c.what;
        if (c.technical) {
            ASSERT_EQ(lines.size(), 2) << c.what;
            EXPECT_TRUE(lines[1].startsWith(QStringLiteral("Detalhe técnico: "))) << c.what;
        }

        const QString old = dir.filePath("antigo.bin");
        QFile f(old);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("versão antiga");
        f.close();
        EXPECT_FALSE(net::DownloadToFile(c.url, old)) << c.what;
        EXPECT_EQ(readAll(old), QByteArray("versão antiga")) << c.what;
    }
    // After every case only antigo.bin remains, so neither a failed new file nor any temporary
    // file survived.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files) == QStringList({"antigo.bin"}));
}

TEST_F(DownloadTest, AStalledTransferEndsAtTheTimeOutWithoutAPartialFile)
{
    // 700 ms against the server's 3000 ms stall, so the time-out, not the server, ends the
    // transfer.
    net::DownloadOptions quick;
    quick.totalTimeoutMs = 700;
    const QString target = dir.filePath("lento.bin");
    QString error;
    EXPECT_FALSE(net::DownloadToFile(server->url("/lento"), target, &error, quick));
    EXPECT_FALSE(QFile::exists(target));
    EXPECT_TRUE(error.contains(QStringLiteral("tempo"))) << error.toStdString();
    // An empty listing shows the 7 bytes already received were not kept in any file.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList());
}

TEST_F(DownloadTest, AMissingFolderIsAFailureNotACrash)
{
    QString error;
    EXPECT_FALSE(
        net::DownloadToFile(server->url("/texto"), dir.filePath("nao/existe/x.txt"), &error));
    EXPECT_FALSE(error.isEmpty());
}

// A destination the system will not write is named with the cause in
// Portuguese, and nothing is left behind.
TEST_F(DownloadTest, ADestinationThatCannotBeWrittenIsToldWhyInPortuguese)
{
    // A directory named like a file occupies the target path for the second case.
    ASSERT_TRUE(QDir().mkpath(dir.filePath("pasta.bin")));
    const struct
    {
        const char *caso;
        QString arquivo;
        QString causa;
    } casos[] = {
        {"a missing folder", dir.filePath("nao/existe/x.bin"),
            QStringLiteral("a pasta não existe")},
        {"a folder in the file's place", dir.filePath("pasta.bin"),
            QStringLiteral("uma pasta ocupa o lugar do arquivo")},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.caso);
        QString error;
        EXPECT_FALSE(net::DownloadToFile(server->url("/arquivo.bin"), c.arquivo, &error));
        EXPECT_EQ(error,
            QStringLiteral("Não foi possível baixar \"%1\": %2")
                .arg(server->url("/arquivo.bin"), c.causa));
    }
    // entryList(Files) skips directories, so the pasta.bin folder does not count; the check only
    // proves no file was left.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList());
}

// The disk fills up while the body arrives, or as its last bytes reach the
// file: the cause in Portuguese and no file. Run as a child of the test
// below, over a file layer that refuses every write into files whose path
// holds TRAMELA_DISCO_CHEIO_EM, as a full disk does.
TEST_F(DownloadTest, ChildAFullDiskIsToldInPortuguese)
{
    // The test only does work when the parent below started this process with the variable set; a
    // normal run skips it.
    if (qEnvironmentVariableIsEmpty("TRAMELA_FILHO_DISCO_CHEIO"))
        GTEST_SKIP() << "run as a child by DownloadTest.AFullDiskIsToldInPortuguese";
    const QString cheia = dir.filePath("cheia");
    ASSERT_TRUE(QDir().mkpath(cheia));
    // /arquivo.bin needs many writes, while /texto needs only a few bytes. Between them they cover
    // both moments named above.
    for (const char *caminho : {"/arquivo.bin", "/texto"}) {
        SCOPED_TRACE(caminho);
        const QString arquivo = cheia + QStringLiteral("/x.bin");
        QString error;
        // The trailing slash limits the refusal to files inside cheia. The variable is cleared
        // right after the call so that other writes by the process are not refused.
        qputenv("TRAMELA_DISCO_CHEIO_EM", QFile::encodeName(cheia + QLatin1Char('/')));
        const bool baixou = net::DownloadToFile(server->url(caminho), arquivo, &error);
        qunsetenv("TRAMELA_DISCO_CHEIO_EM");
        EXPECT_FALSE(baixou);
        EXPECT_EQ(error,
            QStringLiteral("Não foi possível baixar \"%1\": disco cheio")
                .arg(server->url(caminho)));
        // Neither the target nor any temporary file was left inside the full folder.
        EXPECT_TRUE(QDir(cheia).isEmpty());
    }
}

TEST_F(DownloadTest, AFullDiskIsToldInPortuguese)
{
    // Reruns the child test in another process under the DISCO_CHEIO_SHIM file layer, which is
    // what makes writes fail.
    testing_support::RodaFilhoComDiscoCheio(
        DISCO_CHEIO_SHIM, QStringLiteral("DownloadTest.ChildAFullDiskIsToldInPortuguese"));
}

TEST_F(DownloadTest, GetTextDecodesTheBody)
{
    bool ok = false;
    // ok is reset by each call; it is true here because the body came back decoded.
    EXPECT_EQ(net::GetText(server->url("/texto"), &ok), QStringLiteral("Olá, farmácia"));
    EXPECT_TRUE(ok);
    EXPECT_EQ(net::GetText(server->url("/latin1"), &ok), QStringLiteral("Olá"));
    QString error;
    // On an HTTP error GetText returns an empty string, clears ok and puts the status code in the
    // error.
    EXPECT_EQ(net::GetText(server->url("/nao-existe"), &ok, &error), QString());
    EXPECT_FALSE(ok);
    EXPECT_TRUE(error.contains("404")) << error.toStdString();
}

} // namespace
