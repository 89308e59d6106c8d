#pragma once
// The text-message window: a message text and a check list of mobile
// numbers; the text goes to every checked number through the SMS gateway
// (one HTTPS GET per request). The window also asks the gateway for the
// account's credit balance.
//
// Settings and replies live in two INI files of the program folder:
// ENV.INI (credentials, last text, the optional requests switched on by the
// presence of their section's "Usuario" key) and RET.INI (the replies of
// the last run, rewritten at each run).
//
// The gateway's host, its extra CA file and the time-outs are installation
// settings: tramela.ini, section "SMS".
#include "platform/net/Http.h"
#include "platform/ui/Form.h"

#include <QLabel>
#include <QPushButton>
#include <functional>
#include <memory>

namespace sys {
class TIniFile;
}
namespace ui {
class TCheckListBox;
class TMaskEdit;
class TMemo;
class TRadioGroup;
} // namespace ui

class TfrmPrincipalSMS : public ui::TForm
{
    Q_OBJECT
public:
    explicit TfrmPrincipalSMS(QWidget *parent = nullptr);
    ~TfrmPrincipalSMS() override;

    QLabel *Label1; // "Texto do SMS"
    ui::TMemo *edTextoSMS;
    QLabel *Label2; // "Lista de Telefones para o Envio"
    ui::TCheckListBox *clbTelefones;
    QLabel *Label3; // "Nº Celular "
    ui::TMaskEdit *edTelefoneAdicionar;
    ui::TRadioGroup *rgNumDigitoscel;
    QPushButton *btnInserirLista;
    QPushButton *btnDeletarLista;
    QPushButton *btnInserirTodosnaLista;
    QPushButton *BitBtn2;
    QPushButton *btnMarcar;
    QPushButton *btnDesmarcar;
    QPushButton *btnEnviar;
    QPushButton *btnConsultarSaldo;
    QLabel *lb_Saldo;
    QPushButton *btnSair;

    void FormKeyPress(QObject *Sender, QChar &Key);
    void edTextoSMSEnter();
    void rgNumDigitoscelClick();
    void btnInserirListaClick();
    void btnInserirTodosnaListaClick();
    void btnDeletarListaClick();
    void BitBtn2Click();
    void btnMarcarClick();
    void btnDesmarcarClick();
    void btnEnviarClick();
    void btnConsultarSaldoClick();
    void btnSairClick();

    // The send run: every checked number gets the send request (and the
    // optional ones ENV.INI switches on) and one result message.
    void ProcessaArquivo();
    // The balance request: its reply goes into lb_Saldo and RET.INI.
    void ConsultaSaldo();

    // The text for a query: accents removed, then every UTF-16 code unit
    // other than a letter, a digit, "-", "." and "_" written as "%" and its
    // upper-case hexadecimal value (two digits at least); a blank is "+".
    static QString URLEncode(const QString &texto);
    // The same code-unit encoding without the accent removal, for values
    // that must reach the gateway exactly as typed (user and password).
    static QString CodificaValor(const QString &texto);
    // Body of the answer to a GET of `url` (read as Windows-1252). Raises an
    // exception with a Portuguese message when the request fails: no
    // connection, TLS failure, time-out, or an HTTP status other than 2xx.
    // The request runs off the window's thread while the window keeps
    // painting behind the wait window.
    static QString GetURLAsString(const QString &url);
    // How a GET reaches the gateway; tests see the address and settings
    // through it. Empty: net::Get.
    using Requisicao
        = std::function<net::HttpResponse(const QString &url, const net::PostOptions &opcoes)>;
    static void SetRequisicao(Requisicao requisicao);
    // "https://" + the gateway host of tramela.ini + `caminho`; raises an
    // exception when the host is not configured.
    static QString EnderecoGateway(const QString &caminho);

    // Window fields the Parts name.
    std::unique_ptr<sys::TIniFile> IniEnv;
    std::unique_ptr<sys::TIniFile> IniRet;
    QString mArqRet;
    QString mUsuario;
    QString mSenha;
    QString mTextoSMS;
    QString mCelular;
    QString mHora;
    QString mData;
    QString mNroPedido;
    QString mRet;
    bool Marcou = false;

protected:
    void FormShow() override;
    void FormClose() override;

private:
    void mensagemCredenciais();
    // RET.INI deleted and IniRet opened on it afresh.
    void novoRetorno();
    // One request: true with mRet and the section's "Retorno" set to the
    // reply, or false with "Retorno" "-999" and "RetornoMsg" the error.
    bool pedido(const QString &secao, const QString &caminho);
    // Why the number's outcome is a failure, for the operator: the failed
    // request's error, or the meaning of the gateway's reply.
    QString motivoFalha(bool falhou) const;
    QString m_erroPedido; // the last failed request's message
    QString enderecoEnvio() const;
    // The balance request; its reply appended to lb_Saldo. False when it
    // failed.
    bool pedeSaldo();
};

extern TfrmPrincipalSMS *frmPrincipalSMS;
