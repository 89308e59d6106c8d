// Backup and restore of every table through the data module's commands:
// the dialogs, the wait window, the messages, and a restore that changes
// nothing unless the whole file is sound.
#include "tests/datastore/DadosTestSupport.h"

#include "platform/db/Backup.h"
#include "tests/support/DialogScript.h"

#include <QLabel>
#include <functional>
#include <zlib.h>

using namespace dados_teste;
using testing_support::DialogScript;

namespace {

// Current folder changed for one test (the dialogs open there).
class PastaCorrente
{
public:
    // Keeps the folder that was current so the destructor can go back to it, also when a failed
    // assertion ends the test early.
    explicit PastaCorrente(const QString &pasta)
        : m_antiga(QDir::currentPath())
    {
        QDir::setCurrent(pasta);
    }
    ~PastaCorrente() { QDir::setCurrent(m_antiga); }

private:
    QString m_antiga;
};

// Writes v as four bytes, lowest first: 0x01020304 becomes 04 03 02 01, the byte order every
// number of the format uses.
QByteArray Le32(quint32 v)
{
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[i] = char((v >> (8 * i)) & 0xff);
    return b;
}

QByteArray Le64(quint64 v)
{
    // The low 32 bits come first and the high 32 after them, so all eight bytes are in
    // little-endian order.
    return Le32(quint32(v)) + Le32(quint32(v >> 32));
}

QByteArray Texto(const QString &s)
{
    // Length-prefixed text: the prefix counts UTF-8 bytes, not characters, so each accented letter
    // such as the ó in the description adds two.
    const QByteArray u = s.toUtf8();
    return Le32(quint32(u.size())) + u;
}

// One table of a backup in the first version of the format: its file as it
// is on disk, and the size its section declares.
struct TabelaV1
{
    QString nome;
    QByteArray arquivo;
    // The declared size is kept apart from the file's bytes so that a case can make the two
    // disagree.
    quint64 tamanho;
};

// A backup as the first version of the format wrote it: the heading, each
// table's file deflated at level 6 in records, then "END\0" and the CRC-32 of
// every byte before it. Records are kept small so a table spans several.
QByteArray CopiaV1(const QList<TabelaV1> &tabelas)
{
    // Twelve bytes of magic, counting the closing zero, and then version 1 at offset 12, the field
    // that later tests read and overwrite.
    QByteArray b("TRAMELA-BKP\0", 12);
    b += Le32(1);
    b += Texto(QStringLiteral("Cópia Segurança Tramela"));
    // Creation time, in milliseconds since the epoch.
    b += Le64(quint64(QDateTime::currentMSecsSinceEpoch()));
    b += Le32(quint32(tabelas.size()));
    for (const TabelaV1 &t : tabelas) {
        b += QByteArray("TBL\0", 4);
        b += Texto(t.nome);
        b += Le64(t.tamanho);
        // Each table gets a fresh, zero-initialised stream, so its compressed data ends on its own
        // before the next table starts.
        z_stream z {};
        EXPECT_EQ(deflateInit(&z, 6), Z_OK);
        QByteArray entrada = t.arquivo;
        z.next_in = reinterpret_cast<Bytef *>(entrada.data());
        z.avail_in = uInt(entrada.size());
        // Output passes through a 4096-byte buffer, and each filled part of it becomes one record
        // of length plus bytes; a table larger than that once compressed therefore spans several
        // records.
        QByteArray saida(4096, '\0');
        int rc = Z_OK;
        do {
            z.next_out = reinterpret_cast<Bytef *>(saida.data());
            z.avail_out = uInt(saida.size());
            // With Z_FINISH, deflate returns Z_OK while output is still pending and Z_STREAM_END
            // once everything is written, which ends the loop.
            rc = deflate(&z, Z_FINISH);
            const int n = int(saida.size()) - int(z.avail_out);
            // A call that produced nothing adds no record, because a length of zero is the end
            // marker written after the loop.
            if (n > 0)
                b += Le32(quint32(n)) + saida.left(n);
        } while (rc == Z_OK);
        EXPECT_EQ(rc, Z_STREAM_END);
        deflateEnd(&z);
        b += Le32(0);
    }
    // The checksum covers every byte from the magic through the last table's end marker; the END
    // tag and the CRC itself lie outside it.
    const uLong crc = crc32_z(0L, reinterpret_cast<const Bytef *>(b.constData()), size_t(b.size()));
    return b + QByteArray("END\0", 4) + Le32(quint32(crc));
}

// Reads the whole file; a file that does not open fails the test, but the helper still returns,
// with empty bytes.
QByteArray Le(const QString &arquivo)
{
    QFile f(arquivo);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << arquivo.toStdString();
    return f.readAll();
}

void Grava(const QString &arquivo, const QByteArray &conteudo)
{
    QFile f(arquivo);
    // Truncate makes shorter content replace a longer file of the same name completely, as the
    // loops that reuse ruim.bkp need.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(conteudo), conteudo.size());
}

class CopiaSegTest : public DadosTest
{
protected:
    void SetUp() override
    {
        // Every test starts from the same data: two patients, one authorisation for ANA and its
        // receipt, so a restore has rows to lose and to bring back.
        DadosTest::SetUp();
        Inicia();
        IncluiPaciente(dm.get(), QStringLiteral("11111111111"), QStringLiteral("ANA"));
        IncluiPaciente(dm.get(), QStringLiteral("22222222222"), QStringLiteral("BIA"));
        IncluiAutorizacao(dm.get(), QStringLiteral("100"), QStringLiteral("ANA"));
        dm->TbComprovantes_FP->Append();
        // The receipt is tied to authorisation 100 through this number.
        dm->TbComprovantes_FPNro_Autorizacao->SetAsString(QStringLiteral("100"));
        dm->TbComprovantes_FPComprovante->SetAsString(QStringLiteral("linha 1\nlinha 2"));
        dm->TbComprovantes_FP->Post();
    }

    QString Backup(const QString &arquivo)
    {
        // The script answers the save dialog with this name, then presses OK on the message that
        // follows.
        DialogScript script;
        script.File(arquivo).Ok();
        dm->CopiaSeg();
        // The success message ends with the absolute path, so the expected text makes the given
        // name absolute too.
        EXPECT_EQ(script.Texts().value(0),
            QStringLiteral("Copia de Segurança gravada com sucesso em ")
                + QFileInfo(arquivo).absoluteFilePath());
        return arquivo;
    }

    void ExpectTablesOpen()
    {
        for (db::TTable *t : dm->Tables())
            EXPECT_TRUE(t->Active()) << t->TableName().toStdString();
        // The wait window shown during the work must be hidden again afterwards.
        EXPECT_FALSE(FrmAguarde->isVisible());
    }

    // Every row the user could have changed, as text.
    QStringList Estado()
    {
        QStringList e = Nomes(dm->TbPacientes, QStringLiteral("Nome"));
        e << Nomes(dm->TbAutorizacoes, QStringLiteral("Nro_Autorizacao"));
        // The receipt table shows only the current authorisation's rows, so the link is dropped to
        // list every receipt and then set back; otherwise the later master-detail behaviour would
        // differ.
        dm->TbComprovantes_FP->SetMasterSource(nullptr);
        e << Nomes(dm->TbComprovantes_FP, QStringLiteral("Comprovante"));
        dm->TbComprovantes_FP->SetMasterSource(dm->TbAutorizacoes);
        return e;
    }

    // The tables' files as they are on disk, the data module closed.
    QList<TabelaV1> TabelasFechadas()
    {
        dm.reset(); // the last connection takes the write-ahead log into the file
        QList<TabelaV1> tabelas;
        for (const QString &t : kTabelas) {
            // A leftover -wal file would mean some rows are still outside the table file that is
            // read next.
            EXPECT_FALSE(QFileInfo::exists(ArquivoTabela(t) + QStringLiteral("-wal")));
            const QByteArray arquivo = Le(ArquivoTabela(t));
            // The declared size starts equal to the file's real size; cases change it on purpose.
            tabelas.append({t, arquivo, quint64(arquivo.size())});
        }
        return tabelas;
    }

    // Work done after the backup: a patient more, one and an authorisation less.
    void MudaTudo()
    {
        // Adds CAIO, then deletes whichever patient and authorisation come first in the current
        // order, so both tables differ from the backup.
        IncluiPaciente(dm.get(), QStringLiteral("33333333333"), QStringLiteral("CAIO"));
        dm->TbPacientes->First();
        dm->TbPacientes->Delete();
        dm->TbAutorizacoes->First();
        dm->TbAutorizacoes->Delete();
    }
};

} // namespace

TEST_F(CopiaSegTest, CancellingEitherDialogChangesNothing)
{
    const QStringList antes = Estado();
    DialogScript script;
    // An empty file name stands for a cancelled dialog; each one is followed by the OK of the
    // message saying nothing was done.
    script.File(QString()).Ok().File(QString()).Ok();
    dm->CopiaSeg();
    dm->RestCopiaSeg();
    EXPECT_EQ(script.Texts(),
        QStringList({"Cópia de Segurança não foi realizada.",
            "Restauração da Cópia de Segurança não foi realizada."}));
    // The second message, which comes from the restore, carries the application title and only an
    // OK button.
    EXPECT_EQ(script.Shown()[1].message.caption, ui::ApplicationTitle());
    EXPECT_EQ(script.Shown()[1].message.buttons, unsigned(ui::btOk));
    EXPECT_EQ(Estado(), antes);
    ExpectTablesOpen();
}

TEST_F(CopiaSegTest, BackupThenRestoreBringsTheRowsBack)
{
    // The save dialog opens in the current folder, so the temporary folder is made current for
    // this test.
    PastaCorrente corrente(pasta.Path());
    const QStringList antes = Estado();
    DialogScript script;
    script.File(QStringLiteral("Tramela.bkp")).Ok();
    dm->CopiaSeg();

    // At least the save dialog and the success message.
    ASSERT_GE(script.Shown().size(), 2u);
    const ui::FileRequest &salvar = script.Shown()[0].file;
    EXPECT_EQ(salvar.kind, ui::FileDialogKind::Save);
    EXPECT_EQ(salvar.caption, QStringLiteral("Gravar Cópia de Segurança"));
    // The paths are compared as directories rather than as strings, so only the folder itself has
    // to match.
    EXPECT_EQ(QDir(salvar.initialDir), QDir(pasta.Path()));
    EXPECT_EQ(salvar.fileName, QStringLiteral("Tramela.bkp"));
    EXPECT_EQ(salvar.defaultExt, QStringLiteral("bkp"));
    EXPECT_FALSE(salvar.confirmOverwrite) << "an existing backup is replaced without a question";
    EXPECT_TRUE(salvar.filter.contains(QStringLiteral("*.bkp")));
    const QString arquivo = pasta.File(QStringLiteral("Tramela.bkp"));
    EXPECT_EQ(script.Texts().value(0),
        QStringLiteral("Copia de Segurança gravada com sucesso em ") + arquivo);
    // The label keeps the last text it was given, which shows the wait window was used for the
    // backup.
    EXPECT_EQ(FrmAguarde->Label1->text(), QStringLiteral("Gravando Cópia de Segurança..."));
    EXPECT_EQ(db::ReadBackupInfo(arquivo).Description, QStringLiteral("Cópia Segurança Tramela"));
    // The backup lists the tables in the same order as the data module's table list.
    EXPECT_EQ(db::ReadBackupInfo(arquivo).Tables, kTabelas);
    ExpectTablesOpen();

    // Work goes on after the backup...
    IncluiPaciente(dm.get(), QStringLiteral("33333333333"), QStringLiteral("CAIO"));
    dm->TbPacientes->First();
    dm->TbPacientes->Delete();
    dm->TbAutorizacoes->First();
    dm->TbAutorizacoes->Delete();
    // Without this guard the restore below would prove nothing, because no row would have changed.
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
    // This state, taken after the second backup, includes CAIO; the restore must bring back this
    // backup, not the first one.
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
    // XOR with 0x5A flips four bits of the middle byte, which the file's checks must catch.
    meio[meio.size() / 2] = char(meio[meio.size() / 2] ^ 0x5A);
    const Caso casos[] = {
        {"byte trocado no meio", meio},
        {"cortado", bytes.left(bytes.size() - 100)},
        {"texto qualquer", QByteArray("isto não é uma cópia de segurança\n")},
        {"vazio", QByteArray()},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        // Each case reuses the same name, and Truncate makes it replace the previous content
        // completely.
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
        // The prefix is 61 characters long, so a size above 62 means at least two characters of
        // the error follow it.
        EXPECT_GT(script.Texts()[0].size(), 62); // the error's own words follow
        // The comparison is with the state after CAIO was added, so a failed restore must leave
        // that later state in place.
        EXPECT_EQ(Estado(), depois);
        ExpectTablesOpen();
    }
}

TEST_F(CopiaSegTest, FailedBackupIsReportedAndTablesReopen)
{
    DialogScript script;
    // A folder that does not exist makes the write fail.
    script.File(pasta.File(QStringLiteral("nao/existe/Tramela.bkp"))).Ok();
    dm->CopiaSeg();
    ASSERT_EQ(script.Texts().size(), 1);
    EXPECT_TRUE(script.Texts()[0].startsWith(
        QStringLiteral("Ocorreu um Erro na gravação da Cópia de Segurança. Erro : ")))
        << script.Texts()[0].toStdString();
    // No partial backup file is left behind.
    EXPECT_FALSE(QFileInfo::exists(pasta.File(QStringLiteral("nao/existe/Tramela.bkp"))));
    ExpectTablesOpen();
    // The two patients from SetUp are still there: a failed backup changes no row.
    EXPECT_EQ(dm->TbPacientes->RecordCount(), 2);
}

TEST_F(CopiaSegTest, RestoreWritesIntoTheRestoringProgramsOwnFolder)
{
    const QString arquivo = Backup(pasta.File(QStringLiteral("Tramela.bkp")));
    const QStringList antes = Estado();
    // The data module is closed before the other program folder is set up.
    dm.reset();

    // Another installation, started empty, takes the backup in.
    testing_support::TempProgramFolder outra;
    // This start happens in the new, empty program folder, and the restored files must land in its
    // Dados folder, as the last check shows.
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

TEST_F(CopiaSegTest, BackupOfTheFirstFormatStillRestores)
{
    const QStringList antes = Estado();
    const QString arquivo = pasta.File(QStringLiteral("antiga.bkp"));
    // The tables are read with the data module closed, so their files are complete, and are then
    // wrapped as a version 1 backup.
    Grava(arquivo, CopiaV1(TabelasFechadas()));
    const db::TBackupInfo info = db::ReadBackupInfo(arquivo);
    EXPECT_EQ(info.Description, QStringLiteral("Cópia Segurança Tramela"));
    EXPECT_EQ(info.Tables, kTabelas);

    // TabelasFechadas closed the data module, so it is started again before the changes are made.
    Inicia();
    MudaTudo();
    ASSERT_NE(Estado(), antes);
    {
        DialogScript script;
        script.File(arquivo).Ok();
        dm->RestCopiaSeg();
        EXPECT_EQ(script.Texts(), QStringList({"Restauração da Copia de Segurança concluida."}));
    }
    EXPECT_EQ(Estado(), antes);
    ExpectTablesOpen();

    // The next backup is written in the current format and restores too.
    const QString nova = Backup(pasta.File(QStringLiteral("nova.bkp")));
    // Bytes 12 to 15 hold the version, and a new backup must not write version 1 there.
    EXPECT_NE(Le(nova).mid(12, 4), Le32(1));
    MudaTudo();
    DialogScript script;
    script.File(nova).Ok();
    dm->RestCopiaSeg();
    EXPECT_EQ(script.Texts(), QStringList({"Restauração da Copia de Segurança concluida."}));
    EXPECT_EQ(Estado(), antes);
}

TEST_F(CopiaSegTest, DamagedBackupOfTheFirstFormatChangesNothing)
{
    const QList<TabelaV1> tabelas = TabelasFechadas();
    const QByteArray boa = CopiaV1(tabelas);
    Inicia();
    MudaTudo();
    const QStringList depois = Estado();

    // A copy of the tables with one of them changed, the file's CRC-32 right.
    const auto comTabela = [&](const QString &nome, const std::function<void(TabelaV1 &)> &muda) {
        QList<TabelaV1> t = tabelas;
        for (TabelaV1 &x : t)
            if (x.nome == nome)
                muda(x);
        // Each copy gets a new file checksum computed over the changed tables, so only the checks
        // made per table can reject it.
        return CopiaV1(t);
    };
    QByteArray meio = boa;
    meio[meio.size() / 2] = char(meio[meio.size() / 2] ^ 0x5A);
    QByteArray soma = boa;
    // The last byte is the high byte of the little-endian CRC-32, so flipping its lowest bit
    // leaves the body intact but makes the stored sum wrong.
    soma[soma.size() - 1] = char(soma[soma.size() - 1] ^ 0x01);
    QByteArray versao = boa;
    // Offset 12 is the lowest byte of the version field, so the version read becomes 3.
    versao[12] = 3;
    QList<TabelaV1> semImagens = tabelas;
    // This backup is sound in itself but lacks one of the expected tables.
    semImagens.removeIf([](const TabelaV1 &t) { return t.nome == QStringLiteral("Imagens"); });

    struct Caso
    {
        const char *nome;
        QByteArray conteudo;
        QString motivo; // words the message must hold
    };
    // Declaring 4096 bytes more must be reported under the table's checksum, and one byte fewer as
    // a size mismatch. Flipping byte 100 of the encrypted Autorizacoes file before compression
    // keeps the backup's own checks passing, yet the table must not be readable.
    const Caso casos[] = {
        {"byte trocado no meio", meio, QStringLiteral("danificado")},
        {"cortado", boa.left(boa.size() - 100), QStringLiteral("danificado")},
        {"soma do arquivo errada", soma,
            QStringLiteral("a soma de verificação do arquivo não confere")},
        {"versão desconhecida", versao, QStringLiteral("versão desconhecida")},
        {"tamanho declarado maior",
            comTabela(QStringLiteral("Pacientes"), [](TabelaV1 &t) { t.tamanho += 4096; }),
            QStringLiteral("a tabela Pacientes não confere com a soma de verificação")},
        {"tamanho declarado menor",
            comTabela(QStringLiteral("Medicos"), [](TabelaV1 &t) { t.tamanho -= 1; }),
            QStringLiteral("tamanho da tabela Medicos não confere")},
        {"tabela que não abre com a senha",
            comTabela(QStringLiteral("Autorizacoes"),
                [](TabelaV1 &t) { t.arquivo[100] = char(t.arquivo[100] ^ 0x01); }),
            QStringLiteral("A tabela Autorizacoes da cópia de segurança não pode ser lida")},
        {"falta uma tabela", CopiaV1(semImagens), QStringLiteral("não contém a tabela Imagens")},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        const QString arquivo = pasta.File(QStringLiteral("ruim.bkp"));
        Grava(arquivo, c.conteudo);

        DialogScript script;
        script.File(arquivo).Ok();
        dm->RestCopiaSeg();
        ASSERT_EQ(script.Texts().size(), 1);
        const QString texto = script.Texts()[0];
        EXPECT_TRUE(texto.startsWith(
            QStringLiteral("Ocorreu um Erro na Restauração da Cópia de Segurança. Erro : ")))
            << texto.toStdString();
        EXPECT_TRUE(texto.contains(c.motivo)) << texto.toStdString();
        // Every failure must also say that no table was altered.
        EXPECT_TRUE(texto.contains(QStringLiteral("Nenhuma tabela foi alterada.")))
            << texto.toStdString();
        EXPECT_EQ(Estado(), depois);
        ExpectTablesOpen();
        // A failed restore must leave no files with the restore's working suffixes in the data
        // folder.
        const QStringList sobras
            = QDir(PastaDados())
                  .entryList({QStringLiteral("*.restaurando*"), QStringLiteral("*.anterior")},
                      QDir::Files);
        EXPECT_TRUE(sobras.isEmpty()) << sobras.join(QLatin1Char(' ')).toStdString();
    }
}
