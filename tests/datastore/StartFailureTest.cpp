// Starts that fail: the data module says what happened (no permission,
// disk full, an empty table file) instead of calling the table damaged,
// writes nothing to a table that did not open, and leaves behind nothing
// the attempt made. Folder faults are played by a file layer in a child
// process, so they hold for root as well.
#include "tests/datastore/DadosTestSupport.h"

#include <QDirIterator>
#include <QProcess>
#include <QTemporaryDir>

using namespace dados_teste;

namespace {

// Runs the data module's start in `programa`; the line it printed.
QString Inicia(const QString &programa, const QString &falha = {})
{
    QProcess filho;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!falha.isEmpty()) {
        env.insert("LD_PRELOAD", QStringLiteral(FAULT_SHIM));
        env.insert("TRAMELA_FAULT_DIR", programa + QStringLiteral("/Dados"));
        env.insert("TRAMELA_FAULT", falha);
    }
    filho.setProcessEnvironment(env);
    filho.start(QStringLiteral(TRAMELA_BINARY_DIR "/tests/datastore/datastore_start_child"), {programa});
    if (!filho.waitForFinished(120000)) {
        filho.kill();
        filho.waitForFinished();
        return QStringLiteral("(não terminou)");
    }
    return QString::fromUtf8(filho.readAllStandardOutput()).trimmed() + QString::fromUtf8(filho.readAllStandardError()).trimmed();
}

// Name and size of every file of the folder.
QStringList Arquivos(const QString &pasta)
{
    QStringList out;
    QDirIterator it(pasta, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        out << QStringLiteral("%1 %2").arg(it.fileName()).arg(it.fileInfo().size());
    }
    out.sort();
    return out;
}

} // namespace

TEST(StartFailure, AReadOnlyDataFolderIsCalledSoAndNothingIsWritten)
{
    QTemporaryDir programa;
    ASSERT_EQ(Inicia(programa.path()), QStringLiteral("aberto"));
    const QString dados = programa.filePath("Dados");
    const QStringList antes = Arquivos(dados);
    ASSERT_EQ(antes.size(), 8) << antes.join(", ").toStdString();

    const QString saida = Inicia(programa.path(), QStringLiteral("somente-leitura"));
    EXPECT_TRUE(saida.startsWith(QStringLiteral("erro: "))) << saida.toStdString();
    EXPECT_TRUE(saida.contains(QStringLiteral("sem permissão de gravação"))) << saida.toStdString();
    EXPECT_FALSE(saida.contains(QStringLiteral("danificado"))) << saida.toStdString();
    EXPECT_EQ(Arquivos(dados), antes);
}

TEST(StartFailure, AReadOnlyProgramFolderCannotTakeTheDataFolder)
{
    QTemporaryDir programa;
    QProcess filho;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LD_PRELOAD", QStringLiteral(FAULT_SHIM));
    env.insert("TRAMELA_FAULT_DIR", programa.path());
    env.insert("TRAMELA_FAULT", "somente-leitura");
    filho.setProcessEnvironment(env);
    filho.start(QStringLiteral(TRAMELA_BINARY_DIR "/tests/datastore/datastore_start_child"), {programa.path()});
    ASSERT_TRUE(filho.waitForFinished(120000));
    const QString saida = QString::fromUtf8(filho.readAllStandardOutput()).trimmed();
    EXPECT_TRUE(saida.contains(QStringLiteral("não foi possível criar a pasta"))) << saida.toStdString();
    EXPECT_TRUE(saida.contains(QStringLiteral("sem permissão de gravação"))) << saida.toStdString();
    EXPECT_FALSE(QFileInfo::exists(programa.filePath("Dados")));
}

TEST(StartFailure, AFullDiskIsCalledSoAndTheAttemptLeavesNothing)
{
    // First start on a full disk: no table can be made.
    QTemporaryDir programa;
    const QString dados = programa.filePath("Dados");
    ASSERT_TRUE(QDir().mkpath(dados));
    QString saida = Inicia(programa.path(), QStringLiteral("disco-cheio"));
    EXPECT_TRUE(saida.startsWith(QStringLiteral("erro: "))) << saida.toStdString();
    EXPECT_TRUE(saida.contains(QStringLiteral("disco cheio"))) << saida.toStdString();
    EXPECT_EQ(Arquivos(dados), QStringList()) << "left behind: " << Arquivos(dados).join(", ").toStdString();

    // Tables made before the disk filled: opening them needs room too.
    ASSERT_EQ(Inicia(programa.path()), QStringLiteral("aberto"));
    const QStringList antes = Arquivos(dados);
    saida = Inicia(programa.path(), QStringLiteral("disco-cheio"));
    EXPECT_TRUE(saida.contains(QStringLiteral("disco cheio"))) << saida.toStdString();
    EXPECT_FALSE(saida.contains(QStringLiteral("danificado"))) << saida.toStdString();
    EXPECT_EQ(Arquivos(dados), antes);

    // With room again the program starts on the same tables.
    EXPECT_EQ(Inicia(programa.path()), QStringLiteral("aberto"));
}

class EmptyTableFile : public DadosTest
{ };

TEST_F(EmptyTableFile, IsReportedAndNeverWrittenTo)
{
    ASSERT_TRUE(QDir().mkpath(PastaDados()));
    {
        QFile vazio(ArquivoTabela(QStringLiteral("Medicos")));
        ASSERT_TRUE(vazio.open(QIODevice::WriteOnly));
    }
    try {
        Inicia();
        FAIL() << "started with an empty table file";
    } catch (const std::exception &e) {
        const QString m = sys::MessageOf(e);
        EXPECT_TRUE(m.contains(QStringLiteral("Medicos"))) << m.toStdString();
        EXPECT_TRUE(m.contains(QStringLiteral("vazio"))) << m.toStdString();
    }
    EXPECT_EQ(QFileInfo(ArquivoTabela(QStringLiteral("Medicos"))).size(), 0);
    EXPECT_FALSE(QFileInfo::exists(ArquivoTabela(QStringLiteral("Medicos")) + "-wal"));
    EXPECT_FALSE(QFileInfo::exists(ArquivoTabela(QStringLiteral("Medicos")) + "-shm"));
}

TEST_F(EmptyTableFile, ADamagedTableLeavesNoLogFilesBehind)
{
    ASSERT_TRUE(QDir().mkpath(PastaDados()));
    {
        QFile ruim(ArquivoTabela(QStringLiteral("Medicos")));
        ASSERT_TRUE(ruim.open(QIODevice::WriteOnly));
        ruim.write(QByteArray(8192, 'x'));
    }
    EXPECT_THROW(Inicia(), std::exception);
    const QStringList sobras = QDir(PastaDados()).entryList({"Medicos*"}, QDir::Files);
    EXPECT_EQ(sobras, QStringList({"Medicos.tdb"}));
    EXPECT_EQ(QFileInfo(ArquivoTabela(QStringLiteral("Medicos"))).size(), 8192);
}
