/*
 * Runs the fake download site behind FakeDownloadSite.h. The test certificates are made once per
 * process in a temporary folder, and each site picks one leaf pair from them. It then starts an
 * HTTPS and a plain HTTP server on loopback with the same GET routes, both logging paths under one
 * mutex. If the SSL server cannot load its pair, the constructor returns before routing or
 * serving, the ports stay 0 and IsRunning() reports false.
 */
#include "tests/fakes/FakeDownloadSite.h"

#include "tests/fakes/LoopbackServer.h"
#include "tests/fakes/TestPki.h"

#include <httplib.h>

#include <QFile>
#include <QTemporaryDir>

#include <mutex>
#include <thread>

namespace testing_support {

namespace {

// The trusted and otherHost leaves share one CA, whose certificate alone is written to caPem;
// unknownCa comes from a second CA that is never written out.
struct SitePki
{
    QTemporaryDir folder;
    QString caPem;
    struct Pair
    {
        QString cert, key;
    } trusted, unknownCa, otherHost;

    SitePki()
    {
        auto ca = MakeTestCA(QStringLiteral("AC Downloads Testes"));
        auto stranger = MakeTestCA(QStringLiteral("AC Desconhecida Testes"));
        caPem = folder.filePath(QStringLiteral("download-ca.pem"));
        ca->WriteCertPem(caPem);
        TestCertOptions options;
        options.commonName = QStringLiteral("127.0.0.1");
        options.server = true;
        trusted = write(*MakeTestCert(*ca, options), QStringLiteral("trusted"));
        unknownCa = write(*MakeTestCert(*stranger, options), QStringLiteral("unknown"));
        options.commonName = QStringLiteral("outro.example");
        options.altNames = QStringLiteral("IP:127.0.0.2,DNS:outro.example");
        otherHost = write(*MakeTestCert(*ca, options), QStringLiteral("other"));
    }
    Pair write(const TestKeyCert &leaf, const QString &name)
    {
        Pair p {folder.filePath(name + QStringLiteral(".pem")),
            folder.filePath(name + QStringLiteral("-key.pem"))};
        leaf.WriteCertPem(p.cert);
        leaf.WriteKeyPem(p.key);
        return p;
    }
};

const SitePki &pki()
{
    // A function-local static is built once, on first use, and initialised thread-safely, so the
    // slow key generation is shared by every site and the folder lives until the program exits.
    static SitePki p;
    return p;
}

} // namespace

struct FakeDownloadSite::State
{
    std::unique_ptr<httplib::SSLServer> https;
    httplib::Server http;
    std::thread httpsThread, httpThread;
    int httpsPort = 0, httpPort = 0;
    mutable std::mutex mutex;
    QStringList httpsRequests, httpRequests;

    // Each server is routed with its own log, captured by reference, so State must outlive its
    // servers. The redirects read the ports when a request arrives, so they work even though the
    // ports are only set after routing.
    void route(httplib::Server &server, QStringList &log)
    {
        server.Get(".*", [this, &log](const httplib::Request &req, httplib::Response &res) {
            // The same mutex guards both logs against the accessors below, which run on the test's
            // thread.
            std::lock_guard<std::mutex> lock(mutex);
            log.append(QString::fromStdString(req.path));
            if (req.path == "/VekSuporte_SC.exe") {
                const QByteArray body = Body();
                res.set_content(body.constData(), size_t(body.size()), "application/octet-stream");
            } else if (req.path == "/para-http") {
                res.set_redirect(
                    QStringLiteral("http://127.0.0.1:%1/VekSuporte_SC.exe").arg(httpPort).toStdString());
            } else if (req.path == "/para-https") {
                res.set_redirect(
                    QStringLiteral("https://127.0.0.1:%1/VekSuporte_SC.exe").arg(httpsPort).toStdString());
            } else {
                res.status = 404;
            }
        });
    }
};

FakeDownloadSite::FakeDownloadSite(Certificate certificate)
    : m_state(std::make_unique<State>())
{
    const SitePki &p = pki();
    // Trusted picks trusted and UnknownCa picks unknownCa; any other value picks otherHost.
    const SitePki::Pair &pair = certificate == Certificate::Trusted ? p.trusted
        : certificate == Certificate::UnknownCa                     ? p.unknownCa
                                                                    : p.otherHost;
    const QByteArray cert = QFile::encodeName(pair.cert);
    const QByteArray key = QFile::encodeName(pair.key);
    m_state->https = std::make_unique<httplib::SSLServer>(cert.constData(), key.constData());
    if (!m_state->https->is_valid())
        return;
    m_state->route(*m_state->https, m_state->httpsRequests);
    m_state->route(m_state->http, m_state->httpRequests);
    m_state->httpsPort = ServeOnLoopback(*m_state->https, m_state->httpsThread);
    m_state->httpPort = ServeOnLoopback(m_state->http, m_state->httpThread);
}

FakeDownloadSite::~FakeDownloadSite()
{
    if (m_state->https)
        StopServing(*m_state->https, m_state->httpsThread);
    StopServing(m_state->http, m_state->httpThread);
}

bool FakeDownloadSite::IsRunning() const
{
    // A site counts as running only if both servers are up.
    return m_state->https && m_state->https->is_running() && m_state->http.is_running();
}

QString FakeDownloadSite::CaPem()
{
    return pki().caPem;
}

QByteArray FakeDownloadSite::Body()
{
    static const char raw[] = "MZ programa de suporte remoto\0\x01\x02";
    // sizeof includes the literal's terminating zero, so subtracting one keeps the embedded zero
    // byte and the two bytes after it.
    return QByteArray(raw, sizeof raw - 1); // binary, with a zero byte
}

QString FakeDownloadSite::HttpsUrl(const QString &path) const
{
    return QStringLiteral("https://127.0.0.1:%1%2").arg(m_state->httpsPort).arg(path);
}

QString FakeDownloadSite::HttpUrl(const QString &path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(m_state->httpPort).arg(path);
}

QStringList FakeDownloadSite::HttpsRequests() const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    // Returns a copy taken under the lock, so callers never hold references into a list that the
    // server threads still append to.
    return m_state->httpsRequests;
}

QStringList FakeDownloadSite::HttpRequests() const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->httpRequests;
}

} // namespace testing_support
