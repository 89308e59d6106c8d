// Backup and restore under a power cut: a child makes the backup or the
// restore over the file layer that, at a chosen write, sync, truncation or
// rename, throws away everything not synced (child/PowerCutShim.c). Cut at
// every one of those moments: a backup reported complete restores whole
// (also when it replaced an older backup of the same name), the tables it
// read keep every row; a restore reported finished leaves tables that open
// with every row of the backup; one cut short leaves the old tables whole,
// up to the moment the new ones take their place, and the new ones whole
// from then on; and another restore then goes through.
#include "platform/db/Backup.h"
#include "platform/db/Sql.h"
#include "tests/db/DbTestUtil.h"

#include "tests/db/PowerCutRun.h"

#include <QDirIterator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace dbtest;

namespace {

const QStringList Tabelas {"Pacientes", "Autorizacoes"};

dbtest::CutRun Corrida(const QString &raiz, const char *modo, long corteEm)
{
    dbtest::CutRun c;
    c.program = QStringLiteral(TRAMELA_BINARY_DIR "/tests/db/db_backupcut_child");
    c.arguments = QStringList {QString::fromLatin1(modo), raiz + QStringLiteral("/Dados"),
        raiz + QStringLiteral("/Tramela.bkp")};
    c.folder = raiz;
    c.cutAt = corteEm;
    c.seed = unsigned(corteEm);
    return c;
}

// "completa" or "concluida": the call returned.
bool Relatada(const dbtest::CutRun &c)
{
    return c.lines == QStringList {QStringLiteral("completa")}
        || c.lines == QStringList {QStringLiteral("concluida")};
}

void Copia(const QString &de, const QString &para)
{
    QDir().mkpath(para);
    QDirIterator it(de, QDir::Files);
    while (it.hasNext()) {
        it.next();
        ASSERT_TRUE(QFile::copy(it.filePath(), para + QLatin1Char('/') + it.fileName()));
    }
}

struct Conteudo
{
    QStringList pacientes;
    QStringList autorizacoes;
    bool operator==(const Conteudo &o) const
    {
        return pacientes == o.pacientes && autorizacoes == o.autorizacoes;
    }
};

// Every row of both tables of the folder (key and a second field, sorted);
// a table that does not open or checks unsound goes into `problemas`.
Conteudo Le(const QString &pasta, QStringList &problemas)
{
    Conteudo c;
    db::TDatabase database;
    database.SetDirectory(pasta);
    database.SetPassword(Password);
    for (const QString &nome : Tabelas) {
        const bool pac = nome == QLatin1String("Pacientes");
        try {
            db::TTable t;
            t.SetDatabase(&database);
            t.SetTableName(nome);
            if (pac)
                DefPacientes(t);
            else
                DefAutorizacoes(t);
            t.Open();
            QStringList &linhas = pac ? c.pacientes : c.autorizacoes;
            for (t.First(); !t.Eof(); t.Next())
                linhas << (pac ? t.FieldByName("CPF")->AsString() + QLatin1Char(' ')
                                + t.FieldByName("Nome")->AsString()
                               : t.FieldByName("Nro_Autorizacao")->AsString() + QLatin1Char(' ')
                                + t.FieldByName("Nome_Paciente")->AsString());
            linhas.sort();
            const QString check
                = db::detail::Scalar(t.Handle(), "PRAGMA integrity_check", {}, nome).toString();
            if (check != QStringLiteral("ok"))
                problemas << nome + QStringLiteral(": ") + check;
            t.Close();
        } catch (const std::exception &e) {
            problemas << nome + QStringLiteral(" does not open: ") + QString::fromUtf8(e.what());
        }
    }
    return c;
}

void PrintTo(const Conteudo &c, std::ostream *os)
{
    *os << c.pacientes.size() << " patients, " << c.autorizacoes.size() << " authorisations";
}

QString Descreve(const Conteudo &c)
{
    return QStringLiteral("%1 patients, %2 authorisations")
        .arg(c.pacientes.size())
        .arg(c.autorizacoes.size());
}

// Tables in `pasta` with `n` patients and authorisations named after `marca`.
void Preenche(const QString &pasta, const QString &marca, int n)
{
    QDir().mkpath(pasta);
    db::TDatabase database;
    database.SetDirectory(pasta);
    database.SetPassword(Password);
    db::TTable pac;
    pac.SetDatabase(&database);
    pac.SetTableName("Pacientes");
    DefPacientes(pac);
    pac.CreateTable();
    pac.Open();
    db::TTable aut;
    aut.SetDatabase(&database);
    aut.SetTableName("Autorizacoes");
    DefAutorizacoes(aut);
    aut.CreateTable();
    aut.Open();
    for (int i = 0; i < n; ++i) {
        AddPaciente(pac, QStringLiteral("%1").arg(i, 11, 10, QLatin1Char('0')),
            QStringLiteral("%1 PACIENTE %2").arg(marca).arg(i));
        aut.Append();
        aut.FieldByName("Nro_Autorizacao")->SetAsString(QStringLiteral("%1-%2").arg(marca).arg(i));
        aut.FieldByName("Nome_Paciente")
            ->SetAsString(QStringLiteral("%1 %2").arg(marca, QString(40 + i % 20, QLatin1Char('N'))));
        aut.Post();
    }
    pac.Close();
    aut.Close();
}

// Old tables, new tables, and a backup of each, made once for all cuts.
class BackupPowerCut : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        modelo = new QTemporaryDir;
        Preenche(modelo->filePath("antes"), QStringLiteral("ANTIGO"), 150);
        Preenche(modelo->filePath("depois"), QStringLiteral("NOVO"), 260);
        for (const char *lado : {"antes", "depois"}) {
            db::TDatabase database;
            database.SetDirectory(modelo->filePath(lado));
            database.SetPassword(Password);
            database.Backup(modelo->filePath(QString::fromLatin1(lado) + ".bkp"), "d", 6, Tabelas);
        }
    }
    static void TearDownTestSuite()
    {
        delete modelo;
        modelo = nullptr;
    }
    static QString Modelo(const QString &nome) { return modelo->filePath(nome); }

    static Conteudo Esperado(const char *lado)
    {
        QStringList problemas;
        const Conteudo c = Le(Modelo(QString::fromLatin1(lado)), problemas);
        EXPECT_TRUE(problemas.isEmpty()) << problemas.join("; ").toStdString();
        return c;
    }

    // A folder with the old tables and a backup of the new ones beside them.
    static void PreparaRestauracao(QTemporaryDir &raiz)
    {
        Copia(Modelo("antes"), raiz.filePath("Dados"));
        ASSERT_TRUE(QFile::copy(Modelo("depois.bkp"), raiz.filePath("Tramela.bkp")));
    }

    // How many events a whole restore makes, run once with no cut; it must
    // leave the new tables.
    static long EventosDaRestauracao()
    {
        QTemporaryDir raiz;
        PreparaRestauracao(raiz);
        std::vector<dbtest::CutRun> contagem {Corrida(raiz.path(), "restaura", 0)};
        dbtest::RunCuts(contagem);
        EXPECT_TRUE(contagem[0].error.isEmpty()) << contagem[0].error.toStdString();
        EXPECT_TRUE(Relatada(contagem[0]));
        QStringList problemas;
        EXPECT_EQ(Le(raiz.filePath("Dados"), problemas), Esperado("depois"));
        EXPECT_GT(contagem[0].events, 5) << "the file layer saw too little: is it loaded?";
        return contagem[0].events;
    }

    // One restore cut at each event from the first to `ultimo`, each in a
    // folder of its own. On a disk that writes the folder's entries out of
    // order (`foraDeOrdem`), five at each event, with the seeds 0 to 4
    // (the run of cut c and seed s is the (c - 1) * 5 + s-th).
    static std::vector<dbtest::CutRun> CortaRestauracoes(long ultimo, bool crash,
        std::vector<std::unique_ptr<QTemporaryDir>> &raizes, bool foraDeOrdem = false)
    {
        std::vector<dbtest::CutRun> corridas;
        for (long corte = 1; corte <= ultimo; ++corte)
            for (unsigned semente = 0; semente < (foraDeOrdem ? 5u : 1u); ++semente) {
                raizes.push_back(std::make_unique<QTemporaryDir>());
                PreparaRestauracao(*raizes.back());
                corridas.push_back(Corrida(raizes.back()->path(), "restaura", corte));
                corridas.back().crash = crash;
                if (foraDeOrdem) {
                    corridas.back().seed = semente;
                    corridas.back().outOfOrder = true;
                }
            }
        dbtest::RunCuts(corridas);
        return corridas;
    }

    static QTemporaryDir *modelo;
};

QTemporaryDir *BackupPowerCut::modelo = nullptr;

} // namespace

TEST_F(BackupPowerCut, ABackupReportedCompleteRestoresWholeAndTheTablesKeepEveryRow)
{
    const Conteudo antes = Esperado("antes");
    const Conteudo depois = Esperado("depois");
    ASSERT_EQ(depois.autorizacoes.size(), 260);

    // The tables hold the new rows; the file name may hold an older backup.
    const auto prepara = [&](QTemporaryDir &raiz, bool comAnterior) {
        Copia(Modelo("depois"), raiz.filePath("Dados"));
        if (comAnterior) {
            ASSERT_TRUE(QFile::copy(Modelo("antes.bkp"), raiz.filePath("Tramela.bkp")));
        }
    };
    long eventos = 0;
    {
        QTemporaryDir raiz;
        prepara(raiz, true);
        std::vector<dbtest::CutRun> contagem {Corrida(raiz.path(), "copia", 0)};
        dbtest::RunCuts(contagem);
        ASSERT_TRUE(contagem[0].error.isEmpty()) << contagem[0].error.toStdString();
        ASSERT_TRUE(Relatada(contagem[0]));
        eventos = contagem[0].events;
    }
    ASSERT_GT(eventos, 5) << "the file layer saw too little: is it loaded?";

    // Every moment, past the end included, over an older backup or none.
    std::vector<std::unique_ptr<QTemporaryDir>> raizes;
    std::vector<dbtest::CutRun> corridas;
    std::vector<std::string> onde;
    for (long corte = 1; corte <= eventos + 1; ++corte)
        for (const bool comAnterior : {true, false}) {
            raizes.push_back(std::make_unique<QTemporaryDir>());
            prepara(*raizes.back(), comAnterior);
            corridas.push_back(Corrida(raizes.back()->path(), "copia", corte));
            onde.push_back("cut at event " + std::to_string(corte) + " of "
                + std::to_string(eventos) + (comAnterior ? ", over an older backup" : ""));
        }
    dbtest::RunCuts(corridas);

    int relatadas = 0;
    int cortadas = 0;
    for (size_t i = 0; i < corridas.size(); ++i) {
        ASSERT_TRUE(corridas[i].error.isEmpty()) << corridas[i].error.toStdString();
        const QString raiz = raizes[i]->path();
        QStringList problemas;
        EXPECT_EQ(Le(raiz + "/Dados", problemas), depois) << onde[i];
        EXPECT_TRUE(problemas.isEmpty()) << onde[i] << ": " << problemas.join("; ").toStdString();
        if (!Relatada(corridas[i])) {
            ++cortadas;
            continue;
        }
        ++relatadas;
        // Restored into other tables, the backup gives back every row.
        QTemporaryDir outra;
        Copia(Modelo("antes"), outra.filePath("Dados"));
        db::TDatabase database;
        database.SetDirectory(outra.filePath("Dados"));
        database.SetPassword(Password);
        try {
            database.Restore(raiz + "/Tramela.bkp", Tabelas);
        } catch (const std::exception &e) {
            ADD_FAILURE() << onde[i] << ": the backup reported complete does not restore: "
                          << e.what();
            continue;
        }
        problemas.clear();
        const Conteudo restaurado = Le(outra.filePath("Dados"), problemas);
        EXPECT_EQ(restaurado, depois) << onde[i] << ": the backup reported complete restores "
                                      << Descreve(restaurado).toStdString();
        EXPECT_TRUE(problemas.isEmpty()) << onde[i] << ": " << problemas.join("; ").toStdString();
    }
    EXPECT_GE(relatadas, 2) << "no cut came after the end";
    EXPECT_GT(cortadas, 2 * eventos - 4) << "most cuts must stop the backup";
    EXPECT_NE(antes, depois);
}

TEST_F(BackupPowerCut, ARestoreCutShortLeavesTheOldTablesAndOneReportedFinishedTheNewOnes)
{
    const Conteudo antes = Esperado("antes");
    const Conteudo depois = Esperado("depois");
    ASSERT_NE(antes, depois);
    const long eventos = EventosDaRestauracao();
    ASSERT_FALSE(HasFailure());
    std::vector<std::unique_ptr<QTemporaryDir>> raizes;
    const std::vector<dbtest::CutRun> corridas = CortaRestauracoes(eventos + 1, false, raizes);

    // The moment the new tables took the old ones' place: every cut before
    // it leaves the old tables, every one after it the new.
    long primeiraNova = -1;
    int antigas = 0;
    for (size_t i = 0; i < corridas.size(); ++i) {
        ASSERT_TRUE(corridas[i].error.isEmpty()) << corridas[i].error.toStdString();
        const QString raiz = raizes[i]->path();
        const std::string onde = "cut at event " + std::to_string(i + 1) + " of "
            + std::to_string(eventos);
        QStringList problemas;
        const Conteudo achado = Le(raiz + "/Dados", problemas);
        EXPECT_TRUE(problemas.isEmpty()) << onde << ": " << problemas.join("; ").toStdString();
        if (Relatada(corridas[i]) || primeiraNova >= 0) {
            EXPECT_EQ(achado, depois)
                << onde << (Relatada(corridas[i]) ? ": a restore reported finished left "
                                                  : ": a restore past its last sync left ")
                << Descreve(achado).toStdString();
        } else if (achado == antes) {
            ++antigas;
        } else {
            EXPECT_EQ(achado, depois)
                << onde << ": a restore cut short left " << Descreve(achado).toStdString();
            primeiraNova = long(i) + 1;
        }
        // Whatever the cut left behind, the next restore goes through.
        db::TDatabase database;
        database.SetDirectory(raiz + "/Dados");
        database.SetPassword(Password);
        try {
            database.Restore(raiz + "/Tramela.bkp", Tabelas);
            problemas.clear();
            EXPECT_EQ(Le(raiz + "/Dados", problemas), depois) << onde;
            EXPECT_TRUE(problemas.isEmpty()) << onde;
        } catch (const std::exception &e) {
            ADD_FAILURE() << onde << ": the restore after the cut fails: " << e.what();
        }
    }
    // The new tables take their place at the folder's sync, after all the
    // writing and checking: most cuts come before it.
    EXPECT_GT(antigas, eventos / 2);
}

// A crash (the process ends, the disk keeps everything done before it in
// order, as a journalling file system does) at any moment of a restore:
// once the tables are opened again, they are all the old ones or, past the
// moment the restore is done, all the new ones; never one missing or a mix,
// and nothing of the restore is left in the folder.
TEST_F(BackupPowerCut, ARestoreStoppedByACrashIsUndoneWhenTheTablesOpenAgain)
{
    const Conteudo antes = Esperado("antes");
    const Conteudo depois = Esperado("depois");
    const long eventos = EventosDaRestauracao();
    ASSERT_FALSE(HasFailure());
    std::vector<std::unique_ptr<QTemporaryDir>> raizes;
    const std::vector<dbtest::CutRun> corridas = CortaRestauracoes(eventos, true, raizes);

    long primeiraNova = -1;
    int antigas = 0;
    for (size_t i = 0; i < corridas.size(); ++i) {
        ASSERT_TRUE(corridas[i].error.isEmpty()) << corridas[i].error.toStdString();
        const QString dados = raizes[i]->path() + "/Dados";
        const std::string onde = "crash at event " + std::to_string(i + 1) + " of "
            + std::to_string(eventos);
        QStringList problemas;
        const Conteudo achado = Le(dados, problemas);
        EXPECT_TRUE(problemas.isEmpty()) << onde << ": " << problemas.join("; ").toStdString();
        if (achado == antes && primeiraNova < 0) {
            ++antigas;
        } else {
            EXPECT_EQ(achado, depois) << onde << ": the tables hold " << Descreve(achado).toStdString();
            if (primeiraNova < 0)
                primeiraNova = long(i) + 1;
        }
        EXPECT_FALSE(QFileInfo::exists(dados + "/restauracao.pendente")) << onde;
        // Nor any file the restore was writing or had set aside.
        EXPECT_EQ(QDir(dados)
                      .entryList({"*.restaurando*", "*.anterior"}, QDir::Files | QDir::Hidden)
                      .join(", ")
                      .toStdString(),
            "")
            << onde;
    }
    // Most of a restore is reading and checking, before any table moves.
    EXPECT_GT(antigas, eventos / 2);
    EXPECT_GT(primeiraNova, 0) << "no crash came after the restore was done";
}

TEST_F(BackupPowerCut, WithTheSyncsSwitchedOffTheLossIsSeen)
{
    // The same layer with every sync a no-op, the power lost as the child
    // ends: the backup and the restore say they are done, and the checks
    // above must find them undone, which shows they can fail.
    const Conteudo antes = Esperado("antes");
    QTemporaryDir novaCopia;
    Copia(Modelo("depois"), novaCopia.filePath("Dados"));
    QTemporaryDir sobreAnterior;
    Copia(Modelo("depois"), sobreAnterior.filePath("Dados"));
    ASSERT_TRUE(QFile::copy(Modelo("antes.bkp"), sobreAnterior.filePath("Tramela.bkp")));
    QTemporaryDir restauracao;
    Copia(Modelo("antes"), restauracao.filePath("Dados"));
    ASSERT_TRUE(QFile::copy(Modelo("depois.bkp"), restauracao.filePath("Tramela.bkp")));
    std::vector<dbtest::CutRun> corridas {Corrida(novaCopia.path(), "copia", 1000000),
        Corrida(sobreAnterior.path(), "copia", 1000000),
        Corrida(restauracao.path(), "restaura", 1000000)};
    for (dbtest::CutRun &c : corridas)
        c.noSync = true;
    dbtest::RunCuts(corridas);
    for (const dbtest::CutRun &c : corridas) {
        ASSERT_TRUE(c.error.isEmpty()) << c.error.toStdString();
        ASSERT_TRUE(Relatada(c));
    }
    // The new backup is gone, or the older one is back in its place.
    EXPECT_FALSE(QFile::exists(novaCopia.filePath("Tramela.bkp")));
    QTemporaryDir outra;
    Copia(Modelo("depois"), outra.filePath("Dados"));
    db::TDatabase database;
    database.SetDirectory(outra.filePath("Dados"));
    database.SetPassword(Password);
    database.Restore(sobreAnterior.filePath("Tramela.bkp"), Tabelas);
    QStringList problemas;
    EXPECT_EQ(Le(outra.filePath("Dados"), problemas), antes);
    // The restored tables are the old ones again.
    EXPECT_EQ(Le(restauracao.filePath("Dados"), problemas), antes);
    EXPECT_TRUE(problemas.isEmpty()) << problemas.join("; ").toStdString();
}

// A disk that writes the folder's entries out of order (a file system that
// keeps no order among them: at the cut, the removals since the folder's
// last sync are on the disk, and of the renames only the first few, as many
// as the seed says): cut at any moment of a restore, once the tables are
// opened again they are all the old ones or all the new ones, never one
// missing or a mix. The new names must be on the disk before the mark that
// would undo them goes; the folder is synced between the two.
TEST_F(BackupPowerCut, ARestoreOnADiskThatReordersTheFoldersEntriesLeavesOldOrNewTables)
{
    const Conteudo antes = Esperado("antes");
    const Conteudo depois = Esperado("depois");
    const long eventos = EventosDaRestauracao();
    ASSERT_FALSE(HasFailure());
    std::vector<std::unique_ptr<QTemporaryDir>> raizes;
    const std::vector<dbtest::CutRun> corridas
        = CortaRestauracoes(eventos + 1, false, raizes, true);
    int novas = 0;
    for (size_t i = 0; i < corridas.size(); ++i) {
        ASSERT_TRUE(corridas[i].error.isEmpty()) << corridas[i].error.toStdString();
        const std::string onde = "cut at event " + std::to_string(i / 5 + 1) + " of "
            + std::to_string(eventos) + ", seed " + std::to_string(i % 5);
        QStringList problemas;
        const Conteudo achado = Le(raizes[i]->path() + "/Dados", problemas);
        EXPECT_TRUE(problemas.isEmpty()) << onde << ": " << problemas.join("; ").toStdString();
        EXPECT_TRUE(achado == antes || achado == depois)
            << onde << ": the tables hold " << Descreve(achado).toStdString();
        if (Relatada(corridas[i]))
            EXPECT_EQ(achado, depois) << onde << ": a restore reported finished";
        novas += achado == depois;
    }
    EXPECT_GT(novas, 0) << "no cut came after the new tables took their place";
}
