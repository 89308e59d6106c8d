// The blocking POST: what reaches the server, statuses, time-outs, dropped
// connections, size limit, and certificate verification over real TLS.
#include "platform/net/Http.h"

#include <httplib.h>
#include <openssl/err.h>
#include <openssl/ssl.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace {

// A plain HTTP server on 127.0.0.1 for the duration of a test.
class LocalServer
{
public:
    explicit LocalServer(std::function<void(const httplib::Request &, httplib::Response &)> handler)
    {
        // The handler is copied into the POST route before being moved into the GET route; moving
        // it first would leave POST with an empty function.
        m_server.Post(".*", handler);
        m_server.Get(".*", std::move(handler));
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        // Waits at most 500 × 2 ms, about 1 s, for the server to start.
        for (int i = 0; i < 500 && !m_server.is_running(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ~LocalServer()
    {
        m_server.stop();
        m_thread.join();
    }
    QString Url(const QString &path = "/servico") const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path);
    }

private:
    httplib::Server m_server;
    std::thread m_thread;
    int m_port = 0;
};

// A socket that listens and never accepts: the kernel completes the TCP
// handshake, then nothing is ever read or written.
class SilentListener
{
public:
    // Binds a kernel-chosen loopback port and listens with a backlog of 4. Connections complete in
    // that backlog, but with no accept nothing is ever answered.
    SilentListener()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
        ::listen(m_fd, 4);
        socklen_t len = sizeof a;
        ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&a), &len);
        m_port = ntohs(a.sin_port);
    }
    // Closing the socket frees the port. The refused case relies on this by letting a listener go
    // out of scope.
    ~SilentListener() { ::close(m_fd); }
    int Port() const { return m_port; }

private:
    int m_fd = -1;
    int m_port = 0;
};

// Runs call and returns the message of the ENetError it throws, storing the code when asked. If
// nothing is thrown, it records a failure and returns an empty string.
QString messageOf(const std::function<void()> &call, int *code = nullptr)
{
    try {
        call();
    } catch (const net::ENetError &e) {
        if (code)
            *code = e.Code();
        return e.Message();
    }
    ADD_FAILURE() << "no transport error";
    return {};
}

} // namespace

TEST(HttpPost, SendsBodyAndHeadersAndReturnsAnyStatus)
{
    std::string body, contentType, soapAction, expect;
    LocalServer server([&](const httplib::Request &req, httplib::Response &res) {
        body = req.body;
        contentType = req.get_header_value("Content-Type");
        soapAction = req.get_header_value("SOAPAction");
        expect = req.get_header_value("Expect");
        // A 500 answer shows that Post returns any status to the caller rather than throwing.
        res.status = 500;
        res.set_content("<falha/>", "text/xml; charset=utf-8");
    });
    // The UTF-8 prefix checks that the bytes are passed through unchanged; the 4000 extra bytes
    // make the body large enough for the Expect check below to matter.
    const QByteArray payload = QStringLiteral("<a>ção</a>").toUtf8() + QByteArray(4000, 'x');
    const net::HttpResponse r = net::Post(server.Url(), payload,
        {{"Content-Type", "text/xml; charset=utf-8"}, {"SOAPAction", "\"\""}});
    EXPECT_EQ(QByteArray::fromStdString(body), payload);
    EXPECT_EQ(contentType, "text/xml; charset=utf-8");
    EXPECT_EQ(soapAction, "\"\"");
    EXPECT_EQ(expect, ""); // no 100-continue round trip, even for a large body
    EXPECT_EQ(r.status, 500);
    // The reason phrase is taken from the server's status line.
    EXPECT_EQ(r.reasonPhrase, "Internal Server Error");
    EXPECT_EQ(r.body, "<falha/>");
    EXPECT_EQ(r.contentType, "text/xml; charset=utf-8");
}

TEST(HttpGet, SendsTheQueryAsWrittenAndReturnsAnyStatusWithoutFollowingRedirects)
{
    std::string method, target, body;
    LocalServer server([&](const httplib::Request &req, httplib::Response &res) {
        method = req.method;
        target = req.target;
        body = req.body;
        if (req.path == "/outro") {
            res.status = 302;
            res.set_header("Location", "/servico");
            return;
        }
        res.status = 404;
        res.set_content("-1", "text/plain");
    });
    // The query holds percent escapes and a plus sign. The server must see the target byte for
    // byte, so Get neither encodes nor decodes it.
    const net::HttpResponse r = net::Get(server.Url(QStringLiteral("/api/x/?a=1%2C+b&c=%BA")));
    EXPECT_EQ(method, "GET");
    EXPECT_EQ(target, "/api/x/?a=1%2C+b&c=%BA");
    EXPECT_EQ(body, "");
    EXPECT_EQ(r.status, 404);
    EXPECT_EQ(r.body, "-1");
    // /outro answers 302. Since target still reads /outro afterwards, the Location /servico was
    // never requested.
    const net::HttpResponse redirect = net::Get(server.Url(QStringLiteral("/outro")));
    EXPECT_EQ(redirect.status, 302);
    EXPECT_EQ(target, "/outro");
}

TEST(HttpPost, TransportFailuresAreErrorsWithPortugueseSentences)
{
    SilentListener silent;
    // The provider announces 1000 bytes, then returns false at once, so the connection closes with
    // the body missing.
    LocalServer dropping([](const httplib::Request &, httplib::Response &res) {
        res.set_content_provider(
            1000, "text/xml", [](size_t, size_t, httplib::DataSink &) { return false; });
    });
    // 5000 bytes against the 1000-byte limit set in small.
    LocalServer big([](const httplib::Request &, httplib::Response &res) {
        res.set_content(std::string(5000, 'a'), "text/plain");
    });
    int freePort = 0;
    {
        // The listener is closed on leaving this block, so connecting to its port is refused.
        SilentListener closed;
        freePort = closed.Port();
    }
    struct Case
    {
        const char *name;
        std::function<net::HttpResponse()> call;
        const char *sentence;
    };
    net::PostOptions quick;
    // 300 ms against a listener that never answers.
    quick.totalTimeoutMs = 300;
    net::PostOptions small;
    small.maxResponseBytes = 1000;
    const QList<Case> cases {
        {"never answers",
            [&] {
                return net::Post(
                    QStringLiteral("http://127.0.0.1:%1/").arg(silent.Port()), "x", {}, quick);
            },
            "O servidor não respondeu no tempo limite"},
        {"refused",
            [&] {
                return net::Post(QStringLiteral("http://127.0.0.1:%1/").arg(freePort), "x", {});
            },
            "Não foi possível conectar ao servidor"},
        {"dropped", [&] { return net::Post(dropping.Url(), "x", {}); },
            "A conexão com o servidor foi interrompida"},
        {"too big", [&] { return net::Post(big.Url(), "x", {}, small); },
            "A resposta do servidor excede o tamanho aceito"},
        {"not http", [&] { return net::Post("ftp://127.0.0.1/x", "x", {}); },
            "Endereço do servidor inválido"},
        {"empty address", [&] { return net::Post("  ", "x", {}); },
            "Endereço do servidor não informado"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case must throw, and its message must begin with the Portuguese sentence.
        const QString message = messageOf([&] { c.call(); });
        EXPECT_TRUE(message.startsWith(QString::fromUtf8(c.sentence))) << message.toStdString();
    }
    // libcurl's English words never lead: the Portuguese cause is the first
    // line, the transport's detail the last one.
    const struct
    {
        const char *name;
        int index;
        const char *detail;
    } transport[] = {{"never answers", 0, "Operation timed out"}, {"refused", 1, "onnect"},
        {"dropped", 2, ""}, {"not http", 4, "Protocol"}};
    for (const auto &t : transport) {
        SCOPED_TRACE(t.name);
        const QString message = messageOf([&] { cases[t.index].call(); });
        const QStringList lines = message.split(QStringLiteral("\r\n"));
        // The message must have exactly two lines: the cause first, then the transport's detail.
        ASSERT_EQ(lines.size(), 2) << message.toStdString();
        EXPECT_TRUE(lines[0].startsWith(QString::fromUtf8(cases[t.index].sentence)));
        EXPECT_TRUE(lines[1].startsWith(QStringLiteral("Detalhe técnico: ")))
            << message.toStdString();
        EXPECT_TRUE(lines[1].contains(QString::fromUtf8(t.detail))) << message.toStdString();
    }
}

namespace {

// A one-request-at-a-time TLS server answering every request with 200 "ok",
// using a certificate made for 127.0.0.1 by the openssl tool.
class TlsServer
{
public:
    // Loads the certificate and key, binds a kernel-chosen loopback port and starts the accept
    // thread. Url() is usable as soon as the constructor returns.
    TlsServer(const QString &certFile, const QString &keyFile)
    {
        m_ctx = SSL_CTX_new(TLS_server_method());
        SSL_CTX_use_certificate_file(m_ctx, certFile.toLocal8Bit().constData(), SSL_FILETYPE_PEM);
        SSL_CTX_use_PrivateKey_file(m_ctx, keyFile.toLocal8Bit().constData(), SSL_FILETYPE_PEM);
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
        ::listen(m_fd, 8);
        socklen_t len = sizeof a;
        ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&a), &len);
        m_port = ntohs(a.sin_port);
        m_thread = std::thread([this] { run(); });
    }
    ~TlsServer()
    {
        // m_stop and the shutdown both happen before join: shutdown wakes the blocked accept,
        // which then fails and ends run(). The context is freed only after the thread has stopped
        // using it.
        m_stop = true;
        ::shutdown(m_fd, SHUT_RDWR);
        ::close(m_fd);
        m_thread.join();
        SSL_CTX_free(m_ctx);
    }
    QString Url() const { return QStringLiteral("https://127.0.0.1:%1/servico").arg(m_port); }

private:
    void run()
    {
        while (!m_stop) {
            const int client = ::accept(m_fd, nullptr, nullptr);
            if (client < 0)
                return;
            // A 2 s receive time-out stops a client that never sends, such as one that rejected
            // the certificate, from blocking the loop.
            timeval tv {2, 0};
            ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
            SSL *ssl = SSL_new(m_ctx);
            SSL_set_fd(ssl, client);
            // SSL_accept fails when the client refuses the certificate; nothing is read and the
            // connection is simply closed.
            if (SSL_accept(ssl) == 1) {
                std::string request;
                char buffer[4096];
                // Read headers and the (small) body until it is all there.
                while (request.find("\r\n\r\nx") == std::string::npos) {
                    const int n = SSL_read(ssl, buffer, sizeof buffer);
                    if (n <= 0)
                        break;
                    request.append(buffer, size_t(n));
                }
                // The fixed answer declares a Content-Length of 2 and closes the connection, so
                // the client reads exactly "ok".
                const char answer[]
                    = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
                SSL_write(ssl, answer, int(sizeof answer - 1));
                SSL_shutdown(ssl);
            }
            SSL_free(ssl);
            ::close(client);
        }
    }

    SSL_CTX *m_ctx = nullptr;
    int m_fd = -1;
    int m_port = 0;
    // Atomic because the destructor writes it from the test thread while run() reads it on the
    // server thread.
    std::atomic<bool> m_stop {false};
    std::thread m_thread;
};

} // namespace

TEST(HttpPost, ServerCertificateIsVerifiedAndAnExtraCaCanBeTrusted)
{
    const QString openssl = QStandardPaths::findExecutable("openssl");
    if (openssl.isEmpty())
        GTEST_SKIP() << "openssl tool not installed";
    QTemporaryDir dir;
    const QString cert = dir.filePath("cert.pem"), key = dir.filePath("key.pem");
    QProcess p;
    p.start(openssl,
        {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=127.0.0.1",
            "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", key, "-out", cert});
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();

    TlsServer server(cert, key);
    // Unknown issuer: refused, the passwords are never sent.
    int code = 0;
    // With no extra CA the issuer is unknown, so the handshake fails before the request body is
    // sent.
    const QString message = messageOf([&] { net::Post(server.Url(), "x", {}); }, &code);
    EXPECT_TRUE(message.startsWith(QStringLiteral("O certificado do servidor não é confiável")))
        << message.toStdString();

    // The installation's extra CA file makes the same server trusted.
    net::PostOptions trusted;
    // The self-signed certificate serves as its own CA file.
    trusted.caFile = cert;
    const net::HttpResponse r = net::Post(server.Url(), "x", {}, trusted);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "ok");

    // The extra file adds to the system's store; a name that does not match
    // the certificate is still refused.
    const QString wrongName = server.Url().replace("127.0.0.1", "localhost");
    EXPECT_TRUE(messageOf([&] {
        net::Post(wrongName, "x", {}, trusted);
    }).startsWith(QStringLiteral("O certificado do servidor não é confiável")));

    net::PostOptions missing;
    // A CA file that does not exist gives its own message rather than a certificate failure.
    missing.caFile = dir.filePath("nao-existe.pem");
    EXPECT_TRUE(messageOf([&] {
        net::Post(server.Url(), "x", {}, missing);
    }).startsWith(QStringLiteral("Arquivo de certificados confiáveis não encontrado")));
}
