/*
 * Serves the faked text-message gateway. Each GET is parsed into a FakeSmsRequest, recorded, and
 * answered with the next reply programmed for its operation, taken from a RepliesByOperation under
 * the state's mutex. All gateways share one CA and server certificate, made once per test program,
 * and each serves on its own loopback port and thread through ServeOnLoopback. A Hang reply parks
 * the server thread on a condition variable until ReleaseHung bumps a generation counter or the
 * destructor sets stopping.
 */
#include "tests/fakes/FakeSmsGateway.h"

#include "tests/fakes/LoopbackServer.h"
#include "tests/fakes/TestPki.h"

#include <httplib.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace testing_support {

namespace {

// One CA and one server certificate for every gateway of the test program:
// making RSA keys is slow.
struct GatewayPki
{
    QTemporaryDir folder;
    QString caPem, certPem, keyPem;
    GatewayPki()
    {
        auto ca = MakeTestCA(QStringLiteral("AC Gateway SMS Testes"));
        TestCertOptions options;
        options.commonName = QStringLiteral("127.0.0.1");
        options.server = true;
        auto server = MakeTestCert(*ca, options);
        caPem = folder.filePath(QStringLiteral("sms-ca.pem"));
        certPem = folder.filePath(QStringLiteral("sms-server.pem"));
        keyPem = folder.filePath(QStringLiteral("sms-server-key.pem"));
        ca->WriteCertPem(caPem);
        server->WriteCertPem(certPem);
        server->WriteKeyPem(keyPem);
    }
};

// Built on the first call only; later calls return the same files, which live in a temporary
// folder until the program ends.
const GatewayPki &pki()
{
    static GatewayPki p;
    return p;
}

} // namespace

// A pair without '=' is a key on its own: for "a=1&b&c=" the keys are a, b and c.
QList<QByteArray> FakeSmsRequest::Keys() const
{
    QList<QByteArray> keys;
    for (const QByteArray &pair : query.split('&'))
        keys.append(pair.left(pair.indexOf('=') < 0 ? pair.size() : pair.indexOf('=')));
    return keys;
}

// An absent key gives a null array, and a key present without '=' gives an empty but non-null one.
// In "b&c=2", Param("b") is empty, Param("c") is "2" and Param("d") is null; values stay
// percent-encoded.
QByteArray FakeSmsRequest::Param(const QByteArray &name) const
{
    for (const QByteArray &pair : query.split('&')) {
        const int eq = pair.indexOf('=');
        if ((eq < 0 ? pair : pair.left(eq)) == name)
            return eq < 0 ? QByteArray("") : pair.mid(eq + 1);
    }
    return {};
}

FakeSmsReply FakeSmsReply::Text(const QByteArray &body, int status)
{
    FakeSmsReply r;
    r.m_kind = Kind::Text;
    r.m_body = body;
    r.m_status = status;
    return r;
}

FakeSmsReply FakeSmsReply::Drop()
{
    FakeSmsReply r;
    r.m_kind = Kind::Drop;
    return r;
}

FakeSmsReply FakeSmsReply::Hang()
{
    FakeSmsReply r;
    r.m_kind = Kind::Hang;
    return r;
}

FakeSmsReply FakeSmsReply::Handler(std::function<FakeSmsReply(const FakeSmsRequest &)> handler)
{
    FakeSmsReply r;
    r.m_kind = Kind::Handler;
    r.m_handler = std::move(handler);
    return r;
}

struct FakeSmsGateway::State
{
    std::unique_ptr<httplib::SSLServer> server;
    std::thread thread;
    int port = 0;
    mutable std::mutex mutex;
    std::condition_variable released;
    int releases = 0; // ReleaseHung() calls so far
    bool stopping = false;
    QList<FakeSmsRequest> requests;
    RepliesByOperation<FakeSmsReply> replies;

    void handle(const httplib::Request &req, httplib::Response &res)
    {
        FakeSmsRequest request;
        request.path = QString::fromStdString(req.path);
        request.target = QByteArray::fromStdString(req.target);
        const int mark = request.target.indexOf('?');
        request.query = mark < 0 ? QByteArray() : request.target.mid(mark + 1);
        // Trailing slashes go first, so "/api/enviasms/" yields "enviasms" rather than an empty
        // last segment.
        QString trimmed = request.path;
        while (trimmed.endsWith(QLatin1Char('/')))
            trimmed.chop(1);
        request.operation = trimmed.section(QLatin1Char('/'), -1);
        FakeSmsReply reply;
        {
            // The request is recorded before it is answered, so it shows in Requests even when the
            // reply hangs or drops.
            std::lock_guard lock(mutex);
            requests.append(request);
            reply = replies.Next(request.operation)
                        .value_or(FakeSmsReply::Text("Operacao desconhecida", 404));
        }
        // Handlers run outside the lock, so one may call On, Then or Requests without blocking on
        // the non-recursive mutex. A handler may return another handler, followed at most eight
        // times.
        for (int guard = 0; reply.m_kind == FakeSmsReply::Kind::Handler && guard < 8; ++guard)
            reply = reply.m_handler(request);
        switch (reply.m_kind) {
        case FakeSmsReply::Kind::Text:
        case FakeSmsReply::Kind::Handler:
            res.status = reply.m_status;
            res.set_content(reply.m_body.toStdString(), "text/plain");
            break;
        case FakeSmsReply::Kind::Drop:
            DropConnection(res, "text/plain");
            break;
        case FakeSmsReply::Kind::Hang: {
            std::unique_lock lock(mutex);
            const int generation = releases;
            // Waits for a ReleaseHung made after the request arrived. With releases at 2 on
            // arrival, it wakes once releases becomes 3 or the gateway stops, then answers 503
            // with no body.
            released.wait(lock, [this, generation] { return releases != generation || stopping; });
            res.status = 503;
            break;
        }
        }
    }
};

FakeSmsGateway::FakeSmsGateway()
    : m_state(std::make_shared<State>())
{
    const QByteArray cert = QFile::encodeName(pki().certPem);
    const QByteArray key = QFile::encodeName(pki().keyPem);
    m_state->server = std::make_unique<httplib::SSLServer>(cert.constData(), key.constData());
    // Without a valid certificate and key nothing is served and port stays 0, so IsRunning reports
    // false.
    if (!m_state->server->is_valid())
        return;
    State *s = m_state.get();
    // The raw State pointer stays usable while the server runs, because the destructor stops and
    // joins the server before m_state is released.
    s->server->Get(
        ".*", [s](const httplib::Request &req, httplib::Response &res) { s->handle(req, res); });
    s->port = ServeOnLoopback(*s->server, s->thread);
}

FakeSmsGateway::~FakeSmsGateway()
{
    {
        std::lock_guard lock(m_state->mutex);
        m_state->stopping = true;
    }
    // Hung handlers must be woken before StopServing joins the server thread, or the join would
    // wait on them.
    m_state->released.notify_all();
    if (m_state->server)
        StopServing(*m_state->server, m_state->thread);
}

bool FakeSmsGateway::IsRunning() const
{
    return m_state->server && m_state->port > 0 && m_state->server->is_running();
}

QString FakeSmsGateway::Host() const
{
    return QStringLiteral("127.0.0.1:%1").arg(m_state->port);
}

QString FakeSmsGateway::CaFile() const
{
    return pki().caPem;
}

QByteArray FakeSmsGateway::InstallationIni(const QByteArray &extra) const
{
    return "[SMS]\r\nHost=" + Host().toUtf8() + "\r\nArquivoCA=" + QFile::encodeName(CaFile())
        + "\r\n" + extra;
}

void FakeSmsGateway::On(const QString &operation, FakeSmsReply reply)
{
    std::lock_guard lock(m_state->mutex);
    m_state->replies.On(operation, std::move(reply));
}

void FakeSmsGateway::Then(const QString &operation, FakeSmsReply reply)
{
    std::lock_guard lock(m_state->mutex);
    m_state->replies.Then(operation, std::move(reply));
}

QList<FakeSmsRequest> FakeSmsGateway::Requests() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->requests;
}

QList<FakeSmsRequest> FakeSmsGateway::Requests(const QString &operation) const
{
    QList<FakeSmsRequest> out;
    // Filters the copy that Requests took under the lock, so it needs no lock of its own.
    for (const FakeSmsRequest &r : Requests())
        if (r.operation == operation)
            out.append(r);
    return out;
}

void FakeSmsGateway::ClearRequests()
{
    std::lock_guard lock(m_state->mutex);
    m_state->requests.clear();
}

void FakeSmsGateway::ReleaseHung()
{
    {
        std::lock_guard lock(m_state->mutex);
        // Each call starts a new generation, and requests that hang after it wait for the
        // following call.
        ++m_state->releases;
    }
    m_state->released.notify_all();
}

} // namespace testing_support
