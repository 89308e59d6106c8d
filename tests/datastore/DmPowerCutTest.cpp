// Power loss while the counter posts: a child starts the data module and
// posts authorisations and receipts through its own tables, over the file
// layer that, at a chosen moment, throws away everything not synced (see
// tests/db/child/PowerCutShim.c). Nothing in the child asks for a flush:
// the rows reach the disk only through the data module's after-post
// handlers. Afterwards the program starts again on the same folder, and
// every row the child reported as posted is there with all its fields.
#include "tests/datastore/DadosTestSupport.h"
#include "tests/datastore/child/DmPowerCutRows.h"

#include "platform/db/Sql.h"

#include "platform/sys/ProgramFolder.h"
#include "tests/db/PowerCutRun.h"

#include <QTemporaryDir>
#include <random>

using namespace dados_teste;

namespace {

constexpr int Linhas = 20;

struct Saida
{
    long eventosAoAbrir = -1; // -1: the tables were not reported open
    QStringList autorizacoes;
    QStringList comprovantes;
    bool fim = false;
};

dbtest::CutRun Corrida(const QString &programa, long corteEm, unsigned semente)
{
    dbtest::CutRun c;
    c.program = QStringLiteral(TRAMELA_BINARY_DIR "/tests/datastore/datastore_powercut_child");
    c.arguments = QStringList {programa, QString::number(Linhas)};
    c.folder = programa + QStringLiteral("/Dados");
    c.cutAt = corteEm;
    c.seed = semente;
    return c;
}

Saida Le(const dbtest::CutRun &c)
{
    Saida s;
    for (const QString &l : c.lines) {
        if (l.startsWith(QStringLiteral("aberto ")))
            s.eventosAoAbrir = l.mid(7).toLong();
        else if (l.startsWith(QStringLiteral("A ")))
            s.autorizacoes << l.mid(2);
        else if (l.startsWith(QStringLiteral("C ")))
            s.comprovantes << l.mid(2);
        else if (l == QStringLiteral("fim"))
            s.fim = true;
    }
    return s;
}

// The key's row number, from the way the child numbers them.
int Numero(const QString &nro)
{
    return int(nro.toLongLong() - 100000000000000LL);
}

// What is wrong after the cut, found by starting the program again on the
// folder; empty when all is well.
QStringList Problemas(const QString &programa, const Saida &s)
{
    QStringList problemas;
    std::unique_ptr<TDm> dm;
    sys::SetProgramFolder(programa);
    try {
        TDm::SetArguments({});
        dm = std::make_unique<TDm>();
    } catch (const std::exception &e) {
        sys::SetProgramFolder(QString());
        return {QStringLiteral("the program does not start again: ") + sys::MessageOf(e)};
    }
    db::TTable *aut = dm->TbAutorizacoes;
    db::TTable *comp = dm->TbComprovantes_FP;
    comp->SetMasterSource(nullptr);
    for (const QString &nro : s.autorizacoes) {
        const dmcorte::Linha l = dmcorte::LinhaNumero(Numero(nro));
        if (!aut->Locate(QStringLiteral("Nro_Autorizacao"), nro)) {
            problemas << QStringLiteral("authorisation %1 reported as posted is lost").arg(nro);
            continue;
        }
        if (dm->TbAutorizacoesNome_Paciente->AsString() != l.paciente
            || dm->TbAutorizacoesData_Autorizacao->AsDate() != l.data
            || dm->TbAutorizacoesValor_MS->AsCurrency().Raw() != l.valorMS.Raw()
            || dm->TbAutorizacoesValor_Paciente->AsCurrency().Raw() != l.valorPaciente.Raw())
            problemas << QStringLiteral("authorisation %1 came back changed").arg(nro);
    }
    for (const QString &nro : s.comprovantes) {
        if (!comp->Locate(QStringLiteral("Nro_Autorizacao"), nro))
            problemas << QStringLiteral("receipt %1 reported as posted is lost").arg(nro);
        else if (dm->TbComprovantes_FPComprovante->AsString()
            != dmcorte::LinhaNumero(Numero(nro)).comprovante)
            problemas << QStringLiteral("receipt %1 came back changed").arg(nro);
    }
    for (db::TTable *t : dm->Tables()) {
        const QString check
            = db::detail::Scalar(t->Handle(), "PRAGMA integrity_check", {}, t->TableName())
                  .toString();
        if (check != QStringLiteral("ok"))
            problemas << t->TableName() + QStringLiteral(": ") + check;
    }
    dm.reset();
    TDm::ResetArguments();
    sys::SetProgramFolder(QString());
    return problemas;
}

} // namespace

namespace {

// A program folder whose tables the data module has made (an installed
// program), copied for each run; or an empty one (the first start).
std::unique_ptr<QTemporaryDir> PastaDePrograma(const QString &modelo)
{
    auto pasta = std::make_unique<QTemporaryDir>();
    if (!modelo.isEmpty()) {
        QDir().mkpath(pasta->filePath("Dados"));
        for (const QString &f : QDir(modelo + "/Dados").entryList(QDir::Files))
            EXPECT_TRUE(QFile::copy(modelo + "/Dados/" + f, pasta->filePath("Dados/" + f)));
    }
    return pasta;
}

} // namespace

TEST(DmPowerCut, EveryAuthorisationAndReceiptReportedAsPostedSurvivesALostDiskCache)
{
    QTemporaryDir modelo;
    sys::SetProgramFolder(modelo.path());
    TDm::SetArguments({});
    delete new TDm;
    TDm::ResetArguments();
    sys::SetProgramFolder(QString());

    // Counted runs: on the installed tables, and from an empty folder.
    long aoAbrir = 0;
    long total = 0;
    long aoCriar = 0;
    {
        std::unique_ptr<QTemporaryDir> instalada = PastaDePrograma(modelo.path());
        std::unique_ptr<QTemporaryDir> vazia = PastaDePrograma(QString());
        std::vector<dbtest::CutRun> contagem {
            Corrida(instalada->path(), 0, 1), Corrida(vazia->path(), 0, 1)};
        dbtest::RunCuts(contagem);
        for (const dbtest::CutRun &c : contagem) {
            ASSERT_TRUE(c.error.isEmpty()) << c.error.toStdString();
            const Saida s = Le(c);
            ASSERT_TRUE(s.fim);
            ASSERT_EQ(s.autorizacoes.size(), Linhas);
            ASSERT_EQ(s.comprovantes.size(), Linhas);
            ASSERT_GT(c.events, 0) << "the file layer saw nothing: is it loaded?";
        }
        const QStringList problemas = Problemas(instalada->path(), Le(contagem[0]));
        EXPECT_TRUE(problemas.isEmpty()) << problemas.join("; ").toStdString();
        aoAbrir = Le(contagem[0]).eventosAoAbrir;
        total = contagem[0].events;
        aoCriar = Le(contagem[1]).eventosAoAbrir;
    }
    const long posts = total - aoAbrir;
    ASSERT_GT(posts, 4L * Linhas) << "the posts make too few writes and syncs to cut between";
    ASSERT_GT(aoCriar, aoAbrir) << "making the tables writes nothing?";

    // Every moment of the first two authorisations and their receipts
    // (their writes, syncs and the folder's sync), moments spread over the
    // rest, the end included, and a few while a first start makes the
    // tables.
    std::mt19937 rng(25);
    std::vector<long> cortes;
    for (long em = aoAbrir + 1; em <= aoAbrir + 36; ++em)
        cortes.push_back(em);
    for (int i = 0; i < 8; ++i)
        cortes.push_back(aoAbrir + 37 + long(rng() % unsigned(posts - 36)));
    cortes.push_back(total + 1);
    const size_t instaladas = cortes.size();
    for (int i = 0; i < 3; ++i)
        cortes.push_back(1 + long(rng() % unsigned(aoCriar)));
    std::vector<std::unique_ptr<QTemporaryDir>> pastas;
    std::vector<dbtest::CutRun> corridas;
    for (size_t i = 0; i < cortes.size(); ++i) {
        pastas.push_back(PastaDePrograma(i < instaladas ? modelo.path() : QString()));
        corridas.push_back(Corrida(pastas.back()->path(), cortes[i], rng()));
    }
    // And one with every sync a no-op, the power lost as it ends: the check
    // must find its rows lost, which shows it can fail.
    pastas.push_back(PastaDePrograma(modelo.path()));
    corridas.push_back(Corrida(pastas.back()->path(), total + 1, 1));
    corridas.back().noSync = true;
    dbtest::RunCuts(corridas);
    {
        const Saida s = Le(corridas.back());
        ASSERT_TRUE(s.fim) << corridas.back().error.toStdString();
        EXPECT_FALSE(Problemas(pastas.back()->path(), s).isEmpty())
            << "with the syncs switched off nothing was lost: is the file layer working?";
        corridas.pop_back();
    }

    int comLinhas = 0;
    for (size_t i = 0; i < corridas.size(); ++i) {
        ASSERT_TRUE(corridas[i].error.isEmpty()) << corridas[i].error.toStdString();
        const Saida s = Le(corridas[i]);
        comLinhas += s.autorizacoes.isEmpty() ? 0 : 1;
        const QStringList problemas = Problemas(pastas[i]->path(), s);
        EXPECT_TRUE(problemas.isEmpty())
            << "cut at event " << cortes[i] << (i < instaladas ? "" : " of a first start")
            << " (tables open at " << aoAbrir << ", end at " << total << "), "
            << s.autorizacoes.size() << " authorisations and " << s.comprovantes.size()
            << " receipts reported: " << problemas.join("; ").toStdString();
    }
    EXPECT_GT(comLinhas, 25) << "too few runs reached the posts";
}
