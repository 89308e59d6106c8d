// Two copies of the program on one program folder. Normal use by both is
// safe; restore, repair and restructure replace the table files, so they
// refuse while another copy (a real second process) has the tables open,
// and touch nothing; a copy started while one of them runs waits, or gives
// up with a clear message. A copy that dies leaves no lock behind. And a
// restore on a disk that fills while the restored tables are checked says
// the disk is full.
#include "tests/datastore/DadosTestSupport.h"
#include "tests/datastore/OutraCopia.h"

#include "platform/sys/Exception.h"
#include "tests/support/DialogScript.h"

#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace dados_teste;
using testing_support::DialogScript;

namespace {

class PastaExclusivaTest : public DadosTest
{
protected:
    // A backup holding the one patient Ana; afterwards the tables also hold
    // Bia. The size of the backed-up table files is kept.
    QString CopiaComAna()
    {
        IncluiPaciente(dm.get(), QStringLiteral("11111111111"), QStringLiteral("Ana"));
        const QString arquivo = pasta.File(QStringLiteral("Tramela.bkp"));
        dm->FechaTabelas();
        dm->Db->Open();
        dm->Db->Backup(arquivo, QStringLiteral("Cópia Segurança Tramela"), 6, dm->TableNames());
        tamanhoCopiado = 0;
        for (const QString &t : kTabelas)
            tamanhoCopiado += QFileInfo(ArquivoTabela(t)).size();
        dm->AbreTabelas();
        IncluiPaciente(dm.get(), QStringLiteral("22222222222"), QStringLiteral("Bia"));
        return arquivo;
    }

    QString Recusa(const QString &operacao) const
    {
        return operacao
            + QStringLiteral(" não pode ser feita agora: outra cópia do programa está com as "
                             "tabelas da pasta \"%1\" abertas. Feche as outras cópias do "
                             "programa e tente novamente. Nenhuma tabela foi alterada.")
                  .arg(pasta.Path());
    }

    // A second user (as SegundoUsuario) who can reach the test's folder;
    // empty reason when there is one.
    QString OutroQueAlcancaAPasta(Identidade &outro) const
    {
        const QString semOutro = SegundoUsuario(outro);
        if (!semOutro.isEmpty())
            return semOutro;
        if (!Alcanca(QFileInfo(pasta.Path()).absolutePath()))
            return QStringLiteral("the temporary folder cannot be reached by another user");
        return QString();
    }

    qint64 tamanhoCopiado = 0;
};

TEST_F(PastaExclusivaTest, RestoreIsRefusedWhileAnotherCopyHasTheTablesOpenAndNothingIsLost)
{
    Inicia();
    const QString arquivo = CopiaComAna();
    OutraCopia outra(pasta.Path());
    ASSERT_EQ(outra.Linha(), QStringLiteral("aberto"));
    const QStringList antes = Retrato(PastaDados());

    {
        DialogScript script;
        script.File(arquivo).Ok();
        dm->RestCopiaSeg();
        EXPECT_EQ(script.Texts(),
            QStringList{QStringLiteral("Ocorreu um Erro na Restauração da Cópia de Segurança. Erro : ")
                + Recusa(QStringLiteral("A restauração da cópia de segurança"))});
    }
    EXPECT_EQ(Retrato(PastaDados()), antes);
    // This copy's tables stayed open, rows and all.
    ASSERT_TRUE(dm->TbPacientes->Active());
    EXPECT_EQ(Nomes(dm->TbPacientes, QStringLiteral("Nome")),
        QStringList({QStringLiteral("Ana"), QStringLiteral("Bia")}));

    // The other copy goes on writing, and every row stays.
    EXPECT_EQ(outra.Comando(QStringLiteral("inclui 400 3")), QStringLiteral("incluidos 400"));
    EXPECT_EQ(outra.Comando(QStringLiteral("conta")), QStringLiteral("pacientes 402"));
    // It dies without closing anything: no lock is left behind.
    outra.Mata();
    dm->FechaTabelas();
    dm->AbreTabelas();
    EXPECT_EQ(dm->TbPacientes->RecordCount(), 402);

    DialogScript script;
    script.File(arquivo).Ok();
    dm->RestCopiaSeg();
    EXPECT_EQ(script.Texts(), QStringList{QStringLiteral("Restauração da Copia de Segurança concluida.")});
    EXPECT_EQ(Nomes(dm->TbPacientes, QStringLiteral("Nome")), QStringList{QStringLiteral("Ana")});
}

TEST_F(PastaExclusivaTest, RepairAndRestructureAreRefusedWhileAnotherCopyHasTheTablesOpen)
{
    Inicia();
    IncluiPaciente(dm.get(), QStringLiteral("11111111111"), QStringLiteral("Ana"));
    OutraCopia outra(pasta.Path());
    ASSERT_EQ(outra.Linha(), QStringLiteral("aberto"));
    const QStringList antes = Retrato(PastaDados());

    const struct
    {
        const char *operacao;
        std::function<void(TDm &)> executa;
    } casos[] = {
        {"A atualização do banco de dados", [](TDm &d) { d.Atualiza(); }},
        {"A reorganização do banco de dados", [](TDm &d) { d.Reorganiza(); }},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.operacao);
        dm->FechaTabelas();
        try {
            c.executa(*dm);
            ADD_FAILURE() << "ran under another copy's open tables";
        } catch (const std::exception &e) {
            EXPECT_EQ(sys::MessageOf(e), Recusa(QString::fromUtf8(c.operacao)));
        }
        EXPECT_EQ(Retrato(PastaDados()), antes);
        dm->AbreTabelas();
    }

    // Restructuring at start ("/atualiza") is refused the same way.
    dm.reset();
    try {
        Inicia({QStringLiteral("/atualiza")});
        ADD_FAILURE() << "restructured under another copy's open tables";
    } catch (const std::exception &e) {
        EXPECT_EQ(sys::MessageOf(e), Recusa(QStringLiteral("A atualização do banco de dados")));
    }
    EXPECT_EQ(Retrato(PastaDados()), antes);
    EXPECT_EQ(outra.Comando(QStringLiteral("inclui 3 4")), QStringLiteral("incluidos 3"));
    EXPECT_EQ(outra.Comando(QStringLiteral("conta")), QStringLiteral("pacientes 4"));
}

TEST_F(PastaExclusivaTest, ACopyStartedDuringMaintenanceWaitsForItsEndOrSaysWhy)
{
    Inicia();
    IncluiPaciente(dm.get(), QStringLiteral("11111111111"), QStringLiteral("Ana"));
    dm->FechaTabelas();
    {
        const TDm::PastaExclusiva exclusiva(*dm, QStringLiteral("A reorganização do banco de dados"));
        const QStringList antes = Retrato(PastaDados());
        // One that will not wait gives up with the reason and touches nothing.
        OutraCopia apressada(pasta.Path(), {QStringLiteral("0")});
        EXPECT_EQ(apressada.Linha(),
            QStringLiteral("erro: Outra cópia do programa está fazendo a manutenção das tabelas "
                           "da pasta \"%1\" (restauração da cópia de segurança, reorganização ou "
                           "atualização do banco de dados). Aguarde o fim da manutenção e abra o "
                           "programa novamente.")
                .arg(pasta.Path()));
        EXPECT_EQ(Retrato(PastaDados()), antes);
    }
    dm->AbreTabelas();

    // One that waits gets in once the repair is over.
    std::unique_ptr<OutraCopia> paciente;
    int passos = 0;
    dm->setMaintenanceObserver([&](QWidget *) {
        if (passos++ == 0) {
            paciente = std::make_unique<OutraCopia>(pasta.Path(), QStringList{QStringLiteral("600000")});
            EXPECT_EQ(paciente->Linha(), QStringLiteral("aguardando"));
        }
    });
    dm->FechaTabelas();
    dm->Reorganiza();
    dm->AbreTabelas();
    ASSERT_TRUE(paciente);
    EXPECT_EQ(paciente->Linha(), QStringLiteral("aberto"));
    EXPECT_EQ(paciente->Comando(QStringLiteral("conta")), QStringLiteral("pacientes 1"));
}

// The restored tables are written, then read back with the key: the disk
// fills right then (the engine's files beside a restored table find no
// room). The message says so, and the tables stay as they were.
TEST_F(PastaExclusivaTest, RestoreOnADiskThatFillsWhileCheckingSaysTheDiskIsFull)
{
    Inicia();
    const QString arquivo = CopiaComAna();
    dm.reset();
    const QStringList antes = Retrato(PastaDados());

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LD_PRELOAD", QStringLiteral(FAULT_SHIM));
    env.insert("TRAMELA_FAULT_DIR", PastaDados());
    env.insert("TRAMELA_FAULT", "disco-cheio");
    env.insert("TRAMELA_FAULT_NOME", ".restaurando");
    env.insert("TRAMELA_FAULT_LIVRE", QString::number(tamanhoCopiado + 100));
    OutraCopia cheia(pasta.Path(), {}, env);
    ASSERT_EQ(cheia.Linha(), QStringLiteral("aberto"));
    EXPECT_EQ(cheia.Comando(QStringLiteral("restaura ") + arquivo).toStdString(),
        QStringLiteral("mensagem: Ocorreu um Erro na Restauração da Cópia de Segurança. Erro : Não "
                       "foi possível conferir a tabela Pacientes da cópia de segurança: disco "
                       "cheio (pasta \"%1\"). Nenhuma tabela foi alterada.")
            .arg(PastaDados())
            .toStdString());
    EXPECT_EQ(cheia.Linha(), QStringLiteral("fim"));
    EXPECT_EQ(cheia.Comando(QStringLiteral("conta")), QStringLiteral("pacientes 2"));
    EXPECT_EQ(cheia.Comando(QStringLiteral("sai")), QString());
    EXPECT_EQ(Retrato(PastaDados()), antes);
}

} // namespace

// ---- a copy that cannot hold its share of the folder's lock ----

namespace {

const QString kConsertoPermissao = QStringLiteral(
    "Peça a quem administra o computador que dê a todos os usuários do programa permissão de "
    "leitura e gravação nesse arquivo.");

QString SemTrava(const QString &causa, const QString &conserto)
{
    return QStringLiteral("erro: As tabelas não foram abertas: %1. Sem essa trava, outra cópia "
                          "do programa poderia restaurar, reorganizar ou atualizar as tabelas "
                          "enquanto esta as usa. %2")
        .arg(causa, conserto);
}

// The program folder as an installation shared by several users has it:
// everyone may use the tables (only the lock file is left as it is).
void AbreParaTodos(const QString &programa)
{
    ::chmod(QFile::encodeName(programa).constData(), 0755);
    const QString dados = programa + QStringLiteral("/Dados");
    ::chmod(QFile::encodeName(dados).constData(), 0777);
    QDirIterator it(dados, QDir::Files | QDir::Hidden);
    while (it.hasNext())
        ::chmod(QFile::encodeName(it.next()).constData(), 0666);
}

// The environment of a copy run by `quem`: a home, a runtime and a scratch
// folder of its own, under `base`.
QProcessEnvironment AmbienteDe(const Identidade &quem, const QString &base)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!quem.outroUsuario)
        return env;
    const QString casa = base + QStringLiteral("/casa-%1").arg(quem.uid);
    for (const QString &d : {casa, casa + QStringLiteral("/run"), casa + QStringLiteral("/tmp")}) {
        QDir().mkpath(d);
        if (::chown(QFile::encodeName(d).constData(), quem.uid, quem.gid) != 0)
            ADD_FAILURE() << "chown " << d.toStdString();
        ::chmod(QFile::encodeName(d).constData(), 0700);
    }
    env.insert("HOME", casa);
    env.insert("XDG_RUNTIME_DIR", casa + QStringLiteral("/run"));
    env.insert("TMPDIR", casa + QStringLiteral("/tmp"));
    env.insert("TMP", casa + QStringLiteral("/tmp"));
    return env;
}

} // namespace

// The lock file cannot be used by this copy: another user's, made 0600 by
// a copy under a umask of 077; a symbolic link; a file system that takes
// no lock. The copy opens no table, says why naming the lock file, and
// changes nothing in the data folder.
TEST_F(PastaExclusivaTest, ACopyThatCannotHoldItsShareOfTheLockOpensNoTable)
{
    Inicia();
    IncluiPaciente(dm.get(), QStringLiteral("11111111111"), QStringLiteral("Ana"));
    dm.reset();
    const QString trava = pasta.File(QStringLiteral("tramela.lock"));
    const QString alvo = pasta.File(QStringLiteral("alvo"));
    // Root opens any file: another user (nobody) plays the one who cannot.
    Identidade outro;
    QString semOutro = SegundoUsuario(outro);
    if (::geteuid() != 0)
        semOutro.clear(); // this user cannot open a file of mode 0
    else if (semOutro.isEmpty() && !Alcanca(QFileInfo(pasta.Path()).absolutePath()))
        semOutro = QStringLiteral("the temporary folder cannot be reached by another user");
    const QProcessEnvironment semCamada = QProcessEnvironment::systemEnvironment();
    QProcessEnvironment semTravas = semCamada;
    semTravas.insert("LD_PRELOAD", QStringLiteral(FAULT_SHIM));
    semTravas.insert("TRAMELA_FAULT_DIR", pasta.Path());
    semTravas.insert("TRAMELA_FAULT", "sem-travas");

    const struct
    {
        const char *caso;
        std::function<void()> prepara;
        bool outroUsuario;
        QProcessEnvironment env;
        QString saida;
    } casos[] = {
        {"another user's lock file",
            [&] {
                QFile::remove(trava);
                QFile f(trava);
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                f.close();
                ::chmod(QFile::encodeName(trava).constData(), ::geteuid() == 0 ? 0600 : 0);
            },
            ::geteuid() == 0, semCamada,
            SemTrava(QStringLiteral("não foi possível abrir o arquivo de trava \"%1\": este "
                                    "usuário não tem permissão para usá-lo")
                         .arg(trava),
                kConsertoPermissao)},
        {"a symbolic link",
            [&] {
                QFile::remove(trava);
                QFile f(alvo);
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                f.close();
                ::chmod(QFile::encodeName(alvo).constData(), 0600);
                ASSERT_TRUE(QFile::link(alvo, trava));
            },
            false, semCamada,
            SemTrava(QStringLiteral("não foi possível abrir o arquivo de trava \"%1\": é um link "
                                    "simbólico, e não o arquivo do programa")
                         .arg(trava),
                QStringLiteral("Corrija o problema e abra o programa novamente."))},
        {"a file system without locks", [&] { QFile::remove(trava); }, false, semTravas,
            SemTrava(QStringLiteral("não foi possível travar o arquivo \"%1\": o sistema de "
                                    "arquivos desta pasta não permite travar arquivos")
                         .arg(trava),
                QStringLiteral("Corrija o problema e abra o programa novamente."))},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.caso);
        if (c.outroUsuario && !semOutro.isEmpty())
            continue;
        c.prepara();
        if (c.outroUsuario)
            AbreParaTodos(pasta.Path());
        const QStringList antes = Retrato(PastaDados());
        OutraCopia copia(pasta.Path(), {}, c.outroUsuario ? AmbienteDe(outro, pasta.Path()) : c.env,
            c.outroUsuario ? outro : Identidade());
        EXPECT_EQ(copia.Linha().toStdString(), c.saida.toStdString())
            << copia.Erros().toStdString();
        EXPECT_EQ(Retrato(PastaDados()), antes);
    }
    // The link's target was never opened up.
    struct stat st = {};
    ASSERT_EQ(::stat(QFile::encodeName(alvo).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    if (!semOutro.isEmpty())
        GTEST_SKIP() << "the case of another user's lock file did not run: "
                     << semOutro.toStdString();
}

// No lock file, and a program folder where this user cannot make one
// (another user's installation). A copy that could change a table anyway
// (the data folder or a table file takes its writes) could have the tables
// replaced under its rows by another user's restore: it opens none and says
// why, naming the lock file. One that can change nothing there gets past
// the lock, to meet what the tables themselves say of a folder it cannot
// write. Either way the data folder stays as it was.
TEST_F(PastaExclusivaTest, WithoutALockFileOnlyACopyThatCannotWriteTheTablesGoesOn)
{
    Identidade outro;
    const QString semOutro = OutroQueAlcancaAPasta(outro);
    if (!semOutro.isEmpty())
        GTEST_SKIP() << semOutro.toStdString();
    Inicia();
    IncluiPaciente(dm.get(), QStringLiteral("11111111111"), QStringLiteral("Ana"));
    dm.reset();
    const QString trava = pasta.File(QStringLiteral("tramela.lock"));
    const QProcessEnvironment env = AmbienteDe(outro, pasta.Path());
    const QString recusa
        = QStringLiteral("erro: As tabelas não foram abertas: não foi possível criar o arquivo de "
                         "trava \"%1\": este usuário não tem permissão para criar arquivos na "
                         "pasta do programa. Este usuário pode gravar nas tabelas, e sem essa "
                         "trava outra cópia do programa poderia restaurar, reorganizar ou "
                         "atualizar as tabelas enquanto esta as usa. Abra o programa uma vez com "
                         "um usuário que possa gravar na pasta do programa (ele cria o arquivo "
                         "para todos os usuários), ou peça a quem administra o computador que o "
                         "crie com permissão de leitura e gravação para todos os usuários do "
                         "programa.")
              .arg(trava);

    const struct
    {
        const char *caso;
        mode_t dados; // the data folder
        mode_t tabelas; // every table file but Pacientes
        mode_t pacientes;
        QString saida;
    } casos[] = {
        {"the data folder and every table take writes", 0777, 0666, 0666, recusa},
        {"the data folder alone takes writes", 0777, 0644, 0644, recusa},
        {"one table file alone takes writes", 0755, 0644, 0666, recusa},
        {"nothing takes writes", 0755, 0644, 0644,
            QStringLiteral("erro: A tabela Pacientes não pôde ser aberta: sem permissão de "
                           "gravação (pasta \"%1\").")
                .arg(PastaDados())},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.caso);
        QFile::remove(trava);
        ::chmod(QFile::encodeName(pasta.Path()).constData(), 0755);
        ::chmod(QFile::encodeName(PastaDados()).constData(), c.dados);
        for (const QString &t : kTabelas)
            ::chmod(QFile::encodeName(ArquivoTabela(t)).constData(),
                t == QLatin1String("Pacientes") ? c.pacientes : c.tabelas);
        const QStringList antes = Retrato(PastaDados());
        OutraCopia copia(pasta.Path(), {}, env, outro);
        EXPECT_EQ(copia.Linha().toStdString(), c.saida.toStdString())
            << copia.Erros().toStdString();
        copia.Termina();
        EXPECT_FALSE(QFileInfo::exists(trava));
        EXPECT_EQ(Retrato(PastaDados()), antes);
    }
}

// A copy under a umask of 077 makes the lock file; another user's copy can
// still take its share, so a restore started meanwhile is refused and
// every row that copy stores stays.
TEST_F(PastaExclusivaTest, TheLockFileServesEveryUserWhateverTheUmaskOfTheCopyThatMadeIt)
{
    Identidade outro;
    const QString semOutro = OutroQueAlcancaAPasta(outro);
    if (!semOutro.isEmpty())
        GTEST_SKIP() << semOutro.toStdString();
    const QString trava = pasta.File(QStringLiteral("tramela.lock"));
    Inicia();
    const QString arquivo = CopiaComAna();
    dm.reset();
    QFile::remove(trava);
    Identidade apertado;
    apertado.umask = 077;
    {
        OutraCopia primeira(pasta.Path(), {}, QProcessEnvironment::systemEnvironment(), apertado);
        ASSERT_EQ(primeira.Linha(), QStringLiteral("aberto")) << primeira.Erros().toStdString();
        struct stat st = {};
        ASSERT_EQ(::stat(QFile::encodeName(trava).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0666u);
        EXPECT_EQ(primeira.Comando(QStringLiteral("sai")), QString());
    }
    AbreParaTodos(pasta.Path());

    OutraCopia deOutro(pasta.Path(), {}, AmbienteDe(outro, pasta.Path()), outro);
    ASSERT_EQ(deOutro.Linha(), QStringLiteral("aberto")) << deOutro.Erros().toStdString();
    EXPECT_EQ(deOutro.Comando(QStringLiteral("inclui 300 5")), QStringLiteral("incluidos 300"));

    Inicia();
    DialogScript script;
    script.File(arquivo).Ok();
    dm->RestCopiaSeg();
    EXPECT_EQ(script.Texts(),
        QStringList {QStringLiteral("Ocorreu um Erro na Restauração da Cópia de Segurança. Erro : ")
            + Recusa(QStringLiteral("A restauração da cópia de segurança"))});
    EXPECT_EQ(deOutro.Comando(QStringLiteral("conta")), QStringLiteral("pacientes 302"));
    EXPECT_EQ(dm->TbPacientes->RecordCount(), 302);
}

// ---- a table another copy holds while a copy starts ----

// Another copy holds the Pacientes file alone (as in the middle of a
// write, a checkpoint or its closing). A copy that starts meanwhile waits:
// it opens once the file is let go, or, held past the wait, says that
// another copy is using the tables. Never that the table is damaged or the
// password wrong; and it leaves the files as they were.
TEST_F(PastaExclusivaTest, ACopyStartingWhileAnotherHoldsATableWaitsAndNeverCallsItDamaged)
{
    Inicia();
    IncluiPaciente(dm.get(), QStringLiteral("11111111111"), QStringLiteral("Ana"));
    dm.reset();
    OutraCopia dona(pasta.Path());
    ASSERT_EQ(dona.Linha(), QStringLiteral("aberto"));
    ASSERT_EQ(dona.Comando(QStringLiteral("ocupa Pacientes")), QStringLiteral("ocupada"));
    const QStringList antes = Retrato(PastaDados());

    // Held all along.
    {
        OutraCopia copia(pasta.Path());
        EXPECT_EQ(copia.Linha().toStdString(),
            QStringLiteral("erro: A tabela Pacientes não pôde ser aberta: outra cópia do programa "
                           "está usando as tabelas (arquivo \"%1\" ocupado). Aguarde alguns "
                           "instantes e tente novamente.")
                .arg(ArquivoTabela(QStringLiteral("Pacientes")))
                .toStdString());
    }
    EXPECT_EQ(Retrato(PastaDados()), antes);

    // Let go while the copy waits for it: once it has reached the table and
    // sleeps between two tries.
    OutraCopia copia(pasta.Path());
    const QDeadlineTimer prazo(std::chrono::minutes(2));
    bool esperando = false;
    while (!esperando && !copia.Terminou(1) && !prazo.hasExpired())
        esperando = copia.TemAberto(ArquivoTabela(QStringLiteral("Pacientes"))) && copia.Dorme();
    ASSERT_TRUE(esperando) << copia.Linha().toStdString() << copia.Erros().toStdString();
    EXPECT_EQ(dona.Comando(QStringLiteral("solta")), QStringLiteral("solta"));
    EXPECT_EQ(copia.Linha(), QStringLiteral("aberto")) << copia.Erros().toStdString();
    EXPECT_EQ(copia.Comando(QStringLiteral("conta")), QStringLiteral("pacientes 1"));
    EXPECT_EQ(dona.Comando(QStringLiteral("conta")), QStringLiteral("pacientes 1"));
}

// ---- two copies started together after a restore cut short ----

namespace {

void CopiaPasta(const QString &de, const QString &para)
{
    QDirIterator it(de, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QString destino = para + it.filePath().mid(de.size());
        QDir().mkpath(QFileInfo(destino).absolutePath());
        ASSERT_TRUE(QFile::copy(it.filePath(), destino)) << destino.toStdString();
    }
}

// A copy's first line past its wait, if it waited.
QString Abertura(OutraCopia &copia)
{
    const QString linha = copia.Linha();
    return linha == QLatin1String("aguardando") ? copia.Linha() : linha;
}

// What a restore leaves in the data folder when it stops.
QStringList Sobras(const QString &dados)
{
    return QDir(dados).entryList(
        {QStringLiteral("restauracao.pendente"), QStringLiteral("*.restaurando*"),
            QStringLiteral("*.anterior")},
        QDir::Files | QDir::Hidden);
}

} // namespace

// The program's restore is killed at each file event from its start to the
// tables' reopening (the disk keeps everything done before the kill, as
// after kill -9). Two copies are then started together on what it left:
// both open, both on the old tables or both on the new ones, neither says
// the restore could not be undone, and nothing of the restore stays.
TEST_F(PastaExclusivaTest, TwoCopiesStartedTogetherAfterARestoreCutShortBothFindTheDataWhole)
{
    Inicia();
    CopiaComAna(); // old tables: Ana and Bia; the backup: Ana
    dm.reset();
    QFile::remove(pasta.File(QStringLiteral("tramela.lock")));

    // The copy child over the crash layer, in a fresh copy of the folder.
    const auto corrida = [&](QTemporaryDir &raiz, long corte) {
        CopiaPasta(pasta.Path(), raiz.path());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("LD_PRELOAD", QStringLiteral(POWERCUT_SHIM));
        env.insert("TRAMELA_POWERCUT_DIR", raiz.filePath(QStringLiteral("Dados")));
        env.insert("TRAMELA_POWERCUT_CRASH", "1");
        if (corte > 0)
            env.insert("TRAMELA_POWERCUT_AFTER", QString::number(corte));
        return std::make_unique<OutraCopia>(raiz.path(), QStringList(), env);
    };
    const auto eventos = [](const QString &erros) {
        const QRegularExpressionMatch m = QRegularExpression("eventos=(\\d+)").match(erros);
        return m.hasMatch() ? m.captured(1).toLong() : -1L;
    };
    long inicio = 0;
    long fim = 0;
    {
        QTemporaryDir so;
        auto c = corrida(so, 0);
        ASSERT_EQ(c->Linha(), QStringLiteral("aberto"));
        inicio = eventos(c->Termina());
        QTemporaryDir toda;
        c = corrida(toda, 0);
        ASSERT_EQ(c->Linha(), QStringLiteral("aberto"));
        EXPECT_EQ(
            c->Comando(QStringLiteral("restaura ") + toda.filePath(QStringLiteral("Tramela.bkp"))),
            QStringLiteral("mensagem: Restauração da Copia de Segurança concluida."));
        fim = eventos(c->Termina());
    }
    ASSERT_GT(inicio, 0) << "the crash layer saw nothing: is it loaded?";
    ASSERT_GT(fim, inicio + 10);

    int comMarca = 0;
    int antigas = 0;
    long primeiraNova = -1;
    constexpr long kLote = 4;
    for (long lote = inicio + 1; lote <= fim; lote += kLote) {
        std::vector<std::unique_ptr<QTemporaryDir>> raizes;
        std::vector<std::unique_ptr<OutraCopia>> mortas;
        for (long corte = lote; corte < lote + kLote && corte <= fim; ++corte) {
            raizes.push_back(std::make_unique<QTemporaryDir>());
            mortas.push_back(corrida(*raizes.back(), corte));
        }
        for (size_t i = 0; i < mortas.size(); ++i) {
            if (mortas[i]->Linha() == QLatin1String("aberto"))
                mortas[i]->Comando(QStringLiteral("restaura ")
                    + raizes[i]->filePath(QStringLiteral("Tramela.bkp")));
        }
        for (auto &m : mortas)
            m->Termina();
        // Two copies together on each folder.
        std::vector<std::unique_ptr<OutraCopia>> copias;
        for (auto &r : raizes) {
            if (QFileInfo::exists(r->filePath(QStringLiteral("Dados/restauracao.pendente"))))
                ++comMarca;
            copias.push_back(std::make_unique<OutraCopia>(r->path()));
            copias.push_back(std::make_unique<OutraCopia>(r->path()));
        }
        for (size_t i = 0; i < raizes.size(); ++i) {
            const long corte = lote + long(i);
            const std::string onde
                = "killed at event " + std::to_string(corte) + " of " + std::to_string(fim);
            OutraCopia &a = *copias[2 * i];
            OutraCopia &b = *copias[2 * i + 1];
            EXPECT_EQ(Abertura(a).toStdString(), "aberto") << onde;
            EXPECT_EQ(Abertura(b).toStdString(), "aberto") << onde;
            const std::string contaA = a.Comando(QStringLiteral("conta")).toStdString();
            EXPECT_EQ(b.Comando(QStringLiteral("conta")).toStdString(), contaA) << onde;
            if (contaA == "pacientes 2" && primeiraNova < 0) {
                ++antigas;
            } else {
                EXPECT_EQ(contaA, "pacientes 1") << onde;
                if (primeiraNova < 0)
                    primeiraNova = corte;
            }
            EXPECT_EQ(
                Sobras(raizes[i]->filePath(QStringLiteral("Dados"))).join(", ").toStdString(), "")
                << onde;
            a.Termina();
            b.Termina();
        }
    }
    // Most of a restore is writing and checking the new files; the swap
    // itself, where the mark is on the disk, is the part two copies race for.
    EXPECT_GT(antigas, (fim - inicio) / 2);
    EXPECT_GT(comMarca, 2);
    EXPECT_GT(primeiraNova, 0) << "no kill came after the restore was done";
}
