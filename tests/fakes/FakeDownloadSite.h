#pragma once
// A download site faked on 127.0.0.1: one HTTPS server and one plain HTTP
// server, both serving the same files, each recording the paths asked of it.
// The HTTPS certificate is issued by a test CA (CaPem()) for 127.0.0.1, or,
// as chosen, by a CA nobody trusts or for another host. Paths:
//
//   /VekSuporte_SC.exe  the file's bytes (Body())
//   /para-http          302 to the HTTP server's /VekSuporte_SC.exe
//   /para-https         302 to the HTTPS server's /VekSuporte_SC.exe
//   anything else       404
//
//   testing_support::FakeDownloadSite site;
//   ... download site.HttpsUrl("/VekSuporte_SC.exe") trusting site.CaPem() ...
//   EXPECT_EQ(site.HttpRequests(), QStringList());
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>

namespace testing_support {

class FakeDownloadSite
{
public:
    enum class Certificate {
        Trusted, // issued by CaPem() for 127.0.0.1 and localhost
        UnknownCa, // for 127.0.0.1, issued by a CA not in CaPem()
        OtherHost, // issued by CaPem() for 127.0.0.2 and "outro.example" only
    };

    explicit FakeDownloadSite(Certificate certificate = Certificate::Trusted);
    ~FakeDownloadSite();
    FakeDownloadSite(const FakeDownloadSite &) = delete;
    FakeDownloadSite &operator=(const FakeDownloadSite &) = delete;

    bool IsRunning() const;
    // The PEM file of the CA a client must trust (the same for every site
    // of the test program: making keys is slow).
    static QString CaPem();
    static QByteArray Body();
    // "https://127.0.0.1:<port><path>" and "http://127.0.0.1:<port><path>".
    QString HttpsUrl(const QString &path) const;
    QString HttpUrl(const QString &path) const;
    // Paths asked of each server, in order.
    QStringList HttpsRequests() const;
    QStringList HttpRequests() const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace testing_support
