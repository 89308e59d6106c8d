#pragma once
// The signing certificates of the station: the PKCS#12 files (.pfx, .p12)
// of the folder "Certificados" beside the program, read with OpenSSL (old
// files protected with RC2/3DES are read through OpenSSL's legacy
// provider). A certificate is chosen by its serial number, as the settings
// record keeps it; its password is the one of the settings.
#include "platform/ui/Form.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <memory>
#include <openssl/x509.h>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace nfe {

struct TCertificadoInfo
{
    QString Arquivo; // full path of the PKCS#12 file
    QString Subject; // subject, one line ("CN=..., O=..., C=BR")
    QString NomeComum; // the subject's common name
    QString Emissor; // the issuer's common name
    QString NumeroSerie; // serial number, upper-case hex without separators
    QDateTime ValidoDe; // validity (UTC)
    QDateTime ValidoAte;
    QString CNPJ; // CNPJ of an e-CNPJ certificate, when the name carries it
    bool Lido = false; // false: the file could not be opened (see Erro)
    QString Erro; // why not, naming the file
    QString Motivo; // why not, alone ("é um texto PEM ...")
};

// A certificate with its private key, loaded for signing or for a TLS
// client connection.
class TCertificado
{
public:
    TCertificado(EVP_PKEY *key, X509 *cert, STACK_OF(X509) * chain, TCertificadoInfo info);
    ~TCertificado();
    TCertificado(const TCertificado &) = delete;
    TCertificado &operator=(const TCertificado &) = delete;

    const TCertificadoInfo &Info() const { return m_info; }
    EVP_PKEY *Chave() const { return m_key; }
    X509 *Certificado() const { return m_cert; }
    STACK_OF(X509) * Cadeia() const { return m_chain; } // may be null
    // Certificate (base64 DER, no line breaks).
    QByteArray CertificadoBase64() const;
    bool Vencido(const QDateTime &agora = QDateTime::currentDateTimeUtc()) const;

private:
    EVP_PKEY *m_key;
    X509 *m_cert;
    STACK_OF(X509) * m_chain;
    TCertificadoInfo m_info;
};

// Loads OpenSSL's default and legacy providers once (old PKCS#12 files).
void CarregarProvedoresOpenSSL();

// Serial number in the store's form: hex digits only, upper case, no
// leading zeros ("00:a1 B2" -> "A1B2").
QString NormalizarNumeroSerie(const QString &numeroSerie);

// The folder "Certificados" beside the program.
QString PastaCertificados();

// Every PKCS#12 file of `pasta` (default: the store's folder), read with
// `senha`; files that cannot be read come with Lido false and the reason.
QList<TCertificadoInfo> ListarCertificados(const QString &senha, const QString &pasta = QString());

// Reads one PKCS#12 file. Throws ENFeException naming the file and what is
// wrong with it (cannot be opened, empty, a PEM text or a lone certificate
// instead of a PKCS#12 file, wrong password, no private key).
std::shared_ptr<TCertificado> CarregarPKCS12(const QString &arquivo, const QString &senha);

// The certificate of serial number `numeroSerie` in the store. Throws
// ENFeException when it is not there; files of the store that could not be
// read are each named in the message with what is wrong with them.
std::shared_ptr<TCertificado> CarregarCertificado(
    const QString &numeroSerie, const QString &senha, const QString &pasta = QString());

// The certificate picker: lists the store's certificates and returns the
// chosen one's serial number, or an empty text when cancelled.
QString SelecionarCertificado(const QString &senha, QWidget *parent = nullptr);

class TFrmSelecionarCertificado : public ui::TForm
{
    Q_OBJECT
public:
    explicit TFrmSelecionarCertificado(const QString &senha, QWidget *parent = nullptr);

    QString NumeroSerieSelecionado() const;
    // Reads the folder again with the password typed in EdSenha; LblPasta
    // names the folder and says when it is missing or holds no certificate.
    void Atualizar();

    QLabel *LblPasta;
    QLineEdit *EdSenha;
    QPushButton *BtnAtualizar;
    QTableWidget *GridCertificados;
    QPushButton *BtnOK;
    QPushButton *BtnCancelar;

protected:
    void FormShow() override;

private:
    void BtnOKClick();
    void BtnAtualizarClick();
    void updateButtons();

    QList<TCertificadoInfo> m_certificados;
    QString m_aviso;
};

} // namespace nfe
