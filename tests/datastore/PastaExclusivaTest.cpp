// Two copies of the program on one program folder. Normal use by both is
// safe; restore, repair and restructure replace the table files, so they
// refuse while another copy (a real second process) has the tables open,
// and touch nothing; a copy started while one of them runs waits, or gives
// up with a clear message. A copy that dies leaves no lock behind. And a
// restore on a disk that fills while the restored tables are checked says
// the disk is full.
#include "tests/datastore/DadosTestSupport.h"

#include "platform/sys/Exception.h"
#include "tests/support/DialogScript.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QProcess>

using namespace dados_teste;
using testing_support::DialogScript;

namespace {

// The other copy: a child process on the same program folder.
class OutraCopia
{
public:
    explicit OutraCopia(const QString &programa, const QStringList &argumentos = {},
        const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
    {
        m_processo.setProcessEnvironment(env);
        m_processo.setProcessChannelMode(QProcess::SeparateChannels);
        m_processo.start(QStringLiteral(TRAMELA_BINARY_DIR "/tests/datastore/datastore_copy_child"),
            QStringList{programa} + argumentos);
        m_processo.waitForStarted(30000);
    }
    ~OutraCopia()
    {
        if (m_processo.state() != QProcess::NotRunning) {
            m_processo.kill();
            m_processo.waitForFinished(30000);
        }
    }
    // Its next line; empty when none came.
    QString Linha()
    {
        while (!m_processo.canReadLine()) {
            if (m_processo.state() == QProcess::NotRunning || !m_processo.waitForReadyRead(120000))
                return m_processo.canReadLine() ? Linha() : QString();
        }
        return QString::fromUtf8(m_processo.readLine()).trimmed();
    }
    QString Comando(const QString &comando)
    {
        m_processo.write((comando + QLatin1Char('\n')).toUtf8());
        m_processo.waitForBytesWritten(30000);
        return Linha();
    }
    // Dies at once, as a crash or a power-off would end it.
    void Mata()
    {
        m_processo.kill();
        m_processo.waitForFinished(30000);
    }

private:
    QProcess m_processo;
};

// Every file of the data folder, and the contents of each table file.
QStringList Retrato(const QString &pasta)
{
    QStringList out;
    QDirIterator it(pasta, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        QString linha = it.fileName();
        if (it.fileName().endsWith(QLatin1String(".tdb"))) {
            QFile f(it.filePath());
            if (f.open(QIODevice::ReadOnly))
                linha += QLatin1Char(' ')
                    + QString::fromLatin1(
                        QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1).toHex());
        }
        out << linha;
    }
    out.sort();
    return out;
}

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
