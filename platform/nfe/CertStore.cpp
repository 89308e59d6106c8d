/*
 * Reads the PKCS#12 certificate files of a folder, describes them, and lets the operator pick one.
 * CarregarPKCS12 turns one file into a TCertificado that owns its key, certificate, chain and the
 * details infoOf extracts. When a file cannot be used, it throws ECertificadoIlegivel
 * (EWrongPassword for the password), carrying both a full sentence and a short cause.
 * ListarCertificados and CarregarCertificado pass each .pfx/.p12 file of the folder, in name
 * order, through it. The first turns unreadable files into rows of the list; the second looks for
 * a normalised serial number. The picker form shows that list in a grid and hands back the serial
 * number of the chosen readable row. OpenSSL's providers are loaded once, before any file is read.
 */
#include "platform/nfe/CertStore.h"

#include "platform/nfe/NFeTypes.h"
#include "platform/sys/ProgramFolder.h"
#include "platform/sys/WriteError.h"
#include "platform/ui/Guard.h"
#include "platform/ui/WaitCursor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cerrno>
#include <mutex>
#include <openssl/asn1.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/provider.h>

namespace nfe {

void CarregarProvedoresOpenSSL()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // Loading any provider explicitly stops the default one from loading
        // by itself, so both are loaded; a missing legacy module only means
        // old files cannot be read.
        OSSL_PROVIDER_load(nullptr, "default");
        OSSL_PROVIDER_load(nullptr, "legacy");
        // Drops the errors left by a failed legacy load, so they do not show up later in
        // opensslError's reading of the queue.
        ERR_clear_error();
    });
}

namespace {

// Text of the first entry of that kind, converted to UTF-8. Empty when the entry is absent or
// cannot be converted.
QString nameEntry(X509_NAME *name, int nid)
{
    const int index = X509_NAME_get_index_by_NID(name, nid, -1);
    if (index < 0)
        return QString();
    ASN1_STRING *data = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, index));
    unsigned char *utf8 = nullptr;
    const int length = ASN1_STRING_to_UTF8(&utf8, data);
    if (length < 0)
        return QString();
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(utf8), length);
    OPENSSL_free(utf8);
    return text;
}

QString oneLine(X509_NAME *name)
{
    BIO *bio = BIO_new(BIO_s_mem());
    // Clearing ASN1_STRFLGS_ESC_MSB prints bytes above 127 as they are, instead of escaping them,
    // so accented names survive the UTF-8 decoding below.
    X509_NAME_print_ex(bio, name, 0, XN_FLAG_ONELINE & ~ASN1_STRFLGS_ESC_MSB);
    char *data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    const QString text = QString::fromUtf8(data, int(length));
    BIO_free(bio);
    return text;
}

QDateTime asn1Time(const ASN1_TIME *time)
{
    struct tm tm = {};
    if (!time || ASN1_TIME_to_tm(time, &tm) != 1)
        return QDateTime();
    // struct tm counts years from 1900 and months from 0; the result is in UTC. It is invalid when
    // the time is missing or cannot be converted.
    return QDateTime(QDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday),
        QTime(tm.tm_hour, tm.tm_min, tm.tm_sec), Qt::UTC);
}

QString serialOf(X509 *cert)
{
    BIGNUM *bn = ASN1_INTEGER_to_BN(X509_get0_serialNumber(cert), nullptr);
    char *hex = BN_bn2hex(bn);
    // Normalised the same way as the configured serial number, so that CarregarCertificado can
    // compare the two strings directly.
    const QString text = NormalizarNumeroSerie(QString::fromLatin1(hex));
    OPENSSL_free(hex);
    BN_free(bn);
    return text;
}

TCertificadoInfo infoOf(X509 *cert, const QString &arquivo)
{
    TCertificadoInfo info;
    info.Arquivo = arquivo;
    info.Subject = oneLine(X509_get_subject_name(cert));
    info.NomeComum = nameEntry(X509_get_subject_name(cert), NID_commonName);
    info.Emissor = nameEntry(X509_get_issuer_name(cert), NID_commonName);
    info.NumeroSerie = serialOf(cert);
    info.ValidoDe = asn1Time(X509_get0_notBefore(cert));
    info.ValidoAte = asn1Time(X509_get0_notAfter(cert));
    // e-CNPJ certificates name the company as "RAZAO SOCIAL:CNPJ".
    const int colon = info.NomeComum.lastIndexOf(QLatin1Char(':'));
    if (colon >= 0) {
        const QString digits = info.NomeComum.mid(colon + 1).trimmed();
        if (digits.size() == 14 && OnlyDigits(digits) == digits)
            info.CNPJ = digits;
    }
    // Marks a fully read certificate; the picker shows and lets the operator select only rows that
    // have it.
    info.Lido = true;
    return info;
}

// Why OpenSSL could not take a file apart, in the operator's terms, from
// the reasons it queued; its own (English) words follow as the technical
// detail.
QString opensslError()
{
    QString causa;
    unsigned long code = 0;
    unsigned long last = 0;
    while ((code = ERR_get_error()) != 0) {
        last = code;
        if (!causa.isEmpty())
            continue;
        const int lib = ERR_GET_LIB(code);
        const int reason = ERR_GET_REASON(code);
        if (reason == ERR_R_UNSUPPORTED || reason == ERR_R_FETCH_FAILED
            || (lib == ERR_LIB_EVP
                && (reason == EVP_R_UNSUPPORTED_ALGORITHM || reason == EVP_R_UNSUPPORTED_CIPHER))
            || (lib == ERR_LIB_PKCS12 && reason == PKCS12_R_UNKNOWN_DIGEST_ALGORITHM))
            causa = QStringLiteral("o arquivo usa um algoritmo de proteção que este programa não "
                                   "lê; exporte o certificado de novo com os algoritmos atuais "
                                   "(AES)");
        else if ((lib == ERR_LIB_EVP && reason == EVP_R_BAD_DECRYPT)
            || (lib == ERR_LIB_PKCS12 && reason == PKCS12_R_PKCS12_CIPHERFINAL_ERROR))
            causa = QStringLiteral("a chave privada do arquivo não pôde ser decifrada com a "
                                   "senha informada");
        else if (reason == ERR_R_MALLOC_FAILURE)
            causa = QStringLiteral("falta memória");
    }
    char buffer[256] = {};
    if (last)
        ERR_error_string_n(last, buffer, sizeof buffer);
    if (causa.isEmpty())
        causa = QStringLiteral("o conteúdo do arquivo está danificado ou tem um formato que "
                               "este programa não reconhece");
    return sys::WithTechnicalDetail(causa, QString::fromLatin1(buffer));
}

// A file of the store that could not be read: the whole message, and the
// cause alone for the picker's list, where the file has a column of its
// own.
class ECertificadoIlegivel : public ENFeException
{
public:
    ECertificadoIlegivel(const QString &mensagem, const QString &motivo)
        : ENFeException(mensagem)
        , Motivo(motivo)
    { }
    // The short cause, used on its own where the file name is shown elsewhere.
    QString Motivo;
};

// Password failures are told apart from other failures so that the
// operator is told which of the two to fix.
class EWrongPassword : public ECertificadoIlegivel
{
public:
    using ECertificadoIlegivel::ECertificadoIlegivel;
};

// Why bytes that are not a PKCS#12 file are not one, in the operator's
// terms: what the file holds instead, when that can be told.
QString motivoNaoPkcs12(const QByteArray &data)
{
    // Tried in order: empty, blank, PEM text, a bare DER certificate, and otherwise a generic "not
    // PKCS#12".
    const QByteArray texto = data.trimmed();
    if (texto.isEmpty())
        return data.isEmpty() ? QStringLiteral("o arquivo está vazio")
                              : QStringLiteral("o arquivo só contém espaços em branco");
    const QString exporte = QStringLiteral(
        "; exporte o certificado com a sua chave privada para um arquivo .pfx ou .p12");
    if (texto.startsWith("-----BEGIN ")) {
        // The first line of the PEM text, cut to 64 characters, for example "-----BEGIN
        // CERTIFICATE-----".
        const QByteArray linha = texto.left(texto.indexOf('\n')).trimmed().left(64);
        return QStringLiteral("é um texto PEM (%1), não um arquivo PKCS#12")
                   .arg(QString::fromLatin1(linha))
            + exporte;
    }
    const auto *bytes = reinterpret_cast<const unsigned char *>(data.constData());
    if (X509 *cert = d2i_X509(nullptr, &bytes, data.size())) {
        X509_free(cert);
        return QStringLiteral("contém só um certificado X.509, sem a chave privada") + exporte;
    }
    // Drops the errors left by the failed d2i_X509 call.
    ERR_clear_error();
    return QStringLiteral("o seu conteúdo não tem o formato PKCS#12 (não é um certificado "
                          "digital, ou o arquivo está danificado)");
}

// Both letter cases are listed, so on a case-insensitive file system one file can match two
// patterns; the contains check keeps each path once. A missing folder gives an empty list.
QStringList pkcs12Files(const QString &pasta)
{
    QDir dir(pasta);
    QStringList files;
    const QStringList names = dir.entryList({QStringLiteral("*.pfx"), QStringLiteral("*.p12"),
                                                QStringLiteral("*.PFX"), QStringLiteral("*.P12")},
        QDir::Files | QDir::Readable, QDir::Name);
    for (const QString &name : names)
        if (!files.contains(dir.filePath(name)))
            files << dir.filePath(name);
    return files;
}

} // namespace

// Takes ownership of the key, the certificate and the chain, which may be null; the destructor
// frees all three.
TCertificado::TCertificado(EVP_PKEY *key, X509 *cert, STACK_OF(X509) * chain, TCertificadoInfo info)
    : m_key(key)
    , m_cert(cert)
    , m_chain(chain)
    , m_info(std::move(info))
{ }

TCertificado::~TCertificado()
{
    EVP_PKEY_free(m_key);
    X509_free(m_cert);
    if (m_chain)
        sk_X509_pop_free(m_chain, X509_free);
}

// Empty when DER encoding fails.
QByteArray TCertificado::CertificadoBase64() const
{
    unsigned char *der = nullptr;
    const int length = i2d_X509(m_cert, &der);
    if (length <= 0)
        return QByteArray();
    const QByteArray out = QByteArray(reinterpret_cast<const char *>(der), length).toBase64();
    OPENSSL_free(der);
    return out;
}

bool TCertificado::Vencido(const QDateTime &agora) const
{
    // A certificate with no valid end date is never expired. Otherwise it is expired only once
    // `agora` is strictly after that date.
    return m_info.ValidoAte.isValid() && agora > m_info.ValidoAte;
}

// Keeps the hexadecimal digits in upper case and drops every other character, then strips leading
// zeros but never the last digit. "00 0a:1b" gives "A1B", "000" gives "0", and text with no hex
// digit gives "".
QString NormalizarNumeroSerie(const QString &numeroSerie)
{
    QString hex;
    for (QChar c : numeroSerie) {
        const QChar up = c.toUpper();
        if ((up >= QLatin1Char('0') && up <= QLatin1Char('9'))
            || (up >= QLatin1Char('A') && up <= QLatin1Char('F')))
            hex.append(up);
    }
    while (hex.size() > 1 && hex.startsWith(QLatin1Char('0')))
        hex.remove(0, 1);
    return hex;
}

QString PastaCertificados()
{
    return QDir(sys::ProgramFolder()).filePath(QStringLiteral("Certificados"));
}

std::shared_ptr<TCertificado> CarregarPKCS12(const QString &arquivo, const QString &senha)
{
    CarregarProvedoresOpenSSL();
    QFile file(arquivo);
    // Cleared so that FileErrorText sees the error of this open call, not one left over from an
    // earlier call.
    errno = 0;
    if (!file.open(QIODevice::ReadOnly)) {
        const QString causa = sys::FileErrorText(file, errno, sys::FileUse::Read);
        throw ECertificadoIlegivel(
            QStringLiteral("Não foi possível abrir o arquivo do certificado \"%1\": %2.")
                .arg(arquivo, causa),
            QStringLiteral("não foi possível abrir o arquivo: %1").arg(causa));
    }
    const QByteArray data = file.readAll();
    const auto *bytes = reinterpret_cast<const unsigned char *>(data.constData());
    PKCS12 *p12 = d2i_PKCS12(nullptr, &bytes, data.size());
    if (!p12) {
        // Cleared before motivoNaoPkcs12, which runs its own decoding and reads the queue through
        // it.
        ERR_clear_error();
        const QString motivo = motivoNaoPkcs12(data);
        throw ECertificadoIlegivel(
            QStringLiteral("O arquivo \"%1\" não é um certificado PKCS#12 (.pfx/.p12) válido: %2.")
                .arg(arquivo, motivo),
            motivo);
    }
    const QByteArray pass = senha.toUtf8();
    // An empty password may have been stored as "no password" or as "".
    const char *passArg = pass.constData();
    // The MAC is checked before parsing, so a wrong password becomes EWrongPassword and not a
    // generic read failure. An empty password is tried first as "" and then as no password;
    // passArg keeps whichever one matched, for PKCS12_parse.
    if (!PKCS12_verify_mac(p12, passArg, pass.size())) {
        if (pass.isEmpty() && PKCS12_verify_mac(p12, nullptr, 0))
            passArg = nullptr;
        else {
            PKCS12_free(p12);
            ERR_clear_error();
            throw EWrongPassword(
                QStringLiteral("Senha do certificado incorreta (arquivo \"%1\").").arg(arquivo),
                QStringLiteral("a senha do certificado não abre este arquivo"));
        }
    }
    EVP_PKEY *key = nullptr;
    X509 *cert = nullptr;
    STACK_OF(X509) *chain = nullptr;
    const int ok = PKCS12_parse(p12, passArg, &key, &cert, &chain);
    // Freed before the result is checked, so both the success path and the failure path release
    // it.
    PKCS12_free(p12);
    if (!ok) {
        const QString motivo = opensslError();
        throw ECertificadoIlegivel(
            QStringLiteral("Não foi possível ler o certificado \"%1\": %2").arg(arquivo, motivo),
            QStringLiteral("não foi possível ler o certificado: %1").arg(motivo));
    }
    // Parsing can succeed on a file with no private key or no certificate. Whatever did come out
    // is freed before throwing.
    if (!key || !cert) {
        EVP_PKEY_free(key);
        X509_free(cert);
        if (chain)
            sk_X509_pop_free(chain, X509_free);
        throw ECertificadoIlegivel(
            QStringLiteral("O arquivo \"%1\" não contém o certificado com a sua chave privada.")
                .arg(arquivo),
            QStringLiteral("o arquivo não contém o certificado com a sua chave privada"));
    }
    return std::make_shared<TCertificado>(key, cert, chain, infoOf(cert, arquivo));
}

// Every file is opened with the same password. An unreadable file, wrong password included since
// EWrongPassword derives from ECertificadoIlegivel, becomes a row with only Arquivo, Erro and
// Motivo set. Other exceptions pass through.
QList<TCertificadoInfo> ListarCertificados(const QString &senha, const QString &pasta)
{
    QList<TCertificadoInfo> list;
    for (const QString &file : pkcs12Files(pasta.isEmpty() ? PastaCertificados() : pasta)) {
        try {
            list << CarregarPKCS12(file, senha)->Info();
        } catch (const ECertificadoIlegivel &e) {
            TCertificadoInfo info;
            info.Arquivo = file;
            info.Erro = e.Message();
            info.Motivo = e.Motivo;
            list << info;
        }
    }
    return list;
}

std::shared_ptr<TCertificado> CarregarCertificado(
    const QString &numeroSerie, const QString &senha, const QString &pasta)
{
    // Both sides are normalised, so a configured "00 a1 b" finds a certificate whose serial number
    // is A1B.
    const QString wanted = NormalizarNumeroSerie(numeroSerie);
    if (wanted.isEmpty())
        throw ENFeException(QStringLiteral(
            "Número de série do certificado digital não informado nas configurações."));
    const QString folder = pasta.isEmpty() ? PastaCertificados() : pasta;
    // Files that could not be read may hold the certificate asked for: each
    // is named with what is wrong with it, rather than the certificate
    // being called missing.
    QStringList ilegiveis;
    for (const QString &file : pkcs12Files(folder)) {
        try {
            auto cert = CarregarPKCS12(file, senha);
            // Returns the first matching file in name order; files after it are not opened.
            if (cert->Info().NumeroSerie == wanted)
                return cert;
        } catch (const ECertificadoIlegivel &e) {
            ilegiveis << e.Message();
        }
    }
    // With no unreadable file, the certificate is simply missing. Otherwise the message lists why
    // each unreadable file failed, since one of them may be the certificate asked for.
    if (ilegiveis.isEmpty())
        throw ENFeException(QStringLiteral(
            "Certificado digital de número de série %1 não encontrado na pasta \"%2\".")
                                .arg(numeroSerie.trimmed(), QDir::toNativeSeparators(folder)));
    throw ENFeException(
        QStringLiteral("O certificado digital de número de série %1 não está entre os que "
                       "puderam ser lidos na pasta \"%2\". %3 arquivo(s) da pasta não "
                       "puderam ser lidos:\n%4")
            .arg(numeroSerie.trimmed(), QDir::toNativeSeparators(folder))
            .arg(ilegiveis.size())
            .arg(ilegiveis.join(QLatin1Char('\n'))));
}

// ---------------------------------------------------------------------------
// The picker.

TFrmSelecionarCertificado::TFrmSelecionarCertificado(const QString &senha, QWidget *parent)
    : ui::TForm(parent)
{
    setObjectName(QStringLiteral("FrmSelecionarCertificado"));
    SetCaption(QStringLiteral("Selecionar Certificado Digital"));
    resize(760, 360);

    LblPasta = new QLabel(this);
    LblPasta->setObjectName(QStringLiteral("LblPasta"));
    LblPasta->setWordWrap(true);
    EdSenha = new QLineEdit(senha, this);
    EdSenha->setObjectName(QStringLiteral("EdSenha"));
    EdSenha->setEchoMode(QLineEdit::Password);
    BtnAtualizar = new QPushButton(QStringLiteral("&Ler Certificados"), this);
    BtnAtualizar->setObjectName(QStringLiteral("BtnAtualizar"));
    GridCertificados = new QTableWidget(0, 5, this);
    GridCertificados->setObjectName(QStringLiteral("GridCertificados"));
    GridCertificados->setHorizontalHeaderLabels(
        {QStringLiteral("Certificado"), QStringLiteral("Número de Série"),
            QStringLiteral("Válido de"), QStringLiteral("Válido até"), QStringLiteral("Arquivo")});
    GridCertificados->setSelectionBehavior(QAbstractItemView::SelectRows);
    GridCertificados->setSelectionMode(QAbstractItemView::SingleSelection);
    GridCertificados->setEditTriggers(QAbstractItemView::NoEditTriggers);
    GridCertificados->verticalHeader()->hide();
    GridCertificados->horizontalHeader()->setStretchLastSection(true);
    BtnOK = new QPushButton(QStringLiteral("OK"), this);
    BtnOK->setObjectName(QStringLiteral("BtnOK"));
    BtnCancelar = new QPushButton(QStringLiteral("Cancelar"), this);
    BtnCancelar->setObjectName(QStringLiteral("BtnCancelar"));

    auto *senhaRow = new QHBoxLayout;
    senhaRow->addWidget(new QLabel(QStringLiteral("Senha do certificado:"), this));
    senhaRow->addWidget(EdSenha, 1);
    senhaRow->addWidget(BtnAtualizar);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BtnOK);
    buttons->addWidget(BtnCancelar);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(LblPasta);
    layout->addLayout(senhaRow);
    layout->addWidget(GridCertificados, 1);
    layout->addLayout(buttons);

    SetDefaultButton(BtnOK);
    SetCancelButton(BtnCancelar);
    SetButtonModalResult(BtnCancelar, ui::mrCancel);
    ui::On(BtnOK, &QPushButton::clicked, this, &TFrmSelecionarCertificado::BtnOKClick);
    ui::On(
        BtnAtualizar, &QPushButton::clicked, this, &TFrmSelecionarCertificado::BtnAtualizarClick);
    // The OK button follows the selection, being enabled only while a readable row is selected.
    QObject::connect(
        GridCertificados, &QTableWidget::itemSelectionChanged, this, [this] { updateButtons(); });
    // A double-click goes through the same check as the OK button. ui::Guard wraps the call, since
    // it does not come through ui::On.
    QObject::connect(GridCertificados, &QTableWidget::cellDoubleClicked, this,
        [this] { ui::Guard([this] { BtnOKClick(); }); });
    // The folder is read as soon as the form is built, using the password passed in.
    Atualizar();
}

void TFrmSelecionarCertificado::FormShow()
{
    GridCertificados->setFocus();
}

void TFrmSelecionarCertificado::Atualizar()
{
    const QString pasta = PastaCertificados();
    const QString mostrada = QDir::toNativeSeparators(pasta);
    {
        // Each file's key is derived from the password: many files take a while.
        ui::TWaitCursor ocupado;
        m_certificados = ListarCertificados(EdSenha->text());
    }
    // Checked after the listing, whose result is empty when the folder is missing, so this more
    // precise warning is chosen over "no certificate found".
    if (!QFileInfo(pasta).isDir())
        m_aviso = QStringLiteral("A pasta de certificados \"%1\" não existe. Crie a pasta, copie "
                                 "para ela o arquivo do certificado digital (.pfx ou .p12) e "
                                 "clique em \"Ler Certificados\".")
                      .arg(mostrada);
    else if (m_certificados.isEmpty())
        m_aviso = QStringLiteral("Nenhum certificado digital (.pfx ou .p12) foi encontrado na "
                                 "pasta \"%1\". Copie o arquivo do certificado para essa pasta "
                                 "e clique em \"Ler Certificados\".")
                      .arg(mostrada);
    else
        m_aviso.clear();
    LblPasta->setText(
        m_aviso.isEmpty() ? QStringLiteral("Certificados da pasta: %1").arg(mostrada) : m_aviso);
    // Setting the count to 0 first discards every item from the previous listing before the new
    // rows are made.
    GridCertificados->setRowCount(0);
    GridCertificados->setRowCount(m_certificados.size());
    const QString dateFormat = QStringLiteral("dd/MM/yyyy");
    for (int row = 0; row < m_certificados.size(); ++row) {
        const TCertificadoInfo &info = m_certificados.at(row);
        const QString file = QFileInfo(info.Arquivo).fileName();
        QStringList cells;
        if (info.Lido)
            cells = {info.NomeComum.isEmpty() ? info.Subject : info.NomeComum, info.NumeroSerie,
                info.ValidoDe.toLocalTime().toString(dateFormat),
                info.ValidoAte.toLocalTime().toString(dateFormat), file};
        else
            cells = {QStringLiteral("(não foi possível ler: %1)").arg(info.Motivo), QString(),
                QString(), QString(), file};
        for (int column = 0; column < cells.size(); ++column) {
            auto *item = new QTableWidgetItem(cells.at(column));
            // Only enabled, not selectable, so an unreadable row can never become the selection.
            if (!info.Lido)
                item->setFlags(Qt::ItemIsEnabled);
            item->setToolTip(info.Lido ? info.Subject : info.Erro);
            GridCertificados->setItem(row, column, item);
        }
    }
    GridCertificados->resizeColumnsToContents();
    // Selects the first readable row, if there is one. Otherwise nothing is selected and OK stays
    // disabled.
    for (int row = 0; row < m_certificados.size(); ++row)
        if (m_certificados.at(row).Lido) {
            GridCertificados->selectRow(row);
            break;
        }
    updateButtons();
}

void TFrmSelecionarCertificado::BtnAtualizarClick()
{
    Atualizar();
    // An empty list alone would not say where the certificates were looked for.
    if (!m_aviso.isEmpty())
        ui::MessageDlg(m_aviso, ui::Icon::Warning, ui::btOk);
}

// Empty when nothing is selected, when the row is outside the current list, or when the selected
// row could not be read.
QString TFrmSelecionarCertificado::NumeroSerieSelecionado() const
{
    const auto selected = GridCertificados->selectionModel()->selectedRows();
    if (selected.isEmpty())
        return QString();
    const int row = selected.first().row();
    if (row < 0 || row >= m_certificados.size())
        return QString();
    return m_certificados.at(row).Lido ? m_certificados.at(row).NumeroSerie : QString();
}

void TFrmSelecionarCertificado::updateButtons()
{
    BtnOK->setEnabled(!NumeroSerieSelecionado().isEmpty());
}

void TFrmSelecionarCertificado::BtnOKClick()
{
    // Checked again here because a double-click reaches this method without going through the
    // button's enabled state.
    if (NumeroSerieSelecionado().isEmpty()) {
        ui::MessageDlg(QStringLiteral("Selecione um certificado digital da lista."),
            ui::Icon::Warning, ui::btOk);
        return;
    }
    SetModalResult(ui::mrOk);
}

// Empty when the form is closed without OK; otherwise the serial number of the row selected when
// OK was accepted.
QString SelecionarCertificado(const QString &senha, QWidget *parent)
{
    TFrmSelecionarCertificado form(senha, parent);
    if (form.ShowModal() != ui::mrOk)
        return QString();
    return form.NumeroSerieSelecionado();
}

} // namespace nfe
