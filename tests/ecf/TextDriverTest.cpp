// The text printer on real files: the whole sale against a golden file,
// the printer's memory across activations and days, refusals that leave
// the paper and the memory untouched, and the port's failures.
#include "tests/ecf/EcfTestSupport.h"
#include "tests/ecf/VendaCompleta.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace ecf_test;

namespace {

// Each test gets a fresh component on a text printer. The paper and memory files live in a
// temporary program folder, and a hand-moved clock drives the date.
class TextDriver : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A full path, so CaminhoPorta uses it unchanged.
        porta = pasta.File(QStringLiteral("CUPOM.TXT"));
        // Set before the first activation, since the factory builds the driver then.
        UsaRelogio(ecf, relogio);
        ecf.SetModelo(ecf::ecfNaoFiscal);
        ecf.SetPorta(porta);
    }

    // The paper printed so far. It is empty when the file does not exist.
    QByteArray Impresso() const { return LeArquivo(porta); }
    // The printer's memory, kept in the program folder beside the paper.
    QByteArray Memoria() const
    {
        return LeArquivo(pasta.File(QStringLiteral("ECFNaoFiscal.json")));
    }

    // Sells one item of `valor` and closes the coupon paid with form 01.
    void CupomSimples(double valor)
    {
        // The order is required: open, sell, subtotal, pay, close. Paying before the subtotal is
        // refused (see RefusedCommandsLeavePaperAndMemoryUntouched).
        ecf.AbreCupom();
        ecf.VendeItem(QStringLiteral("1"), QStringLiteral("ITEM"), QStringLiteral("FF"), 1, valor);
        ecf.SubtotalizaCupom();
        ecf.EfetuaPagamento(QStringLiteral("01"), valor);
        ecf.FechaCupom();
    }

    testing_support::TempProgramFolder pasta;
    std::shared_ptr<Relogio> relogio = std::make_shared<Relogio>();
    ecf::TECF ecf;
    QString porta;
};

// Holds an exclusive lock on a file the way a second program would.
bool PortaLivre(const QString &path)
{
    // Same check as the window tests. A missing file counts as free, and a granted non-blocking
    // exclusive flock means nobody else holds the file.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd < 0)
        return true;
    const bool livre = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return livre;
}

} // namespace

TEST_F(TextDriver, WholeSalePrintsTheGoldenCoupon)
{
    ProgramaFormaDaVenda(ecf);
    const QString coo = VendaCompleta(ecf);
    // The first coupon of a new memory is numbered 000001.
    EXPECT_EQ(coo, QStringLiteral("000001"));

    // Read before any rewrite, so with TRAMELA_UPDATE_GOLDEN set the comparison below still uses
    // the contents read here.
    const QByteArray golden = LeArquivo(Golden(QStringLiteral("venda_completa.txt")));
    // With the variable set, the file is overwritten with this run's paper.
    if (qEnvironmentVariableIsSet("TRAMELA_UPDATE_GOLDEN")) {
        QFile f(Golden(QStringLiteral("venda_completa.txt")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(Impresso());
    }
    ASSERT_FALSE(golden.isEmpty()) << "golden file missing";
    // Byte for byte: the golden file is in the printer's code page.
    EXPECT_EQ(Impresso().toStdString(), golden.toStdString());
    // The sale leaves the paper file unlocked.
    EXPECT_TRUE(PortaLivre(porta));
}

TEST_F(TextDriver, AFileReceivesTheTextInWindows1252)
{
    ecf.Ativar();
    ecf.ProgramaRelatoriosGerenciais(QStringLiteral("GERAL"));
    ecf.AbreRelatorioGerencial(1);
    // Contains ç, õ, ã and an em dash, characters that differ between Windows-1252 and UTF-8.
    ecf.LinhaRelatorioGerencial(QStringLiteral("Reduções: 2 — São João"));
    ecf.FechaRelatorio();
    ecf.Desativar();
    const QByteArray papel = Impresso();
    // ç õ ã in Windows-1252, the dash as 0x97; UTF-8 would give c3 a7 ...
    EXPECT_TRUE(papel.contains(QByteArray("Redu\xe7\xf5" "es: 2 \x97 S\xe3o Jo\xe3o\n")))
        << papel.toHex(' ').toStdString();
    // No UTF-8 sequence for ç may reach the paper.
    EXPECT_FALSE(papel.contains(QByteArray("\xc3\xa7")));
}

// A line longer than the layout's columns is cut there (at the last blank
// that fits, else at the column) and goes on in the next line; digits lie
// on both sides of every cut, so a cut one column off shows.
TEST_F(TextDriver, LongLinesGoOnInTheNextLineAtTheLayoutsColumns)
{
    const QString d = QStringLiteral("0123456789");
    // Sixty digits, in which the character at index i is i % 10. A cut at the wrong column
    // therefore shows as a different digit.
    const QString sessenta = d + d + d + d + d + d;
    const struct
    {
        int colunas;
        QString linha;
        QStringList impressas;
    } casos[] = {
        {48, sessenta, {sessenta.left(48), sessenta.mid(48)}},
        {48, sessenta.left(49), {sessenta.left(48), sessenta.mid(48, 1)}},
        {48, sessenta.left(48), {sessenta.left(48)}},
        {48, sessenta.left(40) + QStringLiteral(" ") + sessenta.left(15),
            {sessenta.left(40), sessenta.left(15)}},
        {40, sessenta, {sessenta.left(40), sessenta.mid(40)}},
    };
    // The default layout must contain "Colunas=48"; only that entry is replaced per case.
    const QStringList padrao = ecf.MemoParams();
    ASSERT_TRUE(padrao.contains(QStringLiteral("Colunas=48")));
    for (const auto &c : casos) {
        SCOPED_TRACE(c.linha.toStdString() + " in " + std::to_string(c.colunas));
        QStringList params = padrao;
        params.replaceInStrings(
            QStringLiteral("Colunas=48"), QStringLiteral("Colunas=%1").arg(c.colunas));
        ecf.SetMemoParams(params);
        // Each case starts from an empty paper file, so contains() sees only its own report.
        QFile::remove(porta);
        ecf.Ativar();
        // The memory persists across activations, so GERAL is programmed only in the first case.
        if (!ecf.AchaRGDescricao(QStringLiteral("GERAL")))
            ecf.ProgramaRelatoriosGerenciais(QStringLiteral("GERAL"));
        ecf.AbreRelatorioGerencial(1);
        // The "<" and ">" lines bracket the wrapped text, so the expectation catches missing and
        // extra lines alike.
        ecf.LinhaRelatorioGerencial(QStringLiteral("<"));
        ecf.LinhaRelatorioGerencial(c.linha);
        ecf.LinhaRelatorioGerencial(QStringLiteral(">"));
        ecf.FechaRelatorio();
        ecf.Desativar();
        const QString papel = QString::fromLatin1(Impresso());
        const QString esperado = QStringLiteral("\n<\n") + c.impressas.join(QLatin1Char('\n'))
            + QStringLiteral("\n>\n");
        EXPECT_TRUE(papel.contains(esperado)) << papel.toStdString();
    }
}

TEST_F(TextDriver, MemorySurvivesReactivationAndANewComponent)
{
    ecf.Ativar();
    ecf.AbreCupom();
    ecf.VendeItem(QStringLiteral("1"), QStringLiteral("ITEM"), QStringLiteral("FF"), 1, 2.5);
    // Deactivation leaves the coupon open in the memory file.
    ecf.Desativar();

    // Another component (the next program run) finds the coupon still open.
    ecf::TECF outro;
    // A second component with the same clock and port reads the same memory.
    UsaRelogio(outro, relogio);
    outro.SetPorta(porta);
    outro.Ativar();
    EXPECT_EQ(outro.Estado(), ecf::estVenda);
    EXPECT_EQ(outro.NumCupom(), QStringLiteral("000001"));
    // A coupon already open blocks a new one.
    EXPECT_THROW(outro.AbreCupom(), ecf::EECFEstado);
    outro.CancelaCupom();
    EXPECT_EQ(outro.Estado(), ecf::estLivre);
    outro.AbreCupom();
    // Numbering goes on from the memory: the cancelled 000001 is followed by 000002.
    EXPECT_EQ(outro.NumCupom(), QStringLiteral("000002"));
}

// Each refused command prints nothing and changes nothing in the memory.
TEST_F(TextDriver, RefusedCommandsLeavePaperAndMemoryUntouched)
{
    ProgramaFormaDaVenda(ecf);
    ecf.Ativar();
    // After this call the last coupon is 000001, paid in full with slot 01.
    CupomSimples(3); // coupon 000001, paid with 01 (no linked coupons)

    struct Caso
    {
        const char *nome;
        // When null the command runs on a free printer.
        std::function<void(ecf::TECF &)> preparo; // brings the printer to the state
        std::function<void(ecf::TECF &)> comando;
        const char *trecho; // part of the message
    };
    const auto abre = [](ecf::TECF &e) { e.AbreCupom(); };
    const auto vende = [](ecf::TECF &e) {
        e.AbreCupom();
        e.VendeItem(QStringLiteral("1"), QStringLiteral("ITEM"), QStringLiteral("FF"), 1, 10);
    };
    // In "close an unpaid coupon", 10,00 is sold and 4,00 paid, so the message must name the
    // missing 6,00.
    const std::vector<Caso> casos = {
        {"linked coupon on a form that refuses it", nullptr,
            [](ecf::TECF &e) {
                e.AbreCupomVinculado(QStringLiteral("000001"), QStringLiteral("01"), 3);
            },
            "não permite cupom vinculado"},
        {"linked coupon on a form the coupon was not paid with", nullptr,
            [](ecf::TECF &e) {
                e.AbreCupomVinculado(QStringLiteral("000001"), QStringLiteral("02"), 3);
            },
            "não foi pago com a forma 02"},
        {"linked coupon to an older coupon", nullptr,
            [](ecf::TECF &e) {
                e.AbreCupomVinculado(QStringLiteral("000000"), QStringLiteral("01"), 3);
            },
            "só o último cupom"},
        {"sell with no coupon", nullptr,
            [](ecf::TECF &e) {
                e.VendeItem(QStringLiteral("1"), QStringLiteral("X"), QStringLiteral("FF"), 1, 1);
            },
            "não há cupom aberto"},
        {"open a second coupon", abre, [](ecf::TECF &e) { e.AbreCupom(); }, "há um cupom aberto"},
        {"item without value", abre,
            [](ecf::TECF &e) {
                e.VendeItem(QStringLiteral("1"), QStringLiteral("X"), QStringLiteral("FF"), 1, 0);
            },
            "Valor unitário inválido"},
        {"subtotal of an empty coupon", abre, [](ecf::TECF &e) { e.SubtotalizaCupom(); },
            "sem itens"},
        {"payment before subtotal", vende,
            [](ecf::TECF &e) { e.EfetuaPagamento(QStringLiteral("01"), 10); }, "Subtotalize"},
        {"unknown payment form",
            [&](ecf::TECF &e) {
                vende(e);
                e.SubtotalizaCupom();
            },
            [](ecf::TECF &e) { e.EfetuaPagamento(QStringLiteral("07"), 10); },
            "\"07\" não está programada"},
        {"empty payment form",
            [&](ecf::TECF &e) {
                vende(e);
                e.SubtotalizaCupom();
            },
            [](ecf::TECF &e) { e.EfetuaPagamento(QString(), 10); }, "não foi informada"},
        {"close an unpaid coupon",
            [&](ecf::TECF &e) {
                vende(e);
                e.SubtotalizaCupom();
                e.EfetuaPagamento(QStringLiteral("01"), 4);
            },
            [](ecf::TECF &e) { e.FechaCupom(); }, "faltam R$ 6,00"},
        {"linked-coupon line with nothing open", nullptr,
            [](ecf::TECF &e) { e.LinhaCupomVinculado(QStringLiteral("x")); },
            "Não há cupom vinculado aberto"},
        {"report line with nothing open", nullptr,
            [](ecf::TECF &e) { e.LinhaRelatorioGerencial(QStringLiteral("x")); },
            "Não há relatório gerencial"},
        {"report not programmed", nullptr, [](ecf::TECF &e) { e.AbreRelatorioGerencial(5); },
            "05 não está programado"},
        {"X reading with a coupon open", abre, [](ecf::TECF &e) { e.LeituraX(); },
            "há um cupom aberto"},
    };
    for (const Caso &caso : casos) {
        SCOPED_TRACE(caso.nome);
        if (caso.preparo)
            caso.preparo(ecf);
        // Snapshots are taken after the preparation, so only the refused command's effect is
        // compared.
        const QByteArray papel = Impresso();
        const QByteArray memoria = Memoria();
        try {
            caso.comando(ecf);
            // ADD_FAILURE keeps the loop going, so one case does not hide the others.
            ADD_FAILURE() << "no error";
        } catch (const ecf::EECFError &e) {
            EXPECT_TRUE(e.Message().contains(QString::fromUtf8(caso.trecho)))
                << e.Message().toStdString();
        }
        EXPECT_EQ(Impresso(), papel);
        // The memory file must be byte for byte the same after the refusal.
        EXPECT_EQ(Memoria(), memoria);
        // Back to a free printer for the next case.
        if (ecf.Estado() != ecf::estLivre)
            ecf.CancelaCupom();
    }
}

TEST_F(TextDriver, CancellationOfTheLastCouponGoesIntoTheDayTotals)
{
    ecf.Ativar();
    CupomSimples(10);
    CupomSimples(2.5);
    // Coupons of 10,00 and 2,50 were sold; this cancels the 2,50 one.
    ecf.CancelaCupom(); // the last coupon, 000002
    // Only the last coupon can be cancelled, and only once.
    EXPECT_THROW(ecf.CancelaCupom(), ecf::EECFEstado); // nothing left to cancel
    // Only the bytes after this offset belong to the X reading.
    const qint64 antes = Impresso().size();
    ecf.LeituraX();
    const QString x = sys::FromWindows1252(Impresso().mid(antes));
    // 10,00 + 2,50 = 12,50 gross, minus the 2,50 cancellation, gives 10,00 net. All of it was paid
    // with slot 01, and one coupon was cancelled.
    EXPECT_TRUE(x.contains(Linha48(QStringLiteral("VENDA BRUTA"), QStringLiteral("12,50"))))
        << x.toStdString();
    EXPECT_TRUE(x.contains(Linha48(QStringLiteral("CANCELAMENTOS"), QStringLiteral("-2,50"))));
    EXPECT_TRUE(x.contains(Linha48(QStringLiteral("VENDA LÍQUIDA"), QStringLiteral("10,00"))));
    EXPECT_TRUE(x.contains(Linha48(QStringLiteral("01 DINHEIRO"), QStringLiteral("10,00"))));
    EXPECT_TRUE(x.contains(Linha48(QStringLiteral("Cupons cancelados:"), QStringLiteral("1"))));
}

TEST_F(TextDriver, ZReductionAndTheDaysOfTheMovement)
{
    ecf.Ativar();
    CupomSimples(5);
    EXPECT_EQ(ecf.Estado(), ecf::estLivre);

    // The clock moves to the next day while yesterday's sales are still in the memory.
    relogio->ProximoDia(); // yesterday's movement is still open
    EXPECT_EQ(ecf.Estado(), ecf::estRequerZ);
    // Selling is refused until the Z reduction, but the X reading is still allowed.
    EXPECT_THROW(ecf.AbreCupom(), ecf::EECFEstado);
    ecf.LeituraX(); // readings are still allowed
    // A null QDateTime is passed, and the reduction closes the movement of the earlier day.
    ecf.ReducaoZ(QDateTime());
    EXPECT_EQ(ecf.Estado(), ecf::estLivre); // reducing yesterday does not block today
    // After the Z, yesterday's coupon can no longer be cancelled.
    EXPECT_THROW(ecf.CancelaCupom(), ecf::EECFEstado); // the Z closed yesterday's coupon for good

    CupomSimples(1);
    // A Z on the same day as its sales blocks the printer for the rest of that day.
    ecf.ReducaoZ(QDateTime()); // today's Z: the rest of the day is blocked
    EXPECT_EQ(ecf.Estado(), ecf::estBloqueada);
    try {
        ecf.AbreCupom();
        FAIL();
    } catch (const ecf::EECFEstado &e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("bloqueada até amanhã")));
    }
    // A second Z on the blocked day is refused.
    EXPECT_THROW(ecf.ReducaoZ(), ecf::EECFEstado);
    relogio->ProximoDia();
    // The next day frees the printer again.
    EXPECT_EQ(ecf.Estado(), ecf::estLivre);
    ecf.AbreCupom();
}

TEST_F(TextDriver, ZReductionCancelsACouponLeftOpen)
{
    ecf.Ativar();
    ecf.AbreCupom();
    ecf.VendeItem(QStringLiteral("1"), QStringLiteral("ITEM"), QStringLiteral("FF"), 2, 1.5);
    // 2 × 1,50 = 3,00 left open. The Z prints the cancellation and counts −3,00, and the day is
    // then blocked.
    ecf.ReducaoZ();
    const QString papel = sys::FromWindows1252(Impresso());
    EXPECT_TRUE(papel.contains(QStringLiteral("*** CUPOM CANCELADO ***")));
    EXPECT_TRUE(papel.contains(Linha48(QStringLiteral("CANCELAMENTOS"), QStringLiteral("-3,00"))));
    EXPECT_EQ(ecf.Estado(), ecf::estBloqueada);
}

TEST_F(TextDriver, PaymentFormsAndManagerialReportsAreProgrammedIntoFreeSlots)
{
    ecf.Ativar();
    ecf.CarregaFormasPagamento();
    // The text printer has twenty slots, and only 01 (DINHEIRO, no linked coupons) is filled at
    // first.
    ASSERT_EQ(ecf.FormasPagamento().size(), 20);
    EXPECT_EQ(ecf.FormasPagamento()[0].Indice, QStringLiteral("01"));
    EXPECT_EQ(ecf.FormasPagamento()[0].Descricao, QStringLiteral("DINHEIRO"));
    EXPECT_FALSE(ecf.FormasPagamento()[0].PermiteVinculado);
    EXPECT_TRUE(ecf.FormasPagamento()[1].Descricao.isEmpty());

    // With no slot given, the first free slot, 02, is taken.
    ecf.ProgramaFormaPagamento(QStringLiteral("DINHEIRO FP"), true, QString());
    // The duplicate check ignores letter case.
    EXPECT_THROW(
        ecf.ProgramaFormaPagamento(QStringLiteral("dinheiro fp"), true), ecf::EECFParametro);
    EXPECT_THROW(ecf.ProgramaFormaPagamento(QStringLiteral("CARTAO"), true, QStringLiteral("02")),
        ecf::EECFParametro); // slot taken
    // A description of blanks only is refused.
    EXPECT_THROW(ecf.ProgramaFormaPagamento(QStringLiteral("   "), true), ecf::EECFParametro);
    // "5" is taken as slot 05, index 4.
    ecf.ProgramaFormaPagamento(QStringLiteral("CARTAO"), false, QStringLiteral("5"));
    ecf.Desativar();
    // The slots survive deactivation through the memory.
    ecf.Ativar();
    ecf.CarregaFormasPagamento();
    EXPECT_EQ(ecf.FormasPagamento()[1].Descricao, QStringLiteral("DINHEIRO FP"));
    EXPECT_TRUE(ecf.FormasPagamento()[1].PermiteVinculado);
    EXPECT_EQ(ecf.FormasPagamento()[4].Descricao, QStringLiteral("CARTAO"));
    EXPECT_FALSE(ecf.FormasPagamento()[4].PermiteVinculado);
    // Slots 01, 02 and 05 are used, so 17 are free; filling them leaves no room for one more.
    for (int i = 0; i < 17; ++i)
        ecf.ProgramaFormaPagamento(QStringLiteral("FORMA %1").arg(i));
    EXPECT_THROW(ecf.ProgramaFormaPagamento(QStringLiteral("UMA A MAIS")), ecf::EECFParametro);

    // Reports: found by part of the description in any letter case.
    EXPECT_EQ(ecf.AchaRGDescricao(QStringLiteral("Farmacia Popular")), nullptr);
    ecf.ProgramaRelatoriosGerenciais(QStringLiteral("FARMACIA POPULAR"));
    const ecf::TRelatorioGerencial *rg = ecf.AchaRGDescricao(QStringLiteral("Farmacia Popular"));
    ASSERT_NE(rg, nullptr);
    EXPECT_EQ(rg->Indice, QStringLiteral("01"));
    // Part of the description matches in any case. With true as the second argument the fragment
    // no longer matches, and with false as the third argument the differently-cased full name does
    // not match.
    EXPECT_NE(ecf.AchaRGDescricao(QStringLiteral("popular")), nullptr);
    EXPECT_EQ(ecf.AchaRGDescricao(QStringLiteral("popular"), true), nullptr);
    EXPECT_EQ(ecf.AchaRGDescricao(QStringLiteral("Farmacia Popular"), false, false), nullptr);
    ecf.AbreRelatorioGerencial(rg->Indice.toInt());
    EXPECT_EQ(ecf.Estado(), ecf::estRelatorio);
    ecf.LinhaRelatorioGerencial(QStringLiteral("linha do relatório"));
    ecf.FechaRelatorio();
    // A second close with nothing open does not throw.
    ecf.FechaRelatorio(); // nothing open: harmless
    EXPECT_EQ(ecf.Estado(), ecf::estLivre);
}

TEST_F(TextDriver, PortNamesMapToDevicesOrPaths)
{
    struct Caso
    {
        QString porta;
        QString caminho;
    };
    // COM1 to COM9, in any letter case, map to /dev/ttyS0 to /dev/ttyS8, one below the number.
    // COM10 and other relative names become files in the program folder, and absolute paths are
    // kept as given.
    const std::vector<Caso> casos = {
        {QStringLiteral("COM1"), QStringLiteral("/dev/ttyS0")},
        {QStringLiteral("COM9"), QStringLiteral("/dev/ttyS8")},
        {QStringLiteral("com3"), QStringLiteral("/dev/ttyS2")},
        {QStringLiteral("COM10"), pasta.File(QStringLiteral("COM10"))},
        {QStringLiteral("/dev/ttyUSB0"), QStringLiteral("/dev/ttyUSB0")},
        {QStringLiteral("/tmp/cupom.txt"), QStringLiteral("/tmp/cupom.txt")},
        {QStringLiteral("cupom.txt"), pasta.File(QStringLiteral("cupom.txt"))},
    };
    for (const Caso &c : casos)
        EXPECT_EQ(ecf::TTextDriver::CaminhoPorta(c.porta), c.caminho) << c.porta.toStdString();
}

TEST_F(TextDriver, PortFailuresSayWhatIsWrongAndLeaveNothingOpen)
{
    // A real folder, so the last case meets a folder in place of a file.
    QDir(pasta.Path()).mkdir(QStringLiteral("pasta"));
    struct Caso
    {
        QString porta;
        const char *trecho;
    };
    // The cases cover an empty port and a blank one, a path under missing folders, a missing
    // device, and a folder.
    const std::vector<Caso> casos = {
        {QString(), "porta da impressora fiscal não foi informada"},
        {QStringLiteral("   "), "não foi informada"},
        {pasta.File(QStringLiteral("nao/existe/CUPOM.TXT")), "não existe neste computador"},
        {QStringLiteral("/dev/ttyS99"), "não existe neste computador"},
        {pasta.File(QStringLiteral("pasta")), "é uma pasta"},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.porta.toStdString());
        ecf.SetPorta(c.porta);
        try {
            ecf.Ativar();
            ADD_FAILURE() << "activated";
        } catch (const ecf::EECFPorta &e) {
            EXPECT_TRUE(e.Message().contains(QString::fromUtf8(c.trecho)))
                << e.Message().toStdString();
        }
        // Every failed activation leaves the component inactive.
        EXPECT_FALSE(ecf.Ativo());
    }

    // A port held by another program.
    ecf.SetPorta(porta);
    ecf::TECF outro;
    outro.SetPorta(porta);
    // A second component holds the same file, as another program would.
    outro.Ativar();
    try {
        ecf.Ativar();
        ADD_FAILURE() << "activated";
    } catch (const ecf::EECFPorta &e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("em uso por outro programa")));
    }
    EXPECT_FALSE(ecf.Ativo());
    outro.Desativar();
    // Once the other component releases the file, activation succeeds.
    ecf.Ativar();
    ecf.Desativar();
    EXPECT_TRUE(PortaLivre(porta));
}

TEST_F(TextDriver, DamagedMemoryIsReportedAndThePortReleased)
{
    QFile f(pasta.File(QStringLiteral("ECFNaoFiscal.json")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Invalid JSON in place of the memory.
    f.write("{ nao e json");
    f.close();
    try {
        ecf.Ativar();
        FAIL();
    } catch (const ecf::EECFError &e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("está danificada")));
    }
    // A damaged memory fails activation, yet the paper file is released.
    EXPECT_FALSE(ecf.Ativo());
    EXPECT_TRUE(PortaLivre(porta));
    // The damaged file is left as it was, not overwritten.
    EXPECT_EQ(
        LeArquivo(pasta.File(QStringLiteral("ECFNaoFiscal.json"))), QByteArray("{ nao e json"));
}

// A port the system will not open and a printer memory it will not read
// are told with the cause in Portuguese, never the system's English words.
TEST_F(TextDriver, APortOrMemoryTheSystemRefusesIsToldInPortuguese)
{
    // A local socket's file: the system opens no such file as a port.
    const QString soquete = pasta.File(QStringLiteral("SOQUETE"));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un endereco {};
    endereco.sun_family = AF_UNIX;
    const QByteArray nome = QFile::encodeName(soquete);
    // A strict less-than keeps room for a terminating zero, which the zero-initialised address
    // already holds.
    ASSERT_LT(size_t(nome.size()), sizeof endereco.sun_path);
    std::memcpy(endereco.sun_path, nome.constData(), size_t(nome.size()));
    // Binding creates the socket's file at that path.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&endereco), sizeof endereco), 0);
    const QString memoria = pasta.File(QStringLiteral("ECFNaoFiscal.json"));
    const struct
    {
        const char *caso;
        QString porta;
        bool memoriaPasta; // a folder where the printer's memory should be
        QString mensagem;
    } casos[] = {
        {"a socket as the port", soquete, false,
            QStringLiteral("Não foi possível abrir a porta da impressora \"%1\": o dispositivo "
                           "não está disponível.")
                .arg(soquete)},
        {"a folder as the memory", porta, true,
            QStringLiteral("Não foi possível ler a memória da impressora em \"%1\": uma pasta "
                           "ocupa o lugar do arquivo.")
                .arg(memoria)},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.caso);
        if (c.memoriaPasta) {
            // A folder is created where the memory file goes.
            ASSERT_TRUE(QDir().mkpath(memoria));
        }
        ecf.SetPorta(c.porta);
        QString mensagem;
        try {
            ecf.Ativar();
        } catch (const ecf::EECFError &e) {
            mensagem = e.Message();
        }
        EXPECT_EQ(mensagem, c.mensagem);
        EXPECT_FALSE(ecf.Ativo());
        // Removes that folder after each case; in the first case nothing is there.
        QDir(memoria).removeRecursively();
    }
    ::close(fd);
    // After both failures the real paper file is still unlocked.
    EXPECT_TRUE(PortaLivre(porta));
}

TEST_F(TextDriver, MoneyIsRoundedToCentsOnce)
{
    ecf.Ativar();
    ecf.AbreCupom();
    // 3 × 0,335 = 1,005, rounded once to 1,01. The unit price is printed rounded to 0,34.
    ecf.VendeItem(
        QStringLiteral("1"), QStringLiteral("A"), QStringLiteral("FF"), 3, 0.335); // 1,005 -> 1,01
    // A 10 % discount on 1.234,50 is 123,45.
    ecf.VendeItem(QStringLiteral("2"), QStringLiteral("B"), QStringLiteral("FF"), 1, 1234.5, 10,
        QStringLiteral("UN"), QStringLiteral("%"), QStringLiteral("D"));
    // The subtotal is 1,01 + 1.234,50 − 123,45 = 1.112,06, and the −0,01 brings the total to
    // 1.112,05.
    ecf.SubtotalizaCupom(-0.01);
    const QString papel = sys::FromWindows1252(Impresso());
    EXPECT_TRUE(
        papel.contains(Linha48(QStringLiteral("     3,000 UN x 0,34 FF"), QStringLiteral("1,01"))))
        << papel.toStdString();
    EXPECT_TRUE(papel.contains(
        Linha48(QStringLiteral("     desconto item 002"), QStringLiteral("-123,45"))));
    EXPECT_TRUE(papel.contains(Linha48(QStringLiteral("SUBTOTAL R$"), QStringLiteral("1.112,06"))));
    EXPECT_TRUE(papel.contains(
        QLatin1Char('\n') + Linha48(QStringLiteral("TOTAL R$"), QStringLiteral("1.112,05"))));
    // A payment of zero is refused.
    EXPECT_THROW(ecf.EfetuaPagamento(QStringLiteral("1"), 0), ecf::EECFParametro);
    ecf.EfetuaPagamento(QStringLiteral("1"), 1200); // "1" is slot 01
    ecf.FechaCupom();
    // The change is 1.200,00 − 1.112,05 = 87,95.
    EXPECT_TRUE(sys::FromWindows1252(Impresso())
                    .contains(Linha48(QStringLiteral("TROCO R$"), QStringLiteral("87,95"))));
}

// The receipt failed half-way (linked coupon open); the program starts the
// printer again and cancels the sale, as the confirmation's failure path
// does.
TEST_F(TextDriver, CancellingAfterAFailedReceiptClosesItAndCancelsTheSale)
{
    ProgramaFormaDaVenda(ecf);
    ecf.Ativar();
    ecf.AbreCupom();
    const QString coo = ecf.NumCupom();
    ecf.VendeItem(QStringLiteral("1"), QStringLiteral("ITEM"), QStringLiteral("FF"), 1, 7);
    ecf.SubtotalizaCupom();
    ecf.EfetuaPagamento(QStringLiteral("02"), 7);
    ecf.FechaCupom();
    // The linked coupon is opened and left unfinished, as a receipt that failed half-way.
    ecf.AbreCupomVinculado(coo, QStringLiteral("02"), 7);
    ecf.LinhaCupomVinculado(QStringLiteral("linha 1"));
    ecf.Desativar();

    ecf.Ativar();
    // After reactivation the memory still has the linked coupon open, reported as estRelatorio.
    EXPECT_EQ(ecf.Estado(), ecf::estRelatorio);
    // A single cancel closes the linked coupon and cancels the sale of 7,00, printing its COO and
    // value.
    ecf.CancelaCupom();
    EXPECT_EQ(ecf.Estado(), ecf::estLivre);
    const QString papel = sys::FromWindows1252(Impresso());
    EXPECT_TRUE(papel.contains(Linha48(QStringLiteral("COO do cupom cancelado:"), coo)));
    EXPECT_TRUE(
        papel.contains(Linha48(QStringLiteral("VALOR CANCELADO R$"), QStringLiteral("7,00"))));
    const qint64 antes = Impresso().size();
    ecf.LeituraX();
    const QString x = sys::FromWindows1252(Impresso().mid(antes));
    // The cancelled sale leaves a net of 0,00 and 0,00 on slot 02.
    EXPECT_TRUE(x.contains(Linha48(QStringLiteral("VENDA LÍQUIDA"), QStringLiteral("0,00"))))
        << x.toStdString();
    EXPECT_TRUE(x.contains(Linha48(QStringLiteral("02 DINHEIRO FP"), QStringLiteral("0,00"))));
}

// The printer's memory file is replaced whole: written beside the old one,
// synced, then renamed over it.
TEST_F(TextDriver, MemoryIsReplacedByANewFileNeverRewrittenInPlace)
{
    const QString arquivo = pasta.File(QStringLiteral("ECFNaoFiscal.json"));
    ecf.Ativar();
    ecf.ProgramaFormaPagamento(QStringLiteral("DINHEIRO FP"));
    // The old file stays open while the memory is written again: its inode
    // cannot be handed to the new file, so equal numbers mean "in place".
    const int velho = ::open(QFile::encodeName(arquivo).constData(), O_RDONLY);
    ASSERT_GE(velho, 0);
    struct stat antes {};
    ASSERT_EQ(::fstat(velho, &antes), 0);
    CupomSimples(10);
    struct stat depois {};
    ASSERT_EQ(::stat(QFile::encodeName(arquivo).constData(), &depois), 0);
    ::close(velho);
    // A different inode means the path now names a new file.
    EXPECT_NE(antes.st_ino, depois.st_ino) << "the memory was rewritten in place";
    // No temporary file is left beside the memory.
    EXPECT_FALSE(QFile::exists(arquivo + QStringLiteral(".novo")));
    const QJsonDocument doc = QJsonDocument::fromJson(Memoria());
    ASSERT_TRUE(doc.isObject());
    ecf.Desativar();
    ecf.Ativar();
    EXPECT_EQ(ecf.Estado(), ecf::estLivre);
    ecf.AbreCupom();
    // The memory written by renaming is read back: the next coupon after 000001 is 000002.
    EXPECT_EQ(ecf.NumCupom(), QStringLiteral("000002"));
}

TEST_F(TextDriver, ACrashInMidWriteLeavesTheOldMemoryWhole)
{
    const QString arquivo = pasta.File(QStringLiteral("ECFNaoFiscal.json"));
    ecf.Ativar();
    ecf.ProgramaFormaPagamento(QStringLiteral("DINHEIRO FP"));
    CupomSimples(10);
    ecf.Desativar();
    // The memory as it stood before the interrupted write.
    const QByteArray antes = Memoria();
    ASSERT_FALSE(antes.isEmpty());

    // A child process dies after the first piece of the next write.
    const pid_t filho = ::fork();
    ASSERT_GE(filho, 0);
    if (filho == 0) {
        ecf::TTextDriver driver;
        driver.SetArquivoEstado(arquivo);
        driver.SetRelogio([this] { return relogio->agora; });
        // The progress callback ends the child at the first progress report of the memory write.
        // _exit skips atexit handlers and the test framework's cleanup in the child.
        driver.SetProgressoGravacao([](qint64) { ::_exit(7); });
        ecf::TConexao conexao;
        conexao.Porta = porta;
        conexao.MemoParams = ecf.MemoParams();
        try {
            driver.Ativar(conexao);
            driver.ProgramaFormaPagamento(QStringLiteral("CARTAO"), true, QString());
        } catch (...) {
            ::_exit(3);
        }
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(filho, &status, 0), filho);
    ASSERT_TRUE(WIFEXITED(status));
    // Only status 7 proves the write stopped inside the progress callback.
    ASSERT_EQ(WEXITSTATUS(status), 7) << "the write did not stop half-way";

    // The interrupted write changed nothing in the memory file.
    EXPECT_EQ(Memoria(), antes);
    // The printer goes on from the old memory, and its next write succeeds
    // over the leftover of the interrupted one.
    ecf.Ativar();
    ecf.CarregaFormasPagamento();
    for (const ecf::TFormaPagamento &forma : ecf.FormasPagamento())
        EXPECT_NE(forma.Descricao, QStringLiteral("CARTAO"));
    // A later write succeeds over whatever the killed child left behind, and leaves no temporary
    // file.
    ecf.ProgramaFormaPagamento(QStringLiteral("CARTAO"));
    ecf.Desativar();
    EXPECT_FALSE(QFile::exists(arquivo + QStringLiteral(".novo")));
    EXPECT_TRUE(QString::fromUtf8(Memoria()).contains(QStringLiteral("CARTAO")));
}
