#pragma once
// The SOAP client component: the address of a service (URL or WSDL
// location, service and port), its HTTP transport settings, and the call of
// one operation of a registered remote interface.
#include "platform/soap/Envelope.h"

#include <QObject>
#include <QString>

#include <memory>
#include <vector>

namespace soap {

// Transport settings of the component. The server's certificate is always
// verified; `CaFile` may add a CA for a test host.
struct THTTPReqResp
{
    bool UseUTF8InHeader = true; // the content type announces charset=utf-8
    int ConnectTimeout = 20000; // milliseconds to establish the connection
    int ReceiveTimeout = 60000; // milliseconds for the whole exchange
    QString CaFile; // extra trusted CA certificates (PEM); empty: none
};

class THTTPRIO : public QObject
{
    Q_OBJECT
public:
    explicit THTTPRIO(QObject *parent = nullptr);

    // URL and WSDL location are alternatives: setting one (non-empty)
    // empties the other. Calls go to the URL; with only a WSDL location the
    // address is that location without its "?wsdl" query (the WSDL itself is
    // not fetched: the registrations already describe the service).
    QString URL() const { return m_url; }
    void SetURL(const QString &url);
    QString WSDLLocation() const { return m_wsdlLocation; }
    void SetWSDLLocation(const QString &location);
    QString Service() const { return m_service; }
    void SetService(const QString &service) { m_service = service; }
    QString Port() const { return m_port; }
    void SetPort(const QString &port) { m_port = port; }

    // The address the next call goes to.
    QString Endpoint() const;

    // The installation setting the address comes from, named by a call made
    // while the address is empty.
    void SetEndpointSetting(const QString &section, const QString &key)
    {
        m_settingSection = section;
        m_settingKey = key;
    }

    THTTPReqResp HTTPWebNode;

    // Calls `operation` of the registered interface `interfaceName` with the
    // given parts and returns the new answer object (the caller owns it).
    // Throws net::ENetError for transport failures, ESOAPFault for a fault
    // of the service, ESOAPHttpError for an HTTP error status, ESOAPError
    // for an answer it cannot read.
    std::unique_ptr<TRemotable> Invoke(const QString &interfaceName, const QString &operation,
        const std::vector<Argument> &arguments);

private:
    QString m_url;
    QString m_wsdlLocation;
    QString m_service;
    QString m_port;
    QString m_settingSection;
    QString m_settingKey;
};

} // namespace soap
