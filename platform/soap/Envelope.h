#pragma once
// SOAP 1.1 envelopes in RPC style with SOAP encoding.
//
// Requests: the operation element in the service namespace holds one
// accessor per message part; every object is sent as a multi-reference
// element under the body (href/id), every value carries its xsi:type, arrays
// are SOAP-encoded arrays. Answers: the return value is found by reference or
// inline, its fields in any order, nil values, any of the XML Schema
// namespace versions; a SOAP fault becomes an ESOAPFault.
#include "platform/soap/Remotable.h"
#include "platform/sys/Exception.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

namespace soap {

inline constexpr const char *kEnvelopeNs = "http://schemas.xmlsoap.org/soap/envelope/";
inline constexpr const char *kEncodingNs = "http://schemas.xmlsoap.org/soap/encoding/";
inline constexpr const char *kXsdNs = "http://www.w3.org/2001/XMLSchema";
inline constexpr const char *kXsiNs = "http://www.w3.org/2001/XMLSchema-instance";

// Any failure of the SOAP layer that is not a fault sent by the service: an
// answer that is no SOAP envelope, a value of the wrong form, an HTTP error.
class ESOAPError : public sys::Exception
{
public:
    using sys::Exception::Exception;
};

// The service answered with a SOAP fault; the message is its fault string.
class ESOAPFault : public ESOAPError
{
public:
    ESOAPFault(QString faultString, QString faultCode, QString faultActor = {})
        : ESOAPError(std::move(faultString))
        , m_code(std::move(faultCode))
        , m_actor(std::move(faultActor))
    { }
    const QString &FaultCode() const noexcept { return m_code; }
    const QString &FaultActor() const noexcept { return m_actor; }

private:
    QString m_code;
    QString m_actor;
};

// An HTTP status other than 2xx without a SOAP fault in the body.
class ESOAPHttpError : public ESOAPError
{
public:
    ESOAPHttpError(QString message, long status)
        : ESOAPError(std::move(message))
        , m_status(status)
    { }
    long Status() const noexcept { return m_status; }

private:
    long m_status;
};

struct Argument
{
    QString partName;
    const TRemotable *value; // may be null: sent as a nil accessor
};

// The request envelope (UTF-8 XML) of `operation` of `intf`. Classes are
// looked up in RemClassRegistry() by the dynamic type of each argument.
QByteArray EncodeRequest(const InterfaceInfo &intf, const OperationInfo &operation,
    const std::vector<Argument> &arguments);

// Reads an answer envelope and builds the return value as `returnClass`.
// Throws ESOAPFault for a fault, ESOAPError for anything not understood; a
// nil or missing return value is an error too.
std::unique_ptr<TRemotable> DecodeResponse(const QByteArray &xml, const ClassInfo &returnClass);

// When `xml` is a SOAP envelope carrying a fault, throws it as ESOAPFault;
// otherwise returns (used on HTTP error answers before the status is judged).
void ThrowIfFault(const QByteArray &xml);

} // namespace soap
