// Certificates are verified: a server with a certificate nobody trusts is
// refused, and nothing is written. A download restricted to https fetches
// nothing over plain http, not even through a redirect.
#include "platform/net/Download.h"
#include "tests/fakes/FakeDownloadSite.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Binding port 0 lets the kernel choose a loopback port. It is read back with getsockname and the
// socket is closed, so openssl s_server can then listen on that number.
int freePort()
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr *>(&a), &len);
    ::close(s);
    return ntohs(a.sin_port);
}

// True when a TCP connect to the loopback port succeeds; used to poll until the server is
// listening.
bool accepts(int port)
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_port = htons(quint16(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(s, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
    ::close(s);
    return ok;
}

TEST(DownloadTlsTest, UntrustedCertificateIsRefused)
{
    QTemporaryDir dir;
    const QString key = dir.filePath("k.pem");
    const QString cert = dir.filePath("c.pem");
    QProcess make;
    make.start("openssl",
        {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=127.0.0.1", "-days", "1",
            "-keyout", key, "-out", cert});
    if (!make.waitForFinished(60000) || make.exitCode() != 0)
        GTEST_SKIP() << "openssl command not available";

    const int port = freePort();
    QProcess server;
    // With -www, s_server answers a GET with a status page. A client that skipped verification
    // would therefore get a body and write a file.
    server.start("openssl",
        {"s_server", "-quiet", "-accept", QString::number(port), "-cert", cert, "-key", key,
            "-www"});
    ASSERT_TRUE(server.waitForStarted(10000));
    // Polls up to 100 times at 50 ms intervals, about 5 s, for the server to listen.
    for (int i = 0; i < 100 && !accepts(port); ++i)
        QThread::msleep(50);
    ASSERT_TRUE(accepts(port));

    const QString url = QStringLiteral("https://127.0.0.1:%1/").arg(port);
    const QString target = dir.filePath("baixado.txt");
    QString error;
    EXPECT_FALSE(net::DownloadToFile(url, target, &error));
    EXPECT_FALSE(QFile::exists(target));
    EXPECT_FALSE(error.isEmpty());
    // ok starts true, so the check below proves GetText cleared it.
    bool ok = true;
    EXPECT_EQ(net::GetText(url, &ok), QString());
    EXPECT_FALSE(ok);

    // s_server does not exit on its own; killing and reaping it frees the port.
    server.kill();
    server.waitForFinished(5000);
}

using testing_support::FakeDownloadSite;

TEST(DownloadTlsTest, HttpsOnlyFetchesNothingOverPlainHttp)
{
    using Cert = FakeDownloadSite::Certificate;
    const QString exe = QStringLiteral("/VekSuporte_SC.exe");
    const struct
    {
        const char *what;
        Cert certificate;
        bool plainHttp; // the address asked for is http://
        QString path;
        bool httpsOnly;
        bool ok;
        QString errorHas; // a part of the error (failures)
        // The paths the site recorded per scheme show which requests really went out. For
        // "redirect to http", only /para-https… rather, only /para-http over https is recorded, so
        // the restricted download stopped before requesting the http target. For "http address",
        // both lists are empty because it was refused before connecting.
        QStringList httpsRequests, httpRequests;
    } cases[] = {
        {"http address", Cert::Trusted, true, exe, true, false,
            QStringLiteral(": só endereços https são aceitos"), {}, {}},
        {"https", Cert::Trusted, false, exe, true, true, {}, {exe}, {}},
        {"redirect to https", Cert::Trusted, false, QStringLiteral("/para-https"), true, true, {},
            {QStringLiteral("/para-https"), exe}, {}},
        {"redirect to http", Cert::Trusted, false, QStringLiteral("/para-http"), true, false,
            QStringLiteral(": o servidor redirecionou para um endereço que não é https (http://127.0.0.1:"),
            {QStringLiteral("/para-http")}, {}},
        {"certificate of an unknown CA", Cert::UnknownCa, false, exe, true, false,
            QStringLiteral("o certificado do servidor não é confiável"), {}, {}},
        {"certificate of another host", Cert::OtherHost, false, exe, true, false,
            QStringLiteral("o certificado do servidor não é confiável"), {}, {}},
        // Downloads that start nothing keep following redirects to http.
        {"redirect to http, not restricted", Cert::Trusted, false, QStringLiteral("/para-http"), false,
            true, {}, {QStringLiteral("/para-http")}, {exe}},
    };
    QTemporaryDir dir;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // A new site per case starts with empty request lists.
        FakeDownloadSite site(c.certificate);
        ASSERT_TRUE(site.IsRunning());
        const QString url = c.plainHttp ? site.HttpUrl(c.path) : site.HttpsUrl(c.path);
        const QString target = dir.filePath(QStringLiteral("VekSuporte_SC.exe"));
        // Removing the target keeps a file from an earlier successful case from satisfying this
        // case's checks.
        QFile::remove(target);
        net::DownloadOptions options;
        options.httpsOnly = c.httpsOnly;
        // The test CA is given in every case, so the unknown-CA and other-host failures show that
        // an extra CA does not relax the other checks.
        options.caFile = FakeDownloadSite::CaPem();
        QString error;
        EXPECT_EQ(net::DownloadToFile(url, target, &error, options), c.ok) << error.toStdString();
        if (c.ok) {
            QFile f(target);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(f.readAll(), FakeDownloadSite::Body());
        } else {
            EXPECT_FALSE(QFile::exists(target));
            // Whatever the cause, a failure begins with the requested address in quotes.
            EXPECT_TRUE(error.startsWith(QStringLiteral("Não foi possível baixar \"%1\": ").arg(url)))
                << error.toStdString();
            EXPECT_TRUE(error.contains(c.errorHas)) << error.toStdString();
        }
        EXPECT_EQ(site.HttpsRequests(), c.httpsRequests);
        EXPECT_EQ(site.HttpRequests(), c.httpRequests);
    }
}

// The test CA is trusted only when named: without it the same server is
// refused.
TEST(DownloadTlsTest, AnExtraCaIsTrustedOnlyWhenGiven)
{
    FakeDownloadSite site;
    ASSERT_TRUE(site.IsRunning());
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("x.exe"));
    net::DownloadOptions options;
    options.httpsOnly = true;
    QString error;
    // Without caFile, the test CA is not trusted and the server is refused.
    EXPECT_FALSE(net::DownloadToFile(site.HttpsUrl("/VekSuporte_SC.exe"), target, &error, options));
    EXPECT_TRUE(error.contains(QStringLiteral("o certificado do servidor não é confiável")))
        << error.toStdString();
    // A CA file that does not exist gives its own message and, as the check at 546 shows, sends no
    // request at all.
    options.caFile = dir.filePath(QStringLiteral("nao-existe.pem"));
    EXPECT_FALSE(net::DownloadToFile(site.HttpsUrl("/VekSuporte_SC.exe"), target, &error, options));
    EXPECT_TRUE(error.contains(QStringLiteral("arquivo de certificados confiáveis não encontrado")))
        << error.toStdString();
    EXPECT_FALSE(QFile::exists(target));
    EXPECT_TRUE(site.HttpsRequests().isEmpty());
    // Naming the test CA is enough for the same download to succeed.
    options.caFile = FakeDownloadSite::CaPem();
    EXPECT_TRUE(net::DownloadToFile(site.HttpsUrl("/VekSuporte_SC.exe"), target, &error, options))
        << error.toStdString();
}

TEST(DownloadTlsTest, OnlyAnHttpsSchemeIsHttps)
{
    // The scheme is matched without regard to case and with surrounding spaces ignored. It must be
    // exactly https, so a missing scheme and httpsx are both rejected.
    EXPECT_TRUE(net::IsHttpsAddress("https://exemplo.com.br/VekSuporte_SC.exe"));
    EXPECT_TRUE(net::IsHttpsAddress(" HTTPS://exemplo.com.br/x "));
    EXPECT_FALSE(net::IsHttpsAddress("http://exemplo.com.br/VekSuporte_SC.exe"));
    EXPECT_FALSE(net::IsHttpsAddress("exemplo.com.br/VekSuporte_SC.exe"));
    EXPECT_FALSE(net::IsHttpsAddress("ftp://exemplo.com.br/x"));
    EXPECT_FALSE(net::IsHttpsAddress("file:///tmp/x"));
    EXPECT_FALSE(net::IsHttpsAddress("httpsx://exemplo.com.br/x"));
}

} // namespace
