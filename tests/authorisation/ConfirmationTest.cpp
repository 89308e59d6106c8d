// The confirmation of a pre-authorised sale, driven through the counter
// window against the fake service and the text printer writing into a file:
// the coupon and the receipt as printed, the requests the service received,
// the stored rows, and every way the road can end.
#include "platform/sys/Windows1252.h"
#include "tests/authorisation/CounterFixture.h"
#include "tests/authorisation/DiskFault.h"
#include "tests/ecf/EcfTestSupport.h"
#include "tests/fakes/FakeECF.h"

#include "imagearchive/NomeImagem.h"
#include "imagearchive/NomeImagemDoc.h"
#include "imagearchive/PrincipalScanner.h"
#include "imagearchive/PrincipalScannerDoc.h"
#include "platform/ecf/TextDriver.h"
#include "platform/scan/Jpeg.h"
#include "platform/scan/ScanDialogs.h"
#include "platform/ui/Memo.h"
#include "shell/Alerta.h"
#include "tests/support/SaneTeste.h"
#include "platform/sys/Pausa.h"

#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QListWidget>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cerrno>
#include <unistd.h>

using namespace counter_test;

namespace {

const QString kPergunta = QStringLiteral("Confirmar Autorização e Efetivar Venda?");
const QString kNaoPreAutorizada
    = QStringLiteral("SOLICITAÇÃO NÃO FOI PRÉ-AUTORIZADA. Verifique o Status da Transmissão e "
                     "Status da Transmissão do Medicamento.");
const QString kNu = QStringLiteral("201400000012345");
const QString kSucesso = QStringLiteral("Autorização Confirmada com Sucesso! ") + kNu;
const QString kErroCupom = QStringLiteral("Ocorreu um Erro na Impressão do Cupom Fiscal:\r\n"
                                          "AUTORIZAÇÃO NÃO SERÁ CONFIRMADA.\r\n"
                                          "Descrição do Erro: ");
const QString kErroConfirmacao = QStringLiteral("Ocorreu um Erro na Confirmação da Autorização.\r\n"
                                                "AUTORIZAÇÃO NÃO SERÁ CONFIRMADA.\r\n"
                                                "Descrição do Erro: ");
// After "00R" the sale is confirmed and cannot be confirmed again: the
// message says so, never that the connection failed.
const QString kErroAposConfirmar
    = QStringLiteral("A autorização 201400000012345 foi CONFIRMADA no Farmácia Popular e a venda "
                     "foi gravada, mas ocorreu um Erro em seguida:\r\nDescrição do Erro: ");

// The receipt as the service sends it: "@" ends each line, the text after
// the last one is never printed.
const QString kComprovante = QStringLiteral("FARMACIA POPULAR DO BRASIL@AUTORIZACAO: %1@"
                                            "@DIPIRONA 500MG QTD 2@fim sem arroba")
                                 .arg(kNu);

// The answer of a receipt request with return code `codigo`.
FakeReply Recebimento(const QString &codigo = QStringLiteral("00R"))
{
    return FakeReply(FakeConfirmacaoRecebimento(
        codigo, QStringLiteral("Recebimento registrado"), kNu, kComprovante));
}

// The dialogs of a confirmed sale that offers both scans.
const QStringList kComOfertaDeEscaneamento {kPergunta, kSucesso,
    QStringLiteral("Escanear a Receita?"), QStringLiteral("Escanear os Documentos?")};

// The scanner windows of the scan offer, for the length of a test.
struct JanelasDeEscaneamento
{
    JanelasDeEscaneamento()
        : receita(std::make_unique<TfrmPrincipalScanner>())
        , documento(std::make_unique<TfrmPrincipalScannerDoc>())
    {
        frmPrincipalScanner = receita.get();
        frmPrincipalScannerDoc = documento.get();
    }
    ~JanelasDeEscaneamento()
    {
        frmPrincipalScanner = nullptr;
        frmPrincipalScannerDoc = nullptr;
    }
    std::unique_ptr<TfrmPrincipalScanner> receita;
    std::unique_ptr<TfrmPrincipalScannerDoc> documento;
};

class Confirmation : public ThreeItemSaleTest
{
protected:
    void SetUp() override
    {
        CounterTest::SetUp();
        pausas.clear();
        sys::SetSleeper([this](int ms) { pausas << ms; });

        CadastrosDaVenda(QStringLiteral("78910000010"));

        porta = pasta.File(QStringLiteral("CUPOM.TXT"));
        ConfiguraImpressora(QStringLiteral("Não Fiscal"));
        ecf_test::UsaRelogio(*Dm->ECF, relogio);
        // The payment form the sale uses ("02") exists on the printer.
        Dm->ConfiguraECF();
        Dm->ECF->Ativar();
        Dm->ECF->ProgramaFormaPagamento(QStringLiteral("FARMACIA POPULAR"), true, QString());
        Dm->ECF->Desativar();
        QFile::remove(porta);

        Abre();
    }

    void TearDown() override
    {
        sys::SetSleeper({});
        CounterTest::TearDown();
    }

    void ConfiguraImpressora(const QString &modelo, const QString &nfce = QStringLiteral("N"),
        const QString &escanear = QStringLiteral("N"))
    {
        Dm->TbConfig->First();
        Dm->TbConfig->Edit();
        Dm->TbConfigModelo_ECF->SetAsString(modelo);
        // A relative port name is a file in the program folder.
        Dm->TbConfigPorta_ECF->SetAsString(QStringLiteral("CUPOM.TXT"));
        Dm->TbConfigForma_PG_ECF->SetAsString(QStringLiteral("02"));
        Dm->TbConfigMensagem_Cupom->SetAsString(QStringLiteral("Obrigado pela preferência!"));
        Dm->TbConfigImprimir_Cupom_Eletronico->SetAsString(nfce);
        Dm->tbConfigEscanear_Receita->SetAsString(escanear);
        Dm->TbConfig->Post();
    }

    // Three items: one from the register, one without a name whose shares
    // need the fourth decimal, and one the programme pays nothing for.
    void PreAutoriza(double qtdAutorizada2 = 1, const QString &cpf = kCpfPaciente)
    {
        // The wait window of an earlier request took the activation.
        Ativa();
        Cabecalho(cpf);
        PreAutorizaItens(kNu, qtdAutorizada2);
    }

    // The answers of a sale the programme confirms.
    void ServicoConfirma(const QString &codigo = QStringLiteral("00R"))
    {
        svc.OnConfirmacaoAutorizacao(
            FakeConfirmacaoAutorizacao(QStringLiteral("201400000012399"), QStringLiteral("C000001"),
                {FakeMedicamentoAutorizado(ean1, 2, 18.0, 2.0, "CONF1"),
                    FakeMedicamentoAutorizado(ean3, 1, 0, 0, "CONF3")}));
        svc.OnConfirmacaoRecebimento(Recebimento(codigo));
    }

    // The printer file holds Windows-1252 text.
    QString Impresso() const { return sys::FromWindows1252(ecf_test::LeArquivo(porta)); }
    QByteArray Bytes() const { return ecf_test::LeArquivo(porta); }

    // What Linhas(kNu) gives for the sale's three rows, each naming
    // coupon `cupom`.
    QStringList LinhasDaVenda(const QString &cupom) const
    {
        const QString comum = cupom + "|" + kCpfPaciente + "|MARIA DA CONCEIçãO|Autorização|";
        const QString fim = QStringLiteral("|123456|DR. JOSE|SP|05/03/2024|%1|%2|") + kCpfVendedor
            + "|abc123|ANA SOUZA|||null|hoje";
        return {comum + ean1 + "|DIPIRONA 500MG|2|10.0000|18.0000|2.0000" + fim.arg(2).arg(1),
            comum + ean2 + "||1|25.5000|12.3456|0.0001" + fim.arg(1).arg(3),
            comum + ean3 + "||1|7.0000|0.0000|0.0000" + fim.arg(1).arg(1)};
    }

    // The stored rows of an authorisation, one text per row, in item order.
    QStringList Linhas(const QString &nro)
    {
        QStringList linhas;
        db::TTable *t = Dm->TbAutorizacoes;
        for (t->First(); !t->Eof(); t->Next()) {
            if (Dm->TbAutorizacoesNro_Autorizacao->AsString() != nro)
                continue;
            QStringList v;
            for (db::TField *f : {Dm->TbAutorizacoesCupom_Fiscal, Dm->TbAutorizacoesCPF_Paciente,
                     Dm->TbAutorizacoesNome_Paciente, Dm->TbAutorizacoesTipo, Dm->TbAutorizacoesEAN,
                     Dm->TbAutorizacoesMedicamento, Dm->TbAutorizacoesQtd_Autorizada,
                     Dm->TbAutorizacoesValor_Apresentacao, Dm->TbAutorizacoesValor_MS,
                     Dm->TbAutorizacoesValor_Paciente, Dm->TbAutorizacoesCRM_Medico,
                     Dm->TbAutorizacoesNome_Medico, Dm->TbAutorizacoesUF_Medico,
                     Dm->TbAutorizacoesData_Prescricao, Dm->TbAutorizacoesQtd_Solicitada,
                     Dm->TbAutorizacoesQtd_Diaria_Presc, Dm->TbAutorizacoesCPF_Vendedor,
                     Dm->TbAutorizacoesSenha_Vendedor, Dm->TbAutorizacoesNome_Vendedor,
                     Dm->TbAutorizacoesChave, Dm->TbAutorizacoesProtocolo})
                v << (f->DataType() == db::ftCurrency ? f->AsCurrency().ToString(4)
                                                      : f->AsString());
            v << (Dm->TbAutorizacoesValor_Estorno_MS->IsNull() ? "null" : "set");
            v << (Dm->TbAutorizacoesData_Autorizacao->AsDate() == QDate::currentDate() ? "hoje"
                                                                                       : "outro");
            linhas << v.join(QLatin1Char('|'));
        }
        return linhas;
    }

    // The log's one line of the sale of coupon 000001 that the tables
    // could not keep, `motivo` why, and the file it went to.
    void UmaLinhaNoLog(const QString &motivo, const QString &arquivo)
    {
        const QStringList linhas = LinhasDoLog();
        ASSERT_EQ(linhas.size(), 1) << linhas.join('\n').toStdString();
        EXPECT_TRUE(
            QRegularExpression(QStringLiteral("^\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d -> "))
                .match(linhas[0])
                .hasMatch())
            << linhas[0].toStdString();
        EXPECT_EQ(linhas[0].section(QStringLiteral(" -> "), 1), LinhaDoLog(kNu, motivo, arquivo));
    }

    int Cancelamentos() const { return int(Impresso().count(QStringLiteral("CANCELADO"))); }

    bool Todos(bool habilitado)
    {
        for (QPushButton *b : {janela->BtnProcessaPreAut, janela->BtnAutConfirma,
                 janela->BtnCancela, janela->BtnRegistraItem, janela->BtnLimpaDadosMedic})
            if (b->isEnabled() != habilitado)
                return false;
        return true;
    }

    QString porta;
    QList<int> pausas;
    std::shared_ptr<ecf_test::Relogio> relogio = std::make_shared<ecf_test::Relogio>();
};

QString Golden(const QString &nome)
{
    return QStringLiteral(TRAMELA_SOURCE_DIR "/tests/authorisation/golden/") + nome;
}

// Byte for byte: the golden file is in the printer's code page.
void ComparaGolden(const QString &nome, const QByteArray &impresso)
{
    if (qEnvironmentVariableIsSet("TRAMELA_UPDATE_GOLDEN")) {
        QFile f(Golden(nome));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(impresso);
    }
    const QByteArray golden = ecf_test::LeArquivo(Golden(nome));
    ASSERT_FALSE(golden.isEmpty()) << "golden file missing";
    EXPECT_EQ(impresso.toStdString(), golden.toStdString());
}

} // namespace

TEST_F(Confirmation, WholeSaleIsDocumentedConfirmedStoredAndItsReceiptPrinted)
{
    PreAutoriza();
    ServicoConfirma();
    // The wait window is up during the calls, after both pauses.
    bool esperaVisivel = false;
    QList<int> pausasAntes;
    svc.OnConfirmacaoRecebimento(FakeReply::Handler([&](const FakeRequest &) {
        esperaVisivel = FrmAguarde->isVisible();
        pausasAntes = pausas;
        return Recebimento();
    }));
    DialogScript script;
    script.Yes().Ok();
    Confirma();

    EXPECT_EQ(script.Texts(), (QStringList {kPergunta, kSucesso}));
    EXPECT_TRUE(esperaVisivel);
    EXPECT_EQ(pausasAntes, (QList<int> {2000, 3000}));
    EXPECT_EQ(pausas, (QList<int> {2000, 3000}));
    EXPECT_FALSE(FrmAguarde->isVisible());
    EXPECT_EQ(FrmAguarde->Label1->text(), "Comunicando com DataSus - Farmácia Popular...");

    // Coupon (the zero-value item not sold), then the receipt as a linked
    // coupon: two copies with the partial cut between them.
    ComparaGolden(QStringLiteral("venda_confirmada.txt"), Bytes());

    // The two calls, each once, in order.
    const QList<FakeRequest> pedidos = svc.Requests();
    ASSERT_EQ(pedidos.size(), 2);
    const FakeRequest &conf = pedidos[0];
    EXPECT_EQ(conf.operation, "confirmarAutorizacao");
    EXPECT_EQ(conf.in0.Text("coSolicitacaoFarmacia"), "000042"); // not spent again
    EXPECT_EQ(conf.in0.Text("nuAutorizacao"), kNu);
    EXPECT_EQ(conf.in0.Text("nuCupomFiscal"), "000001");
    EXPECT_EQ(conf.in0.Text("descMensagem"), "");
    EXPECT_EQ(conf.in1.Text("usuarioFarmacia"), "farm01");
    EXPECT_EQ(conf.in1.Text("senhaFarmacia"), "senhaFP");
    EXPECT_EQ(conf.in1.Text("usuarioVendedor"), kCpfVendedor);
    EXPECT_EQ(conf.in1.Text("senhaVendedor"), "abc123");
    EXPECT_EQ(Controle(), 42);

    // The receipt request carries what the first answer gave back.
    const FakeRequest &rec = pedidos[1];
    EXPECT_EQ(rec.operation, "confirmarRecebimento");
    EXPECT_EQ(rec.in0.Text("nuAutorizacao"), "201400000012399");
    EXPECT_EQ(rec.in0.Text("nuCupomFiscal"), "C000001");
    const SoapNode *itens = rec.in0.Child("arrMedicamentoDTO");
    ASSERT_NE(itens, nullptr);
    ASSERT_EQ(itens->children.size(), 2);
    EXPECT_EQ(itens->children[0].Text("coCodigoBarra"), ean1);
    EXPECT_EQ(itens->children[0].Text("inAutorizacaoMedicamento"), "CONF1");
    EXPECT_EQ(itens->children[1].Text("coCodigoBarra"), ean3);
    EXPECT_EQ(itens->children[1].Text("inAutorizacaoMedicamento"), "CONF3");
    EXPECT_EQ(rec.in1.Text("usuarioVendedor"), kCpfVendedor);

    // One row per item, the zero-value one included; only a to z capitalised.
    EXPECT_EQ(Linhas(kNu), LinhasDaVenda(QStringLiteral("000001")));

    // The printer is released and the window reset for the next sale.
    EXPECT_FALSE(Dm->ECF->Ativo());
    EXPECT_TRUE(Todos(true));
    EXPECT_EQ(janela->EdStatus1PreAut->Text(), "");
    EXPECT_EQ(janela->EdPreCPFPaciente->Text(), "");
    EXPECT_EQ(janela->TbTempMed->RecordCount(), 0);
    EXPECT_EQ(Foco(), janela->EdPreCPFPaciente);
}

// Register texts longer than the sale's columns: each stored text keeps
// exactly its column's width, with letters and digits beyond the cut.
TEST_F(Confirmation, LongRegisterTextsAreStoredCutToTheirColumns)
{
    const QString digitos = QStringLiteral("0123456789");
    auto longo = [&](const QString &inicio) {
        QString t = inicio;
        while (t.size() < 65)
            t += digitos;
        return t.left(65);
    };
    const QString paciente = longo(QStringLiteral("PACIENTE"));
    const QString medico = longo(QStringLiteral("MEDICO"));
    const QString medicamento = longo(QStringLiteral("REMEDIO"));
    const QString vendedor = longo(QStringLiteral("VENDEDOR"));
    const QString senha = QStringLiteral("abcd1234wxyz");
    auto edita = [](db::TTable *t, const char *chave, const QString &valor, db::TField *campo,
                     const QString &texto) {
        ASSERT_TRUE(t->Locate(QLatin1String(chave), valor));
        t->Edit();
        campo->SetAsString(texto);
        t->Post();
    };
    edita(Dm->TbPacientes, "CPF", kCpfPaciente, Dm->TbPacientesNome, paciente);
    edita(Dm->TbMedicos, "CRM", QStringLiteral("123456"), Dm->TbMedicosNome, medico);
    edita(Dm->TbMedicamentos, "EAN", ean1, Dm->TbMedicamentosNome, medicamento);
    edita(Dm->TbVendedores, "CPF", kCpfVendedor, Dm->TbVendedoresNome, vendedor);
    edita(Dm->TbVendedores, "CPF", kCpfVendedor, Dm->TbVendedoresSenha_Vendedor, senha);

    PreAutoriza();
    ServicoConfirma();
    DialogScript script;
    script.Yes().Ok();
    Confirma();
    ASSERT_EQ(script.Texts(), (QStringList {kPergunta, kSucesso}));

    // The service is sent the whole password; the row keeps what fits.
    ASSERT_FALSE(svc.Requests().isEmpty());
    EXPECT_EQ(svc.Requests()[0].in1.Text("senhaVendedor"), senha);
    const QStringList linhas = Linhas(kNu);
    ASSERT_EQ(linhas.size(), 3);
    const QStringList v = linhas[0].split(QLatin1Char('|'));
    ASSERT_EQ(v.size(), 23);
    EXPECT_EQ(v[2], paciente); // Nome_Paciente holds 65
    EXPECT_EQ(v[5], medicamento.left(45));
    EXPECT_EQ(v[11], medico.left(45));
    EXPECT_EQ(v[17], QStringLiteral("abcd1234"));
    EXPECT_EQ(v[18], vendedor.left(45));
}

TEST_F(Confirmation, NotPreAuthorisedShowsItsMessageAndChangesNothing)
{
    DialogScript script;
    script.Ok();
    Confirma();
    EXPECT_EQ(script.Texts(), (QStringList {kNaoPreAutorizada}));
    EXPECT_EQ(svc.Requests().size(), 0);
    EXPECT_TRUE(Impresso().isEmpty());
    EXPECT_TRUE(Todos(true));
    EXPECT_EQ(Foco(), janela->EdPreCPFPaciente);
}

TEST_F(Confirmation, AnsweringNoLeavesTheSaleAsItWas)
{
    PreAutoriza();
    DialogScript script;
    script.No();
    Confirma();
    EXPECT_EQ(script.Texts(), (QStringList {kPergunta}));
    EXPECT_EQ(svc.Requests().size(), 0);
    EXPECT_TRUE(Impresso().isEmpty());
    EXPECT_EQ(janela->EdStatus1PreAut->Text(), "00S");
    EXPECT_TRUE(janela->BtnAutConfirma->isEnabled());
    EXPECT_FALSE(janela->BtnProcessaPreAut->isEnabled());
}

TEST_F(Confirmation, AnswerOtherThan00RStoresNothingAndCancelsNothing)
{
    // An empty code is not a confirmation either.
    for (const QString &codigo : {QStringLiteral("01R"), QString()}) {
        SCOPED_TRACE(codigo.toStdString());
        PreAutoriza();
        ServicoConfirma(codigo);
        const QString antes = Impresso();
        DialogScript script;
        script.Yes().Ok();
        Confirma();
        EXPECT_EQ(script.Texts(),
            (QStringList {kPergunta,
                "Ocorreu um Erro na Confirmação da Autorização. Refaça todo o Procedimento. "
                "Retorno DataSus - Código Retorno: "
                    + codigo + " Status: Recebimento registrado"}));
        EXPECT_EQ(Linhas(kNu), QStringList());
        EXPECT_EQ(Dm->TbAutorizacoes->RecordCount(), 0);
        const QString depois = Impresso().mid(antes.size());
        EXPECT_EQ(Cancelamentos(), 0);
        EXPECT_FALSE(depois.contains("CUPOM VINCULADO"));
        // The coupon of the sale stays issued.
        EXPECT_TRUE(depois.contains("CUPOM NÃO FISCAL"));
        // The window is reset all the same.
        EXPECT_TRUE(Todos(true));
        EXPECT_EQ(janela->EdStatus1PreAut->Text(), "");
    }
}

TEST_F(Confirmation, ThirdFailureOfEitherCallCancelsTheCouponAndLeavesOnlyClose)
{
    for (const QString &operacao :
        {QStringLiteral("confirmarAutorizacao"), QStringLiteral("confirmarRecebimento")}) {
        SCOPED_TRACE(operacao.toStdString());
        janela->hide();
        QFile::remove(porta);
        Abre();
        PreAutoriza();
        ServicoConfirma();
        svc.FailTimes(operacao, 3);
        DialogScript script;
        script.Yes().Ok();
        Confirma();
        ASSERT_EQ(script.Texts().size(), 2);
        EXPECT_EQ(script.Texts()[1], kErroConfirmacao + "Falha simulada 3");
        EXPECT_EQ(svc.Count(operacao), 3);
        EXPECT_FALSE(FrmAguarde->isVisible());
        EXPECT_EQ(Cancelamentos(), 1);
        EXPECT_FALSE(Dm->ECF->Ativo());
        EXPECT_EQ(Linhas(kNu), QStringList());
        // Only Close is left, and the window keeps what was entered.
        EXPECT_TRUE(Todos(false));
        EXPECT_EQ(janela->EdStatus1PreAut->Text(), "00S");
        EXPECT_EQ(janela->TbTempMed->RecordCount(), 3);
    }
    // Showing the window again clears it.
    janela->hide();
    Abre();
    EXPECT_TRUE(Todos(true));
    EXPECT_EQ(janela->EdStatus1PreAut->Text(), "");
    EXPECT_EQ(janela->TbTempMed->RecordCount(), 0);
}

TEST_F(Confirmation, FailedCouponGivesBackFourButtonsAndKeepsTheWindow)
{
    testing_support::FakeECF fake(*Dm->ECF);
    fake.FalhaEm(QStringLiteral("VendeItem"), QStringLiteral("Pouco papel"), 2);
    PreAutoriza();
    ServicoConfirma();
    {
        DialogScript script;
        script.Yes().Ok();
        Confirma();
        EXPECT_EQ(script.Texts(), (QStringList {kPergunta, kErroCupom + "Pouco papel"}));
    }
    EXPECT_EQ(svc.Requests().size(), 0);
    EXPECT_EQ(fake.Operacoes().mid(fake.Operacoes().indexOf("AbreCupom")),
        (QStringList {
            "AbreCupom", "NumCupom", "VendeItem", "VendeItem", "CancelaCupom", "Desativar"}));
    EXPECT_TRUE(fake.PortaLivre());
    EXPECT_TRUE(janela->BtnRegistraItem->isEnabled());
    EXPECT_TRUE(janela->BtnProcessaPreAut->isEnabled());
    EXPECT_TRUE(janela->BtnAutConfirma->isEnabled());
    EXPECT_TRUE(janela->BtnCancela->isEnabled());
    EXPECT_FALSE(janela->BtnLimpaDadosMedic->isEnabled());
    EXPECT_EQ(janela->EdPreCPFPaciente->Text(), kCpfPaciente);
    EXPECT_EQ(janela->EdStatus1PreAut->Text(), "00S");
    EXPECT_EQ(janela->TbTempMed->RecordCount(), 3);

    // Pressing again starts a new coupon and completes the sale.
    fake.Script().chamadas.clear();
    DialogScript script;
    script.Yes().Ok();
    Confirma();
    EXPECT_EQ(script.Texts(), (QStringList {kPergunta, kSucesso}));
    EXPECT_EQ(fake.Operacoes().count("AbreCupom"), 1);
    EXPECT_EQ(Linhas(kNu).size(), 3);
}

TEST_F(Confirmation, CouponThatCouldNotOpenCancelsNoEarlierSale)
{
    testing_support::FakeECF fake(*Dm->ECF);
    fake.FalhaEm(QStringLiteral("AbreCupom"), QStringLiteral("Impressora desligada"));
    PreAutoriza();
    DialogScript script;
    script.Yes().Ok();
    Confirma();
    EXPECT_EQ(script.Texts(), (QStringList {kPergunta, kErroCupom + "Impressora desligada"}));
    EXPECT_FALSE(fake.Operacoes().contains("CancelaCupom"));
    EXPECT_TRUE(fake.PortaLivre());
}

// A coupon left open on the printer (the program stopped in mid-sale) keeps
// every later coupon from opening. No sale was confirmed on it, so the
// failed press cancels it and the next press sells.
TEST_F(Confirmation, CouponLeftOpenOnThePrinterIsCancelledAndTheNextPressSells)
{
    Dm->ConfiguraECF();
    Dm->ECF->Ativar();
    Dm->ECF->AbreCupom();
    Dm->ECF->VendeItem(ean1, QStringLiteral("DIPIRONA 500MG"), QStringLiteral("FF"), 1, 20.0, 0,
        QStringLiteral("UN"), QString(), QString(), -1);
    Dm->ECF->Desativar();
    PreAutoriza();
    ServicoConfirma();
    {
        DialogScript script;
        script.Yes().Ok();
        Confirma();
        ASSERT_EQ(script.Texts().size(), 2);
        EXPECT_TRUE(script.Texts()[1].startsWith(kErroCupom + "Não é possível abrir o cupom"))
            << script.Texts()[1].toStdString();
    }
    EXPECT_EQ(svc.Requests().size(), 0);
    EXPECT_EQ(Impresso().count(QStringLiteral("*** CUPOM CANCELADO ***")), 1);
    EXPECT_FALSE(Dm->ECF->Ativo());
    EXPECT_TRUE(janela->BtnAutConfirma->isEnabled());

    DialogScript script;
    script.Yes().Ok();
    Confirma();
    EXPECT_EQ(script.Texts(), (QStringList {kPergunta, kSucesso}));
    EXPECT_EQ(Linhas(kNu).size(), 3);
}

// What a coupon that could not open leaves behind, by what the printer
// holds: an open coupon is cancelled, an open receipt only closed (the
// coupon before it is a confirmed sale's), a free printer left alone.
TEST_F(Confirmation, CouponThatCouldNotOpenClearsOnlyWhatWasLeftOpen)
{
    struct Caso
    {
        ecf::TACBrECFEstado estado;
        QStringList depois; // after the failed AbreCupom
    } casos[] = {
        {ecf::estVenda, {"Estado", "CancelaCupom", "Desativar"}},
        {ecf::estPagamento, {"Estado", "CancelaCupom", "Desativar"}},
        {ecf::estRelatorio, {"Estado", "FechaRelatorio", "Desativar"}},
        {ecf::estLivre, {"Estado", "Desativar"}},
        {ecf::estRequerZ, {"Estado", "Desativar"}},
    };
    PreAutoriza();
    for (const Caso &c : casos) {
        SCOPED_TRACE(int(c.estado));
        testing_support::FakeECF fake(*Dm->ECF);
        fake.FalhaEm(QStringLiteral("AbreCupom"), QStringLiteral("Documento aberto"));
        fake.Script().estado = c.estado;
        DialogScript script;
        script.Yes().Ok();
        Confirma();
        EXPECT_EQ(script.Texts(), (QStringList {kPergunta, kErroCupom + "Documento aberto"}));
        const QStringList ops = fake.Operacoes();
        EXPECT_EQ(ops.mid(ops.indexOf("AbreCupom") + 1), c.depois);
        EXPECT_TRUE(fake.PortaLivre());
        EXPECT_EQ(svc.Requests().size(), 0);
    }
}

TEST_F(Confirmation, FailureAfter00RKeepsTheRowsAndTheCoupon)
{
    testing_support::FakeECF fake(*Dm->ECF);
    fake.FalhaEm(QStringLiteral("LinhaCupomVinculado"), QStringLiteral("Sem papel"), 3);
    fake.Script().estado = ecf::estRelatorio; // the receipt stays open at the failure
    fake.Script().numCupom = QStringLiteral("000777");
    PreAutoriza();
    ServicoConfirma();
    DialogScript script;
    script.Yes().Ok();
    Confirma();
    EXPECT_EQ(script.Texts(),
        (QStringList {kPergunta, kErroAposConfirmar + "Sem papel\r\nNão refaça a venda."}));
    // The rows stay whole, each naming the sale's coupon, which is not
    // cancelled.
    EXPECT_EQ(Linhas(kNu), LinhasDaVenda(QStringLiteral("000777")));
    const QStringList ops = fake.Operacoes();
    EXPECT_FALSE(ops.contains("CancelaCupom"));
    EXPECT_EQ(ops.count("AbreCupom"), 1);
    EXPECT_EQ(ops.mid(ops.lastIndexOf("AbreCupomVinculado")),
        (QStringList {"AbreCupomVinculado", "LinhaCupomVinculado", "LinhaCupomVinculado",
            "LinhaCupomVinculado", "Estado", "FechaRelatorio", "Desativar"}));
    EXPECT_TRUE(fake.PortaLivre());
    // A normal end: the window is reset.
    EXPECT_TRUE(Todos(true));
    EXPECT_EQ(janela->EdStatus1PreAut->Text(), "");
}

TEST_F(Confirmation, CouponIsSoldInExactTenThousandthsWithTheConfiguredPayment)
{
    testing_support::FakeECF fake(*Dm->ECF);
    fake.Script().numCupom = QStringLiteral("004711");
    PreAutoriza();
    ServicoConfirma();
    DialogScript script;
    script.Yes().Ok();
    Confirma();
    EXPECT_EQ(script.Texts(), (QStringList {kPergunta, kSucesso}));
    const QStringList chamadas = fake.Chamadas();
    const int inicio = int(chamadas.indexOf("AbreCupom(|||0)"));
    ASSERT_GE(inicio, 1);
    EXPECT_EQ(chamadas.mid(inicio - 1, 9),
        (QStringList {"Ativar", "AbreCupom(|||0)", "NumCupom",
            "VendeItem(" + ean1 + "|DIPIRONA 500MG|FF|1.0000|20.0000|0.0000|UN|||-1)",
            "VendeItem(" + ean2 + "|MEDICAMENTO EAN " + ean2 + "|FF|1.0000|12.3457|0.0000|UN|||-1)",
            "SubtotalizaCupom(0.0000|)", "EfetuaPagamento(02|32.3457||0|0)",
            "FechaCupom(VENDA FARMACIA POPULAR\r\nVlr. Participacao Min.Saude: R$ 30,35\r\n"
            "Vlr. Participacao Paciente : R$ 2,00\r\nObrigado pela preferência!|0)",
            "AbreCupomVinculado(004711|02|32.3457)"}));
    EXPECT_EQ(svc.Requests()[0].in0.Text("nuCupomFiscal"), "004711");
    EXPECT_EQ(Linhas(kNu)[0].section(QLatin1Char('|'), 0, 0), "004711");
}

// A row that cannot be stored (a fraction of a unit cannot go into the
// stored whole quantity) takes the sale's other rows with it: none is
// stored, the receipt is printed all the same and the sale is kept in the
// log, with a message that says so.
TEST_F(Confirmation, RowThatCannotBeStoredAfter00RStoresNoneAndPrintsTheReceipt)
{
    PreAutoriza(1.5);
    ServicoConfirma();
    DialogScript script;
    script.Yes().Ok();
    Confirma();
    ASSERT_EQ(script.Texts().size(), 2);
    // Kept in a file of its own beside the program, named in the message
    // and in one line of the log.
    const QString arquivo = ArquivoGuardado(script.Texts()[1]);
    EXPECT_TRUE(MensagemVendaNaoGravada(script.Texts()[1], kNu,
        "\r\n" + VendaGuardadaEm(arquivo) + "\r\nO comprovante foi impresso.\r\nNão refaça a venda."));
    EXPECT_TRUE(RegistroDaVenda(arquivo, pasta.Path(), kNu, "Cupom Fiscal: 000001"));
    UmaLinhaNoLog(QStringLiteral("O valor \"1,5\" não é válido para o campo Qtd_Autorizada (número "
                                 "inteiro) da tabela Autorizacoes."),
        arquivo);
    // The record of the confirmation is done with.
    EXPECT_EQ(RegistrosEmConfirmacao(), QStringList());
    EXPECT_EQ(Linhas(kNu), QStringList());
    EXPECT_EQ(Dm->TbAutorizacoes->State(), db::dsBrowse);
    EXPECT_EQ(Dm->TbAutorizacoes->RecordCount(), 0);
    EXPECT_EQ(Cancelamentos(), 0);
    EXPECT_EQ(Impresso().count(QStringLiteral("AUTORIZACAO: ") + kNu), 2);
    EXPECT_FALSE(Dm->ECF->Ativo());
    EXPECT_TRUE(Todos(true));

    // The printer takes the next sale (of a patient with no earlier one, so
    // no reload is offered).
    PreAutoriza(1, kCpfPaciente2);
    DialogScript outra;
    outra.Yes().Ok();
    Confirma();
    EXPECT_EQ(outra.Texts(), (QStringList {kPergunta, kSucesso}));
    EXPECT_EQ(Linhas(kNu).size(), 3);
}

// The rows cannot be stored and the receipt then fails on the printer: the
// message says both, the coupon is not cancelled, the receipt left open is
// closed and the printer released, and the sale is kept in the log.
TEST_F(Confirmation, RowsAndReceiptThatBothFailAfter00RAreToldAndThePrinterReleased)
{
    testing_support::FakeECF fake(*Dm->ECF);
    fake.FalhaEm(QStringLiteral("LinhaCupomVinculado"), QStringLiteral("Sem papel"), 2);
    fake.Script().estado = ecf::estRelatorio; // the receipt stays open at the failure
    PreAutoriza(1.5);
    ServicoConfirma();
    DialogScript script;
    script.Yes().Ok();
    Confirma();
    ASSERT_EQ(script.Texts().size(), 2);
    const QString arquivo = ArquivoGuardado(script.Texts()[1]);
    EXPECT_TRUE(MensagemVendaNaoGravada(script.Texts()[1], kNu,
        "\r\n" + VendaGuardadaEm(arquivo)
            + "\r\nO comprovante não pôde ser impresso: Sem papel\r\nNão refaça a venda."));
    EXPECT_TRUE(RegistroDaVenda(arquivo, pasta.Path(), kNu, "Cupom Fiscal: 000001"));
    EXPECT_EQ(Linhas(kNu), QStringList());
    const QStringList ops = fake.Operacoes();
    EXPECT_FALSE(ops.contains("CancelaCupom"));
    EXPECT_EQ(ops.mid(ops.lastIndexOf("AbreCupomVinculado")),
        (QStringList {"AbreCupomVinculado", "LinhaCupomVinculado", "LinhaCupomVinculado",
            "Estado", "FechaRelatorio", "Desativar"}));
    EXPECT_TRUE(fake.PortaLivre());
    EXPECT_EQ(LinhasDoLog().size(), 1);
    EXPECT_TRUE(Todos(true));
}

// The disk fills (or turns read-only) right after the first of the sale's
// three rows: none of them is stored, the receipt is printed, the sale is
// written whole in a file of its own where it still can be (beside the
// program; when that folder cannot take it either, the user's data folder,
// then the program's private temporary folder), for the user alone, the
// log gets one line saying where, and the message says what happened, or
// that the sale could be kept nowhere.
TEST_F(Confirmation, DiskFailureAfterTheFirstRowStoresNoneAndKeepsTheSaleElsewhere)
{
    if (!disk_fault::NoFilho())
        return;

    // The folders of the record, in the order they are tried; the test's
    // own, never a real user's.
    const QString dados = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    const QString privada
        = QDir(usuario.Temp()).filePath(QStringLiteral("tramela-%1").arg(getuid()));
    ASSERT_TRUE(dados.startsWith(usuario.Path())) << dados.toStdString();
    const QStringList lugares {pasta.Path(), dados, privada};
    for (const QString &l : lugares)
        ASSERT_TRUE(QDir().mkpath(l + "/VendasNaoGravadas"));
    struct Caso
    {
        const char *nome;
        int erro;
        int recusados; // how many of the record's places refuse the write too
        QString motivo;
        QString cpf;
        QString cupom; // the sale's coupon number
    };
    const Caso casos[] = {
        {"disco cheio", ENOSPC, 0, QStringLiteral("disco cheio."), kCpfPaciente, "000001"},
        // (the linked coupon of each sale takes the next number)
        {"somente leitura", EROFS, 1, QStringLiteral("sem permissão de gravação."), kCpfPaciente2,
            "000003"},
        {"só a pasta temporária", ENOSPC, 2, QStringLiteral("disco cheio."), kCpfPaciente,
            "000005"},
        {"nenhum lugar", EROFS, 3, QStringLiteral("sem permissão de gravação."), kCpfPaciente2,
            "000007"},
    };
    Paciente(kCpfPaciente2, QStringLiteral("Maria da Conceição"));
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        PreAutoriza(1, c.cpf);
        ServicoConfirma();
        QList<QStringList> lugaresAntes;
        for (const QString &l : lugares)
            lugaresAntes << QDir(l + "/VendasNaoGravadas").entryList(QDir::Files);
        const QStringList logAntes = LinhasDoLog();
        const QString impressoAntes = Impresso();

        db::TTable *aut = Dm->TbAutorizacoes;
        DialogScript script;
        script.Yes().Ok();
        const int postadas = disk_fault::ArmaAposPrimeiroPost(
            aut,
            [&] {
                disk_fault::Arma(pasta.File(QStringLiteral("Dados")), c.erro);
                for (int i = 0; i < c.recusados; ++i)
                    disk_fault::Arma(lugares[i] + "/VendasNaoGravadas", c.erro);
            },
            [&] { Confirma(); });

        EXPECT_EQ(postadas, 3);
        ASSERT_EQ(script.Texts().size(), 2);
        const QString mensagem = script.Texts()[1];
        const QString inicio
            = VendaNaoGravada(kNu) + "Gravação na tabela Autorizacoes: " + c.motivo + "\r\n";
        const QString fim = "\r\nO comprovante foi impresso.\r\nNão refaça a venda.";
        const QString arquivo = ArquivoGuardado(mensagem);
        if (c.recusados == 3) {
            QStringList falhas;
            for (const QString &l : lugares)
                falhas << "Não foi possível gravar o arquivo \"" + PadraoDoRegistro(l, kNu)
                        + "\": " + QRegularExpression::escape(c.motivo);
            const QString semLugar
                = QRegularExpression::escape(
                      "O registro da venda não pôde ser guardado em nenhum arquivo (")
                + falhas.join(QStringLiteral("; "))
                + QRegularExpression::escape(
                    "): anote o número da autorização e os itens da venda.");
            EXPECT_TRUE(QRegularExpression("^" + QRegularExpression::escape(inicio) + semLugar
                + QRegularExpression::escape(fim) + "$")
                            .match(mensagem)
                            .hasMatch())
                << mensagem.toStdString();
        } else {
            EXPECT_EQ(mensagem, inicio + VendaGuardadaEm(arquivo) + fim);
            EXPECT_TRUE(
                RegistroDaVenda(arquivo, lugares[c.recusados], kNu, "Cupom Fiscal: " + c.cupom));
        }
        // The log: one line more, saying where the sale went.
        const QStringList log = LinhasDoLog();
        ASSERT_EQ(log.size(), logAntes.size() + 1);
        const QString linha = log.last().section(QStringLiteral(" -> "), 1);
        if (arquivo.isEmpty())
            EXPECT_TRUE(linha.startsWith("Venda da autorização " + kNu
                + " confirmada no Farmácia Popular e não gravada no banco de dados: Gravação na "
                  "tabela Autorizacoes: "
                + c.motivo + " O registro da venda não pôde ser guardado em nenhum arquivo: "))
                << linha.toStdString();
        else
            EXPECT_EQ(
                linha, LinhaDoLog(kNu, "Gravação na tabela Autorizacoes: " + c.motivo, arquivo));

        // No row of the sale, in the open table or in the file read afresh.
        EXPECT_EQ(Linhas(kNu), QStringList());
        aut->Close();
        aut->Open();
        EXPECT_EQ(aut->RecordCount(), 0);

        // The receipt printed in both copies on the coupon's printer.
        const QString recibo = Impresso().mid(impressoAntes.size());
        EXPECT_EQ(recibo.count(QStringLiteral("AUTORIZACAO: ") + kNu), 2) << recibo.toStdString();
        EXPECT_EQ(recibo.count(QStringLiteral("CANCELADO")), 0);

        // The sale is over: the window is reset for the next one.
        EXPECT_TRUE(Todos(true));
        EXPECT_EQ(janela->EdStatus1PreAut->Text(), "");
        EXPECT_FALSE(Dm->ECF->Ativo());

        // Nothing half written where the record was refused.
        for (int i = 0; i < c.recusados; ++i)
            EXPECT_EQ(
                QDir(lugares[i] + "/VendasNaoGravadas").entryList(QDir::Files), lugaresAntes[i])
                << lugares[i].toStdString();

        // Kept nowhere else: the record of the confirmation is the one
        // copy left, for the next start; kept: that record is done with.
        EXPECT_EQ(RegistrosEmConfirmacao().size(), arquivo.isEmpty() ? 1 : 0);
        for (const QString &r : RegistrosEmConfirmacao())
            QFile::remove(pasta.File("VendasEmConfirmacao/" + r));
        if (arquivo.isEmpty())
            continue;
        // The sale whole, where it was kept.
        const QString registro = QString::fromUtf8(ecf_test::LeArquivo(arquivo));
        const QString semData = registro.section(QStringLiteral(" -> "), 1);
        const QString tempo = registro.section(QStringLiteral(" -> "), 0, 0);
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d$"))
                        .match(tempo)
                        .hasMatch())
            << tempo.toStdString();
        const QString comum = QStringLiteral(" | 2.0000\r\n");
        EXPECT_EQ(semData.toStdString(),
            (QStringLiteral("VENDA CONFIRMADA NO FARMÁCIA POPULAR E NÃO GRAVADA NO BANCO DE "
                            "DADOS\r\nMotivo: Gravação na tabela Autorizacoes: ")
                + c.motivo + "\r\nAutorização: " + kNu + "\r\nCupom Fiscal: " + c.cupom
                + "\r\nPaciente: " + c.cpf + " - Maria da Conceição\r\n"
                + "Médico: CRM 123456/SP - DR. JOSE\r\nData da Receita: 05/03/2024\r\n"
                + "Vendedor: " + kCpfVendedor + " - ANA SOUZA\r\n"
                + "Itens (EAN | Medicamento | Qtd. Solicitada | Qtd. Diária | Qtd. Autorizada | "
                  "Valor Apresentação | Valor MS | Valor Paciente):\r\n"
                + ean1 + " | DIPIRONA 500MG | 2 | 1 | 2 | 10.0000 | 18.0000" + comum + ean2
                + " |  | 1 | 3 | 1 | 25.5000 | 12.3456 | 0.0001\r\n" + ean3
                + " |  | 1 | 1 | 1 | 7.0000 | 0.0000 | 0.0000\r\n"
                + "Comprovante:\r\nFARMACIA POPULAR DO BRASIL\r\nAUTORIZACAO: " + kNu
                + "\r\n\r\nDIPIRONA 500MG QTD 2\r\nfim sem arroba\r\n"
                + "-- fim do registro da autorização " + kNu + " --\r\n")
                .toStdString());
    }
}

// An NFC-e that cannot be made (here: no certificate, no note settings) is
// told and ends the road before the service hears of the sale.
TEST_F(Confirmation, NFCeThatCannotBeMadeConfirmsNothingAndTouchesNoPrinter)
{
    ConfiguraImpressora(QStringLiteral("Não Fiscal"), QStringLiteral("S"));
    janela->hide();
    Abre();
    PreAutoriza();
    ServicoConfirma();
    DialogScript script;
    script.Yes().Ok();
    Confirma();
    ASSERT_EQ(script.Texts().size(), 2);
    EXPECT_TRUE(script.Texts()[1].startsWith(
        "Ocorreu um Erro na Geração e Impressão da NFC-e:\r\nAUTORIZAÇÃO NÃO SERÁ CONFIRMADA.\r\n"
        "Descrição do Erro: "))
        << script.Texts()[1].toStdString();
    EXPECT_EQ(svc.Requests().size(), 0);
    EXPECT_TRUE(Impresso().isEmpty());
    EXPECT_EQ(Linhas(kNu), QStringList());
    EXPECT_TRUE(janela->BtnAutConfirma->isEnabled());
    EXPECT_FALSE(janela->BtnLimpaDadosMedic->isEnabled());
    EXPECT_EQ(janela->EdStatus1PreAut->Text(), "00S");
}

TEST(ReceiptLines, EachAtEndsALineAndTheRestIsDropped)
{
    struct Caso
    {
        QString texto;
        QStringList linhas;
    } casos[] = {
        {"A@B@C", {"A", "B"}},
        {"A@@B@", {"A", "", "B"}},
        {"sem arroba", {}},
        {"", {}},
        {"@", {""}},
        {"linha\r\ncom quebra@", {"linha\r\ncom quebra"}},
    };
    for (const Caso &c : casos)
        EXPECT_EQ(LinhasComprovante(c.texto), c.linhas) << c.texto.toStdString();
}

// The scan offer after a confirmed sale, on SANE's test device: the
// prescription under the authorisation number, then the patient's
// document under the CPF, each through the device dialog, the page, the
// naming dialog, the file, the row and the alert.
TEST_F(Confirmation, ConfirmedSaleOffersBothScansAndFilesThem)
{
    ConfiguraSaneTeste();
    ConfiguraImpressora(QStringLiteral("Não Fiscal"), QStringLiteral("N"), QStringLiteral("s"));
    const JanelasDeEscaneamento janelas;
    QStringList alertas;
    sys::SetSleeper([&](int ms) {
        if (ms == 1300 && frmAlerta)
            alertas << frmAlerta->mMsgm->Text();
    });
    PreAutoriza();
    ServicoConfirma();
    DialogScript script;
    script.Yes().Ok().Yes().Yes();
    ModalScript modal;
    QStringList nomes;
    modal.When(QStringLiteral("scan::TSaneSourceDialog"), [](ui::TForm &f) {
        auto &d = static_cast<scan::TSaneSourceDialog &>(f);
        d.SetSelected(0);
        d.btnSelecionar->click();
        return int(ui::mrNone);
    });
    modal.When(QStringLiteral("scan::TSaneDeviceDialog"), [](ui::TForm &f) {
        static_cast<scan::TSaneDeviceDialog &>(f).btnEscanear->click();
        return int(ui::mrNone);
    });
    auto salvar = [&](ui::TForm &f) {
        auto &d = static_cast<TNomeImagemBase &>(f);
        nomes << d.CampoNumero()->EditText();
        d.btnSalvar->click();
        return int(ui::mrNone);
    };
    modal.When(QStringLiteral("TfrmNomeImagem"), salvar);
    modal.When(QStringLiteral("TfrmNomeImagemDoc"), salvar);
    auto espera = [&](qsizetype n) {
        return [&alertas, n](ui::TForm &) {
            QElapsedTimer t;
            t.start();
            while (alertas.size() < n && t.elapsed() < 60000)
                QApplication::processEvents(QEventLoop::AllEvents, 20);
            return int(ui::mrNone);
        };
    };
    modal.When(QStringLiteral("TfrmPrincipalScanner"), espera(1));
    modal.When(QStringLiteral("TfrmPrincipalScannerDoc"), espera(2));
    Confirma();
    sys::SetSleeper([this](int ms) { pausas << ms; });

    EXPECT_EQ(script.Texts(), kComOfertaDeEscaneamento);
    EXPECT_EQ(script.Shown()[2].message.caption, QStringLiteral("Confirmação"));
    EXPECT_EQ(janela->xCPF, QStringLiteral("123.456.789-09"));
    EXPECT_EQ(nomes, (QStringList {QStringLiteral("201.400.000.012.345"), QStringLiteral("123.456.789-09")}));
    EXPECT_EQ(alertas, (QStringList {QStringLiteral("Receita : 201.400.000.012.345 1\n Salva Com Sucesso!"),
                           QStringLiteral("Documento : 123.456.789-09 1\n Salvo Com Sucesso!")}));
    const QString mes = QDate::currentDate().toString(QStringLiteral("yyyy_MM"));
    const QString receita = QStringLiteral(".\\Imagens_Receitas\\") + mes + QStringLiteral("\\Receita_201400000012345_1.jpg");
    const QString documento = QStringLiteral(".\\Imagens_Documentos\\Documento_12345678909_1.jpg");
    db::TTable *t = Dm->TbImagens;
    t->SetFiltered(false);
    QStringList linhas;
    for (t->First(); !t->Eof(); t->Next())
        linhas << Dm->tbImagensNro_Autorizacao_Img->AsString() + QLatin1Char('|')
                + Dm->tbImagensSequencia_Img->AsString() + QLatin1Char('|') + Dm->tbImagensPath_Img->AsString();
    EXPECT_EQ(linhas, (QStringList {QStringLiteral("123.456.789-09|1|") + documento,
                          QStringLiteral("201.400.000.012.345|1|") + receita}));
    EXPECT_EQ(scan::LoadJpeg(pasta.File(QStringLiteral("Imagens_Receitas/") + mes + QStringLiteral("/Receita_201400000012345_1.jpg"))).size(),
        QSize(157, 196));
    EXPECT_TRUE(QFileInfo(pasta.File(QStringLiteral("Imagens_Documentos/Documento_12345678909_1.jpg"))).isFile());
}

TEST_F(Confirmation, ScanOfferSkipsTheDocumentQuestionWhenThePatientHasOne)
{
    ConfiguraImpressora(QStringLiteral("Não Fiscal"), QStringLiteral("N"), QStringLiteral("S"));
    db::TTable *t = Dm->TbImagens;
    t->Append();
    Dm->tbImagensNro_Autorizacao_Img->SetValue(QStringLiteral("123.456.789-09"));
    Dm->tbImagensSequencia_Img->SetValue(1);
    Dm->tbImagensPath_Img->SetValue(QStringLiteral(".\\Imagens_Documentos\\Documento_12345678909_1.jpg"));
    t->Post();
    // Left filtered by an earlier prescription scan: the document is still seen.
    t->SetFilter(QStringLiteral("(Nro_Autorizacao_Img = '999.999.999.999.999')"));
    t->SetFiltered(true);
    PreAutoriza();
    ServicoConfirma();
    DialogScript script;
    script.Yes().Ok().No();
    Confirma();
    EXPECT_EQ(script.Texts(), (QStringList {kPergunta, kSucesso, QStringLiteral("Escanear a Receita?")}));
}

// "No" to the prescription still leads to the document question for a
// patient without a document image; "No" there ends the offer.
TEST_F(Confirmation, NoToThePrescriptionStillAsksForTheDocuments)
{
    ConfiguraImpressora(QStringLiteral("Não Fiscal"), QStringLiteral("N"), QStringLiteral("S"));
    const JanelasDeEscaneamento janelas;
    int mostradas = 0;
    ModalScript modal;
    for (const char *janelaScanner : {"TfrmPrincipalScanner", "TfrmPrincipalScannerDoc"})
        modal.When(QLatin1String(janelaScanner), [&](ui::TForm &) {
            ++mostradas;
            return int(ui::mrNone);
        });
    PreAutoriza();
    ServicoConfirma();
    DialogScript script;
    script.Yes().Ok().No().No();
    Confirma();
    EXPECT_EQ(script.Texts(), kComOfertaDeEscaneamento);
    EXPECT_EQ(script.Shown()[3].message.caption, QStringLiteral("Confirmação"));
    EXPECT_EQ(janela->xCPF, QStringLiteral("123.456.789-09"));
    EXPECT_EQ(mostradas, 0);
    EXPECT_EQ(Linhas(kNu).size(), 3);
}

// Only "S" and "s" switch the offer on: any other setting confirms the
// sale without a scan question.
TEST_F(Confirmation, ScanOfferOnlyForSOrSmallS)
{
    // (the setting keeps one character)
    const QString casos[] = {QStringLiteral("N"), QString(), QStringLiteral("X"),
        QStringLiteral("Y"), QStringLiteral("1"), QStringLiteral("n")};
    int venda = 0;
    for (const QString &valor : casos) {
        SCOPED_TRACE(valor.toStdString());
        ConfiguraImpressora(QStringLiteral("Não Fiscal"), QStringLiteral("N"), valor);
        // Each sale from an empty table, so no reload is offered.
        Dm->TbAutorizacoes->EmptyDataSet();
        PreAutoriza();
        ServicoConfirma();
        DialogScript script;
        script.Yes().Ok();
        Confirma();
        EXPECT_EQ(script.Texts(), (QStringList {kPergunta, kSucesso}));
        EXPECT_EQ(Linhas(kNu).size(), 3);
        ++venda;
    }
    EXPECT_EQ(venda, 6);
    // And the small s asks.
    ConfiguraImpressora(QStringLiteral("Não Fiscal"), QStringLiteral("N"), QStringLiteral("s"));
    Dm->TbAutorizacoes->EmptyDataSet();
    PreAutoriza();
    ServicoConfirma();
    DialogScript script;
    script.Yes().Ok().No().No();
    Confirma();
    EXPECT_EQ(script.Texts(), kComOfertaDeEscaneamento);
}
