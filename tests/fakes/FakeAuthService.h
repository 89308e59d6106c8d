#pragma once
// The programme's authorisation service, faked on 127.0.0.1 for tests.
//
// It reads the SOAP RPC/encoded requests the client sends (following
// href/id references), answers each operation from a script and records
// every request. Typical use:
//
//   testing_support::FakeAuthService svc;
//   svc.OnSolicitacao(FakeAutorizacao("00S", "", "123456789012345",
//                                     {FakeMedicamentoAutorizado("7891234567895", 2, 10.5, 1.2,
//                                                                "00S")}));
//   svc.FailTimes("executarSolicitacao", 2);          // two faults first
//   HR1->SetURL(svc.Url());
//   ... run the counter window ...
//   EXPECT_EQ(svc.Count("executarSolicitacao"), 3);
//   EXPECT_EQ(svc.LastRequest().in0.Text("coSolicitacaoFarmacia"), "000042");
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace testing_support {

// One value of a received request: the accessor element's name, with the
// referenced element's type, text and children when it was sent by
// reference.
struct SoapNode
{
    QString name; // accessor's local name ("in0", "nuCpf", "item")
    QString nameNs; // accessor's namespace URI (empty: unqualified)
    QString xsiType; // xsi:type as written ("xsd:string"), empty when absent
    QString xsiTypeNs; // namespace URI of the xsi:type's prefix
    QString xsiTypeLocal; // local part of the xsi:type ("string")
    QString arrayType; // SOAP-ENC:arrayType as written ("NS1:MedicamentoDTO[2]")
    QString arrayTypeNs; // namespace URI of its prefix
    bool nil = false; // xsi:nil="true"
    bool byReference = false; // sent as href to a multi-reference element
    bool referenceInBody = false; // that element is a direct child of the Body
    QString referencedElement; // local name of the referenced element
    QString text; // direct text content
    QList<SoapNode> children; // element children, in order

    const SoapNode *Child(const QString &childName) const;
    // Text of the first child with that name ("" when there is none).
    QString Text(const QString &childName) const;
    QStringList ChildNames() const;
};

struct FakeRequest
{
    QString path; // HTTP path the request was posted to
    QByteArray soapAction; // SOAPAction header as received (with its quotes)
    QByteArray contentType;
    QByteArray rawXml; // the body exactly as received
    QString operation; // local name of the operation element
    QString operationNs; // its namespace URI
    QString encodingStyle; // SOAP-ENV:encodingStyle in force on the operation element
    QList<SoapNode> parts; // the accessors of the operation element, in order
    SoapNode in0; // the parts named in0 and in1 (empty when absent)
    SoapNode in1;
    QString decodeError; // set when the body could not be read as SOAP
};

// An answer object: its type and its fields in the order to write them.
class FakeObject
{
public:
    struct Field
    {
        enum Kind { Text, Double, Int, Nil, Array } kind = Text;
        QString name;
        QString text; // Text, Double and Int values as written
        QList<FakeObject> items;
        QString itemType;
    };

    explicit FakeObject(QString typeName = {})
        : typeName(std::move(typeName))
    { }
    FakeObject &Set(const QString &field, const QString &value);
    FakeObject &Set(const QString &field, const char *value)
    {
        return Set(field, QString::fromUtf8(value));
    }
    FakeObject &Set(const QString &field, double value);
    FakeObject &SetInt(const QString &field, int value);
    FakeObject &SetNil(const QString &field);
    // Writes the value as it comes (a malformed number, say).
    FakeObject &SetRaw(const QString &field, const QString &text, Field::Kind kind = Field::Text);
    FakeObject &SetItems(const QString &field, QList<FakeObject> items,
        const QString &itemType = QStringLiteral("MedicamentoDTO"));

    QString typeName;
    QList<Field> fields;
};

// Answer builders for the fields the counter road reads.
FakeObject FakeMedicamentoAutorizado(
    const QString &ean, double qtAutorizada, double vlMS, double vlPaciente, const QString &status);
FakeObject FakeMedicamentoEstornado(const QString &ean, double qtEstornada, const QString &status);
FakeObject FakeAutorizacao(const QString &status, const QString &mensagem,
    const QString &nuAutorizacao, const QList<FakeObject> &itens = {});
FakeObject FakeConfirmacaoAutorizacao(const QString &nuAutorizacao, const QString &nuCupomFiscal,
    const QList<FakeObject> &itens = {});
FakeObject FakeConfirmacaoRecebimento(const QString &codigoRetorno,
    const QString &statusRecebimento, const QString &nuAutorizacao, const QString &cupomVinculado,
    const QList<FakeObject> &itens = {});
FakeObject FakeConfirmacaoEstorno(const QString &situacao, const QString &mensagem,
    const QString &nuEstorno, const QList<FakeObject> &itens = {});

class FakeReply
{
public:
    enum class Kind { Answer, Fault, HttpStatus, Drop, Hang, Raw, Handler };

    FakeReply(FakeObject answer); // implicit: an answer object is a reply
    static FakeReply Answer(FakeObject answer) { return FakeReply(std::move(answer)); }
    // A SOAP fault with HTTP status 500.
    static FakeReply Fault(
        const QString &faultString, const QString &faultCode = QStringLiteral("soapenv:Server"));
    // A bare HTTP status with an optional non-SOAP body.
    static FakeReply HttpStatus(
        int status, const QByteArray &body = {}, const QByteArray &contentType = "text/html");
    // Headers announce a body, then the connection closes before it.
    static FakeReply Drop();
    // Never answers (until the service is destroyed or ReleaseHung()).
    static FakeReply Hang();
    // The given bytes as the answer body.
    static FakeReply Raw(const QByteArray &body, int status = 200,
        const QByteArray &contentType = "text/xml; charset=utf-8");
    // Computes the reply from the request (an echo of its items, say).
    static FakeReply Handler(std::function<FakeReply(const FakeRequest &)> handler);

    Kind kind() const { return m_kind; }

private:
    FakeReply() = default;
    friend class FakeAuthService;
    Kind m_kind = Kind::Answer;
    FakeObject m_answer;
    QString m_faultString, m_faultCode;
    int m_status = 200;
    QByteArray m_body, m_contentType;
    std::function<FakeReply(const FakeRequest &)> m_handler;
};

class FakeAuthService
{
public:
    // How answers are written: Axis-like multi-reference elements with
    // soapenc types, or everything inline under the return accessor.
    enum class Style { MultiRef, Inline };

    FakeAuthService(); // listens on 127.0.0.1, on a free port
    ~FakeAuthService(); // releases hung requests and stops
    FakeAuthService(const FakeAuthService &) = delete;
    FakeAuthService &operator=(const FakeAuthService &) = delete;

    int Port() const;
    // The endpoint:
    // http://127.0.0.1:<port>/farmaciapopular-autorizador/services/ServicoSolicitacaoWS
    QString Url() const;

    // Default reply of an operation: used whenever no one-shot reply is
    // queued. Without one the operation answers with a SOAP fault.
    void On(const QString &operation, FakeReply reply);
    void OnSolicitacao(FakeReply reply)
    {
        On(QStringLiteral("executarSolicitacao"), std::move(reply));
    }
    void OnConfirmacaoAutorizacao(FakeReply reply)
    {
        On(QStringLiteral("confirmarAutorizacao"), std::move(reply));
    }
    void OnConfirmacaoRecebimento(FakeReply reply)
    {
        On(QStringLiteral("confirmarRecebimento"), std::move(reply));
    }
    void OnPesquisa(FakeReply reply)
    {
        On(QStringLiteral("pesquisarAutorizacoes"), std::move(reply));
    }
    void OnEstorno(FakeReply reply) { On(QStringLiteral("executarEstorno"), std::move(reply)); }
    // One-shot replies of an operation, used in the order queued before the
    // default reply.
    void Then(const QString &operation, FakeReply reply);
    // Queues `times` failures (SOAP faults "Falha simulada 1", "... 2" unless
    // given) before the default reply.
    void FailTimes(const QString &operation, int times);
    void FailTimes(const QString &operation, int times, const FakeReply &failure);

    void SetStyle(Style style);

    QList<FakeRequest> Requests() const;
    QList<FakeRequest> Requests(const QString &operation) const;
    int Count(const QString &operation) const;
    FakeRequest LastRequest() const; // empty when none
    void ClearRequests();
    // Lets hung requests end (they answer HTTP 503).
    void ReleaseHung();

    // Writes an answer envelope for `operation` (exposed for decoder tests).
    static QByteArray AnswerEnvelope(
        const QString &operation, const QString &ns, const FakeObject &answer, Style style);
    static QByteArray FaultEnvelope(const QString &faultString, const QString &faultCode);
    // Reads a request envelope the way the service does.
    static FakeRequest DecodeRequest(const QByteArray &xml);

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace testing_support
