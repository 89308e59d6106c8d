// Setting the printer up from the settings record, and the state names.
#include "tests/ecf/DmTestSupport.h"
#include "tests/ecf/EcfTestSupport.h"
#include "tests/fakes/FakeECF.h"

#include <gtest/gtest.h>
#include <map>

using namespace ecf_test;
using testing_support::FakeECF;

namespace {

// One row of the table below. The "before" pair sets the printer up once from the settings before
// the row's own settings are applied. The last two fields hold the model and baud the component
// must carry after ConfiguraECF.
struct CasoConfig
{
    // Passed to SCOPED_TRACE, so a failing expectation names its row.
    const char *nome;
    // The set-up before (model, port, baud), applied through the settings.
    QString modeloAntes;
    // A default QVariant is invalid; Config then clears the baud field instead of writing a
    // number. An empty modeloAntes together with an invalid baudAntes means no earlier set-up.
    QVariant baudAntes;
    // The settings now.
    QString modelo;
    QString porta;
    // Either a number, written as given (0 included), or the invalid semBaud, which leaves the
    // field empty.
    QVariant baud;
    // Expected component settings.
    ecf::TACBrECFModelo modeloEsperado;
    // Compared with Device().Baud(). Rows with baud 0 or an empty baud expect the rate that was
    // already there: the 9600 from the reset, or 115200 from an earlier set-up.
    int baudEsperado;
};

} // namespace

TEST(ConfiguraECF, FollowsTheSettingsRecord)
{
    // Invalid QVariant, standing for an empty Baud_Rate_ECF field.
    const QVariant semBaud;
    // Only the exact spellings in the first rows are recognised. "capitals keep the previous
    // model" traces as follows: the earlier set-up writes Epson, and ConfiguraECF applies it. The
    // row then writes "ELGIN", which matches nothing, so the model stays ecfEpson. Baud 0 leaves
    // the 9600 from the reset in place.
    const std::vector<CasoConfig> casos = {
        {"Bematech", {}, semBaud, "Bematech", "COM1", 9600, ecf::ecfBematech, 9600},
        {"Daruma", {}, semBaud, "Daruma", "COM2", 9600, ecf::ecfDaruma, 9600},
        {"Epson", {}, semBaud, "Epson", "COM3", 9600, ecf::ecfEpson, 9600},
        {"Elgin is the FiscNET protocol", {}, semBaud, "Elgin", "COM4", 9600, ecf::ecfFiscNET,
            9600},
        {"Sweda", {}, semBaud, "Sweda", "COM5", 9600, ecf::ecfSweda, 9600},
        {"non-fiscal", "Bematech", semBaud, "Não Fiscal", "CUPOM.TXT", 9600, ecf::ecfNaoFiscal,
            9600},
        {"lower case keeps the design-time model", {}, semBaud, "bematech", "COM1", 0,
            ecf::ecfNaoFiscal, 9600},
        {"capitals keep the previous model", "Epson", semBaud, "ELGIN", "COM1", 0, ecf::ecfEpson,
            9600},
        {"a blank around the name keeps it", "Sweda", semBaud, " Daruma", "COM1", 0, ecf::ecfSweda,
            9600},
        {"no accent keeps it", "Daruma", semBaud, "Nao Fiscal", "COM1", 0, ecf::ecfDaruma, 9600},
        {"empty model on a fresh installation", {}, semBaud, "", "COM7", 0, ecf::ecfNaoFiscal,
            9600},
        {"empty model after a set-up", "Bematech", 115200, "", "COM7", 0, ecf::ecfBematech, 115200},
        {"baud 115200", {}, semBaud, "Epson", "COM1", 115200, ecf::ecfEpson, 115200},
        {"baud 0 keeps the previous rate", "Epson", 115200, "Epson", "COM1", 0, ecf::ecfEpson,
            115200},
        {"empty baud keeps the previous rate", "Epson", 115200, "Epson", "COM1", semBaud,
            ecf::ecfEpson, 115200},
        {"empty port is set too", "Epson", semBaud, "Epson", "", 0, ecf::ecfEpson, 9600},
    };
    // One fixture serves every row. Config rewrites the single settings record each time, and the
    // component is put back to its design-time values at the top of the loop.
    DmFixture f;
    for (const CasoConfig &c : casos) {
        SCOPED_TRACE(c.nome);
        // Back to the design-time settings, as on a fresh start.
        f.dm->ECF->SetModelo(ecf::ecfNaoFiscal);
        f.dm->ECF->SetPorta(QStringLiteral("C:\\TEMP\\CUPOM.TXT"));
        f.dm->ECF->Device().SetBaud(9600);
        // The earlier set-up uses COM9, so the port checked below always comes from the row's own
        // settings.
        if (!c.modeloAntes.isEmpty() || c.baudAntes.isValid()) {
            f.Config(c.modeloAntes, QStringLiteral("COM9"), c.baudAntes);
            f.dm->ConfiguraECF();
        }
        f.Config(c.modelo, c.porta, c.baud);
        f.dm->ConfiguraECF();
        EXPECT_EQ(f.dm->ECF->Modelo(), c.modeloEsperado);
        // The port is copied as written, even when it is empty (the last row).
        EXPECT_EQ(f.dm->ECF->Porta(), c.porta);
        EXPECT_EQ(f.dm->ECF->Device().Baud(), c.baudEsperado);
        // ConfiguraECF only sets the component's properties. Activation is left to later calls.
        EXPECT_FALSE(f.dm->ECF->Ativo()); // set up, not activated
    }
}

TEST(ConfiguraECF, ReleasesAnActivePrinterBeforeChangingIt)
{
    DmFixture f;
    // From here on the fake records every operation on the component, and it answers instead of a
    // real printer.
    FakeECF fake(*f.dm->ECF);
    f.Config(QStringLiteral("Não Fiscal"), QStringLiteral("COM1"), 9600);
    f.dm->ConfiguraECF();
    // The printer is active on the first settings when the settings change.
    f.dm->ECF->Ativar();
    f.Config(QStringLiteral("Sweda"), QStringLiteral("COM2"), 115200);
    // Reconfiguring an active printer deactivates it first. The recorded operations are exactly
    // Ativar then Desativar, and the port is released.
    f.dm->ConfiguraECF();
    EXPECT_TRUE(fake.PortaLivre());
    EXPECT_EQ(
        fake.Operacoes(), (QStringList {QStringLiteral("Ativar"), QStringLiteral("Desativar")}));
    // The next activation connects with the new model, port and baud. It also requests RTS/CTS
    // handshake and hardware flow, which the test did not set itself.
    f.dm->ECF->Ativar();
    EXPECT_EQ(fake.Script().modelos.last(), ecf::ecfSweda);
    EXPECT_EQ(fake.Script().conexoes.last().Porta, QStringLiteral("COM2"));
    EXPECT_EQ(fake.Script().conexoes.last().Baud, 115200);
    EXPECT_EQ(fake.Script().conexoes.last().HandShake, ecf::hsRTS_CTS);
    EXPECT_TRUE(fake.Script().conexoes.last().HardFlow);
}

TEST(ConfiguraECF, AnUnsupportedModelShowsWhenActivated)
{
    DmFixture f;
    f.Config(QStringLiteral("Elgin"), QStringLiteral("COM1"), 9600);
    // Elgin maps to ecfFiscNET (see the table above). ConfiguraECF accepts it, and the refusal
    // comes only when the printer is activated.
    f.dm->ConfiguraECF(); // no error yet
    try {
        f.dm->ECF->Ativar();
        // Reached only if Ativar did not throw.
        FAIL();
    } catch (const ecf::EECFModeloNaoSuportado &e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("\"FiscNET (Elgin)\" não é suportado")));
    }
}

TEST(EstadoECF, NamesEveryStateAndNeverRaises)
{
    DmFixture f;
    // Before any activation the state is named without touching the printer.
    EXPECT_EQ(f.dm->EstadoECF(), QStringLiteral("Não Inicializada")); // not active

    // The fake is installed only after the check above, so the first answer cannot come from it.
    FakeECF fake(*f.dm->ECF);
    f.dm->ECF->Ativar();
    const std::vector<std::pair<ecf::TACBrECFEstado, QString>> nomes = {
        {ecf::estNaoInicializada, QStringLiteral("Não Inicializada")},
        {ecf::estDesconhecido, QStringLiteral("Desconhecido")},
        {ecf::estLivre, QStringLiteral("Livre")},
        {ecf::estVenda, QStringLiteral("Venda")},
        {ecf::estPagamento, QStringLiteral("Pagamento")},
        {ecf::estRelatorio, QStringLiteral("Relatório")},
        {ecf::estBloqueada, QStringLiteral("Bloqueada")},
        {ecf::estRequerZ, QStringLiteral("Requer Z")},
        {ecf::estRequerX, QStringLiteral("Requer X")},
        {ecf::estNaoFiscal, QStringLiteral("Nao Fiscal")},
    };
    for (const auto &[estado, nome] : nomes) {
        // Each scripted state is read back through EstadoECF, which must return the matching text
        // exactly.
        fake.Script().estado = estado;
        EXPECT_EQ(f.dm->EstadoECF(), nome);
    }

    // A printer that does not answer while its state is read.
    fake.FalhaEm(QStringLiteral("Estado"),
        QStringLiteral("A impressora não respondeu em 3 segundos (porta COM1)."),
        int(nomes.size()) + 1);
    // A read that fails is turned into this text rather than an exception.
    EXPECT_EQ(f.dm->EstadoECF(), QStringLiteral("Falha ao ler"));
}

TEST(EstadoECF, ReadsTheTextPrinter)
{
    DmFixture f;
    // Baud 0 with the text printer. The relative name CUPOM.TXT is resolved inside the temporary
    // program folder.
    f.Config(QStringLiteral("Não Fiscal"), QStringLiteral("CUPOM.TXT"), 0);
    f.dm->ConfiguraECF();
    f.dm->ECF->Ativar();
    EXPECT_EQ(f.dm->EstadoECF(), QStringLiteral("Livre"));
    f.dm->ECF->AbreCupom();
    // Opening a coupon moves the text printer from Livre to Venda.
    EXPECT_EQ(f.dm->EstadoECF(), QStringLiteral("Venda"));
    f.dm->ECF->CancelaCupom();
    f.dm->ECF->Desativar();
    // The paper file and the printer's memory file are both left in the program folder after
    // deactivation.
    EXPECT_TRUE(QFile::exists(f.pasta.File(QStringLiteral("CUPOM.TXT"))));
    EXPECT_TRUE(QFile::exists(f.pasta.File(QStringLiteral("ECFNaoFiscal.json"))));
}

// The documents are headed by the pharmacy of the settings record, read
// anew at every set-up, and the file holds them in Windows-1252.
TEST(ConfiguraECF, HeadsTheDocumentsWithThePharmacyOfTheSettings)
{
    // The settings record is written once here; later calls only edit its pharmacy fields.
    DmFixture f;
    f.Config(QStringLiteral("Não Fiscal"), QStringLiteral("CUPOM.TXT"), 0);
    // Edits the one settings record in place, field by field, then posts it.
    const auto farmacia = [&](const std::map<QString, QString> &campos) {
        f.dm->TbConfig->Edit();
        for (const auto &[campo, valor] : campos)
            f.dm->TbConfig->FieldByName(campo)->SetAsString(valor);
        f.dm->TbConfig->Post();
    };
    // Each reading starts from a removed paper file, so only this reading's lines are returned.
    // ConfiguraECF runs on each call, and so takes up the pharmacy data edited just before.
    const auto leituraX = [&] {
        const QString cupom = f.pasta.File(QStringLiteral("CUPOM.TXT"));
        QFile::remove(cupom);
        f.dm->ConfiguraECF();
        f.dm->ECF->Ativar();
        f.dm->ECF->LeituraX();
        f.dm->ECF->Desativar();
        // The file is decoded from Windows-1252 and split at '\n'.
        return sys::FromWindows1252(LeArquivo(cupom)).split(QLatin1Char('\n'));
    };

    // CEP 87013000 is expected as "87013-000" and CNPJ 12345678000195 as "12.345.678/0001-95".
    // Endereco and Bairro share a line joined by "  -  ", and Cidade, UF and CEP share the next
    // line.
    farmacia({{"Razao_Social_Farmacia", "Drogaria São Bento Ltda"}, {"Nome_Fantasia", "Farmácia Bento"},
        {"Endereco", "Av. Brasil, 1500"}, {"Bairro", "Centro"}, {"Cidade", "Maringá"},
        {"UF", "PR"}, {"CEP", "87013000"}, {"CNPJ_Farmacia", "12345678000195"},
        {"IE", "9012345678"}});
    QStringList papel = leituraX();
    // Asserted first so the mid() and [5] below cannot read past the end.
    ASSERT_GE(papel.size(), 6);
    EXPECT_EQ(papel.mid(0, 5),
        QStringList({QStringLiteral("Drogaria São Bento Ltda"), QStringLiteral("Farmácia Bento"),
            QStringLiteral("Av. Brasil, 1500  -  Centro"),
            QStringLiteral("Maringá  -  PR  -  87013-000"),
            QStringLiteral("CNPJ: 12.345.678/0001-95  IE: 9012345678")}));
    // A rule of 48 dashes closes the header.
    EXPECT_EQ(papel[5], QString(48, QLatin1Char('-')));
    // The header's placeholder text must not appear anywhere on the paper.
    EXPECT_FALSE(papel.join(QLatin1Char('\n')).contains(QStringLiteral("Nome da Empresa")));

    // Changed data heads the next document; blank parts leave no gaps.
    farmacia({{"Razao_Social_Farmacia", "Drogaria Nova"}, {"Nome_Fantasia", ""},
        {"Endereco", "Rua Um, 2"}, {"Bairro", ""}, {"Cidade", ""}, {"UF", ""}, {"CEP", ""},
        {"CNPJ_Farmacia", "98765432000110"}, {"IE", ""}});
    // With Nome_Fantasia, Bairro, Cidade, UF, CEP and IE blank, the fantasy-name line and the city
    // line disappear. The address stands alone, and the CNPJ line loses its IE part, which leaves
    // four lines before the rule.
    papel = leituraX();
    ASSERT_GE(papel.size(), 4);
    EXPECT_EQ(papel.mid(0, 4),
        QStringList({QStringLiteral("Drogaria Nova"), QStringLiteral("Rua Um, 2"),
            QStringLiteral("CNPJ: 98.765.432/0001-10"), QString(48, QLatin1Char('-'))}));
}
