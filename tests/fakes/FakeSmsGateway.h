#pragma once
// The text-message gateway, faked on 127.0.0.1 for tests: HTTPS with a
// server certificate issued by a CA of its own, one GET per operation, a
// short text as answer. Every request is recorded with its raw query (the
// gateway's encoding is not UTF-8, so the bytes matter). Typical use:
//
//   testing_support::FakeSmsGateway gw;
//   writeFile(folder.File("tramela.ini"), gw.InstallationIni());
//   gw.On("enviasms", FakeSmsReply::Text("OK 123"));
//   gw.Then("enviasms", FakeSmsReply::Text("-8"));     // first send only
//   ... run the SMS window ...
//   EXPECT_EQ(gw.Requests("enviasms")[0].Param("texto"), "Ola%2C+Joao%21");
#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

namespace testing_support {

struct FakeSmsRequest
{
    QString path; // "/api/enviasms/"
    QString operation; // the path's last segment: "enviasms", "cancelaenvio", ...
    QByteArray target; // path and query exactly as received
    QByteArray query; // everything after "?", raw

    // Raw keys of the query, in order.
    QList<QByteArray> Keys() const;
    // Raw value of the first key `name` (null when absent).
    QByteArray Param(const QByteArray &name) const;
};

class FakeSmsReply
{
public:
    enum class Kind { Text, Drop, Hang, Handler };

    // `body` with the given HTTP status.
    static FakeSmsReply Text(const QByteArray &body, int status = 200);
    // Headers announce a body, then the connection closes before it.
    static FakeSmsReply Drop();
    // Never answers (until the next ReleaseHung() or the gateway is destroyed).
    static FakeSmsReply Hang();
    static FakeSmsReply Handler(std::function<FakeSmsReply(const FakeSmsRequest &)> handler);

    Kind kind() const { return m_kind; }

private:
    friend class FakeSmsGateway;
    Kind m_kind = Kind::Text;
    QByteArray m_body;
    int m_status = 200;
    std::function<FakeSmsReply(const FakeSmsRequest &)> m_handler;
};

class FakeSmsGateway
{
public:
    FakeSmsGateway(); // listens on 127.0.0.1, on a free port
    ~FakeSmsGateway(); // releases hung requests and stops
    FakeSmsGateway(const FakeSmsGateway &) = delete;
    FakeSmsGateway &operator=(const FakeSmsGateway &) = delete;

    bool IsRunning() const;
    // "127.0.0.1:<port>"
    QString Host() const;
    // PEM file of the CA that issued the server's certificate.
    QString CaFile() const;
    // The "SMS" section of tramela.ini pointing the program at this gateway
    // (host and CA file), followed by `extra` lines.
    QByteArray InstallationIni(const QByteArray &extra = {}) const;

    // Default reply of an operation; without one it answers HTTP 404.
    void On(const QString &operation, FakeSmsReply reply);
    // One-shot replies, used in the order queued before the default.
    void Then(const QString &operation, FakeSmsReply reply);

    QList<FakeSmsRequest> Requests() const;
    QList<FakeSmsRequest> Requests(const QString &operation) const;
    void ClearRequests();
    // Lets the requests hung so far end (they answer HTTP 503).
    void ReleaseHung();

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace testing_support
