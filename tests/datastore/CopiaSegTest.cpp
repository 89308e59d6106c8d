// Backup and restore of every table through the data module's commands:
// the dialogs, the wait window, the messages, and a restore that changes
// nothing unless the whole file is sound.
#include "tests/datastore/DadosTestSupport.h"

#include "platform/db/Backup.h"
#include "tests/support/DialogScript.h"

#include <QLabel>

using namespace dados_teste;
using testing_support::DialogScript;

namespace {

// Current folder changed for one test (the dialogs open there).
class PastaCorrente
{
public:
    explicit PastaCorrente(const QString &pasta)
        : m_antiga(QDir::currentPath())
    {
        QDir::setCurrent(pasta);
    }
    ~PastaCorrente() { QDir::setCurrent(m_antiga); }

private:
    QString m_antiga;
};

class CopiaSegTest : public DadosTest
{
protected:
    void SetUp() override
    {
        DadosTest::SetUp();
        Inicia();
        IncluiPaciente(dm.get(), QStringLiteral("11111111111"), QStringLiteral("ANA"));
        IncluiPaciente(dm.get(), QStringLiteral("22222222222"), QStringLiteral("BIA"));
        IncluiAutorizacao(dm.get(), QStringLiteral("100"), QStringLiteral("ANA"));
        dm->TbComprovantes_FP->Append();
        dm->TbComprovantes_FPNro_Autorizacao->SetAsString(QStringLiteral("100"));
        dm->TbComprovantes_FPComprovante->SetAsString(QStringLiteral("linha 1\nlinha 2"));
        dm->TbComprovantes_FP->Post();
    }

    QString Backup(const QString &arquivo)
    {
        DialogScript script;
        script.File(arquivo).Ok();
        dm->CopiaSeg();
        EXPECT_EQ(script.Texts().value(0),
            QStringLiteral("Copia de Segurança gravada com sucesso em ")
                + QFileInfo(arquivo).absoluteFilePath());
        return arquivo;
    }

    void ExpectTablesOpen()
    {
        for (db::TTable *t : dm->Tables())
            EXPECT_TRUE(t->Active()) << t->TableName().toStdString();
        EXPECT_FALSE(FrmAguarde->isVisible());
    }

    // Every row the user could have changed, as text.
    QStringList Estado()
    {
        QStringList e = Nomes(dm->TbPacientes, QStringLiteral("Nome"));
        e << Nomes(dm->TbAutorizacoes, QStringLiteral("Nro_Autorizacao"));
        dm->TbComprovantes_FP->SetMasterSource(nullptr);
        e << Nomes(dm->TbComprovantes_FP, QStringLiteral("Comprovante"));
        dm->TbComprovantes_FP->SetMasterSource(dm->TbAutorizacoes);
        return e;
    }
};

} // namespace

TEST_F(CopiaSegTest, CancellingEitherDialogChangesNothing)
{
    const QStringList antes = Estado();
    DialogScript script;
    script.File(QString()).Ok().File(QString()).Ok();
    dm->CopiaSeg();
    dm->RestCopiaSeg();
    EXPECT_EQ(script.Texts(),
        QStringList({"Cópia de Segurança não foi realizada.",
            "Restauração da Cópia de Segurança não foi realizada."}));
    EXPECT_EQ(script.Shown()[1].message.caption, ui::ApplicationTitle());
    EXPECT_EQ(script.Shown()[1].message.buttons, unsigned(ui::btOk));
    EXPECT_EQ(Estado(), antes);
    ExpectTablesOpen();
}

TEST_F(CopiaSegTest, BackupThenRestoreBringsTheRowsBack)
{
    PastaCorrente corrente(pasta.Path());
    const QStringList antes = Estado();
    DialogScript script;
    script.File(QStringLiteral("Tramela.bkp")).Ok();
    dm->CopiaSeg();

    ASSERT_GE(script.Shown().size(), 2u);
    const ui::FileRequest &salvar = script.Shown()[0].file;
    EXPECT_EQ(salvar.kind, ui::FileDialogKind::Save);
    EXPECT_EQ(salvar.caption, QStringLiteral("Gravar Cópia de Segurança"));
    EXPECT_EQ(QDir(salvar.initialDir), QDir(pasta.Path()));
    EXPECT_EQ(salvar.fileName, QStringLiteral("Tramela.bkp"));
    EXPECT_EQ(salvar.defaultExt, QStringLiteral("bkp"));
    EXPECT_FALSE(salvar.confirmOverwrite) << "an existing backup is replaced without a question";
    EXPECT_TRUE(salvar.filter.contains(QStringLiteral("*.bkp")));
    const QString arquivo = pasta.File(QStringLiteral("Tramela.bkp"));
    EXPECT_EQ(script.Texts().value(0),
        QStringLiteral("Copia de Segurança gravada com sucesso em ") + arquivo);
    EXPECT_EQ(FrmAguarde->Label1->text(), QStringLiteral("Gravando Cópia de Segurança..."));
    EXPECT_EQ(db::ReadBackupInfo(arquivo).Description, QStringLiteral("Cópia Segurança Tramela"));
    EXPECT_EQ(db::ReadBackupInfo(arquivo).Tables, kTabelas);
    ExpectTablesOpen();

    // Work goes on after the backup...
    IncluiPaciente(dm.get(), QStringLiteral("33333333333"), QStringLiteral("CAIO"));
    dm->TbPacientes->First();
    dm->TbPacientes->Delete();
    dm->TbAutorizacoes->First();
    dm->TbAutorizacoes->Delete();
    ASSERT_NE(Estado(), antes);

    // ...and the restore puts every table back as it was.
    script.Clear();
    script.File(QStringLiteral("Tramela.bkp")).Ok();
    dm->RestCopiaSeg();
    const ui::FileRequest &abrir = script.Shown()[0].file;
    EXPECT_EQ(abrir.kind, ui::FileDialogKind::Open);
    EXPECT_EQ(abrir.caption, QStringLiteral("Abrir Cópia de Segurança"));
    EXPECT_EQ(abrir.fileName, QStringLiteral("Tramela.bkp"));
    EXPECT_EQ(abrir.defaultExt, QStringLiteral("bkp"));
    EXPECT_TRUE(abrir.filter.contains(QStringLiteral("*.bkp")));
    EXPECT_EQ(script.Texts(), QStringList({"Restauração da Copia de Segurança concluida."}));
    EXPECT_EQ(FrmAguarde->Label1->text(), QStringLiteral("Restaurando Cópia de Segurança..."));
    EXPECT_EQ(Estado(), antes);
    ExpectTablesOpen();
}

TEST_F(CopiaSegTest, SavingOverAnExistingBackupReplacesIt)
{
    const QString arquivo = pasta.File(QStringLiteral("copia.bkp"));
    Backup(arquivo);
    IncluiPaciente(dm.get(), QStringLiteral("33333333333"), QStringLiteral("CAIO"));
    Backup(arquivo); // no question about the existing file
    const QStringList comCaio = Estado();
    dm->TbPacientes->First();
    dm->TbPacientes->Delete();

    DialogScript script;
    script.File(arquivo).Ok();
    dm->RestCopiaSeg();
    EXPECT_EQ(Estado(), comCaio);
}

TEST_F(CopiaSegTest, DamagedOrForeignFilesChangeNothing)
{
    const QString bom = Backup(pasta.File(QStringLiteral("bom.bkp")));
    QFile original(bom);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    const QByteArray bytes = original.readAll();
    original.close();
    IncluiPaciente(dm.get(), QStringLiteral("33333333333"), QStringLiteral("CAIO"));
    const QStringList depois = Estado();

    struct Caso
    {
        const char *nome;
        QByteArray conteudo;
    };
    QByteArray meio = bytes;
    meio[meio.size() / 2] = char(meio[meio.size() / 2] ^ 0x5A);
    const Caso casos[] = {
        {"byte trocado no meio", meio},
        {"cortado", bytes.left(bytes.size() - 100)},
        {"texto qualquer", QByteArray("isto não é uma cópia de segurança\n")},
        {"vazio", QByteArray()},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        const QString arquivo = pasta.File(QStringLiteral("ruim.bkp"));
        QFile f(arquivo);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.conteudo);
        f.close();

        DialogScript script;
        script.File(arquivo).Ok();
        dm->RestCopiaSeg();
        ASSERT_EQ(script.Texts().size(), 1);
        EXPECT_TRUE(script.Texts()[0].startsWith(
            QStringLiteral("Ocorreu um Erro na Restauração da Cópia de Segurança. Erro : ")))
            << script.Texts()[0].toStdString();
        EXPECT_GT(script.Texts()[0].size(), 62); // the error's own words follow
        EXPECT_EQ(Estado(), depois);
        ExpectTablesOpen();
    }
}

TEST_F(CopiaSegTest, FailedBackupIsReportedAndTablesReopen)
{
    DialogScript script;
    script.File(pasta.File(QStringLiteral("nao/existe/Tramela.bkp"))).Ok();
    dm->CopiaSeg();
    ASSERT_EQ(script.Texts().size(), 1);
    EXPECT_TRUE(script.Texts()[0].startsWith(
        QStringLiteral("Ocorreu um Erro na gravação da Cópia de Segurança. Erro : ")))
        << script.Texts()[0].toStdString();
    EXPECT_FALSE(QFileInfo::exists(pasta.File(QStringLiteral("nao/existe/Tramela.bkp"))));
    ExpectTablesOpen();
    EXPECT_EQ(dm->TbPacientes->RecordCount(), 2);
}

TEST_F(CopiaSegTest, RestoreWritesIntoTheRestoringProgramsOwnFolder)
{
    const QString arquivo = Backup(pasta.File(QStringLiteral("Tramela.bkp")));
    const QStringList antes = Estado();
    dm.reset();

    // Another installation, started empty, takes the backup in.
    testing_support::TempProgramFolder outra;
    TDm *d = Inicia();
    EXPECT_TRUE(d->TbPacientes->IsEmpty());
    DialogScript script;
    script.File(arquivo).Ok();
    d->RestCopiaSeg();
    EXPECT_EQ(script.Texts(), QStringList({"Restauração da Copia de Segurança concluida."}));
    EXPECT_EQ(Estado(), antes);
    EXPECT_TRUE(QFileInfo::exists(outra.File(QStringLiteral("Dados/Pacientes.tdb"))));
    dm.reset(); // before the other folder goes
}
