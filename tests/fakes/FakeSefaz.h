#pragma once
// The state tax authority's NFC-e authorisation service, faked on
// 127.0.0.1 for tests. Over HTTPS it requires a client certificate issued
// by the CA it is given. It checks what it receives (SOAP 1.2 envelope and
// action, the batch against the official enviNFe schema, the notes'
// signatures and access-key check digits) and records every request with
// the problems found; then it answers from its script: authorised (100), a
// rejection with a reason, a batch refusal, a SOAP fault, a broken answer,
// a batch taken for later processing (103, then 105, then the result), or
// no answer at all (the connection closed after the request was read),
// with or without authorising first. Its protocol-query service answers
// for every note it authorised (100 with the protocol) or denied (302 with
// the denial's protocol) and 217 otherwise; its receipt-query service
// answers 106 for a receipt it does not know.
//
//   testing_support::FakeSefaz sefaz(serverCert, serverKey, clientCa, schemas400);
//   sefaz.SetAnswer(testing_support::FakeSefaz::Answer::Authorize);
//   nfe.Configuracoes.WebServices.HostServico = sefaz.BaseUrl();
//   ... nfe.Enviar("42", false, true) ...
//   EXPECT_TRUE(sefaz.Requests().last().problems.isEmpty());
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace testing_support {

struct FakeSefazRequest
{
    QString path;
    QString contentType;
    QString action; // from the Content-Type's action parameter
    QByteArray body;
    bool clientCertificate = false;
    QString clientSubject; // subject of the TLS client certificate
    QString operation; // "autorizacao", "retAutorizacao" or "consultaProtocolo"
    QString idLote;
    QStringList chaves; // access keys of the notes received (or asked for)
    QStringList problems; // what did not conform (empty: all good)
};

class FakeSefaz
{
public:
    enum class Answer {
        Authorize, // 104 + protNFe 100 for every note
        Reject, // 104 + protNFe with the rejection status and reason
        RefuseBatch, // the batch's own status (no protNFe)
        Fault, // HTTP 500 with a SOAP 1.2 fault
        Garbage, // HTTP 200 with a body that is not XML
        Async, // 103 with a receipt, 105 once, then 104 + 100
        Drop, // the send is not processed and gets no answer
        AuthorizeThenDrop, // the notes are authorised, the answer is lost
        AuthorizeLate, // 104 + protNFe 150 (authorised out of time) for every note
        AuthorizeThenDropAll, // authorised, and every answer lost, queries' too
        AsyncThenDrop, // 103 with a receipt, the notes authorised; the receipt
                       // query gets no answer, the query by key does
        AsyncThenDropAll, // as AsyncThenDrop, and the query by key gets no answer
        AsyncNeverDone, // 103 with a receipt, then 105 until ProcessPending; nothing
                        // authorised before
        AsyncDeniedThenDropAll, // 103 with a receipt, the notes denied (302, kept
                                // for the query by key); no query gets an answer
        DropAll, // the send is not processed; no request gets an answer
    };

    // HTTPS with the given server certificate and key (PEM files), asking
    // for a client certificate issued by `clientCaPem`. `schemaFolder` holds
    // the 4.00 or 3.10 schemas used to check the batch.
    FakeSefaz(const QString &serverCertPem, const QString &serverKeyPem, const QString &clientCaPem,
        const QString &schemaFolder);
    ~FakeSefaz();
    FakeSefaz(const FakeSefaz &) = delete;
    FakeSefaz &operator=(const FakeSefaz &) = delete;

    bool IsRunning() const;
    // "https://127.0.0.1:<port>"
    QString BaseUrl() const;

    void SetAnswer(Answer answer);
    // Status and reason of Reject (note) and RefuseBatch (batch).
    void SetRejection(int cStat, const QString &xMotivo);
    // Protocol number given to the next authorised note.
    void SetProtocol(const QString &nProt);

    // The batches taken for later processing are processed now: their notes
    // authorised (kept for the query by key) or rejected with the status of
    // SetRejection; their receipts answer 104 with those protocols.
    void ProcessPending(bool authorize);
    // The receipts given so far are forgotten: their queries answer 106.
    void ForgetPending();
    // The next `count` queries by key answer 217 whatever was decided (the
    // query's base is behind the authoriser's).
    void LagKeyQueries(int count);

    // Called on the server's thread with each request read, before it is
    // answered (a test arms a fault "between" the authority's decision and
    // the program's reading of it).
    void OnRequest(std::function<void(const FakeSefazRequest &)> hook);

    QList<FakeSefazRequest> Requests() const;
    int Count() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace testing_support
