// The sale's record outside the tables: written before the programme is
// asked to confirm the sale, removed once its rows are stored or the
// programme surely did not confirm it, kept when the programme may have
// confirmed it without its answer being read, and shown at the next start
// when the program stopped in between. The crash layer cuts a sale at each
// of its file events: afterwards the sale's rows are all there, or its
// record is and the next start tells of it; never neither.
#include "tests/authorisation/CounterFixture.h"
#include "tests/db/PowerCutRun.h"
#include "tests/ecf/EcfTestSupport.h"

#include "authorisation/VendaConfirmada.h"
#include "platform/sys/Pausa.h"
#include "platform/sys/ProgramFolder.h"

#include <QCryptographicHash>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cstdio>
#include <dlfcn.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace counter_test;

namespace {

const QString kPergunta = QStringLiteral("Confirmar Autorização e Efetivar Venda?");
const QString kNu = QStringLiteral("201400000012345");
const QString kSucesso = QStringLiteral("Autorização Confirmada com Sucesso! ") + kNu;
const QString kErroConfirmacao = QStringLiteral("Ocorreu um Erro na Confirmação da Autorização.\r\n"
                                                "AUTORIZAÇÃO NÃO SERÁ CONFIRMADA.\r\n"
                                                "Descrição do Erro: ");
const QString kTalvezRecebida
    = QStringLiteral("\r\nA confirmação pode ter chegado ao Farmácia Popular sem que a resposta "
                     "fosse recebida: o registro da venda foi guardado e será mostrado quando o "
                     "programa for iniciado novamente.");

// What the next start tells of sale kNu, documented by coupon `cupom`,
// kept in `arquivo`.
QString MensagemDoInicio(const QString &cupom, const QString &arquivo)
{
    return "A venda da autorização " + kNu + " (cupom fiscal nº " + cupom
        + ", paciente Maria da Conceição) estava sendo confirmada quando o programa foi "
          "interrompido: ela pode ter sido confirmada no Farmácia Popular, mas não foi gravada no "
          "banco de dados.\r\nO registro da venda (autorização, paciente, itens e vendedor) foi "
          "guardado em: "
        + arquivo + "\r\nConsulte a autorização no Farmácia Popular antes de refazer a venda.";
}

// Makes the child's temporary folder the one the crash layer watches,
// before the fixture makes its folders in it.
struct PastaDoCorte
{
    PastaDoCorte()
    {
        if (qEnvironmentVariableIsSet("TRAMELA_POWERCUT_DIR"))
            qputenv("TMPDIR", qgetenv("TRAMELA_POWERCUT_DIR"));
    }
};

class SaleRecord : private PastaDoCorte, public ThreeItemSaleTest
{
protected:
    void SetUp() override
    {
        CounterTest::SetUp();
        sys::SetSleeper([](int) {});
        CadastrosDaVenda(QStringLiteral("78910000010"));
        // The fiscal coupon on the text printer, a file of the program folder.
        Dm->TbConfig->First();
        Dm->TbConfig->Edit();
        Dm->TbConfigModelo_ECF->SetAsString(QStringLiteral("Não Fiscal"));
        Dm->TbConfigPorta_ECF->SetAsString(QStringLiteral("CUPOM.TXT"));
        Dm->TbConfigForma_PG_ECF->SetAsString(QStringLiteral("02"));
        Dm->TbConfigImprimir_Cupom_Eletronico->SetAsString(QStringLiteral("N"));
        Dm->TbConfig->Post();
        ecf_test::UsaRelogio(*Dm->ECF, relogio);
        Dm->ConfiguraECF();
        Dm->ECF->Ativar();
        Dm->ECF->ProgramaFormaPagamento(QStringLiteral("FARMACIA POPULAR"), true, QString());
        Dm->ECF->Desativar();
        Abre();
    }

    void TearDown() override
    {
        sys::SetSleeper({});
        CounterTest::TearDown();
    }

    void PreAutoriza()
    {
        Ativa();
        Cabecalho();
        PreAutorizaItens(kNu);
    }

    static FakeReply Recebimento(const QString &codigo = QStringLiteral("00R"))
    {
        return FakeReply(FakeConfirmacaoRecebimento(codigo,
            QStringLiteral("Recebimento registrado"), kNu,
            QStringLiteral("FARMACIA POPULAR@AUTORIZACAO: %1@").arg(kNu)));
    }

    static FakeReply Autorizacao()
    {
        return FakeReply(FakeConfirmacaoAutorizacao(kNu, QStringLiteral("000001"),
            {FakeMedicamentoAutorizado(QStringLiteral("x"), 1, 0, 0, "CONF1")}));
    }

    // Rows of sale kNu in the tables.
    int Linhas()
    {
        int n = 0;
        db::TTable *t = Dm->TbAutorizacoes;
        for (t->First(); !t->Eof(); t->Next())
            n += Dm->TbAutorizacoesNro_Autorizacao->AsString() == kNu ? 1 : 0;
        return n;
    }

    // The sales kept as not stored beside the program.
    QStringList NaoGravadas() const
    {
        return QDir(pasta.File(QStringLiteral("VendasNaoGravadas"))).entryList(QDir::Files);
    }

    // The child's part of the cut test: the sale, telling on its standard
    // output where it runs and the crash layer's count of file events at
    // its start, when the programme is asked and when it answers "00R".
    void VendeSobOCorte();
    // The child's part of the cut of a refused sale: the programme answers
    // "01R"; it tells where it runs and the count of file events when the
    // confirmation has ended.
    void VendeRecusadaSobOCorte();

    std::shared_ptr<ecf_test::Relogio> relogio = std::make_shared<ecf_test::Relogio>();
};

long EventosDoCorte()
{
    using Contador = long (*)();
    const auto contador = reinterpret_cast<Contador>(dlsym(RTLD_DEFAULT, "tramela_powercut_events"));
    return contador ? contador() : -1;
}

void Diz(const QString &linha)
{
    std::printf("venda: %s\n", linha.toUtf8().constData());
    std::fflush(stdout);
}

void SaleRecord::VendeSobOCorte()
{
    Diz(QStringLiteral("pasta ") + pasta.Path());
    PreAutoriza();
    svc.OnConfirmacaoAutorizacao(FakeReply::Handler([](const FakeRequest &) {
        Diz(QStringLiteral("confirmacao %1").arg(EventosDoCorte()));
        return Autorizacao();
    }));
    svc.OnConfirmacaoRecebimento(FakeReply::Handler([](const FakeRequest &) {
        Diz(QStringLiteral("00R %1").arg(EventosDoCorte()));
        return Recebimento();
    }));
    DialogScript script;
    script.Yes().Ok();
    Diz(QStringLiteral("inicio %1").arg(EventosDoCorte()));
    Confirma();
    Diz(QStringLiteral("fim %1").arg(EventosDoCorte()));
    EXPECT_EQ(script.Texts(), (QStringList {kPergunta, kSucesso}));
}

void SaleRecord::VendeRecusadaSobOCorte()
{
    Diz(QStringLiteral("pasta ") + pasta.Path());
    PreAutoriza();
    svc.OnConfirmacaoAutorizacao(Autorizacao());
    svc.OnConfirmacaoRecebimento(Recebimento(QStringLiteral("01R")));
    DialogScript script;
    script.Yes().Ok();
    Confirma();
    EXPECT_EQ(script.Texts().size(), 2);
    EXPECT_EQ(RegistrosEmConfirmacao(), QStringList());
    Diz(QStringLiteral("fim %1").arg(EventosDoCorte()));
}

// The value of the child's line "venda: <chave> <valor>" ("" when none).
QString ValorDoRelato(const dbtest::CutRun &c, const QString &chave)
{
    for (const QString &l : c.lines) {
        const QString linha = l.section(QStringLiteral("venda: "), 1);
        if (linha.section(QLatin1Char(' '), 0, 0) == chave)
            return linha.section(QLatin1Char(' '), 1);
    }
    return QString();
}

// The number of that line (-1 when none).
long NumeroDoRelato(const dbtest::CutRun &c, const QString &chave)
{
    const QString valor = ValorDoRelato(c, chave);
    return valor.isEmpty() ? -1 : valor.toLong();
}

// A run of the test `teste` of this suite as a child in a folder of its own
// under `base`, cut at its file event `corteEm` (0: none), killed
// (`crash`) or by a power loss that undoes unsynced folder changes.
dbtest::CutRun CorridaDeCorte(
    const QTemporaryDir &base, const char *teste, long corteEm, bool crash)
{
    dbtest::CutRun c;
    c.program = QCoreApplication::applicationFilePath();
    c.arguments = QStringList {QStringLiteral("--gtest_filter=SaleRecord.") + QLatin1String(teste)};
    c.folder = base.filePath(QStringLiteral("corte-%1").arg(corteEm));
    QDir().mkpath(c.folder);
    c.cutAt = corteEm;
    c.crash = crash;
    return c;
}

// What the disk holds under a name, to tell that a start left it as it
// was: its kind, size and time, a link's target and a small file's bytes.
QString Retrato(const QString &caminho)
{
    const QByteArray nome = QFile::encodeName(caminho);
    struct stat info {};
    if (::lstat(nome.constData(), &info) != 0)
        return QStringLiteral("ausente");
    QString r = QStringLiteral("modo %1 tamanho %2 mudado %3.%4")
                    .arg(info.st_mode, 0, 8)
                    .arg(qint64(info.st_size))
                    .arg(qint64(info.st_mtim.tv_sec))
                    .arg(qint64(info.st_mtim.tv_nsec));
    if (S_ISLNK(info.st_mode))
        r += QStringLiteral(" para ") + QFileInfo(caminho).symLinkTarget();
    if (S_ISREG(info.st_mode) && info.st_size < 1024 * 1024) {
        QFile f(caminho);
        if (f.open(QIODevice::ReadOnly))
            r += QStringLiteral(" conteúdo ")
                + QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex();
    }
    return r;
}

} // namespace

// The record is on the disk, saying that the confirmation was asked,
// whenever the programme hears of the sale: a program stopped while the
// programme answers leaves it for the next start.
TEST_F(SaleRecord, TheRecordIsOnDiskWhenTheProgrammeIsAskedToConfirm)
{
    std::mutex guarda;
    QStringList vistos;
    // What the programme's stand-in finds in the records' folder when a
    // request reaches it.
    const auto olha = [&](const QString &operacao) {
        const QDir pastaRegistros(PastaVendasEmConfirmacao());
        const QStringList arquivos
            = pastaRegistros.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
        QString visto = operacao + QStringLiteral(": %1 registro(s)").arg(arquivos.size());
        for (const QString &a : arquivos) {
            QFile f(pastaRegistros.filePath(a));
            const QJsonObject o = f.open(QIODevice::ReadOnly)
                ? QJsonDocument::fromJson(f.readAll()).object()
                : QJsonObject();
            visto += QStringLiteral(", %1 enviada %2")
                         .arg(o.value(QStringLiteral("nuAutorizacao")).toString(),
                             o.value(QStringLiteral("confirmacaoEnviada")).toBool()
                                 ? QStringLiteral("sim")
                                 : QStringLiteral("não"));
        }
        const std::lock_guard<std::mutex> trava(guarda);
        vistos << visto;
    };
    PreAutoriza();
    svc.OnConfirmacaoAutorizacao(FakeReply::Handler([&](const FakeRequest &) {
        olha(QStringLiteral("confirmarAutorizacao"));
        return Autorizacao();
    }));
    svc.OnConfirmacaoRecebimento(FakeReply::Handler([&](const FakeRequest &) {
        olha(QStringLiteral("confirmarRecebimento"));
        return Recebimento();
    }));
    DialogScript script;
    script.Yes().Ok();
    Confirma();
    EXPECT_EQ(script.Texts(), (QStringList {kPergunta, kSucesso}));
    const std::lock_guard<std::mutex> trava(guarda);
    EXPECT_EQ(vistos,
        (QStringList {"confirmarAutorizacao: 1 registro(s), " + kNu + " enviada sim",
            "confirmarRecebimento: 1 registro(s), " + kNu + " enviada sim"}));
    EXPECT_EQ(RegistrosEmConfirmacao(), QStringList());
}

// How the confirmation calls end decides the record: the programme that
// answered (a fault, or a code other than "00R") surely did not confirm
// the sale, nor did it when no connection could be made; rows stored make
// the record needless. A request that reached the programme and lost its
// answer keeps the record, and the message says so.
TEST_F(SaleRecord, RecordStaysOnlyWhenTheProgrammeMayHaveConfirmedTheSale)
{
    struct Caso
    {
        const char *nome;
        std::function<void()> servico;
        QString mensagem; // the message's start after the question
        bool guardado; // the record stays
        int linhas;
    };
    const QString semConexao = QStringLiteral("http://127.0.0.1:1/farmaciapopular-autorizador/"
                                              "services/ServicoSolicitacaoWS");
    const Caso casos[] = {
        {"confirmada e gravada", [] {}, kSucesso, false, 3},
        {"recusada pelo programa", [this] {
             svc.OnConfirmacaoRecebimento(Recebimento(QStringLiteral("01R")));
         },
            QStringLiteral("Ocorreu um Erro na Confirmação da Autorização. Refaça todo o "
                           "Procedimento. Retorno DataSus - Código Retorno: 01R Status: "
                           "Recebimento registrado"),
            false, 0},
        {"falha respondida pelo programa",
            [this] { svc.FailTimes(QStringLiteral("confirmarAutorizacao"), 3); },
            kErroConfirmacao + "Falha simulada 3", false, 0},
        {"sem conexão", [&] { janela->HR1->SetURL(semConexao); },
            kErroConfirmacao + "Não foi possível conectar ao servidor (" + semConexao + ").", false,
            0},
        {"resposta perdida", [this] {
             svc.FailTimes(QStringLiteral("confirmarRecebimento"), 3, FakeReply::Drop());
         },
            kErroConfirmacao + "A conexão com o servidor foi interrompida", true, 0},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        janela->hide();
        janela->HR1->SetURL(svc.Url());
        Dm->TbAutorizacoes->EmptyDataSet();
        Abre();
        PreAutoriza();
        svc.OnConfirmacaoAutorizacao(Autorizacao());
        svc.OnConfirmacaoRecebimento(Recebimento());
        c.servico();
        DialogScript script;
        script.Yes().Ok();
        Confirma();
        ASSERT_EQ(script.Texts().size(), 2);
        const QString mensagem = script.Texts()[1];
        EXPECT_TRUE(mensagem.startsWith(c.mensagem)) << mensagem.toStdString();
        EXPECT_EQ(mensagem.endsWith(kTalvezRecebida), c.guardado) << mensagem.toStdString();
        EXPECT_EQ(Linhas(), c.linhas);
        const QStringList registros = RegistrosEmConfirmacao();
        ASSERT_EQ(registros.size(), c.guardado ? 1 : 0);
        if (!c.guardado)
            continue;
        // The record holds the sale, for the user alone.
        const QString arquivo = pasta.File("VendasEmConfirmacao/" + registros[0]);
        EXPECT_EQ(QFileInfo(arquivo).permissions(),
            QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
        QFile f(arquivo);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QString json = QString::fromUtf8(f.readAll());
        for (const QString &parte : {"\"nuAutorizacao\": \"" + kNu + "\"",
                 "\"cpfPaciente\": \"" + kCpfPaciente + "\"", "\"ean\": \"" + ean2 + "\"",
                 "\"cpfVendedor\": \"" + kCpfVendedor + "\"",
                 QStringLiteral("\"confirmacaoEnviada\": true")})
            EXPECT_TRUE(json.contains(parte)) << parte.toStdString();
        EXPECT_FALSE(json.contains(QStringLiteral("abc123"))); // no seller's password

        // The next start tells of it and keeps it with the sales not stored.
        const QList<FakeRequest> pedidos = svc.Requests(QStringLiteral("confirmarAutorizacao"));
        ASSERT_FALSE(pedidos.isEmpty());
        const QString cupom = pedidos[0].in0.Text("nuCupomFiscal");
        DialogScript inicio;
        inicio.Ok();
        MostraVendasPendentes();
        ASSERT_EQ(NaoGravadas().size(), 1);
        const QString guardado = pasta.File("VendasNaoGravadas/" + NaoGravadas()[0]);
        EXPECT_EQ(inicio.Texts(), QStringList {MensagemDoInicio(cupom, guardado)});
        EXPECT_EQ(RegistrosEmConfirmacao(), QStringList());
        EXPECT_TRUE(RegistroDaVenda(guardado, pasta.Path(), kNu, "Cupom Fiscal: " + cupom));
        QFile g(guardado);
        ASSERT_TRUE(g.open(QIODevice::ReadOnly));
        const QString texto = QString::fromUtf8(g.readAll());
        EXPECT_TRUE(texto.contains(
            " -> VENDA TALVEZ CONFIRMADA NO FARMÁCIA POPULAR E NÃO GRAVADA NO BANCO DE DADOS\r\n"
            "Motivo: o programa foi interrompido durante a confirmação da venda; ela pode ter "
            "sido confirmada no Farmácia Popular\r\n"))
            << texto.toStdString();
        EXPECT_TRUE(texto.endsWith("Comprovante: não recebido\r\n-- fim do registro da autorização "
            + kNu + " --\r\n"));
        EXPECT_TRUE(LinhasDoLog().last().endsWith(
            " -> Venda da autorização " + kNu
            + " interrompida durante a confirmação no Farmácia Popular e não gravada no banco de "
              "dados. Registro da venda guardado em: "
            + guardado));
        // Told once: the next start has nothing to say.
        DialogScript depois;
        MostraVendasPendentes();
        EXPECT_EQ(depois.Texts(), QStringList());
    }
}

// What the start does with each kind of record a stopped program left: a
// sale whose rows were stored goes without a word; a sale the programme
// may have confirmed is told and kept with the sales not stored; a note of
// today whose outcome is unknown is told and stays for the sale's next
// confirmation, one of an earlier day is told and kept with the sales not
// stored.
TEST_F(SaleRecord, StartTellsOfEachRecordLeftBehind)
{
    // A sale stored before the program stopped.
    PreAutoriza();
    svc.OnConfirmacaoAutorizacao(Autorizacao());
    svc.OnConfirmacaoRecebimento(Recebimento());
    {
        DialogScript script;
        script.Yes().Ok();
        Confirma();
        ASSERT_EQ(script.Texts(), (QStringList {kPergunta, kSucesso}));
    }
    RegistroVenda base;
    base.nuAutorizacao = kNu;
    base.documento = QStringLiteral("000001");
    base.cpfPaciente = kCpfPaciente;
    base.nomePaciente = QStringLiteral("Maria da Conceição");
    struct Caso
    {
        const char *nome;
        std::function<void(RegistroVenda &)> prepara;
        std::function<QString(const QString &guardado)> mensagem; // empty: none
        bool fica; // the record stays where it is
        int naoGravadas; // files kept as not stored afterwards
    };
    const Caso casos[] = {
        {"linhas gravadas", [](RegistroVenda &r) { r.confirmacaoEnviada = true; },
            [](const QString &) { return QString(); }, false, 0},
        {"talvez confirmada",
            [](RegistroVenda &r) {
                r.confirmacaoEnviada = true;
                r.nuAutorizacao = QStringLiteral("201400000099999");
                r.documento = QStringLiteral("000009");
            },
            [](const QString &g) {
                return QString(MensagemDoInicio(QStringLiteral("000009"), g))
                    .replace(kNu, QStringLiteral("201400000099999"));
            },
            false, 1},
        // The program may have stopped before the note left: no receipt
        // tells that it did.
        {"NFC-e de hoje sem resultado",
            [](RegistroVenda &r) {
                r.nfce = true;
                r.temNota = true;
                r.nota.numero = QStringLiteral("42");
                r.nota.chave = QString(44, QLatin1Char('4'));
                r.nota.emissao = QDateTime::currentDateTime();
            },
            [](const QString &) {
                return "A NFC-e nº 42 da venda ao paciente Maria da Conceição pode ter sido "
                       "enviada à SEFAZ, mas o resultado do envio não é conhecido: não se sabe se "
                       "a nota foi autorizada.\r\nChave de acesso: "
                    + QString(44, QLatin1Char('4'))
                    + "\r\nAo confirmar novamente essa venda hoje (mesmo paciente e mesmos "
                      "itens), a situação da NFC-e será consultada antes que outra nota seja "
                      "emitida.";
            },
            true, 0},
        {"NFC-e de outro dia sem resultado",
            [](RegistroVenda &r) {
                r.nfce = true;
                r.temNota = true;
                r.nota.numero = QStringLiteral("42");
                r.nota.chave = QString(44, QLatin1Char('4'));
                r.nota.emissao = QDateTime(QDate(2024, 12, 31), QTime(23, 59));
            },
            [](const QString &g) {
                return "A NFC-e nº 42 da venda ao paciente Maria da Conceição pode ter sido "
                       "enviada à SEFAZ, mas o resultado do envio não é conhecido: não se sabe se "
                       "a nota foi autorizada.\r\nChave de acesso: "
                    + QString(44, QLatin1Char('4'))
                    + "\r\nA nota é de 31/12/2024 e não será mais consultada ao confirmar uma "
                      "venda: consulte a sua situação na SEFAZ pela chave de acesso antes de "
                      "refazer a venda.\r\nO registro da venda (autorização, paciente, itens e "
                      "vendedor) foi guardado em: "
                    + g;
            },
            false, 1},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        for (const QString &f : NaoGravadas())
            QFile::remove(pasta.File("VendasNaoGravadas/" + f));
        RegistroVenda r = base;
        c.prepara(r);
        GravaRegistroVenda(r);
        r.trava.reset(); // as when the program that wrote it stopped
        DialogScript script;
        const QString esperada = c.mensagem(QString());
        if (!esperada.isEmpty())
            script.Ok();
        MostraVendasPendentes();
        ASSERT_EQ(NaoGravadas().size(), c.naoGravadas);
        const QString guardado = c.naoGravadas ? pasta.File("VendasNaoGravadas/" + NaoGravadas()[0])
                                               : QString();
        EXPECT_EQ(script.Texts(),
            esperada.isEmpty() ? QStringList() : QStringList {c.mensagem(guardado)});
        EXPECT_EQ(QFileInfo::exists(r.arquivo), c.fica);
        QFile::remove(r.arquivo);
    }
}

// A record that cannot be read may still hold a confirmed sale: it is told
// of and kept, never taken for an empty one and removed.
TEST_F(SaleRecord, ARecordThatCannotBeReadIsToldOfAndKept)
{
    QDir().mkpath(PastaVendasEmConfirmacao());
    const QString arquivo = QDir(PastaVendasEmConfirmacao()).filePath(QStringLiteral("x.json"));
    const struct
    {
        const char *nome;
        QByteArray conteudo;
        QString motivo;
    } casos[] = {
        {"cut short", QByteArray("{\"nuAutorizacao\": \"2014"),
            QStringLiteral("o conteúdo não é um JSON válido a partir da posição 24 (detalhe "
                           "técnico: string não terminada)")},
        {"not an object", QByteArray("[1, 2]"),
            QStringLiteral("o conteúdo não é um registro de venda")},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.nome);
        QFile f(arquivo);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.conteudo);
        f.close();
        DialogScript script;
        script.Ok();
        MostraVendasPendentes();
        EXPECT_EQ(script.Texts(),
            QStringList {QStringLiteral("O registro de uma venda em confirmação, \"%1\", não pôde "
                                        "ser lido (%2). Ele foi mantido: pode ser de uma venda "
                                        "confirmada no Farmácia Popular e não gravada.")
                             .arg(QDir::toNativeSeparators(arquivo), c.motivo)});
        EXPECT_TRUE(QFileInfo::exists(arquivo));
        EXPECT_TRUE(NaoGravadas().isEmpty());
    }
    QFile::remove(arquivo);
}

// What stands in the records' folder under a record's name and is not a
// record the program can read whole: a link (to an endless device), a
// pipe, a folder, a file far too big, a record whose keys are not the
// program's or of other kinds. The start reads none of it beyond a
// record's size, waits on none, tells of each and leaves it as it was: it
// may be what is left of a confirmed sale.
TEST_F(SaleRecord, OddEntriesOfTheRecordsFolderAreToldOfAndLeftAsTheyWere)
{
    // A whole record of a sale, as the program writes it, and its note.
    RegistroVenda modelo;
    modelo.nuAutorizacao = kNu;
    modelo.documento = QStringLiteral("000001");
    modelo.data = QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9));
    modelo.cpfPaciente = kCpfPaciente;
    modelo.nomePaciente = QStringLiteral("Maria da Conceição");
    modelo.dataReceita = QDate(2024, 5, 1);
    modelo.itens = {ItemRegistrado {ean1, QStringLiteral("DIPIRONA"), QStringLiteral("2"),
                        QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("10.0000"),
                        QStringLiteral("18.0000"), QStringLiteral("2.0000")},
        ItemRegistrado {ean2, QString(), QStringLiteral("1"), QStringLiteral("3"),
            QStringLiteral("1"), QStringLiteral("25.5000"), QStringLiteral("12.3456"),
            QStringLiteral("0.0001")}};
    modelo.confirmacaoEnviada = true;
    modelo.temNota = true;
    modelo.nota.numero = QStringLiteral("42");
    modelo.nota.chave = QString(44, QLatin1Char('4'));
    modelo.nota.emissao = modelo.data;
    modelo.nota.codigoNumerico = 12345678;
    modelo.nota.versao = QStringLiteral("4.00");
    modelo.nota.xmlAssinado = "<NFe/>";
    GravaRegistroVenda(modelo);
    QFile escrito(modelo.arquivo);
    ASSERT_TRUE(escrito.open(QIODevice::ReadOnly));
    const QJsonObject comNota = QJsonDocument::fromJson(escrito.readAll()).object();
    escrito.close();
    QFile::remove(modelo.arquivo);
    modelo.trava.reset();
    ASSERT_TRUE(comNota.value(QStringLiteral("nota")).isObject());
    QJsonObject semNota = comNota;
    semNota.remove(QStringLiteral("nota"));
    semNota.insert(QStringLiteral("confirmacaoEnviada"), false);

    const auto json = [](const QJsonValue &v) {
        return [v](const QString &caminho) {
            QFile f(caminho);
            if (!f.open(QIODevice::WriteOnly))
                return false;
            return f.write(v.isArray() ? QJsonDocument(v.toArray()).toJson()
                                       : QJsonDocument(v.toObject()).toJson())
                > 0;
        };
    };
    // The record with key `chave` of the object at `onde` ("" the record,
    // "nota", or "itens/<n>") given `valor`, or taken out when undefined.
    const auto com = [&](QJsonObject base, const QString &onde, const QString &chave,
                         const QJsonValue &valor) {
        const auto muda = [&](QJsonObject o) {
            if (valor.isUndefined())
                o.remove(chave);
            else
                o.insert(chave, valor);
            return o;
        };
        if (onde.isEmpty())
            return muda(base);
        if (onde == QStringLiteral("nota")) {
            base.insert(onde, muda(base.value(onde).toObject()));
            return base;
        }
        QJsonArray itens = base.value(QStringLiteral("itens")).toArray();
        const int n = onde.section(QLatin1Char('/'), 1).toInt();
        itens[n] = muda(itens[n].toObject());
        base.insert(QStringLiteral("itens"), itens);
        return base;
    };
    QJsonObject umaLetra = semNota;
    umaLetra.remove(QStringLiteral("confirmacaoEnviada"));
    umaLetra.insert(QStringLiteral("confirmacaoEnviado"), true);

    const struct
    {
        const char *nome;
        std::function<bool(const QString &)> cria;
        QString motivo;
    } casos[] = {
        {"link to an endless device",
            [](const QString &c) { return QFile::link(QStringLiteral("/dev/zero"), c); },
            QStringLiteral("é um link simbólico, e não um arquivo comum")},
        {"link to a record",
            [this](const QString &c) {
                return QFile::link(pasta.File(QStringLiteral("fora.json")), c);
            },
            QStringLiteral("é um link simbólico, e não um arquivo comum")},
        {"pipe",
            [](const QString &c) { return ::mkfifo(QFile::encodeName(c).constData(), 0600) == 0; },
            QStringLiteral("é um pipe (FIFO), e não um arquivo comum")},
        {"folder", [](const QString &c) { return QDir().mkdir(c); },
            QStringLiteral("é uma pasta, e não um arquivo")},
        {"100 MiB",
            [](const QString &c) {
                QFile f(c);
                return f.open(QIODevice::WriteOnly) && f.resize(100 * 1024 * 1024);
            },
            QStringLiteral("tem 104857600 bytes, mais do que os 16777216 que um registro de venda "
                           "pode ter")},
        {"one letter of a key changed", json(umaLetra),
            QStringLiteral("falta o campo \"confirmacaoEnviada\"")},
        {"an array", json(QJsonArray {semNota}),
            QStringLiteral("o conteúdo não é um registro de venda")},
        {"a text for yes or no", json(com(semNota, {}, "nfce", QStringLiteral("N"))),
            QStringLiteral("o campo \"nfce\" deveria ser verdadeiro ou falso")},
        {"a number for a text", json(com(semNota, {}, "cpfPaciente", 12345678901.0)),
            QStringLiteral("o campo \"cpfPaciente\" deveria ser um texto")},
        {"a date that is none", json(com(semNota, {}, "dataReceita", QStringLiteral("ontem"))),
            QStringLiteral("o campo \"dataReceita\" não é uma data válida")},
        {"items not a list", json(com(semNota, {}, "itens", QJsonObject())),
            QStringLiteral("o campo \"itens\" deveria ser uma lista")},
        {"an item not an object",
            json(com(semNota, {}, "itens", QJsonArray {QStringLiteral("x")})),
            QStringLiteral("o item 1 da venda deveria ser um objeto")},
        {"an item's key missing", json(com(semNota, "itens/1", "valorMS", QJsonValue::Undefined)),
            QStringLiteral("falta o campo \"valorMS\" do item 2")},
        {"an item's number", json(com(semNota, "itens/1", "ean", 7891000001023.0)),
            QStringLiteral("o campo \"ean\" do item 2 deveria ser um texto")},
        {"the note not an object", json(com(semNota, {}, "nota", QStringLiteral("42"))),
            QStringLiteral("o campo \"nota\" deveria ser um objeto")},
        {"the note's key missing",
            json(com(comNota, "nota", "xmlAssinado", QJsonValue::Undefined)),
            QStringLiteral("falta o campo \"xmlAssinado\" da nota")},
        {"the note's number a text",
            json(com(comNota, "nota", "codigoNumerico", QStringLiteral("12345678"))),
            QStringLiteral("o campo \"codigoNumerico\" da nota deveria ser um número inteiro")},
        {"the note's number a fraction", json(com(comNota, "nota", "codigoNumerico", 1.5)),
            QStringLiteral("o campo \"codigoNumerico\" da nota deveria ser um número inteiro")},
        {"the note's receipt a number", json(com(comNota, "nota", "recibo", 431000000000042.0)),
            QStringLiteral("o campo \"recibo\" da nota deveria ser um texto")},
    };

    // A record outside the folder, for the link to it.
    {
        QFile fora(pasta.File(QStringLiteral("fora.json")));
        ASSERT_TRUE(fora.open(QIODevice::WriteOnly));
        fora.write(QJsonDocument(semNota).toJson());
    }
    const QDir registros(PastaVendasEmConfirmacao());
    ASSERT_TRUE(QDir().mkpath(registros.path()));
    QStringList caminhos, retratos, esperadas;
    int n = 0;
    for (const auto &c : casos) {
        const QString caminho = registros.filePath(
            QStringLiteral("Venda-%1-%2.json").arg(++n, 2, 10, QLatin1Char('0'))
                .arg(QString::fromUtf8(c.nome))
                .replace(QLatin1Char(' '), QLatin1Char('_')));
        ASSERT_TRUE(c.cria(caminho)) << c.nome;
        caminhos << caminho;
        retratos << Retrato(caminho);
        esperadas << QStringLiteral("O registro de uma venda em confirmação, \"%1\", não pôde ser "
                                    "lido (%2). Ele foi mantido: pode ser de uma venda confirmada "
                                    "no Farmácia Popular e não gravada.")
                         .arg(QDir::toNativeSeparators(caminho), c.motivo);
    }

    // Twice: what is kept is told of at every start.
    for (int inicio = 1; inicio <= 2; ++inicio) {
        SCOPED_TRACE(inicio);
        DialogScript script;
        for (int i = 0; i < n; ++i)
            script.Ok();
        MostraVendasPendentes();
        const QStringList textos = script.Texts();
        for (int i = 0; i < n; ++i) {
            SCOPED_TRACE(casos[i].nome);
            EXPECT_EQ(textos.value(i), esperadas[i]);
            EXPECT_EQ(Retrato(caminhos[i]), retratos[i]);
        }
        EXPECT_EQ(textos.size(), n);
        EXPECT_TRUE(NaoGravadas().isEmpty());
    }
    for (const QString &c : caminhos)
        if (!QFile::remove(c))
            QDir(c).removeRecursively();
}

// A record written by a later version of the program may carry keys this
// one does not know, in the sale or in its note: they are left alone, and
// the record is read as any other.
TEST_F(SaleRecord, KeysTheProgramDoesNotKnowLeaveTheRecordReadable)
{
    RegistroVenda r;
    r.nuAutorizacao = kNu;
    r.documento = QStringLiteral("000001");
    r.cpfPaciente = kCpfPaciente;
    r.nomePaciente = QStringLiteral("Maria da Conceição");
    r.nfce = true;
    const auto acrescenta = [](const QString &arquivo, bool naNota) {
        QFile f(arquivo);
        if (!f.open(QIODevice::ReadOnly))
            return false;
        QJsonObject o = QJsonDocument::fromJson(f.readAll()).object();
        f.close();
        o.insert(QStringLiteral("origem"), QStringLiteral("caixa 2"));
        if (naNota) {
            QJsonObject nota = o.value(QStringLiteral("nota")).toObject();
            nota.insert(QStringLiteral("recibo"), QStringLiteral("123456789012345"));
            nota.insert(QStringLiteral("extras"), QJsonArray {1, QStringLiteral("a")});
            o.insert(QStringLiteral("nota"), nota);
        }
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate)
            && f.write(QJsonDocument(o).toJson()) > 0;
    };

    // Neither sent nor with a note: nothing to keep, gone without a word.
    {
        RegistroVenda vazio = r;
        GravaRegistroVenda(vazio);
        vazio.trava.reset();
        ASSERT_TRUE(acrescenta(vazio.arquivo, false));
        DialogScript script;
        MostraVendasPendentes();
        EXPECT_EQ(script.Texts(), QStringList());
        EXPECT_FALSE(QFileInfo::exists(vazio.arquivo));
    }
    // A note whose outcome is unknown: told of, kept, and found for the
    // sale's next confirmation.
    RegistroVenda comNota = r;
    comNota.temNota = true;
    comNota.nota.numero = QStringLiteral("42");
    comNota.nota.chave = QString(44, QLatin1Char('4'));
    comNota.nota.versao = QStringLiteral("4.00");
    comNota.nota.emissao = QDateTime::currentDateTime();
    GravaRegistroVenda(comNota);
    comNota.trava.reset();
    ASSERT_TRUE(acrescenta(comNota.arquivo, true));
    DialogScript script;
    script.Ok();
    MostraVendasPendentes();
    EXPECT_EQ(script.Texts(),
        QStringList {"A NFC-e nº 42 da venda ao paciente Maria da Conceição foi enviada à "
                     "SEFAZ, mas o resultado do envio não é conhecido: não se sabe se a nota foi "
                     "autorizada.\r\nChave de acesso: "
            + QString(44, QLatin1Char('4'))
            + "\r\nRecibo do lote: 123456789012345\r\nAo confirmar novamente essa venda hoje "
              "(mesmo paciente e mesmos itens), a situação da NFC-e será consultada antes que "
              "outra nota seja emitida."});
    EXPECT_TRUE(QFileInfo::exists(comNota.arquivo));
    EXPECT_EQ(RegistroComNotaDaVenda(kCpfPaciente, {}).arquivo, comNota.arquivo);
    QFile::remove(comNota.arquivo);
}

// Another copy of the program, running on the same folder, is confirming a
// sale: its record is that copy's, and a copy starting meanwhile neither
// tells of it nor takes it away. Once that copy has stopped, the next start
// does.
TEST_F(SaleRecord, RecordOfAnotherRunningCopyIsLeftAlone)
{
    RegistroVenda r;
    r.nuAutorizacao = kNu;
    r.documento = QStringLiteral("000001");
    r.cpfPaciente = kCpfPaciente;
    r.nomePaciente = QStringLiteral("Maria da Conceição");
    r.confirmacaoEnviada = true;
    GravaRegistroVenda(r);
    const QString arquivo = r.arquivo;
    r.trava.reset();

    // The other copy's hold, by another process.
    QProcess outra;
    outra.start(QStringLiteral("sh"),
        {QStringLiteral("-c"),
            QStringLiteral("exec 9>>\"$1\" && flock -x 9 && echo tomada && exec sleep 60"),
            QStringLiteral("sh"), arquivo + QStringLiteral(".trava")});
    ASSERT_TRUE(outra.waitForReadyRead(30000));
    ASSERT_EQ(outra.readLine().trimmed(), QByteArray("tomada"));
    {
        DialogScript script;
        MostraVendasPendentes();
        EXPECT_EQ(script.Texts(), QStringList());
        EXPECT_TRUE(QFileInfo::exists(arquivo));
        EXPECT_EQ(NaoGravadas(), QStringList());
    }
    outra.kill();
    outra.waitForFinished();

    DialogScript script;
    script.Ok();
    MostraVendasPendentes();
    ASSERT_EQ(NaoGravadas().size(), 1);
    EXPECT_EQ(script.Texts(),
        QStringList {
            MensagemDoInicio("000001", pasta.File("VendasNaoGravadas/" + NaoGravadas()[0]))});
    EXPECT_FALSE(QFileInfo::exists(arquivo));
    EXPECT_FALSE(QFileInfo::exists(arquivo + QStringLiteral(".trava")));
}

// The sale cut by the crash layer at each of its file events, from the
// press of Confirm to its end: when the programme had answered "00R"
// before the cut, the sale's three rows are in the tables or its record
// is, and the next start tells of it and keeps it with the sales not
// stored; rows are never half there.
TEST_F(SaleRecord, ACutAtAnyFileEventOfTheSaleLeavesTheRowsOrTheRecord)
{
    if (qEnvironmentVariableIsSet("TRAMELA_POWERCUT_DIR")) {
        VendeSobOCorte();
        return;
    }
    // This test's tables and windows are not needed: each run is checked
    // on its own folder.
    CounterTest::TearDown();

    struct Relato
    {
        QString pasta;
        long inicio = -1, confirmacao = -1, resposta = -1, fim = -1;
    };
    const auto le = [](const dbtest::CutRun &c) {
        return Relato {ValorDoRelato(c, QStringLiteral("pasta")),
            NumeroDoRelato(c, QStringLiteral("inicio")),
            NumeroDoRelato(c, QStringLiteral("confirmacao")),
            NumeroDoRelato(c, QStringLiteral("00R")), NumeroDoRelato(c, QStringLiteral("fim"))};
    };
    QTemporaryDir base;
    const auto corrida = [&](long corteEm) {
        return CorridaDeCorte(
            base, "ACutAtAnyFileEventOfTheSaleLeavesTheRowsOrTheRecord", corteEm, true);
    };

    // A run without a cut counts the events and shows the sale whole.
    std::vector<dbtest::CutRun> contagem {corrida(0)};
    dbtest::RunCuts(contagem);
    ASSERT_EQ(contagem[0].error, QString());
    const Relato inteiro = le(contagem[0]);
    ASSERT_GT(inteiro.inicio, 0) << contagem[0].lines.join('\n').toStdString();
    ASSERT_GT(inteiro.resposta, inteiro.inicio);
    ASSERT_GT(inteiro.fim, inteiro.resposta);

    std::vector<dbtest::CutRun> cortes;
    for (long e = inteiro.inicio + 1; e <= inteiro.fim; ++e)
        cortes.push_back(corrida(e));
    dbtest::RunCuts(cortes);

    int depoisDoR = 0, comLinhas = 0, comRegistro = 0;
    for (const dbtest::CutRun &c : cortes) {
        SCOPED_TRACE(QStringLiteral("corte no evento %1").arg(c.cutAt).toStdString());
        ASSERT_EQ(c.error, QString());
        const Relato r = le(c);
        // Every run is the same up to its cut.
        ASSERT_EQ(r.inicio, inteiro.inicio);
        ASSERT_FALSE(r.pasta.isEmpty());
        EXPECT_EQ(r.fim, -1); // cut before the end

        // The next start, on the run's folder.
        sys::SetProgramFolder(r.pasta);
        dm = std::make_unique<TDm>();
        const int linhas = Linhas();
        const QStringList registros
            = QDir(r.pasta + "/VendasEmConfirmacao").entryList({QStringLiteral("*.json")}, QDir::Files);
        EXPECT_TRUE(linhas == 0 || linhas == 3) << linhas;
        if (r.resposta >= 0) {
            ++depoisDoR;
            EXPECT_TRUE(linhas == 3 || registros.size() == 1)
                << "programme answered 00R, " << linhas << " rows, " << registros.size()
                << " records";
        }
        if (r.confirmacao < 0) {
            EXPECT_EQ(linhas, 0);
        }
        comLinhas += linhas == 3 ? 1 : 0;
        const bool contar = linhas != 3 && registros.size() == 1;
        comRegistro += contar ? 1 : 0;
        DialogScript script;
        if (contar)
            script.Ok();
        MostraVendasPendentes();
        const QStringList naoGravadas
            = QDir(r.pasta + "/VendasNaoGravadas").entryList(QDir::Files);
        if (contar) {
            ASSERT_EQ(naoGravadas.size(), 1);
            const QString guardado = r.pasta + "/VendasNaoGravadas/" + naoGravadas[0];
            EXPECT_EQ(script.Texts(), QStringList {MensagemDoInicio("000001", guardado)});
            EXPECT_TRUE(RegistroDaVenda(guardado, r.pasta, kNu, "Cupom Fiscal: 000001"));
        } else {
            EXPECT_EQ(script.Texts(), QStringList());
            EXPECT_EQ(naoGravadas, QStringList());
        }
        // The record is done with either way.
        EXPECT_EQ(QDir(r.pasta + "/VendasEmConfirmacao").entryList({QStringLiteral("*.json")}, QDir::Files),
            QStringList());
        dm.reset();
        sys::SetProgramFolder(pasta.Path());
    }
    // The cuts fell on both sides of the commit after the programme's answer.
    EXPECT_GT(depoisDoR, 0);
    EXPECT_GT(comLinhas, 0);
    EXPECT_GT(comRegistro, 0);
}

// A sale the programme refused ("01R") is surely not confirmed: its record
// is removed, and the removal reaches the disk. A power cut that drops
// every change of a folder not yet synced, coming just after the removal,
// leaves a next start with nothing to tell.
TEST_F(SaleRecord, ARefusedSaleCutByAPowerLossAfterItsRecordIsRemovedStartsClean)
{
    if (qEnvironmentVariableIsSet("TRAMELA_POWERCUT_DIR")) {
        VendeRecusadaSobOCorte();
        return;
    }
    CounterTest::TearDown();
    QTemporaryDir base;
    // A power loss: unsynced folder changes are undone.
    const auto corrida = [&](long corteEm) {
        return CorridaDeCorte(
            base, "ARefusedSaleCutByAPowerLossAfterItsRecordIsRemovedStartsClean", corteEm, false);
    };
    // A run without a cut counts the events up to the end of the
    // confirmation; the cut comes at the next one.
    std::vector<dbtest::CutRun> contagem {corrida(0)};
    dbtest::RunCuts(contagem);
    ASSERT_EQ(contagem[0].error, QString());
    const long fim = ValorDoRelato(contagem[0], QStringLiteral("fim")).toLong();
    ASSERT_GT(fim, 0) << contagem[0].lines.join('\n').toStdString();

    std::vector<dbtest::CutRun> corte {corrida(fim + 1)};
    dbtest::RunCuts(corte);
    ASSERT_EQ(corte[0].error, QString());
    ASSERT_EQ(ValorDoRelato(corte[0], QStringLiteral("fim")).toLong(), fim);
    const QString pastaDoCorte = ValorDoRelato(corte[0], QStringLiteral("pasta"));
    ASSERT_FALSE(pastaDoCorte.isEmpty());

    // The next start, on the cut run's folder.
    sys::SetProgramFolder(pastaDoCorte);
    dm = std::make_unique<TDm>();
    {
        DialogScript script;
        MostraVendasPendentes();
        EXPECT_EQ(script.Texts(), QStringList());
    }
    EXPECT_EQ(QDir(pastaDoCorte + "/VendasEmConfirmacao")
                  .entryList({QStringLiteral("*.json")}, QDir::Files),
        QStringList());
    EXPECT_EQ(QDir(pastaDoCorte + "/VendasNaoGravadas").entryList(QDir::Files), QStringList());
    dm.reset();
    sys::SetProgramFolder(pasta.Path());
}
