// Certificates are verified: a server with a certificate nobody trusts is
// refused, and nothing is written.
#include "platform/net/Download.h"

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
    server.start("openssl",
        {"s_server", "-quiet", "-accept", QString::number(port), "-cert", cert, "-key", key,
            "-www"});
    ASSERT_TRUE(server.waitForStarted(10000));
    for (int i = 0; i < 100 && !accepts(port); ++i)
        QThread::msleep(50);
    ASSERT_TRUE(accepts(port));

    const QString url = QStringLiteral("https://127.0.0.1:%1/").arg(port);
    const QString target = dir.filePath("baixado.txt");
    QString error;
    EXPECT_FALSE(net::DownloadToFile(url, target, &error));
    EXPECT_FALSE(QFile::exists(target));
    EXPECT_FALSE(error.isEmpty());
    bool ok = true;
    EXPECT_EQ(net::GetText(url, &ok), QString());
    EXPECT_FALSE(ok);

    server.kill();
    server.waitForFinished(5000);
}

} // namespace
