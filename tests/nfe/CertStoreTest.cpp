// The certificate store: the PKCS#12 files of "Certificados" beside the
// program, listed with subject, serial number and validity, found by serial
// number, and the picker window driven through a modal hook.
#include "platform/nfe/CertStore.h"
#include "tests/nfe/NFeTestSupport.h"
#include "tests/support/DialogScript.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <openssl/pkcs12.h>

using namespace nfe;
using namespace nfetest;

namespace {

// Adds three files to a station's store: a second readable certificate (serial 0ABC, another
// CNPJ), the same certificate under password "x", and a text file named .pfx; with the station's
// own signer file the store holds the four entries the tests count.
struct Store
{
    Store()
    {
        testing_support::TestCertOptions other;
        other.commonName = QStringLiteral("DROGARIA FILIAL LTDA:99888777000166");
        other.serial = 0x0ABC;
        second = testing_support::MakeTestCert(*TestPki().ca, other);
        testing_support::WriteFile(
            QDir(station.Certificados()).filePath(QStringLiteral("filial.p12")),
            testing_support::MakePkcs12(*second, nullptr, kSenha));
        // A file with another password and one that is not a certificate.
        testing_support::WriteFile(
            QDir(station.Certificados()).filePath(QStringLiteral("outra-senha.pfx")),
            testing_support::MakePkcs12(*second, nullptr, QStringLiteral("x")));
        testing_support::WriteFile(
            QDir(station.Certificados()).filePath(QStringLiteral("leia-me.pfx")),
            QByteArray("texto"));
    }
    // station is constructed before the constructor body runs, and that body writes into its
    // Certificados folder.
    Station station;
    testing_support::TestKeyCertPtr second;
};

} // namespace

TEST(CertStore, ListsEveryFileWithItsDataOrWhyNot)
{
    Store store;
    // Every store file gives an entry: with kSenha the signer and filial files open, the
    // "x"-password file and the text file do not.
    const QList<TCertificadoInfo> list = ListarCertificados(kSenha);
    ASSERT_EQ(list.size(), 4);
    QStringList serials;
    int unreadable = 0;
    for (const TCertificadoInfo &info : list) {
        // An unread entry carries only its error text; its dates and serial are not checked.
        if (!info.Lido) {
            ++unreadable;
            EXPECT_FALSE(info.Erro.isEmpty());
            continue;
        }
        serials << info.NumeroSerie;
        EXPECT_TRUE(info.ValidoDe < QDateTime::currentDateTimeUtc());
        EXPECT_TRUE(info.ValidoAte > QDateTime::currentDateTimeUtc());
        EXPECT_EQ(info.Emissor, QStringLiteral("AC Tramela Testes"));
    }
    EXPECT_EQ(unreadable, 2);
    serials.sort();
    // Serials come normalised, so 0x0ABC lists as "ABC" with no leading zero.
    EXPECT_EQ(serials, (QStringList {QStringLiteral("1A2B3C4D5E6F"), QStringLiteral("ABC")}));
    const auto farmacia = std::find_if(list.begin(), list.end(),
        [](const auto &i) { return i.NumeroSerie == QLatin1String("1A2B3C4D5E6F"); });
    EXPECT_EQ(farmacia->NomeComum, QStringLiteral("FARMACIA TESTE LTDA:11222333000181"));
    // The CNPJ equals the digits after the colon in the common name.
    EXPECT_EQ(farmacia->CNPJ, QStringLiteral("11222333000181"));
    EXPECT_TRUE(farmacia->Subject.contains(QStringLiteral("O = Tramela Testes")));
}

TEST(CertStore, FindsByNormalisedSerialNumber)
{
    Store store;
    // Separators, spaces and leading zeros go and letters are upper-cased: "00:0a bc" becomes
    // "ABC".
    EXPECT_EQ(NormalizarNumeroSerie(QStringLiteral("00:0a bc")), QStringLiteral("ABC"));
    // A lower-case serial with a leading zero still loads the filial certificate.
    auto cert = CarregarCertificado(QStringLiteral("0abc"), kSenha);
    EXPECT_EQ(cert->Info().CNPJ, QStringLiteral("99888777000166"));
    EXPECT_FALSE(cert->Vencido());
    // An unknown serial throws rather than giving a null certificate.
    EXPECT_THROW(CarregarCertificado(QStringLiteral("DEAD"), kSenha), ENFeException);
}

TEST(CertStore, PickerReturnsTheChosenSerialNumber)
{
    Store store;
    // The hook is run when the picker form is shown modally: it selects the row whose column 1
    // (the serial) is ABC and presses OK.
    ui::SetModalHook(QStringLiteral("nfe::TFrmSelecionarCertificado"), [](ui::TForm &form) {
        auto *grid = form.findChild<QTableWidget *>(QStringLiteral("GridCertificados"));
        // One row per store file, readable or not.
        EXPECT_EQ(grid->rowCount(), 4);
        for (int row = 0; row < grid->rowCount(); ++row)
            if (grid->item(row, 1)->text() == QLatin1String("ABC"))
                grid->selectRow(row);
        testing_support::SaveWindowPng(&form, QStringLiteral("SelecionarCertificado"));
        form.findChild<QPushButton *>(QStringLiteral("BtnOK"))->click();
        return int(ui::mrNone);
    });
    TNFe component;
    component.Configuracoes.Certificados.Senha = kSenha;
    // The component's picker takes the password from Configuracoes and returns the serial of the
    // chosen row.
    EXPECT_EQ(component.SSL.SelecionarCertificado(), QStringLiteral("ABC"));
    // Hooks are global; clearing them keeps later tests from being driven by this one.
    ui::ClearModalHooks();
}

TEST(CertStore, PickerCancelledOrRereadWithAnotherPassword)
{
    Store store;
    ui::SetModalHook(QStringLiteral("nfe::TFrmSelecionarCertificado"), [](ui::TForm &form) {
        // Cancelling gives an empty serial.
        form.findChild<QPushButton *>(QStringLiteral("BtnCancelar"))->click();
        return int(ui::mrNone);
    });
    EXPECT_EQ(SelecionarCertificado(kSenha), QString());

    // Wrong password at first: nothing can be chosen until it is retyped.
    ui::SetModalHook(QStringLiteral("nfe::TFrmSelecionarCertificado"), [](ui::TForm &form) {
        // With "errada" no store file opens, so OK starts disabled; retyping "x" and refreshing
        // opens outra-senha.pfx, which holds the ABC certificate, whose row is then selected and
        // OK enabled.
        auto *ok = form.findChild<QPushButton *>(QStringLiteral("BtnOK"));
        auto *grid = form.findChild<QTableWidget *>(QStringLiteral("GridCertificados"));
        EXPECT_FALSE(ok->isEnabled());
        form.findChild<QLineEdit *>(QStringLiteral("EdSenha"))->setText(QStringLiteral("x"));
        form.findChild<QPushButton *>(QStringLiteral("BtnAtualizar"))->click();
        EXPECT_TRUE(ok->isEnabled());
        EXPECT_EQ(grid->item(grid->selectionModel()->selectedRows().first().row(), 1)->text(),
            QStringLiteral("ABC"));
        ok->click();
        return int(ui::mrNone);
    });
    // The serial returned is the one read after the password was retyped.
    EXPECT_EQ(SelecionarCertificado(QStringLiteral("errada")), QStringLiteral("ABC"));
    ui::ClearModalHooks();
}

// A file of the store that is not a certificate it can use is named with
// what is wrong with it: by the loader, in the listing and in the picker.
// The certificate asked for is never said to be missing on its account.
TEST(CertStore, AFileThatIsNotACertificateIsToldWithWhatIsWrong)
{
    Station station;
    const testing_support::TestKeyCert &signer = *TestPki().signer;
    // der becomes the signer certificate in bare DER: the PEM header and footer lines are dropped
    // and the base64 body decoded.
    QByteArray der;
    for (const QByteArray &line : signer.CertPem().split('\n'))
        if (!line.startsWith("-----"))
            der += line.trimmed();
    der = QByteArray::fromBase64(der);
    // Advice appended to the reason when the file holds certificate material in a form other than
    // PKCS#12.
    const QString exporte = QStringLiteral(
        "; exporte o certificado com a sua chave privada para um arquivo .pfx ou .p12");
    struct Case
    {
        const char *name;
        QByteArray bytes;
        QString motivo;
        bool senha; // the message of a wrong password rather than of a file of another kind
    };
    // One case per kind of bad file; only the wrong-password case gets the password message, the
    // others the "not a valid PKCS#12" message with their reason. The garbage case gives its
    // length explicitly so the embedded zero byte stays in the data.
    const Case cases[] = {
        {"garbage", QByteArray("\x13\x37 lixo \xFF\x00 qualquer", 19),
            QStringLiteral("o seu conteúdo não tem o formato PKCS#12 (não é um certificado "
                           "digital, ou o arquivo está danificado)"),
            false},
        {"empty", QByteArray(), QStringLiteral("o arquivo está vazio"), false},
        {"PEM text", signer.CertPem() + signer.KeyPem(),
            QStringLiteral("é um texto PEM (-----BEGIN CERTIFICATE-----), não um arquivo PKCS#12")
                + exporte,
            false},
        {"certificate alone", der,
            QStringLiteral("contém só um certificado X.509, sem a chave privada") + exporte, false},
        {"wrong password", testing_support::MakePkcs12(signer, nullptr, QStringLiteral("outra")),
            QStringLiteral("a senha do certificado não abre este arquivo"), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Guards the "certificate alone" case: an empty der would turn it into the empty-file
        // case.
        ASSERT_FALSE(der.isEmpty());
        // Each case gets its own folder holding only farmacia.pfx, so the loader reports exactly
        // one unread file.
        QTemporaryDir pasta;
        const QString arquivo = pasta.filePath(QStringLiteral("farmacia.pfx"));
        ASSERT_TRUE(testing_support::WriteFile(arquivo, c.bytes));
        // The per-file text that the loader, the listing and the picker must all agree on, built
        // from the file path and the reason.
        const QString porArquivo = c.senha
            ? QStringLiteral("Senha do certificado incorreta (arquivo \"%1\").").arg(arquivo)
            : QStringLiteral(
                "O arquivo \"%1\" não é um certificado PKCS#12 (.pfx/.p12) válido: %2.")
                  .arg(arquivo, c.motivo);
        try {
            CarregarCertificado(signer.SerialHex(), kSenha, pasta.path());
            ADD_FAILURE() << "loaded";
        } catch (const ENFeException &e) {
            // When some file could not be read, the loader does not call the certificate missing:
            // it says the serial is not among those read, names the folder with native separators,
            // counts the unread files and appends each one's text.
            EXPECT_EQ(e.Message(),
                QStringLiteral("O certificado digital de número de série %1 não está entre os que "
                               "puderam ser lidos na pasta \"%2\". 1 arquivo(s) da pasta não "
                               "puderam ser lidos:\n")
                        .arg(signer.SerialHex(), QDir::toNativeSeparators(pasta.path()))
                    + porArquivo)
                << e.Message().toStdString();
        }
        // Listing that folder gives the single file, unread, with the same Erro and the bare
        // reason in Motivo.
        const QList<TCertificadoInfo> lista = ListarCertificados(kSenha, pasta.path());
        ASSERT_EQ(lista.size(), 1);
        EXPECT_FALSE(lista[0].Lido);
        EXPECT_EQ(lista[0].Erro, porArquivo) << lista[0].Erro.toStdString();
        EXPECT_EQ(lista[0].Motivo, c.motivo) << lista[0].Motivo.toStdString();

        // The picker's line for the file says the same.
        const QString naLoja = QDir(station.Certificados()).filePath(QStringLiteral("caso.pfx"));
        ASSERT_TRUE(testing_support::WriteFile(naLoja, c.bytes));
        TFrmSelecionarCertificado picker(kSenha);
        QString linha;
        // Column 4 holds the file name and column 0 the text shown for it; linha stays empty if no
        // row names caso.pfx.
        for (int row = 0; row < picker.GridCertificados->rowCount(); ++row)
            if (picker.GridCertificados->item(row, 4)->text() == QLatin1String("caso.pfx"))
                linha = picker.GridCertificados->item(row, 0)->text();
        EXPECT_EQ(linha, QStringLiteral("(não foi possível ler: %1)").arg(c.motivo))
            << linha.toStdString();
        // Removed so the next case and the final check see only the station's own files.
        QFile::remove(naLoja);
    }
    // Every file read, none of the number: that one is missing.
    try {
        CarregarCertificado(QStringLiteral("DEAD"), kSenha);
        ADD_FAILURE() << "loaded";
    } catch (const ENFeException &e) {
        // The message names the store folder with native separators and mentions no unread files,
        // since none is left.
        EXPECT_EQ(e.Message(),
            QStringLiteral("Certificado digital de número de série DEAD não encontrado na pasta "
                           "\"%1\".")
                .arg(QDir::toNativeSeparators(station.Certificados())))
            << e.Message().toStdString();
    }
}

TEST(CertStore, ReadingAMissingOrEmptyFolderSaysWhichFolderWasLookedIn)
{
    // inicio and fim surround the folder path in the expected message; pasta says whether the
    // removed folder is created again, empty.
    const struct
    {
        const char *caso;
        bool pasta; // the folder exists (with no certificate file)
        const char *inicio;
        const char *fim;
    } casos[] = {
        {"missing", false, "A pasta de certificados \"",
            "\" não existe. Crie a pasta, copie para ela o arquivo do certificado digital (.pfx "
            "ou .p12) e clique em \"Ler Certificados\"."},
        {"empty", true, "Nenhum certificado digital (.pfx ou .p12) foi encontrado na pasta \"",
            "\". Copie o arquivo do certificado para essa pasta e clique em \"Ler "
            "Certificados\"."},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.caso);
        // A fresh station per case, whose certificate folder is then removed and, for the "empty"
        // case, created again with nothing in it.
        Station station;
        ASSERT_TRUE(QDir(station.Certificados()).removeRecursively());
        if (c.pasta) {
            ASSERT_TRUE(QDir().mkpath(station.Certificados()));
        }
        const QString esperado = QString::fromUtf8(c.inicio)
            + QDir::toNativeSeparators(station.Certificados()) + QString::fromUtf8(c.fim);
        // Answers a message box with OK and records the texts shown while the picker runs.
        testing_support::DialogScript script;
        script.Ok();
        QString rotulo;
        // The label already shows the message when the window opens; the refresh button must leave
        // the same text in the label, captured in rotulo for the check after the window closes.
        ui::SetModalHook(QStringLiteral("nfe::TFrmSelecionarCertificado"), [&](ui::TForm &form) {
            // The window says it as it opens; the button says it again.
            EXPECT_EQ(form.findChild<QLabel *>(QStringLiteral("LblPasta"))->text().toStdString(),
                esperado.toStdString());
            form.findChild<QPushButton *>(QStringLiteral("BtnAtualizar"))->click();
            rotulo = form.findChild<QLabel *>(QStringLiteral("LblPasta"))->text();
            form.findChild<QPushButton *>(QStringLiteral("BtnCancelar"))->click();
            return int(ui::mrNone);
        });
        EXPECT_EQ(SelecionarCertificado(kSenha), QString());
        ui::ClearModalHooks();
        // Over the whole run exactly one message box is recorded, with the same text as the label
        // and a warning icon.
        ASSERT_EQ(script.Texts().join(QLatin1Char('|')).toStdString(), esperado.toStdString());
        EXPECT_EQ(script.Last().icon, ui::Icon::Warning);
        EXPECT_EQ(rotulo.toStdString(), esperado.toStdString());
    }

    // With the certificates there, the button reads them without a word.
    Store store;
    testing_support::DialogScript script;
    // With Store's files present the refresh reads them and the label names the folder.
    ui::SetModalHook(QStringLiteral("nfe::TFrmSelecionarCertificado"), [&](ui::TForm &form) {
        form.findChild<QPushButton *>(QStringLiteral("BtnAtualizar"))->click();
        EXPECT_EQ(form.findChild<QLabel *>(QStringLiteral("LblPasta"))->text(),
            QStringLiteral("Certificados da pasta: ")
                + QDir::toNativeSeparators(store.station.Certificados()));
        form.findChild<QPushButton *>(QStringLiteral("BtnCancelar"))->click();
        return int(ui::mrNone);
    });
    EXPECT_EQ(SelecionarCertificado(kSenha), QString());
    ui::ClearModalHooks();
    // An empty join means no message box was shown at all.
    EXPECT_EQ(script.Texts().join(QLatin1Char('|')).toStdString(), "");
}

// A file the loader cannot open or take apart is named with the cause in
// Portuguese; OpenSSL's own words come only after it, as the detail.
TEST(CertStore, AFileThatCannotBeOpenedOrTakenApartIsToldWhyInPortuguese)
{
    QTemporaryDir pasta;
    // A folder named pasta.pfx stands where a certificate file would be.
    ASSERT_TRUE(QDir().mkpath(pasta.filePath(QStringLiteral("pasta.pfx"))));
    // The key sealed with another password than the one the file's seal
    // (its MAC) takes: the file opens and its key does not.
    const QByteArray feito
        = testing_support::MakePkcs12(*TestPki().signer, nullptr, QStringLiteral("outra"));
    // Parses the DER, replaces its MAC with one keyed by kSenha (length -1 takes the C string's
    // own length, 2048 iterations, default digest) and writes it back, so the integrity check
    // passes with kSenha while the key inside stays sealed under "outra".
    const auto *bytes = reinterpret_cast<const unsigned char *>(feito.constData());
    PKCS12 *p12 = d2i_PKCS12(nullptr, &bytes, feito.size());
    ASSERT_NE(p12, nullptr);
    const QByteArray senha = kSenha.toUtf8();
    ASSERT_EQ(PKCS12_set_mac(p12, senha.constData(), -1, nullptr, 0, 2048, nullptr), 1);
    unsigned char *der = nullptr;
    // i2d_PKCS12 allocates der; it is freed with OPENSSL_free once the bytes are copied into the
    // file.
    const int tamanho = i2d_PKCS12(p12, &der);
    PKCS12_free(p12);
    const QString chaveAlheia = pasta.filePath(QStringLiteral("chave.pfx"));
    ASSERT_TRUE(testing_support::WriteFile(
        chaveAlheia, QByteArray(reinterpret_cast<const char *>(der), tamanho)));
    OPENSSL_free(der);

    // abrir is the message for a file that cannot be opened, with only the cause; ler is for one
    // that opens but cannot be taken apart, followed by OpenSSL's detail.
    const QString abrir
        = QStringLiteral("Não foi possível abrir o arquivo do certificado \"%1\": %2.");
    const QString ler = QStringLiteral("Não foi possível ler o certificado \"%1\": %2");
    const struct
    {
        const char *caso;
        QString arquivo;
        QString mensagem;
        QString causa;
        bool detalhe; // OpenSSL's words follow the cause
    } casos[] = {
        {"a folder", pasta.filePath(QStringLiteral("pasta.pfx")), abrir,
            QStringLiteral("uma pasta ocupa o lugar do arquivo"), false},
        {"a missing file", pasta.filePath(QStringLiteral("nao-existe.pfx")), abrir,
            QStringLiteral("o arquivo não existe"), false},
        {"a key under another password", chaveAlheia, ler,
            QStringLiteral("a chave privada do arquivo não pôde ser decifrada com a senha "
                           "informada"),
            true},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.caso);
        QString mensagem;
        // If CarregarPKCS12 does not throw, mensagem stays empty and the checks below fail.
        try {
            CarregarPKCS12(c.arquivo, kSenha);
        } catch (const ENFeException &e) {
            mensagem = e.Message();
        }
        if (!c.detalhe) {
            EXPECT_EQ(mensagem, c.mensagem.arg(c.arquivo, c.causa)) << mensagem.toStdString();
            continue;
        }
        // Only the Portuguese start is fixed for the detail case; the test requires the " (detalhe
        // técnico: " prefix, a closing parenthesis and at least one character between them.
        const QString inicio
            = c.mensagem.arg(c.arquivo, c.causa) + QStringLiteral(" (detalhe técnico: ");
        EXPECT_TRUE(mensagem.startsWith(inicio)) << mensagem.toStdString();
        EXPECT_TRUE(mensagem.endsWith(QLatin1Char(')'))) << mensagem.toStdString();
        EXPECT_GT(mensagem.size(), inicio.size() + 1) << mensagem.toStdString();
    }
}
