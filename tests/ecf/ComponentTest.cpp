// The component itself: its design-time settings, what may change while it
// is active, the fiscal models it cannot drive, and the scripted driver
// that other tests use to make the printer fail.
#include "platform/ecf/ECF.h"
#include "tests/fakes/FakeECF.h"

#include <gtest/gtest.h>

using testing_support::FakeECF;

// Checks the values a new component has before anything is attached or activated. No FakeECF is
// used, so every expected value comes from the component alone.
TEST(ECFComponent, DesignTimeSettings)
{
    ecf::TECF ecf;
    EXPECT_EQ(ecf.Modelo(), ecf::ecfNaoFiscal);
    EXPECT_EQ(ecf.Porta(), QStringLiteral("C:\\TEMP\\CUPOM.TXT"));
    EXPECT_EQ(ecf.Device().HandShake(), ecf::hsRTS_CTS);
    EXPECT_TRUE(ecf.Device().HardFlow());
    EXPECT_EQ(ecf.Device().Baud(), 9600);
    EXPECT_EQ(ecf.PaginaDeCodigo(), 0);
    EXPECT_FALSE(ecf.QuebraLinhaRodape());
    EXPECT_TRUE(ecf.ConfigBarras().MostrarCodigo);
    EXPECT_EQ(ecf.ConfigBarras().LarguraLinha, 3);
    EXPECT_EQ(ecf.ConfigBarras().Altura, 10);
    EXPECT_EQ(ecf.ConfigBarras().Margem, 0);
    EXPECT_FALSE(ecf.InfoRodapeCupom().Imposto.ModoCompacto);
    EXPECT_TRUE(ecf.MemoParams().contains(QStringLiteral("Colunas=48")));
    EXPECT_FALSE(ecf.Ativo());
    EXPECT_EQ(ecf.Estado(), ecf::estNaoInicializada);

    // The formatters insert their numbers as given. For example, 7 becomes "7 segundos", and copy
    // 2 becomes "2ª Via" after two spaces following the report name.
    EXPECT_EQ(ecf.FormataMsgAguarde(7),
        QStringLiteral("Aguardando a resposta da Impressora: 7 segundos"));
    EXPECT_EQ(ecf.MsgTrabalhando(), QStringLiteral("Impressora está trabalhando"));
    EXPECT_EQ(ecf.FormataMsgRelatorio(QStringLiteral("Leitura X"), 2),
        QStringLiteral("Imprimindo Leitura X  2ª Via "));
    EXPECT_EQ(ecf.FormataMsgPausaRelatorio(1, 5),
        QStringLiteral("Destaque a 1ª via, <ENTER> proxima, 5 seg."));
}

TEST(ECFComponent, ModelPortAndLineChangeOnlyWhileInactive)
{
    ecf::TECF ecf;
    // The fake is attached before Ativar. Each activation adds one entry to its Script's conexoes
    // and modelos, which is how the test sees what reached the driver.
    FakeECF fake(ecf);
    ecf.SetPorta(QStringLiteral("COM2"));
    ecf.Ativar();
    EXPECT_THROW(ecf.SetModelo(ecf::ecfBematech), ecf::EECFEstado);
    EXPECT_THROW(ecf.SetPorta(QStringLiteral("COM3")), ecf::EECFEstado);
    EXPECT_THROW(ecf.Device().SetBaud(115200), ecf::EECFEstado);
    ecf.SetPorta(QStringLiteral("COM2")); // unchanged: allowed
    ecf.Desativar();
    ecf.SetModelo(ecf::ecfBematech);
    ecf.SetPorta(QStringLiteral("COM3"));
    ecf.Device().SetBaud(115200);
    ecf.Ativar();
    // Two activations give two connection records. Index 1 is the second one, made after model,
    // port and baud were changed while inactive.
    ASSERT_EQ(fake.Script().conexoes.size(), 2);
    EXPECT_EQ(fake.Script().conexoes[1].Porta, QStringLiteral("COM3"));
    EXPECT_EQ(fake.Script().conexoes[1].Baud, 115200);
    EXPECT_EQ(fake.Script().modelos[1], ecf::ecfBematech);
}

TEST(ECFComponent, BarCodeAndFooterSettingsReachTheDriver)
{
    ecf::TECF ecf;
    FakeECF fake(ecf);
    // These settings are changed through the returned references before Ativar. The checks below
    // show the connection receives them, while the untouched LarguraLinha keeps its default of 3.
    ecf.ConfigBarras().Altura = 12;
    ecf.ConfigBarras().MostrarCodigo = false;
    ecf.InfoRodapeCupom().Imposto.ModoCompacto = true;
    ecf.SetQuebraLinhaRodape(true);
    ecf.Ativar();
    ASSERT_EQ(fake.Script().conexoes.size(), 1);
    const ecf::TConexao &c = fake.Script().conexoes[0];
    EXPECT_EQ(c.ConfigBarras.Altura, 12);
    EXPECT_FALSE(c.ConfigBarras.MostrarCodigo);
    EXPECT_EQ(c.ConfigBarras.LarguraLinha, 3);
    EXPECT_TRUE(c.InfoRodapeCupom.Imposto.ModoCompacto);
    EXPECT_TRUE(c.QuebraLinhaRodape);
}

TEST(ECFComponent, FiscalModelsAreNotSupportedAndSaySo)
{
    const std::vector<std::pair<ecf::TACBrECFModelo, QString>> modelos = {
        {ecf::ecfBematech, QStringLiteral("Bematech")},
        {ecf::ecfDaruma, QStringLiteral("Daruma")},
        {ecf::ecfEpson, QStringLiteral("Epson")},
        {ecf::ecfFiscNET, QStringLiteral("FiscNET (Elgin)")},
        {ecf::ecfSweda, QStringLiteral("Sweda")},
    };
    for (const auto &[modelo, nome] : modelos) {
        // A fresh component is used for each model, with no fake attached, so Ativar meets the
        // component's own model check. Each model must be refused by name and leave the component
        // inactive.
        ecf::TECF ecf;
        ecf.SetModelo(modelo);
        ecf.SetPorta(QStringLiteral("COM1"));
        try {
            ecf.Ativar();
            // This is reached only if Ativar returned. It records a failure for that model and
            // moves on to the next instead of leaving the loop.
            ADD_FAILURE() << nome.toStdString() << " activated";
        } catch (const ecf::EECFModeloNaoSuportado &e) {
            EXPECT_EQ(e.Message(),
                QStringLiteral("O modelo de impressora fiscal \"%1\" não é suportado nesta versão "
                               "do programa. Use o modelo \"Não Fiscal\" (impressora de texto) "
                               "ou consulte o suporte.")
                    .arg(nome));
        }
        EXPECT_FALSE(ecf.Ativo());
    }
}

TEST(ECFComponent, CommandsNeedAnActiveComponent)
{
    ecf::TECF ecf;
    try {
        ecf.AbreCupom();
        FAIL();
    } catch (const ecf::EECFEstado &e) {
        // The message names the refused command, so each command call must pass its own name.
        EXPECT_EQ(
            e.Message(), QStringLiteral("A impressora fiscal não está ativa (comando AbreCupom)."));
    }
    EXPECT_THROW(ecf.LeituraX(), ecf::EECFEstado);
    EXPECT_THROW(ecf.CarregaFormasPagamento(), ecf::EECFEstado);
    ecf.Desativar(); // harmless when inactive
}

TEST(ECFComponent, ScriptedDriverFailsAtTheChosenCallAndRecordsArguments)
{
    ecf::TECF ecf;
    FakeECF fake(ecf);
    // With this setting, the first VendeItem below succeeds and the second throws "Sem papel".
    fake.FalhaEm(QStringLiteral("VendeItem"), QStringLiteral("Sem papel"), 2);
    ecf.Ativar();
    ecf.AbreCupom(QString(), QString(), QString(), false);
    ecf.VendeItem(QStringLiteral("789"), QStringLiteral("A"), QStringLiteral("FF"), 1, 4.5, 0,
        QStringLiteral("UN"), QString(), QString(), -1);
    try {
        ecf.VendeItem(QStringLiteral("790"), QStringLiteral("B"), QStringLiteral("FF"), 1, 1);
        FAIL();
    } catch (const ecf::EECFError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Sem papel"));
    }
    // The port stays held after the driver error. Only Desativar releases it.
    EXPECT_FALSE(fake.PortaLivre());
    ecf.Desativar();
    EXPECT_TRUE(fake.PortaLivre());
    // Chamadas keeps each call with its arguments joined by '|'. Numbers appear with four decimals
    // and empty strings as empty fields. Index 2 follows Ativar and AbreCupom.
    EXPECT_EQ(
        fake.Chamadas()[2], QStringLiteral("VendeItem(789|A|FF|1.0000|4.5000|0.0000|UN|||-1)"));
    // Operacoes keeps names only. The failed VendeItem is recorded like the one that succeeded.
    EXPECT_EQ(fake.Operacoes(),
        (QStringList {QStringLiteral("Ativar"), QStringLiteral("AbreCupom"),
            QStringLiteral("VendeItem"), QStringLiteral("VendeItem"),
            QStringLiteral("Desativar")}));
}
