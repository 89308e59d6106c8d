// A sale documented as an NFC-e, driven through the counter window from the
// pre-authorisation to the confirmation, against the fake programme service
// and the fake tax authority (HTTPS with the pharmacy's certificate as
// client certificate): the note as filed and read back, its PDF and
// DANFC-e, the stored rows, and every way the NFC-e road can end.
#include "tests/authorisation/CounterFixture.h"
#include "tests/authorisation/DiskFault.h"
#include "tests/authorisation/NFCeFixture.h"
#include "tests/fakes/FakeECF.h"
#include "tests/fakes/FakePrinters.h"
#include "tests/fakes/FakeSefaz.h"
#include "tests/fakes/TestPki.h"

#include "platform/nfe/DANFCe.h"
#include "platform/nfe/NFe.h"
#include "platform/nfe/Validacao.h"
#include "platform/sys/Pausa.h"

#include <QDate>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <sqlite3.h>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

using namespace counter_test;
using namespace nfce_test;

namespace {

const QString kPergunta = QStringLiteral("Confirmar Autorização e Efetivar Venda?");
const QString kNu = QStringLiteral("201400000054321");
const QString kSucesso = QStringLiteral("Autorização Confirmada com Sucesso! ") + kNu;
const QString kProtocolo = QStringLiteral("143250000000099");
const QString kImpressora = QStringLiteral("Balcao");
// 65 characters: wider than the layout's 60.
const QString kRazao65
    = QStringLiteral("DROGARIA E FARMACIA POPULAR DO POVO BRASILEIRO LTDA ME FILIAL 001");

QByteArray ReadFileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Text of the first element `name` at or after `from` (namespace prefixes
// are not used in the notes).
QString tag(const QByteArray &xml, const QString &name, qsizetype from = 0)
{
    const QByteArray open = "<" + name.toUtf8() + ">";
    const qsizetype at = xml.indexOf(open, from);
    if (at < 0)
        return QStringLiteral("<none>");
    const qsizetype end = xml.indexOf("</" + name.toUtf8() + ">", at);
    return QString::fromUtf8(xml.mid(at + open.size(), end - at - open.size()));
}

// What the official schema of layout `versao` finds wrong in a filed note.
QStringList ErrosDeSchema(const QByteArray &xml, const char *versao = "v4.00")
{
    return nfe::ValidarXMLSchema(xml,
        schemas(versao) + QStringLiteral("/procNFe_") + QLatin1String(versao)
            + QStringLiteral(".xsd"));
}

// The answer of a receipt the programme registers.
FakeReply Recebimento00R()
{
    return FakeReply(FakeConfirmacaoRecebimento(QStringLiteral("00R"),
        QStringLiteral("Recebimento registrado"), kNu,
        QStringLiteral("FARMACIA POPULAR@AUTORIZACAO %1@").arg(kNu)));
}

class NFCeSale : public ThreeItemSaleTest
{
protected:
    void SetUp() override
    {
        CounterTest::SetUp();
        sys::SetSleeper([](int) {});
        impressoras = std::make_unique<FakePrinters>(QStringList {kImpressora}, kImpressora);

        // The program folder as an installation has it: the certificate
        // store and the official schemas.
        QDir(pasta.Path()).mkpath(QStringLiteral("Certificados"));
        WriteFile(pasta.File(QStringLiteral("Certificados/farmacia.pfx")), pki().pfx);
        copiaPasta(schemas("v4.00"), pasta.File(QStringLiteral("Schemas/v4.00")));
        copiaPasta(schemas("v3.10"), pasta.File(QStringLiteral("Schemas/v3.10")));

        CadastrosDaVenda(QStringLiteral("78910000020"));
        Configura();
    }

    void TearDown() override
    {
        sefaz.reset();
        impressoras.reset();
        sys::SetSleeper({});
        CounterTest::TearDown();
    }

    // The fake authority of the layout's schemas; the component pointed at
    // it as the installation settings do.
    void Sefaz(const char *versao = "v4.00")
    {
        sefaz = std::make_unique<FakeSefaz>(
            pki().serverPem, pki().serverKeyPem, pki().caPem, schemas(versao));
        ASSERT_TRUE(sefaz->IsRunning());
        sefaz->SetProtocol(kProtocolo);
        Dm->ACBrNFe1->Configuracoes.WebServices.HostServico = sefaz->BaseUrl();
        Dm->ACBrNFe1->Configuracoes.WebServices.ArquivoCA = pki().caPem;
    }

    void Configura(const QString &layout = QStringLiteral("ve400"),
        const QString &cnpjNFCe = QString(), const QString &ie = QStringLiteral("0960123456"))
    {
        db::TTable *t = Dm->TbConfig;
        t->First();
        t->Edit();
        Dm->TbConfigImprimir_Cupom_Eletronico->SetAsString(QStringLiteral("S"));
        Dm->TbConfigNOTA_NFCE->SetAsInteger(41);
        Dm->TbConfigSERIE_NFCE->SetAsString(QStringLiteral("1"));
        Dm->TbConfigNUMSERIE_CERTIFICADO->SetAsString(pki().signer->SerialHex());
        Dm->TbConfigSENHA_CERTIFICADO->SetAsString(kSenhaCertificado);
        Dm->TbConfigID_CSC->SetAsString(QStringLiteral("000001"));
        Dm->TbConfigCSC->SetAsString(QStringLiteral("0123456789ABCDEF0123456789ABCDEF0123"));
        Dm->TbConfigAmbiente_NFCe->SetAsString(QStringLiteral("Homologação"));
        Dm->TbConfigVersao_Layout_NFe->SetAsString(layout);
        Dm->TbConfigCNPJ_NFCe->SetAsString(cnpjNFCe);
        Dm->TbConfigRazao_Social_Farmacia->SetAsString(kRazao65);
        Dm->TbConfigNome_Fantasia->SetAsString(QStringLiteral("FARMÁCIA DO POVO"));
        Dm->TbConfigIE->SetAsString(ie);
        Dm->TbConfigEndereco->SetAsString(QStringLiteral("RUA DOS ANDRADAS 1234"));
        Dm->TbConfigBairro->SetAsString(QStringLiteral("CENTRO HISTÓRICO"));
        Dm->TbConfigCidade->SetAsString(QStringLiteral("PORTO ALEGRE"));
        Dm->TbConfigUF->SetAsString(QStringLiteral("RS"));
        Dm->TbConfigCEP->SetAsString(QStringLiteral("90020000"));
        Dm->TbConfigFone->SetAsString(QStringLiteral("(51) 3222-3333"));
        Dm->TbConfigCod_IBGE->SetAsString(QStringLiteral("4314902"));
        Dm->TbConfigIMPRESSORA_CUPOM->SetAsString(kImpressora);
        t->Post();
    }

    // Two items with a value (the second without a name, NCM and CEST, its
    // shares needing the fourth decimal) and one the programme pays
    // nothing for.
    // (`qtdAutorizada2`: the second item's authorised quantity.)
    void PreAutoriza(double qtdAutorizada2 = 1)
    {
        Abre();
        Cabecalho();
        ASSERT_NO_FATAL_FAILURE(PreAutorizaItens(kNu, qtdAutorizada2));
        svc.OnConfirmacaoAutorizacao(FakeConfirmacaoAutorizacao(
            kNu, QStringLiteral("42"), {FakeMedicamentoAutorizado(ean1, 2, 18.0, 2.0, "CONF1")}));
        svc.OnConfirmacaoRecebimento(Recebimento00R());
    }

    int NotaNFCe()
    {
        Dm->TbConfig->First();
        return Dm->TbConfigNOTA_NFCE->AsInteger();
    }

    QString AnoMes() const { return QDate::currentDate().toString(QStringLiteral("yyyyMM")); }

    // The month folders' files of note `chave`: its PDF and its XML.
    QStringList Arquivada(const QString &chave) const
    {
        return {QStringLiteral("PDF/%1/%2-nfe.pdf").arg(AnoMes(), chave),
            QStringLiteral("Xml/%1/%2-nfe.xml").arg(AnoMes(), chave)};
    }

    // Note `chave` as filed in its month folder.
    QByteArray NotaDoMes(const QString &chave)
    {
        return ReadFileBytes(pasta.File(QStringLiteral("Xml/%1/%2-nfe.xml").arg(AnoMes(), chave)));
    }

    // A file holding `conteudo` where the program wants folder `relativo`
    // of the program folder; its path.
    QString Obstaculo(const QString &relativo, const QByteArray &conteudo)
    {
        const QString caminho = pasta.File(relativo);
        QDir().mkpath(QFileInfo(caminho).path());
        WriteFile(caminho, conteudo);
        return caminho;
    }

    // Every file under the program folder's Xml and PDF, relative.
    QStringList Arquivos()
    {
        QStringList out;
        for (const char *raiz : {"Xml", "PDF"}) {
            QDirIterator it(
                pasta.File(QLatin1String(raiz)), QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext())
                out << QDir(pasta.Path()).relativeFilePath(it.next());
        }
        out.sort();
        return out;
    }

    // What ChavesGravadas() gives for the three rows of sale `numero`,
    // each with note `chave` and its protocol.
    QStringList LinhasDaNota(const QString &chave, const QString &numero = QStringLiteral("42"))
    {
        const QString fim = QLatin1Char('|') + chave + QLatin1Char('|') + kProtocolo;
        return {numero + "|" + ean1 + fim, numero + "|" + ean2 + fim, numero + "|" + ean3 + fim};
    }

    // Key and protocol of the stored rows of the sale.
    QStringList ChavesGravadas()
    {
        QStringList out;
        db::TTable *t = Dm->TbAutorizacoes;
        for (t->First(); !t->Eof(); t->Next())
            out << Dm->TbAutorizacoesCupom_Fiscal->AsString() + QLatin1Char('|')
                    + Dm->TbAutorizacoesEAN->AsString() + QLatin1Char('|')
                    + Dm->TbAutorizacoesChave->AsString() + QLatin1Char('|')
                    + Dm->TbAutorizacoesProtocolo->AsString();
        return out;
    }

    // The stored receipt texts (authorisation|text), read from the table's
    // storage: its component only shows the rows of the current
    // authorisation row.
    QStringList ComprovantesGuardados()
    {
        QStringList out;
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(Dm->TbComprovantes_FP->Handle(),
                "SELECT Nro_Autorizacao, Comprovante FROM Comprovantes_FP", -1, &st, nullptr)
            != SQLITE_OK) {
            ADD_FAILURE() << "receipt table not readable";
            return out;
        }
        while (sqlite3_step(st) == SQLITE_ROW)
            out << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)))
                    + QLatin1Char('|')
                    + QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 1)));
        sqlite3_finalize(st);
        return out;
    }

    // Receipts of the sale printed on the receipt printer.
    int Recibos() const
    {
        int n = 0;
        for (const auto &j : impressoras->jobs)
            if (j.printer == kImpressora && j.lines.join('\n').contains("AUTORIZACAO " + kNu))
                ++n;
        return n;
    }

    // Confirmed once, every row stored with the note's key and protocol, and
    // its DANFC-e printed.
    void ConfirmadaUmaVez(const QString &chave, const QString &numero = QStringLiteral("42"))
    {
        EXPECT_EQ(svc.Requests().size(), 2);
        EXPECT_EQ(ChavesGravadas(), LinhasDaNota(chave, numero));
        EXPECT_EQ(JobsDANFCe().size(), 1);
    }

    QList<FakePrinters::Job> JobsDANFCe() const
    {
        QList<FakePrinters::Job> out;
        for (const auto &j : impressoras->jobs)
            if (j.document.startsWith(QLatin1String("DANFC-e ")))
                out << j;
        return out;
    }

    bool QuatroBotoesDeVolta()
    {
        return janela->BtnRegistraItem->isEnabled() && janela->BtnProcessaPreAut->isEnabled()
            && janela->BtnAutConfirma->isEnabled() && janela->BtnCancela->isEnabled()
            && !janela->BtnLimpaDadosMedic->isEnabled();
    }

    // The receipt the authority gave the batch, as its first receipt query
    // asked for it (empty: none was asked for).
    QString ReciboDado() const
    {
        for (const FakeSefazRequest &r : sefaz->Requests())
            if (r.operation == QLatin1String("retAutorizacao"))
                return tag(r.body, QStringLiteral("nRec"));
        return QString();
    }

    // The text of the sale's records in confirmation, one a file.
    QStringList TextosDosRegistros()
    {
        QStringList out;
        for (const QString &r : RegistrosEmConfirmacao())
            out << QString::fromUtf8(ReadFileBytes(pasta.File("VendasEmConfirmacao/" + r)));
        return out;
    }

    // The message, up to its reason, of note 42 of key `chave` whose send
    // ended without a result; `recibo`: the receipt of its batch.
    static QString DesconhecidaAoEnviar(const QString &chave, const QString &recibo)
    {
        return "A NFC-e nº 42 foi enviada à SEFAZ, mas o resultado do envio não pôde ser obtido: "
               "não se sabe se a nota foi autorizada.\r\nChave de acesso: "
            + chave + (recibo.isEmpty() ? QString() : "\r\nRecibo do lote: " + recibo)
            + "\r\nAo confirmar a venda novamente hoje, a situação da NFC-e será consultada antes "
              "que outra nota seja emitida.\r\nDescrição do Erro: ";
    }

    // The message, up to its reason, of note 42 asked for again in vain.
    static QString AindaDesconhecida(const QString &chave, const QString &recibo)
    {
        return "A NFC-e nº 42 foi enviada à SEFAZ, mas o resultado do envio continua "
               "desconhecido: não se sabe se a nota foi autorizada.\r\nChave de acesso: "
            + chave + (recibo.isEmpty() ? QString() : "\r\nRecibo do lote: " + recibo)
            + "\r\nNenhuma nova NFC-e foi emitida. Tente confirmar a venda novamente após alguns "
              "instantes.\r\nDescrição do Erro: ";
    }

    std::unique_ptr<FakePrinters> impressoras;
    std::unique_ptr<FakeSefaz> sefaz;
};

} // namespace

TEST_F(NFCeSale, AuthorisedNoteIsFiledPrintedAndTheSaleConfirmed)
{
    Sefaz();
    PreAutoriza();
    DialogScript script;
    script.Yes().Ok();
    Confirma();
    EXPECT_EQ(script.Texts(), (QStringList {kPergunta, kSucesso}));

    // The number was taken from the settings and sent as the sale document.
    EXPECT_EQ(NotaNFCe(), 42);
    const QList<FakeRequest> pedidos = svc.Requests();
    ASSERT_EQ(pedidos.size(), 2);
    EXPECT_EQ(pedidos[0].in0.Text("nuCupomFiscal"), "42");

    // What the authority received.
    ASSERT_EQ(sefaz->Count(), 1);
    const auto envio = sefaz->Requests().first();
    EXPECT_TRUE(envio.problems.isEmpty()) << envio.problems.join('\n').toStdString();
    EXPECT_TRUE(envio.clientSubject.contains(QStringLiteral("FARMACIA TESTE LTDA")));
    EXPECT_EQ(envio.idLote, QStringLiteral("42"));
    ASSERT_EQ(envio.chaves.size(), 1);
    const QString chave = envio.chaves.first();

    // Only the filed note and its PDF are left: no working files.
    EXPECT_EQ(Arquivos(), Arquivada(chave));

    // The note read back, and judged by the official schema.
    const QByteArray xml = NotaDoMes(chave);
    const QStringList erros = ErrosDeSchema(xml);
    EXPECT_TRUE(erros.isEmpty()) << erros.join('\n').toStdString();
    EXPECT_EQ(tag(xml, "nNF"), "42");
    EXPECT_EQ(tag(xml, "serie"), "1");
    EXPECT_EQ(tag(xml, "natOp"), "VENDA CONSUMIDOR");
    EXPECT_EQ(tag(xml, "tpAmb"), "2");
    EXPECT_EQ(tag(xml, "cMunFG"), "4314902");
    EXPECT_EQ(tag(xml, "CNPJ"), kCnpj); // CNPJ_NFCe empty: the pharmacy's
    EXPECT_EQ(tag(xml, "xNome"), kRazao65.left(60)); // cut to the layout
    EXPECT_EQ(tag(xml, "xFant"), "FARMÁCIA DO POVO");
    EXPECT_EQ(tag(xml, "IE"), "0960123456");
    EXPECT_EQ(tag(xml, "xLgr"), "RUA DOS ANDRADAS 1234");
    EXPECT_EQ(tag(xml, "nro"), "0");
    EXPECT_EQ(tag(xml, "CEP"), "90020000");
    EXPECT_EQ(tag(xml, "fone"), "5132223333");
    EXPECT_EQ(tag(xml, "CRT"), "1");
    EXPECT_EQ(tag(xml, "CPF"), kCpfPaciente);
    EXPECT_EQ(tag(xml, "indIEDest"), "9");
    EXPECT_EQ(xml.count("<det nItem="), 2); // the zero-value item left out
    const qsizetype item2 = xml.indexOf("<det nItem=\"2\">");
    ASSERT_GT(item2, 0);
    EXPECT_EQ(tag(xml, "cProd"), ean1);
    EXPECT_EQ(tag(xml, "NCM"), "30049099");
    EXPECT_EQ(tag(xml, "CEST"), "1300100");
    EXPECT_EQ(tag(xml, "vProd"), "20.00");
    EXPECT_EQ(tag(xml, "cProd", item2), ean2);
    EXPECT_EQ(tag(xml, "xProd", item2), "MEDICAMENTO EAN " + ean2);
    EXPECT_EQ(tag(xml, "NCM", item2), "30049069");
    EXPECT_EQ(tag(xml, "CEST", item2), "1300400");
    EXPECT_EQ(tag(xml, "CFOP", item2), "5405");
    EXPECT_EQ(tag(xml, "vUnCom", item2), "12.3457");
    EXPECT_EQ(tag(xml, "vProd", item2), "12.35");
    EXPECT_EQ(tag(xml, "CSOSN", item2), "500");
    const qsizetype total = xml.indexOf("<ICMSTot>");
    EXPECT_EQ(tag(xml, "vProd", total), "32.35");
    EXPECT_EQ(tag(xml, "vNF", total), "32.35");
    EXPECT_EQ(tag(xml, "tPag"), "01");
    EXPECT_EQ(tag(xml, "vPag"), "32.35");
    EXPECT_EQ(tag(xml, "modFrete"), "9");
    EXPECT_EQ(tag(xml, "nProt"), kProtocolo);
    EXPECT_TRUE(tag(xml, "verProc").startsWith(QLatin1String("Tramela")));

    // The PDF read back, and the DANFC-e on the receipt printer.
    const QString pdf = RunTool(QStringLiteral("pdftotext"),
        {QStringLiteral("-layout"),
            pasta.File(QStringLiteral("PDF/%1/%2-nfe.pdf").arg(AnoMes(), chave)),
            QStringLiteral("-")});
    if (!pdf.startsWith(QLatin1Char('<'))) {
        EXPECT_TRUE(pdf.contains(QStringLiteral("DIPIRONA 500MG"))) << pdf.toStdString();
        EXPECT_TRUE(pdf.contains(kProtocolo)) << pdf.toStdString();
    }
    const auto danfce = JobsDANFCe();
    ASSERT_EQ(danfce.size(), 1);
    EXPECT_EQ(danfce.first().printer, kImpressora);
    EXPECT_EQ(danfce.first().document, QStringLiteral("DANFC-e ") + chave);
    EXPECT_TRUE(danfce.first().lines.join('\n').contains(kProtocolo));

    // Every row of the sale carries the key and the protocol.
    EXPECT_EQ(ChavesGravadas(), LinhasDaNota(chave));
    // The window is reset for the next sale.
    EXPECT_EQ(janela->EdStatus1PreAut->Text(), "");
    EXPECT_TRUE(janela->BtnLimpaDadosMedic->isEnabled());
}

TEST_F(NFCeSale, Layout310WithItsOwnEmitterCnpjIsValid)
{
    const QString cnpjNFCe = QStringLiteral("11444777000161");
    Configura(QStringLiteral("ve310"), cnpjNFCe);
    Sefaz("v3.10");
    PreAutoriza();
    DialogScript script;
    script.Yes().Ok();
    Confirma();
    EXPECT_EQ(script.Texts(), (QStringList {kPergunta, kSucesso}));
    ASSERT_EQ(sefaz->Count(), 1);
    const auto envio = sefaz->Requests().first();
    EXPECT_TRUE(envio.problems.isEmpty()) << envio.problems.join('\n').toStdString();
    EXPECT_EQ(envio.path, QStringLiteral("/ws/NfeAutorizacao/NfeAutorizacao.asmx"));
    const QString chave = envio.chaves.value(0);
    const QByteArray xml = NotaDoMes(chave);
    const QStringList erros = ErrosDeSchema(xml, "v3.10");
    EXPECT_TRUE(erros.isEmpty()) << erros.join('\n').toStdString();
    EXPECT_TRUE(xml.contains("versao=\"3.10\""));
    EXPECT_EQ(tag(xml, "CNPJ"), cnpjNFCe); // CNPJ_NFCe wins over CNPJ_Farmacia
    EXPECT_EQ(tag(xml, "indPag"), "0");
    EXPECT_EQ(chave.mid(6, 14), cnpjNFCe);
}

TEST_F(NFCeSale, RejectedNoteShowsItsStatusAndKeepsItsNumberUsed)
{
    Sefaz();
    sefaz->SetAnswer(FakeSefaz::Answer::Reject);
    sefaz->SetRejection(704, QStringLiteral("Rejeição: NFC-e com Data-Hora de emissão atrasada"));
    PreAutoriza();
    DialogScript script;
    script.Yes().Ok();
    Confirma();
    EXPECT_EQ(script.Texts(),
        (QStringList {kPergunta,
            QStringLiteral("Ocorreu um Erro no Envio da NFC-e:\r\nDescrição do Erro: 704 - "
                           "Rejeição: NFC-e com Data-Hora de emissão atrasada")}));
    EXPECT_EQ(NotaNFCe(), 42);
    EXPECT_EQ(svc.Requests().size(), 0); // nothing confirmed
    EXPECT_EQ(ChavesGravadas(), QStringList());
    EXPECT_EQ(Arquivos(), QStringList()); // working files deleted, nothing filed
    EXPECT_TRUE(JobsDANFCe().isEmpty());
    EXPECT_TRUE(QuatroBotoesDeVolta());
    EXPECT_EQ(janela->EdStatus1PreAut->Text(), "00S"); // the window keeps its data
    EXPECT_EQ(RegistrosEmConfirmacao(), QStringList()); // nothing left to ask about

    // Pressed again, the sale takes the next number.
    sefaz->SetAnswer(FakeSefaz::Answer::Authorize);
    DialogScript again;
    again.Yes().Ok();
    Confirma();
    EXPECT_EQ(again.Texts(), (QStringList {kPergunta, kSucesso}));
    EXPECT_EQ(NotaNFCe(), 43);
    ASSERT_FALSE(sefaz->Requests().isEmpty()) << "the authority received nothing";
    EXPECT_EQ(sefaz->Requests().last().idLote, QStringLiteral("43"));
}

TEST_F(NFCeSale, InvalidNoteStopsBeforeTheAuthority)
{
    Sefaz();
    // No state registration (the emitter's IE is then not written, and the
    // layout requires it) and an NCM the layout does not accept, from the
    // medicine register.
    Configura(QStringLiteral("ve400"), QString(), QString());
    Dm->TbMedicamentos->First();
    Dm->TbMedicamentos->Edit();
    Dm->TbMedicamentosNCM->SetAsString(QStringLiteral("3004"));
    Dm->TbMedicamentos->Post();
    PreAutoriza();
    DialogScript script;
    script.Yes().Ok();
    Confirma();
    ASSERT_EQ(script.Texts().size(), 2);
    const QString mensagem = script.Texts()[1];
    EXPECT_TRUE(mensagem.startsWith(QStringLiteral("Ocorreu um Erro na NFC-e:\r\nErro: ")))
        << mensagem.toStdString();
    EXPECT_TRUE(mensagem.contains(QStringLiteral("NCM"))) << mensagem.toStdString();
    EXPECT_TRUE(mensagem.contains(QStringLiteral("esperado: IE"))) << mensagem.toStdString();
    EXPECT_TRUE(mensagem.contains(QStringLiteral("\r\nDescrição do Erro: Falha na validação")))
        << mensagem.toStdString();
    EXPECT_EQ(sefaz->Count(), 0);
    EXPECT_EQ(svc.Requests().size(), 0);
    EXPECT_EQ(NotaNFCe(), 42);
    EXPECT_TRUE(QuatroBotoesDeVolta());
}

TEST_F(NFCeSale, SettingThatIsNotANumberEndsTheRoadWithTheGeneralMessage)
{
    Sefaz();
    Dm->TbConfig->First();
    Dm->TbConfig->Edit();
    Dm->TbConfigCEP->SetAsString(QStringLiteral("9002O000"));
    Dm->TbConfig->Post();
    PreAutoriza();
    DialogScript script;
    script.Yes().Ok();
    Confirma();
    EXPECT_EQ(script.Texts(),
        (QStringList {kPergunta,
            QStringLiteral("Ocorreu um Erro na Geração e Impressão da NFC-e:\r\nAUTORIZAÇÃO NÃO "
                           "SERÁ CONFIRMADA.\r\nDescrição do Erro: O campo CEP das "
                           "configurações não contém um número válido: \"9002O000\".\r\n - ")}));
    EXPECT_EQ(NotaNFCe(), 42); // spent before the build failed
    EXPECT_EQ(Dm->TbConfig->State(), db::dsBrowse);
    EXPECT_EQ(sefaz->Count(), 0);
    EXPECT_TRUE(QuatroBotoesDeVolta());
}

TEST_F(NFCeSale, LostAnswerOfAnAuthorisedNoteConfirmsTheSaleOnce)
{
    Sefaz();
    sefaz->SetAnswer(FakeSefaz::Answer::AuthorizeThenDrop);
    PreAutoriza();
    DialogScript script;
    script.Yes().Ok();
    Confirma();
    EXPECT_EQ(script.Texts(), (QStringList {kPergunta, kSucesso}));
    const auto pedidos = sefaz->Requests();
    ASSERT_EQ(pedidos.size(), 2);
    EXPECT_EQ(pedidos[1].operation, QStringLiteral("consultaProtocolo"));
    const QString chave = pedidos[0].chaves.value(0);
    EXPECT_EQ(Arquivos(), Arquivada(chave));
    ConfirmadaUmaVez(chave);
}

TEST_F(NFCeSale, LostAnswerOfANoteNeverAuthorisedConfirmsNothing)
{
    Sefaz();
    sefaz->SetAnswer(FakeSefaz::Answer::Drop);
    PreAutoriza();
    DialogScript script;
    script.Yes().Ok();
    Confirma();
    ASSERT_EQ(script.Texts().size(), 2);
    EXPECT_TRUE(script.Texts()[1].startsWith(
        QStringLiteral("Ocorreu um Erro na Geração e Impressão da NFC-e:\r\nAUTORIZAÇÃO NÃO SERÁ "
                       "CONFIRMADA.\r\nDescrição do Erro: ")))
        << script.Texts()[1].toStdString();
    EXPECT_TRUE(script.Texts()[1].endsWith(QStringLiteral("\r\n - "))); // no status was read
    EXPECT_EQ(sefaz->Count(), 2); // the send and one query
    EXPECT_EQ(svc.Requests().size(), 0);
    EXPECT_EQ(ChavesGravadas(), QStringList());
    EXPECT_TRUE(QuatroBotoesDeVolta());
}

TEST_F(NFCeSale, PrintingFailureAfterAuthorisationStillConfirmsTheSale)
{
    Sefaz();
    impressoras->pageFailure = QStringLiteral("Impressora sem papel.");
    PreAutoriza();
    DialogScript script;
    script.Yes().Ok().Ok();
    Confirma();
    EXPECT_EQ(script.Texts(),
        (QStringList {kPergunta,
            QStringLiteral("A NFC-e nº 42 foi autorizada, mas ocorreu um Erro na Impressão do "
                           "DANFC-e:\r\nDescrição do Erro: Impressora sem papel.\r\nO XML da NFC-e "
                           "está guardado na pasta Xml.\r\nA autorização será confirmada "
                           "normalmente."),
            kSucesso}));
    ASSERT_FALSE(sefaz->Requests().isEmpty()) << "the authority received nothing";
    const QString chave = sefaz->Requests().first().chaves.value(0);
    // XML and PDF kept; the programme told of the sale; rows stored.
    EXPECT_EQ(Arquivos(), Arquivada(chave));
    EXPECT_EQ(svc.Requests().size(), 2);
    EXPECT_EQ(ChavesGravadas().size(), 3);
}

// The programme never hears of the sale: the note stays authorised and
// filed, no fiscal printer is touched, and only Close is left.
TEST_F(NFCeSale, ConfirmationCallsThatFailLeaveTheNoteAuthorisedAndOnlyClose)
{
    testing_support::FakeECF ecf(*Dm->ECF);
    Sefaz();
    PreAutoriza();
    svc.FailTimes(QStringLiteral("confirmarRecebimento"), 3);
    DialogScript script;
    script.Yes().Ok();
    Confirma();
    EXPECT_EQ(script.Texts(),
        (QStringList {kPergunta,
            QStringLiteral("Ocorreu um Erro na Confirmação da Autorização.\r\nAUTORIZAÇÃO NÃO SERÁ "
                           "CONFIRMADA.\r\nDescrição do Erro: Falha simulada 3")}));
    ASSERT_FALSE(sefaz->Requests().isEmpty()) << "the authority received nothing";
    const QString chave = sefaz->Requests().first().chaves.value(0);
    EXPECT_EQ(Arquivos(), Arquivada(chave));
    EXPECT_EQ(JobsDANFCe().size(), 1);
    EXPECT_EQ(ChavesGravadas(), QStringList());
    EXPECT_TRUE(ecf.Chamadas().isEmpty());
    EXPECT_FALSE(FrmAguarde->isVisible());
    for (QPushButton *b : {janela->BtnProcessaPreAut, janela->BtnAutConfirma, janela->BtnCancela,
             janela->BtnRegistraItem, janela->BtnLimpaDadosMedic})
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    EXPECT_EQ(janela->EdStatus1PreAut->Text(), "00S");
}

TEST_F(NFCeSale, ComponentFoldersAreUnderTheProgramFolder)
{
    Sefaz();
    qputenv("TMP", pasta.File(QStringLiteral("tmp")).toUtf8());
    PreAutoriza();
    DialogScript script;
    script.Yes().Ok();
    Confirma();
    qunsetenv("TMP");
    const nfe::TConfiguracoes &c = Dm->ACBrNFe1->Configuracoes;
    // The component's own folder is inside the program's private folder
    // for the user, whatever TMP says.
    EXPECT_EQ(c.Arquivos.PathSalvar,
        QStringLiteral("%1/tramela-%2/Tramela/").arg(usuario.Temp()).arg(::geteuid()));
    EXPECT_EQ(c.Arquivos.PathNFe, pasta.File(QStringLiteral("Xml/")));
    EXPECT_EQ(c.Arquivos.PathSchemas, pasta.File(QStringLiteral("Schemas/")));
    EXPECT_TRUE(c.Arquivos.SepararPorMes);
    EXPECT_FALSE(c.WebServices.Salvar);
    EXPECT_EQ(c.WebServices.Ambiente, nfe::taHomologacao);
    EXPECT_EQ(c.Geral.VersaoDF, nfe::ve400);
    EXPECT_EQ(c.WebServices.UF, QStringLiteral("RS"));
    EXPECT_EQ(Dm->ACBrNFeDANFCeFortes1->PathPDF, pasta.File(QStringLiteral("PDF/")) + AnoMes());
    EXPECT_EQ(Dm->ACBrNFeDANFCeFortes1->Impressora, kImpressora);
}

// What the note component keeps of a sale (here the signed note, which it
// is told to keep) lies only in the program's private folder for the user:
// never in the temporary folder TMP names, which every user shares, and
// nowhere at all while that private folder is a link to somewhere else.
TEST_F(NFCeSale, WorkingFilesOfTheSaleStayInTheUsersPrivateFolder)
{
    Sefaz();
    const QString compartilhada = pasta.File(QStringLiteral("tmp"));
    const QString alheia = pasta.File(QStringLiteral("alheia"));
    ASSERT_TRUE(QDir().mkpath(compartilhada));
    ASSERT_TRUE(QDir().mkpath(alheia));
    qputenv("TMP", QFile::encodeName(compartilhada));
    const auto semTmp = qScopeGuard([] { qunsetenv("TMP"); });
    const QString privada = QStringLiteral("%1/tramela-%2").arg(usuario.Temp()).arg(::geteuid());
    QDir(privada).removeRecursively();
    ASSERT_TRUE(QFile::link(alheia, privada));
    Dm->ACBrNFe1->Configuracoes.Geral.Salvar = true;
    PreAutoriza();
    const auto tudoEm = [](const QString &raiz) {
        QStringList nomes;
        QDirIterator it(raiz, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
            QDirIterator::Subdirectories);
        while (it.hasNext())
            nomes << it.next().mid(raiz.size() + 1);
        nomes.sort();
        return nomes;
    };

    // The private folder is a link: no note is made, nothing is sent.
    {
        DialogScript script;
        script.Yes().Ok();
        Confirma();
        ASSERT_EQ(script.Texts().size(), 2);
        EXPECT_EQ(script.Texts()[1],
            QStringLiteral("Ocorreu um Erro na Geração e Impressão da NFC-e:\r\nAUTORIZAÇÃO NÃO "
                           "SERÁ CONFIRMADA.\r\nDescrição do Erro: A pasta temporária \"")
                + privada
                + QStringLiteral("\" não pode guardar dados do programa: ela é um link "
                                 "simbólico.\r\n - "));
        EXPECT_EQ(sefaz->Count(), 0);
        EXPECT_TRUE(QuatroBotoesDeVolta());
        EXPECT_EQ(tudoEm(alheia), QStringList());
    }

    // The folder the user's own again: the sale goes through and the
    // signed note is kept there alone.
    ASSERT_TRUE(QFile::remove(privada));
    DialogScript script;
    script.Yes().Ok();
    Confirma();
    EXPECT_EQ(script.Texts(), (QStringList {kPergunta, kSucesso}));
    ASSERT_FALSE(sefaz->Requests().isEmpty()) << "the authority received nothing";
    const QString chave = sefaz->Requests().first().chaves.value(0);
    EXPECT_EQ(tudoEm(privada),
        (QStringList {QStringLiteral("Tramela"),
            QStringLiteral("Tramela/") + chave + QStringLiteral("-nfe.xml")}));
    struct stat st = {};
    ASSERT_EQ(::lstat(QFile::encodeName(privada).constData(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_EQ(tudoEm(compartilhada), QStringList());
    EXPECT_EQ(tudoEm(alheia), QStringList());
}

TEST_F(NFCeSale, LayoutAndEnvironmentFollowTheExactSettingTexts)
{
    Sefaz();
    // Every press is refused by the authority, so the window stays as it is
    // and the next press builds a new note with the next settings.
    sefaz->SetAnswer(FakeSefaz::Answer::Reject);
    PreAutoriza();
    struct Caso
    {
        QString layout;
        QString ambiente;
        nfe::TpcnVersaoDF versao;
        nfe::TpcnTipoAmbiente servico;
        QString tpAmb; // of the note sent
    };
    const Caso casos[] = {
        {QString(), QStringLiteral("Homologação"), nfe::ve310, nfe::taHomologacao, "2"},
        {QStringLiteral("ve310"), QStringLiteral("Produção"), nfe::ve310, nfe::taProducao, "1"},
        {QStringLiteral("VE310"), QString(), nfe::ve400, nfe::taHomologacao, "2"},
        {QStringLiteral("ve400"), QStringLiteral("producao"), nfe::ve400, nfe::taHomologacao, "2"},
    };
    int numero = 41;
    for (const Caso &c : casos) {
        Dm->TbConfig->First();
        Dm->TbConfig->Edit();
        Dm->TbConfigVersao_Layout_NFe->SetAsString(c.layout);
        Dm->TbConfigAmbiente_NFCe->SetAsString(c.ambiente);
        Dm->TbConfig->Post();
        DialogScript script;
        script.Yes().Ok();
        Confirma();
        ++numero;
        const std::string caso = (c.layout + "/" + c.ambiente).toStdString();
        ASSERT_EQ(script.Texts().size(), 2) << caso;
        EXPECT_TRUE(script.Texts()[1].startsWith(QStringLiteral("Ocorreu um Erro no Envio")))
            << caso << script.Texts()[1].toStdString();
        const nfe::TConfiguracoes &conf = Dm->ACBrNFe1->Configuracoes;
        EXPECT_EQ(conf.Geral.VersaoDF, c.versao) << caso;
        EXPECT_EQ(conf.WebServices.Ambiente, c.servico) << caso;
        ASSERT_FALSE(sefaz->Requests().isEmpty()) << "the authority received nothing";
        const auto envio = sefaz->Requests().last();
        EXPECT_EQ(envio.idLote, QString::number(numero)) << caso;
        EXPECT_TRUE(envio.body.contains("<tpAmb>" + c.tpAmb.toUtf8() + "</tpAmb>")) << caso;
        EXPECT_TRUE(
            envio.body.contains(c.versao == nfe::ve400 ? "versao=\"4.00\"" : "versao=\"3.10\""))
            << caso;
    }
    EXPECT_EQ(NotaNFCe(), numero);
    EXPECT_EQ(svc.Requests().size(), 0);
}

TEST_F(NFCeSale, MissingNoteNumberLeavesTheSettingsAsTheyWere)
{
    Sefaz();
    Dm->TbConfig->First();
    Dm->TbConfig->Edit();
    Dm->TbConfigNOTA_NFCE->Clear();
    Dm->TbConfig->Post();
    PreAutoriza();
    DialogScript script;
    script.Yes().Ok();
    Confirma();
    ASSERT_EQ(script.Texts().size(), 2);
    EXPECT_EQ(script.Texts()[1],
        QStringLiteral("Ocorreu um Erro na Geração e Impressão da NFC-e:\r\nAUTORIZAÇÃO NÃO SERÁ "
                       "CONFIRMADA.\r\nDescrição do Erro: O campo Número da NFC-e das "
                       "configurações não contém um número válido: \"\".\r\n - "));
    // The settings are not left half edited.
    EXPECT_EQ(Dm->TbConfig->State(), db::dsBrowse);
    Dm->TbConfig->First();
    EXPECT_TRUE(Dm->TbConfigNOTA_NFCE->IsNull());
    EXPECT_EQ(sefaz->Count(), 0);
    EXPECT_TRUE(QuatroBotoesDeVolta());
}

// Status 150 (authorised out of time) is an authorised note: filed,
// printed, the sale confirmed and its rows stored with key and protocol.
TEST_F(NFCeSale, LateAuthorisationIsAnAuthorisedNote)
{
    Sefaz();
    sefaz->SetAnswer(FakeSefaz::Answer::AuthorizeLate);
    PreAutoriza();
    DialogScript script;
    script.Yes().Ok();
    Confirma();
    EXPECT_EQ(script.Texts(), (QStringList {kPergunta, kSucesso}));
    ASSERT_EQ(sefaz->Count(), 1);
    const QString chave = sefaz->Requests().first().chaves.value(0);
    EXPECT_EQ(Arquivos(), Arquivada(chave));
    const QByteArray xml = NotaDoMes(chave);
    EXPECT_EQ(tag(xml, "cStat"), "150");
    EXPECT_EQ(tag(xml, "nProt"), kProtocolo);
    ConfirmadaUmaVez(chave);
}

// Neither the send nor the query of the note's situation is answered, and
// the authority did authorise the note: the operator learns that the
// outcome is unknown and the note's key, never that the sale will not be
// confirmed.
TEST_F(NFCeSale, QueryWithoutAnswerSaysTheOutcomeIsUnknownAndGivesTheKey)
{
    Sefaz();
    sefaz->SetAnswer(FakeSefaz::Answer::AuthorizeThenDropAll);
    PreAutoriza();
    DialogScript script;
    script.Yes().Ok();
    Confirma();
    const auto pedidos = sefaz->Requests();
    ASSERT_EQ(pedidos.size(), 2);
    EXPECT_EQ(pedidos[0].operation, QStringLiteral("autorizacao"));
    EXPECT_EQ(pedidos[1].operation, QStringLiteral("consultaProtocolo"));
    const QString chave = pedidos[0].chaves.value(0);
    ASSERT_EQ(chave.size(), 44);
    ASSERT_EQ(script.Texts().size(), 2);
    const QString mensagem = script.Texts()[1];
    EXPECT_TRUE(mensagem.startsWith(DesconhecidaAoEnviar(chave, QString())))
        << mensagem.toStdString();
    // The note is remembered with the sale, for the user alone.
    const QStringList registros = RegistrosEmConfirmacao();
    ASSERT_EQ(registros.size(), 1);
    const QString registro = pasta.File("VendasEmConfirmacao/" + registros[0]);
    EXPECT_EQ(QFileInfo(registro).permissions(),
        QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    EXPECT_TRUE(ReadFileBytes(registro).contains("\"chave\": \"" + chave.toUtf8() + "\""));
    EXPECT_FALSE(mensagem.contains(QStringLiteral("NÃO SERÁ CONFIRMADA"))) << mensagem.toStdString();
    EXPECT_EQ(svc.Requests().size(), 0);
    EXPECT_EQ(ChavesGravadas(), QStringList());
    EXPECT_TRUE(QuatroBotoesDeVolta());
    EXPECT_EQ(janela->EdStatus1PreAut->Text(), "00S");
}

// The month folder cannot take the note (a file holds its name): the note
// stays in the component's folder, the operator reads why and where, and
// the sale is confirmed and stored.
TEST_F(NFCeSale, NoteThatCannotBeCopiedToTheMonthFolderStaysWhereItIs)
{
    Sefaz();
    const QString obstaculo
        = Obstaculo(QStringLiteral("Xml/") + AnoMes(), QByteArray("não é uma pasta"));
    PreAutoriza();
    DialogScript script;
    script.Yes().Ok().Ok();
    Confirma();
    ASSERT_EQ(sefaz->Count(), 1);
    const QString chave = sefaz->Requests().first().chaves.value(0);
    const QString nome = chave + QStringLiteral("-nfe.xml");
    EXPECT_EQ(script.Texts(),
        (QStringList {kPergunta,
            QStringLiteral("A NFC-e nº 42 foi autorizada, mas ocorreu um Erro ao arquivar o seu "
                           "XML:\r\nDescrição do Erro: Não foi possível criar a pasta \"")
                + obstaculo
                + QStringLiteral("\": um arquivo ocupa o lugar da pasta.\r\nO XML da NFC-e "
                                 "continua em: ")
                + pasta.File(QStringLiteral("Xml/NFCe/") + nome)
                + QStringLiteral("\r\nA autorização será confirmada normalmente."),
            kSucesso}));
    EXPECT_EQ(Arquivos(),
        (QStringList {QStringLiteral("PDF/%1/%2-nfe.pdf").arg(AnoMes(), chave),
            QStringLiteral("Xml/") + AnoMes(), QStringLiteral("Xml/NFCe/") + nome}));
    EXPECT_EQ(ReadFileBytes(obstaculo), QByteArray("não é uma pasta"));
    EXPECT_EQ(tag(ReadFileBytes(pasta.File(QStringLiteral("Xml/NFCe/") + nome)), "nProt"),
        kProtocolo);
    EXPECT_EQ(svc.Requests().size(), 2);
    EXPECT_EQ(ChavesGravadas().size(), 3);
}

// The PDF cannot be written (a file holds its month folder's name) while
// the DANFC-e prints: told on its own, and the sale goes on.
TEST_F(NFCeSale, PdfThatFailsOnItsOwnIsToldAndTheSaleConfirmed)
{
    Sefaz();
    const QString obstaculo = Obstaculo(QStringLiteral("PDF/") + AnoMes(), QByteArray("x"));
    PreAutoriza();
    DialogScript script;
    script.Yes().Ok().Ok();
    Confirma();
    EXPECT_EQ(script.Texts(),
        (QStringList {kPergunta,
            QStringLiteral("A NFC-e nº 42 foi autorizada, mas ocorreu um Erro na Impressão do "
                           "DANFC-e:\r\nDescrição do Erro: Não foi possível criar a pasta \"")
                + obstaculo
                + QStringLiteral("\": um arquivo ocupa o lugar da pasta.\r\nO XML da NFC-e está guardado na pasta Xml.\r\nA "
                                 "autorização será confirmada normalmente."),
            kSucesso}));
    ASSERT_EQ(sefaz->Count(), 1);
    const QString chave = sefaz->Requests().first().chaves.value(0);
    EXPECT_EQ(JobsDANFCe().size(), 1);
    EXPECT_EQ(Arquivos(),
        (QStringList {QStringLiteral("PDF/") + AnoMes(),
            QStringLiteral("Xml/%1/%2-nfe.xml").arg(AnoMes(), chave)}));
    EXPECT_EQ(ChavesGravadas().size(), 3);
}

// After "00R" in NFC-e mode a row that cannot be stored takes the others
// with it: no fiscal printer is touched, the receipt is stored for reprint
// and printed on the receipt printer, and the sale is kept in the log.
TEST_F(NFCeSale, RowFailureAfter00RTouchesNoFiscalPrinterAndStillPrintsTheReceipt)
{
    testing_support::FakeECF ecf(*Dm->ECF);
    Sefaz();
    // A fraction of a unit cannot go into the stored whole quantity.
    ASSERT_NO_FATAL_FAILURE(PreAutoriza(1.5));
    DialogScript script;
    script.Yes().Ok();
    Confirma();
    ASSERT_EQ(script.Texts().size(), 2);
    const QString arquivo = ArquivoGuardado(script.Texts()[1]);
    EXPECT_TRUE(MensagemVendaNaoGravada(script.Texts()[1], kNu,
        VendaGuardadaEm(arquivo) + "\r\nO comprovante foi impresso.\r\nNão refaça a venda."));
    EXPECT_TRUE(RegistroDaVenda(arquivo, pasta.Path(), kNu, "NFC-e: 42"));
    EXPECT_EQ(RegistrosEmConfirmacao(), QStringList());
    EXPECT_TRUE(ecf.Chamadas().isEmpty()) << ecf.Chamadas().join(' ').toStdString();
    EXPECT_EQ(ChavesGravadas(), QStringList());
    // The receipt row is stored although there is no authorisation row.
    EXPECT_EQ(ComprovantesGuardados(),
        QStringList {kNu + "|FARMACIA POPULAR\r\nAUTORIZACAO " + kNu + "\r\n"});
    EXPECT_EQ(Recibos(), 1);
    const QString registro = QString::fromUtf8(ReadFileBytes(arquivo));
    ASSERT_FALSE(sefaz->Requests().isEmpty());
    const QString chave = sefaz->Requests().first().chaves.value(0);
    EXPECT_TRUE(
        registro.contains("NFC-e: 42\r\nChave: " + chave + " Protocolo: " + kProtocolo + "\r\n"))
        << registro.toStdString();
}

// The disk under the note's folders fills or turns read-only between the
// authority's decision and the filing (armed as the authority receives the
// note): the authorised note goes on to its confirmation and rows, its XML
// is filed from memory wherever it still can be, and the operator reads the
// true cause and the place.
TEST_F(NFCeSale, AuthorisedNoteThatCannotBeFiledIsConfirmedOnceAndKeptElsewhere)
{
    if (!disk_fault::NoFilho())
        return;
    Sefaz();
    // The test's own data folder, never a real user's.
    const QString guardados
        = QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
              .filePath(QStringLiteral("NFCe"));
    ASSERT_TRUE(guardados.startsWith(usuario.Path())) << guardados.toStdString();
    struct Caso
    {
        const char *nome;
        QString onde; // under the program folder
        int erro;
        QString motivo; // empty: filed in the month folder, nothing to tell
        bool trabalhoFica; // the send's working files cannot be removed
    };
    const Caso casos[] = {
        {"pasta do componente cheia", QStringLiteral("Xml/NFCe"), ENOSPC, QString(), false},
        {"pasta Xml cheia", QStringLiteral("Xml"), ENOSPC, QStringLiteral("disco cheio"), false},
        {"pasta Xml somente leitura", QStringLiteral("Xml"), EROFS,
            QStringLiteral("sem permissão de gravação"), true},
    };
    int numero = 41;
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        ++numero;
        QDir(pasta.File(QStringLiteral("Xml"))).removeRecursively();
        QDir(pasta.File(QStringLiteral("PDF"))).removeRecursively();
        impressoras->jobs.clear();
        svc.ClearRequests();
        const qsizetype antes = sefaz->Count();
        const QString raiz = pasta.File(c.onde);
        sefaz->OnRequest([raiz, &c](const FakeSefazRequest &r) {
            if (r.operation == QLatin1String("autorizacao"))
                disk_fault::Arma(raiz, c.erro);
        });
        PreAutoriza();
        DialogScript script;
        script.Yes().Ok();
        if (!c.motivo.isEmpty())
            script.Ok();
        Confirma();
        disk_fault::Desarma();
        sefaz->OnRequest({});

        ASSERT_EQ(sefaz->Count(), antes + 1); // sent once, never again
        const QString chave = sefaz->Requests().last().chaves.value(0);
        ASSERT_EQ(chave.size(), 44);
        const QString nome = chave + QStringLiteral("-nfe.xml");
        const QString mes = QStringLiteral("Xml/%1/").arg(AnoMes()) + nome;
        const QString sucesso = kSucesso;
        QStringList esperados {QStringLiteral("PDF/%1/%2-nfe.pdf").arg(AnoMes(), chave)};
        QString arquivoNota = pasta.File(mes);
        if (c.motivo.isEmpty()) {
            EXPECT_EQ(script.Texts(), (QStringList {kPergunta, sucesso}));
            esperados << mes;
        } else {
            arquivoNota = QDir(guardados).filePath(nome);
            EXPECT_EQ(script.Texts(),
                (QStringList {kPergunta,
                    QStringLiteral("A NFC-e nº %1 foi autorizada, mas o seu XML não pôde ser "
                                   "arquivado na pasta Xml:\r\nDescrição do Erro: Não foi "
                                   "possível criar a pasta \"")
                            .arg(numero)
                        + pasta.File(QStringLiteral("Xml/") + AnoMes()) + QStringLiteral("\": ")
                        + c.motivo
                        + QStringLiteral(".\r\nO XML da NFC-e foi guardado em: ") + arquivoNota
                        + QStringLiteral("\r\nA autorização será confirmada normalmente."),
                    sucesso}));
        }
        if (c.trabalhoFica)
            esperados << QStringLiteral("Xml/%1-env-lot.xml").arg(numero)
                      << QStringLiteral("Xml/") + nome;
        esperados.sort();
        EXPECT_EQ(Arquivos(), esperados);

        // The authorised note, whole, where it was kept; away from its
        // folder, for the user alone.
        const QByteArray xml = ReadFileBytes(arquivoNota);
        if (!c.motivo.isEmpty()) {
            EXPECT_EQ(QFileInfo(arquivoNota).permissions(),
                QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
        }
        EXPECT_EQ(tag(xml, "nProt"), kProtocolo);
        const QStringList erros = ErrosDeSchema(xml);
        EXPECT_TRUE(erros.isEmpty()) << erros.join('\n').toStdString();

        ConfirmadaUmaVez(chave, QString::number(numero));
        EXPECT_EQ(janela->EdStatus1PreAut->Text(), "");

        // The next sale starts from an empty table (no reload is offered).
        Dm->TbAutorizacoes->EmptyDataSet();
        Dm->TbComprovantes_FP->SetFiltered(false);
        Dm->TbComprovantes_FP->EmptyDataSet();
    }
}

// The component could not keep its own copy of the authorised note (a file
// holds the name of its folder): the note is filed in the month folder from
// the authorised XML in memory, whole, and the sale goes on without a word
// about it.
TEST_F(NFCeSale, AuthorisedNoteWithoutTheComponentsCopyIsFiledFromMemory)
{
    Sefaz();
    const QString obstaculo = Obstaculo(QStringLiteral("Xml/NFCe"), QByteArray("x"));
    PreAutoriza();
    DialogScript script;
    script.Yes().Ok();
    Confirma();
    EXPECT_EQ(script.Texts(), (QStringList {kPergunta, kSucesso}));
    ASSERT_EQ(sefaz->Count(), 1);
    const QString chave = sefaz->Requests().first().chaves.value(0);
    ASSERT_EQ(chave.size(), 44);
    const QString mes = QStringLiteral("Xml/%1/%2-nfe.xml").arg(AnoMes(), chave);
    EXPECT_EQ(Arquivos(),
        (QStringList {QStringLiteral("PDF/%1/%2-nfe.pdf").arg(AnoMes(), chave), mes,
            QStringLiteral("Xml/NFCe")}));
    EXPECT_EQ(ReadFileBytes(obstaculo), QByteArray("x"));
    const QByteArray xml = ReadFileBytes(pasta.File(mes));
    EXPECT_EQ(tag(xml, "nProt"), kProtocolo);
    EXPECT_EQ(tag(xml, "nNF"), "42");
    const QStringList erros = ErrosDeSchema(xml);
    EXPECT_TRUE(erros.isEmpty()) << erros.join('\n').toStdString();
    ConfirmadaUmaVez(chave);
}

// An empty return code is no confirmation: the message gives the (empty)
// code and the status, nothing is stored (no rows, no receipt text),
// no receipt is printed and no fiscal printer touched; the note stays
// authorised and filed, and the window is reset.
TEST_F(NFCeSale, EmptyReturnCodeStoresNothingAndPrintsNoReceipt)
{
    testing_support::FakeECF ecf(*Dm->ECF);
    Sefaz();
    PreAutoriza();
    svc.OnConfirmacaoRecebimento(FakeConfirmacaoRecebimento(QString(),
        QStringLiteral("Recebimento não registrado"), kNu,
        QStringLiteral("FARMACIA POPULAR@AUTORIZACAO %1@").arg(kNu)));
    DialogScript script;
    script.Yes().Ok();
    Confirma();
    EXPECT_EQ(script.Texts(),
        (QStringList {kPergunta,
            QStringLiteral("Ocorreu um Erro na Confirmação da Autorização. Refaça todo o "
                           "Procedimento. Retorno DataSus - Código Retorno:  Status: "
                           "Recebimento não registrado")}));
    EXPECT_EQ(svc.Requests().size(), 2);
    EXPECT_EQ(ChavesGravadas(), QStringList());
    EXPECT_EQ(ComprovantesGuardados(), QStringList());
    EXPECT_EQ(Recibos(), 0);
    EXPECT_TRUE(ecf.Chamadas().isEmpty()) << ecf.Chamadas().join(' ').toStdString();
    ASSERT_EQ(sefaz->Count(), 1);
    const QString chave = sefaz->Requests().first().chaves.value(0);
    EXPECT_EQ(Arquivos(), Arquivada(chave));
    EXPECT_EQ(JobsDANFCe().size(), 1);
    EXPECT_EQ(janela->EdStatus1PreAut->Text(), "");
    EXPECT_TRUE(janela->BtnLimpaDadosMedic->isEnabled());
}

// The disk of the tables fills right after the first of the sale's rows in
// NFC-e mode: no row and no receipt text is stored, no fiscal printer is
// touched, the receipt is printed on the receipt printer and the sale, with
// the note's key and protocol and the receipt text, is kept in a file of
// its own beside the program; when that folder's disk is full too, in the
// user's data folder, and the receipt is printed all the same.
TEST_F(NFCeSale, DiskFullAfter00RStoresNoRowNorReceiptTextAndKeepsTheSaleInItsOwnFile)
{
    if (!disk_fault::NoFilho())
        return;
    testing_support::FakeECF ecf(*Dm->ECF);
    Sefaz();
    // The test's own data folder, never a real user's.
    const QString dados = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    ASSERT_TRUE(dados.startsWith(usuario.Path())) << dados.toStdString();
    const QString vendas = pasta.File(QStringLiteral("VendasNaoGravadas"));
    ASSERT_TRUE(QDir().mkpath(vendas));
    struct Caso
    {
        const char *nome;
        bool vendasCheia; // the program folder's place of such sales is full too
        QString lugar; // the folder where the sale is kept
    };
    const Caso casos[] = {
        {"tabelas cheias", false, pasta.Path()},
        {"tabelas e pasta das vendas cheias", true, dados},
    };
    int numero = 41;
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        ++numero;
        impressoras->jobs.clear();
        const QStringList vendasAntes = QDir(vendas).entryList(QDir::Files);
        PreAutoriza();
        db::TTable *aut = Dm->TbAutorizacoes;
        DialogScript script;
        script.Yes().Ok().Ok();
        const int postadas = disk_fault::ArmaAposPrimeiroPost(
            aut,
            [&] {
                disk_fault::Arma(pasta.File(QStringLiteral("Dados")), ENOSPC);
                if (c.vendasCheia)
                    disk_fault::Arma(vendas, ENOSPC);
            },
            [&] { Confirma(); });

        EXPECT_EQ(postadas, 3);
        ASSERT_EQ(script.Texts().size(), 3);
        const QString arquivo = ArquivoGuardado(script.Texts()[2]);
        EXPECT_TRUE(
            RegistroDaVenda(arquivo, c.lugar, kNu, QStringLiteral("NFC-e: %1").arg(numero)));
        EXPECT_EQ(script.Texts(),
            (QStringList {kPergunta,
                QStringLiteral("Ocorreu um erro na gravação do comprovante no Banco de Dados. "
                               "Erro: Gravação na tabela Comprovantes_FP: disco cheio."),
                VendaNaoGravada(kNu) + "Gravação na tabela Autorizacoes: disco cheio.\r\n"
                    + VendaGuardadaEm(arquivo)
                    + "\r\nO comprovante foi impresso.\r\nNão refaça a venda."}));
        EXPECT_TRUE(ecf.Chamadas().isEmpty()) << ecf.Chamadas().join(' ').toStdString();
        aut->Close();
        aut->Open();
        EXPECT_EQ(ChavesGravadas(), QStringList());
        EXPECT_EQ(ComprovantesGuardados(), QStringList());
        EXPECT_EQ(Recibos(), 1);
        if (c.vendasCheia) {
            EXPECT_EQ(
                QDir(vendas).entryList(QDir::Files), vendasAntes); // nothing half written there
        }
        ASSERT_FALSE(sefaz->Requests().isEmpty());
        const QString chave = sefaz->Requests().last().chaves.value(0);
        const QString registro = QString::fromUtf8(ReadFileBytes(arquivo));
        EXPECT_TRUE(registro.contains(QStringLiteral("NFC-e: %1\r\nChave: ").arg(numero) + chave
            + " Protocolo: " + kProtocolo + "\r\n"))
            << registro.toStdString();
        EXPECT_TRUE(registro.contains("Comprovante:\r\nFARMACIA POPULAR\r\nAUTORIZACAO " + kNu
            + "\r\n\r\n-- fim do registro"))
            << registro.toStdString();
        EXPECT_EQ(janela->EdStatus1PreAut->Text(), "");
        EXPECT_TRUE(janela->BtnLimpaDadosMedic->isEnabled());
    }
}

// The receipt printer fails after "00R" in NFC-e mode: the sale stays
// confirmed with its rows and its receipt text (for a reprint), no fiscal
// printer is touched, and the message says the sale is confirmed and
// stored and is not to be redone.
TEST_F(NFCeSale, ReceiptPrinterFailureAfter00RKeepsTheSaleAndTouchesNoFiscalPrinter)
{
    testing_support::FakeECF ecf(*Dm->ECF);
    Sefaz();
    PreAutoriza();
    // The DANFC-e is printed by then; the receipt's job fails.
    svc.OnConfirmacaoRecebimento(FakeReply::Handler([&](const FakeRequest &) {
        impressoras->failure = QStringLiteral("Impressora sem papel.");
        return Recebimento00R();
    }));
    DialogScript script;
    script.Yes().Ok();
    Confirma();
    impressoras->failure.clear();
    EXPECT_EQ(script.Texts(),
        (QStringList {kPergunta,
            "A autorização " + kNu
                + " foi CONFIRMADA no Farmácia Popular e a venda foi gravada, mas ocorreu um Erro "
                  "em seguida:\r\nDescrição do Erro: Impressora sem papel.\r\nNão refaça a "
                  "venda."}));
    EXPECT_TRUE(ecf.Chamadas().isEmpty()) << ecf.Chamadas().join(' ').toStdString();
    ASSERT_EQ(sefaz->Count(), 1);
    const QString chave = sefaz->Requests().first().chaves.value(0);
    EXPECT_EQ(ChavesGravadas(), LinhasDaNota(chave));
    EXPECT_EQ(ComprovantesGuardados(),
        QStringList {kNu + "|FARMACIA POPULAR\r\nAUTORIZACAO " + kNu + "\r\n"});
    EXPECT_EQ(JobsDANFCe().size(), 1);
    EXPECT_EQ(Recibos(), 0);
    EXPECT_EQ(svc.Requests().size(), 2);
    EXPECT_EQ(janela->EdStatus1PreAut->Text(), "");
    EXPECT_TRUE(janela->BtnLimpaDadosMedic->isEnabled());
}

// A note whose send ended without a result is remembered with the sale
// (with its batch's receipt, when the authority took the batch for later),
// and the sale's next confirmation (in the same run, or after the program
// started again) asks the authority about that key before anything else.
// Authorised, by its key or in its batch's result: the sale goes on with
// that note, filed and printed, and no new number is taken. A new number
// only where the answers show the note can no longer be authorised: denied
// or rejected, or unknown by its key and either sent with no receipt or
// unknown by its receipt too. Still unknown: said again, nothing issued.
TEST_F(NFCeSale, NoteOfAnUnknownOutcomeIsAskedForBeforeTheSaleTakesAnotherNumber)
{
    using A = FakeSefaz::Answer;
    struct Caso
    {
        const char *nome;
        A primeiro; // the authority at the first confirmation
        std::function<void(FakeSefaz &)> entre; // what the authority does in between
        A segundo; // and at the second
        bool reinicia; // the program starts again in between
        QString nota; // the note of the confirmed sale; empty: none
        QStringList consultas; // what the second confirmation asks first
        QString motivo; // nothing issued: the reason told (its start; %1: the receipt)
    };
    const QString sit = QStringLiteral("consultaProtocolo");
    const QString rec = QStringLiteral("retAutorizacao");
    const auto nada = [](FakeSefaz &) {};
    const Caso casos[] = {
        {"autorizada", A::AsyncThenDropAll, nada, A::Authorize, false, "42", {sit}, {}},
        {"autorizada, após reiniciar", A::AsyncThenDropAll, nada, A::Authorize, true, "42", {sit},
            {}},
        {"denegada", A::AsyncDeniedThenDropAll, nada, A::Authorize, false, "43", {sit}, {}},
        {"desconhecida pela chave e pelo recibo", A::AsyncNeverDone,
            [](FakeSefaz &f) { f.ForgetPending(); }, A::Authorize, false, "43", {sit, rec}, {}},
        {"rejeitada no resultado do lote", A::AsyncNeverDone,
            [](FakeSefaz &f) { f.ProcessPending(false); }, A::Authorize, false, "43", {sit, rec},
            {}},
        {"autorizada no resultado do lote, ainda desconhecida pela chave", A::AsyncNeverDone,
            [](FakeSefaz &f) {
                f.ProcessPending(true);
                f.LagKeyQueries(1);
            },
            A::Authorize, false, "42", {sit, rec}, {}},
        {"enviada sem recibo, desconhecida pela chave", A::DropAll, nada, A::Authorize, false, "43",
            {sit}, {}},
        {"lote ainda em processamento", A::AsyncNeverDone, nada, A::AsyncNeverDone, false,
            QString(), {sit, rec},
            "217 - Rejeição: NF-e não consta na base de dados da SEFAZ\r\nRecibo %1: 105 - Lote "
            "em processamento"},
        {"ainda sem resposta", A::AsyncThenDropAll, nada, A::AsyncThenDropAll, false, QString(),
            {sit}, "Sem resposta do serviço da SEFAZ ("},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        Sefaz();
        Dm->ACBrNFe1->Configuracoes.WebServices.IntervaloTentativas = 0;
        Configura();
        Dm->TbAutorizacoes->EmptyDataSet();
        Dm->TbComprovantes_FP->SetFiltered(false);
        Dm->TbComprovantes_FP->EmptyDataSet();
        impressoras->jobs.clear();
        QDir(pasta.File(QStringLiteral("Xml"))).removeRecursively();
        QDir(pasta.File(QStringLiteral("PDF"))).removeRecursively();
        QDir(pasta.File(QStringLiteral("VendasEmConfirmacao"))).removeRecursively();
        janela->hide();
        sefaz->SetAnswer(c.primeiro);
        PreAutoriza();
        QString recibo;
        {
            DialogScript script;
            script.Yes().Ok();
            Confirma();
            ASSERT_EQ(script.Texts().size(), 2);
            ASSERT_EQ(sefaz->Count(), sefaz->Requests().size());
            const QString chave = sefaz->Requests().first().chaves.value(0);
            recibo = ReciboDado();
            EXPECT_EQ(recibo.isEmpty(), c.primeiro == A::DropAll);
            EXPECT_TRUE(script.Texts()[1].startsWith(DesconhecidaAoEnviar(chave, recibo)))
                << script.Texts()[1].toStdString();
        }
        // The note is remembered with its batch's receipt, when it has one.
        const QStringList registros = TextosDosRegistros();
        ASSERT_EQ(registros.size(), 1);
        EXPECT_TRUE(registros[0].contains("\"recibo\": \"" + recibo + "\""))
            << registros[0].toStdString();
        const QString chave42 = sefaz->Requests().first().chaves.value(0);
        const qsizetype antes = sefaz->Count();
        EXPECT_EQ(svc.Requests().size(), 0);
        EXPECT_TRUE(QuatroBotoesDeVolta());

        if (c.reinicia) {
            // Nothing of the note is left in memory: a new window, an empty
            // component; the start tells of the note.
            janela->hide();
            janela = std::make_unique<TFrmFarmaciaPopular>();
            FrmFarmaciaPopular = janela.get();
            janela->HR1->SetURL(svc.Url());
            Dm->ACBrNFe1->NotasFiscais.Clear();
            DialogScript inicio;
            inicio.Ok();
            MostraVendasPendentes();
            EXPECT_EQ(inicio.Texts(),
                QStringList {"A NFC-e nº 42 da venda ao paciente Maria da Conceição foi enviada à "
                             "SEFAZ, mas o resultado do envio não é conhecido: não se sabe se a "
                             "nota foi autorizada.\r\nChave de acesso: "
                    + chave42 + "\r\nRecibo do lote: " + recibo
                    + "\r\nAo confirmar novamente essa venda hoje (mesmo paciente e mesmos "
                      "itens), a situação da NFC-e será consultada antes que outra nota seja "
                      "emitida."});
            EXPECT_EQ(RegistrosEmConfirmacao().size(), 1);
            PreAutoriza();
        }

        c.entre(*sefaz);
        sefaz->SetAnswer(c.segundo);
        DialogScript script;
        script.Yes().Ok();
        Confirma();
        const QList<FakeSefazRequest> depois = sefaz->Requests().mid(antes);
        ASSERT_GE(depois.size(), c.consultas.size());
        // The first things asked are the earlier note's situation, by its
        // key, then by its receipt.
        for (qsizetype i = 0; i < c.consultas.size(); ++i) {
            EXPECT_EQ(depois[i].operation, c.consultas[i]) << i;
            if (c.consultas[i] == sit)
                EXPECT_EQ(depois[i].chaves, QStringList {chave42});
            else
                EXPECT_EQ(tag(depois[i].body, QStringLiteral("nRec")), recibo);
        }
        QStringList envios;
        for (const FakeSefazRequest &r : depois)
            if (r.operation == QLatin1String("autorizacao"))
                envios << r.idLote;
        if (c.nota.isEmpty()) {
            ASSERT_EQ(script.Texts().size(), 2);
            EXPECT_TRUE(script.Texts()[1].startsWith(AindaDesconhecida(chave42, recibo)
                + QString(c.motivo).replace(QStringLiteral("%1"), recibo)))
                << script.Texts()[1].toStdString();
            EXPECT_EQ(depois.size(), c.consultas.size()); // nothing sent
            EXPECT_EQ(NotaNFCe(), 42);
            EXPECT_EQ(svc.Requests().size(), 0);
            EXPECT_EQ(ChavesGravadas(), QStringList());
            EXPECT_TRUE(JobsDANFCe().isEmpty());
            EXPECT_TRUE(QuatroBotoesDeVolta());
            EXPECT_EQ(RegistrosEmConfirmacao().size(), 1); // still remembered
            continue;
        }
        EXPECT_EQ(script.Texts(), (QStringList {kPergunta, kSucesso}));
        EXPECT_EQ(NotaNFCe(), c.nota.toInt());
        const QString chave
            = c.nota == QLatin1String("42") ? chave42 : depois.last().chaves.value(0);
        EXPECT_EQ(envios, c.nota == QLatin1String("42") ? QStringList() : QStringList {c.nota});
        EXPECT_EQ(svc.Requests(QStringLiteral("confirmarAutorizacao")).size(), 1);
        EXPECT_EQ(svc.Requests(QStringLiteral("confirmarAutorizacao"))[0].in0.Text("nuCupomFiscal"),
            c.nota);
        EXPECT_EQ(ChavesGravadas(), LinhasDaNota(chave, c.nota));
        // The note filed as the authority holds it, and printed once.
        const QByteArray xml = NotaDoMes(chave);
        EXPECT_EQ(tag(xml, "nNF"), c.nota);
        EXPECT_EQ(tag(xml, "nProt"), kProtocolo);
        const QStringList erros = ErrosDeSchema(xml);
        EXPECT_TRUE(erros.isEmpty()) << erros.join('\n').toStdString();
        ASSERT_EQ(JobsDANFCe().size(), 1);
        EXPECT_EQ(JobsDANFCe()[0].document, "DANFC-e " + chave);
        EXPECT_EQ(Arquivos(), Arquivada(chave));
        EXPECT_EQ(RegistrosEmConfirmacao(), QStringList());
    }
}

// The batch was taken for later (103 with a receipt) and stays in
// processing (every receipt query answers 105) while the authority does
// not know the note by its key (217): 217 proves nothing then. The receipt
// is in the sale's record before its result is first asked for; the first
// confirmation says the outcome is unknown, the second issues nothing and
// says it is still unknown, and once the batch is processed the third goes
// on with note 42: one note in all.
TEST_F(NFCeSale, NoteStillInItsBatchIsNeverReplacedByAnotherNumber)
{
    Sefaz();
    Dm->ACBrNFe1->Configuracoes.WebServices.IntervaloTentativas = 0;
    sefaz->SetAnswer(FakeSefaz::Answer::AsyncNeverDone);
    // As the authority is first asked for the batch's result, what the
    // sale's record on disk holds.
    QStringList registrosAoConsultar;
    sefaz->OnRequest([&](const FakeSefazRequest &r) {
        if (r.operation != QLatin1String("retAutorizacao") || !registrosAoConsultar.isEmpty())
            return;
        registrosAoConsultar = TextosDosRegistros();
        if (registrosAoConsultar.isEmpty())
            registrosAoConsultar << QStringLiteral("nenhum registro");
    });
    PreAutoriza();
    QString chave;
    QString recibo;
    {
        DialogScript script;
        script.Yes().Ok();
        Confirma();
        sefaz->OnRequest({});
        ASSERT_FALSE(sefaz->Requests().isEmpty());
        chave = sefaz->Requests().first().chaves.value(0);
        recibo = ReciboDado();
        ASSERT_FALSE(recibo.isEmpty());
        ASSERT_EQ(script.Texts().size(), 2);
        EXPECT_TRUE(script.Texts()[1].startsWith(DesconhecidaAoEnviar(chave, recibo)))
            << script.Texts()[1].toStdString();
        ASSERT_EQ(registrosAoConsultar.size(), 1);
        EXPECT_TRUE(registrosAoConsultar[0].contains("\"recibo\": \"" + recibo + "\""))
            << registrosAoConsultar[0].toStdString();
    }
    const auto pedidos = [&](const QString &operacao) {
        int n = 0;
        for (const FakeSefazRequest &r : sefaz->Requests())
            n += r.operation == operacao ? 1 : 0;
        return n;
    };
    EXPECT_EQ(pedidos(QStringLiteral("consultaProtocolo")), 1);
    {
        DialogScript script;
        script.Yes().Ok();
        Confirma();
        EXPECT_EQ(script.Texts(),
            (QStringList {kPergunta,
                AindaDesconhecida(chave, recibo)
                    + "217 - Rejeição: NF-e não consta na base de dados da SEFAZ\r\nRecibo "
                    + recibo + ": 105 - Lote em processamento"}));
        EXPECT_EQ(pedidos(QStringLiteral("consultaProtocolo")), 2);
        EXPECT_EQ(pedidos(QStringLiteral("autorizacao")), 1); // nothing issued
        EXPECT_EQ(NotaNFCe(), 42);
        EXPECT_EQ(svc.Requests().size(), 0);
        EXPECT_TRUE(QuatroBotoesDeVolta());
    }
    // The authority processes the batch: the note is authorised.
    sefaz->ProcessPending(true);
    {
        DialogScript script;
        script.Yes().Ok();
        Confirma();
        EXPECT_EQ(script.Texts(), (QStringList {kPergunta, kSucesso}));
        EXPECT_EQ(pedidos(QStringLiteral("consultaProtocolo")), 3);
    }
    // One note in all: the authority saw number 42 only.
    QStringList numeros;
    for (const FakeSefazRequest &r : sefaz->Requests())
        if (r.operation == QLatin1String("autorizacao"))
            numeros << r.idLote;
    EXPECT_EQ(numeros, QStringList {QStringLiteral("42")});
    EXPECT_EQ(NotaNFCe(), 42);
    ConfirmadaUmaVez(chave);
    EXPECT_EQ(tag(NotaDoMes(chave), "nProt"), kProtocolo);
    EXPECT_EQ(RegistrosEmConfirmacao(), QStringList());
}

// A note of unknown outcome left from an earlier day is no longer matched
// to a sale: the same sale confirmed today takes a new number without
// asking about it. The next start tells of it and keeps it with the sales
// that could not be stored, its record removed once that file is written.
TEST_F(NFCeSale, NoteOfAnEarlierDayIsNoLongerAskedForAndIsKeptWithTheUnstoredSales)
{
    Sefaz();
    Dm->ACBrNFe1->Configuracoes.WebServices.IntervaloTentativas = 0;
    sefaz->SetAnswer(FakeSefaz::Answer::AsyncNeverDone);
    PreAutoriza();
    {
        DialogScript script;
        script.Yes().Ok();
        Confirma();
        ASSERT_EQ(script.Texts().size(), 2);
    }
    ASSERT_FALSE(sefaz->Requests().isEmpty());
    const QString chave42 = sefaz->Requests().first().chaves.value(0);
    const QString recibo = ReciboDado();
    const QStringList registros = RegistrosEmConfirmacao();
    ASSERT_EQ(registros.size(), 1);
    // The note was issued yesterday.
    const QString arquivo = pasta.File("VendasEmConfirmacao/" + registros[0]);
    QJsonObject registro = QJsonDocument::fromJson(ReadFileBytes(arquivo)).object();
    QJsonObject nota = registro.value(QStringLiteral("nota")).toObject();
    const QDateTime ontem = QDateTime::currentDateTime().addDays(-1);
    nota.insert(QStringLiteral("emissao"), ontem.toString(Qt::ISODateWithMs));
    registro.insert(QStringLiteral("nota"), nota);
    WriteFile(arquivo, QJsonDocument(registro).toJson());

    const qsizetype antes = sefaz->Count();
    sefaz->SetAnswer(FakeSefaz::Answer::Authorize);
    {
        DialogScript script;
        script.Yes().Ok();
        Confirma();
        EXPECT_EQ(script.Texts(), (QStringList {kPergunta, kSucesso}));
    }
    const QList<FakeSefazRequest> depois = sefaz->Requests().mid(antes);
    ASSERT_EQ(depois.size(), 1); // note 43 sent at once, 42 not asked about
    EXPECT_EQ(depois[0].operation, QStringLiteral("autorizacao"));
    EXPECT_EQ(depois[0].idLote, QStringLiteral("43"));
    EXPECT_EQ(RegistrosEmConfirmacao(), registros); // 42's record untouched

    DialogScript inicio;
    inicio.Ok();
    MostraVendasPendentes();
    const QStringList guardadas
        = QDir(pasta.File(QStringLiteral("VendasNaoGravadas"))).entryList(QDir::Files);
    ASSERT_EQ(guardadas.size(), 1);
    const QString guardada = pasta.File("VendasNaoGravadas/" + guardadas[0]);
    EXPECT_EQ(inicio.Texts(),
        QStringList {"A NFC-e nº 42 da venda ao paciente Maria da Conceição foi enviada à SEFAZ, "
                     "mas o resultado do envio não é conhecido: não se sabe se a nota foi "
                     "autorizada.\r\nChave de acesso: "
            + chave42 + "\r\nRecibo do lote: " + recibo + "\r\nA nota é de "
            + ontem.toString(QStringLiteral("dd/MM/yyyy"))
            + " e não será mais consultada ao confirmar uma venda: consulte a sua situação na "
              "SEFAZ pela chave de acesso antes de refazer a venda.\r\nO registro da venda "
              "(autorização, paciente, itens e vendedor) foi guardado em: "
            + guardada});
    EXPECT_EQ(RegistrosEmConfirmacao(), QStringList());
    const QString texto = QString::fromUtf8(ReadFileBytes(guardada));
    EXPECT_TRUE(texto.contains(" -> NFC-e DE RESULTADO DESCONHECIDO; VENDA NÃO CONFIRMADA NO "
                               "FARMÁCIA POPULAR\r\n"))
        << texto.toStdString();
    EXPECT_TRUE(texto.contains("NFC-e: 42\r\nChave: " + chave42 + " Protocolo: \r\n"))
        << texto.toStdString();
    EXPECT_TRUE(texto.contains("Autorização: " + kNu + "\r\n")) << texto.toStdString();
    // Told once.
    DialogScript depoisDoInicio;
    MostraVendasPendentes();
    EXPECT_EQ(depoisDoInicio.Texts(), QStringList());
}
