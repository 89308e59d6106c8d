/*
 * Sends one call of a registered remote interface over HTTP and turns the answer into the return
 * object. The URL and WSDL location setters keep at most one of the two non-empty, and Endpoint
 * derives the address from whichever is set. Invoke resolves interface, operation and return class
 * in the registries, encodes and posts the request with the HTTPWebNode settings, then decodes the
 * answer or throws.
 */
#include "platform/soap/HTTPRIO.h"

#include "platform/net/Http.h"
#include "platform/sys/Installation.h"

namespace soap {

THTTPRIO::THTTPRIO(QObject *parent)
    : QObject(parent)
{ }

void THTTPRIO::SetURL(const QString &url)
{
    m_url = url;
    // An empty URL leaves the WSDL location as it is, so clearing one alternative never clears the
    // other.
    if (!url.isEmpty())
        m_wsdlLocation.clear();
}

void THTTPRIO::SetWSDLLocation(const QString &location)
{
    m_wsdlLocation = location;
    if (!location.isEmpty())
        m_url.clear();
}

QString THTTPRIO::Endpoint() const
{
    if (!m_url.trimmed().isEmpty())
        return m_url.trimmed();
    QString address = m_wsdlLocation.trimmed();
    if (address.endsWith(QLatin1String("?wsdl"), Qt::CaseInsensitive))
        address.chop(5);
    return address;
}

std::unique_ptr<TRemotable> THTTPRIO::Invoke(
    const QString &interfaceName, const QString &operation, const std::vector<Argument> &arguments)
{
    const InterfaceInfo *intf = InvRegistry().FindInterface(interfaceName);
    const OperationInfo *op = intf ? intf->Operation(operation) : nullptr;
    // Each lookup runs only when the previous one succeeded, so a non-null returnClass also
    // guarantees intf and op for the dereferences below.
    const ClassInfo *returnClass = op ? RemClassRegistry().FindClass(op->returnClassName) : nullptr;
    if (!returnClass)
        throw ESOAPError(QStringLiteral("Operação %1 da interface %2 não registrada.")
                             .arg(operation, interfaceName));
    const QString endpoint = Endpoint();
    if (endpoint.isEmpty()) {
        const QString what = QStringLiteral("O endereço do serviço %1")
                                 .arg(m_service.isEmpty() ? interfaceName : m_service);
        if (m_settingKey.isEmpty())
            throw ESOAPError(what + QStringLiteral(" não está configurado."));
        // With a key given through SetEndpointSetting, the message names that installation setting
        // instead of the generic text.
        throw ESOAPError(sys::NotConfiguredText(what, m_settingSection, m_settingKey));
    }

    const QByteArray request = EncodeRequest(*intf, *op, arguments);
    const net::HeaderList headers {
        {"Content-Type", HTTPWebNode.UseUTF8InHeader ? "text/xml; charset=utf-8" : "text/xml"},
        {"SOAPAction", '"' + intf->soapAction.toUtf8() + '"'},
    };
    net::PostOptions options;
    options.connectTimeoutMs = HTTPWebNode.ConnectTimeout;
    options.totalTimeoutMs = HTTPWebNode.ReceiveTimeout;
    options.caFile = HTTPWebNode.CaFile;
    const net::HttpResponse answer = net::Post(endpoint, request, headers, options);

    if (answer.status < 200 || answer.status > 299) {
        // Faults travel with status 500: the fault's own text says more
        // than the status.
        ThrowIfFault(answer.body);
        // Reached only when the body held no fault; status 404 with phrase "Not Found" puts both
        // in the message, while an empty phrase leaves just the number.
        const QString reason = QString::fromUtf8(answer.reasonPhrase).trimmed();
        throw ESOAPHttpError(reason.isEmpty()
                ? QStringLiteral("O servidor respondeu com o erro HTTP %1.").arg(answer.status)
                : QStringLiteral("O servidor respondeu com o erro HTTP %1 (%2).")
                      .arg(answer.status)
                      .arg(reason),
            answer.status);
    }
    return DecodeResponse(answer.body, *returnClass);
}

} // namespace soap
