// Update and repair of every table with their progress windows.
#include "tests/datastore/DadosTestSupport.h"

#include "platform/sys/Exception.h"
#include "tests/support/Contraste.h"

#include <QApplication>
#include <QGroupBox>
#include <QProgressBar>

using namespace dados_teste;

namespace {

// What the progress window showed after each table.
struct Passo
{
    // Group box title read from the window, such as "Atualizando arquivo " followed by a table
    // name, as Prefixados builds it.
    QString titulo;
    int barra = 0;
    // Stays -1 when the window has no BarraReparo child; otherwise it holds that bar's value, a
    // percent done during repair.
    int reparo = -1;
};

// Records one Passo per progress window that the datastore reports through its maintenance
// observer, so the tests can compare the order of tables and the bar values against kTabelas.
class ManutencaoTest : public DadosTest
{
protected:
    void Observa()
    {
        // The observer runs while the window is on screen. GrpArquivo and BarraProgresso are
        // looked up on every window, while BarraReparo may be absent.
        dm->setMaintenanceObserver([this](QWidget *janela) {
            janelas.append(janela);
            Passo p;
            p.titulo = janela->findChild<QGroupBox *>(QStringLiteral("GrpArquivo"))->title();
            p.barra = janela->findChild<QProgressBar *>(QStringLiteral("BarraProgresso"))->value();
            if (auto *r = janela->findChild<QProgressBar *>(QStringLiteral("BarraReparo")))
                p.reparo = r->value();
            passos.append(p);
            EXPECT_TRUE(janela->isVisible());
        });
    }

    QStringList Titulos() const
    {
        QStringList t;
        for (const Passo &p : passos)
            t << p.titulo;
        return t;
    }

    // The expected list holds one title per table in kTabelas order, so comparing it with Titulos
    // checks order and count as well as names.
    static QStringList Prefixados(const QString &prefixo)
    {
        QStringList l;
        for (const QString &t : kTabelas)
            l << prefixo + t;
        return l;
    }

    // A progress window still on screen after its operation.
    static bool JanelaDeProgressoAberta()
    {
        // A top-level FrmProgresso that is still present after Atualiza or Reorganiza returns
        // means the window was left behind.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("FrmProgresso"))
                return true;
        return false;
    }

    QList<QWidget *> janelas;
    QList<Passo> passos;
};

} // namespace

TEST_F(ManutencaoTest, UpdateRecreatesAMissingTableAndLeavesClosedTablesClosed)
{
    Inicia();
    IncluiPaciente(dm.get(), QStringLiteral("11111111111"), QStringLiteral("ANA"));
    // The tables are closed first, so the update must leave every table closed again afterwards.
    dm->FechaTabelas(); // as the menu command does
    // With the Imagens file gone, the update has to recreate it.
    ASSERT_TRUE(QFile::remove(ArquivoTabela(QStringLiteral("Imagens"))));
    Observa();

    dm->Atualiza();

    EXPECT_EQ(Titulos(), Prefixados(QStringLiteral("Atualizando arquivo ")));
    // The bar counts every component, fields and data sources included.
    ASSERT_EQ(passos.size(), 8);
    EXPECT_EQ(passos[0].barra, 2); // Db, then TbPacientes
    // A bar below ComponentCount at the seventh table shows that its maximum counts components,
    // not tables.
    EXPECT_LT(passos[6].barra, dm->ComponentCount());
    EXPECT_FALSE(JanelaDeProgressoAberta());
    for (db::TTable *t : dm->Tables())
        EXPECT_FALSE(t->Active()) << t->TableName().toStdString();
    EXPECT_TRUE(QFileInfo::exists(ArquivoTabela(QStringLiteral("Imagens"))));

    // Reopening shows Imagens was recreated empty and Pacientes kept its row.
    dm->AbreTabelas();
    EXPECT_TRUE(dm->TbImagens->IsEmpty());
    EXPECT_EQ(dm->TbPacientes->RecordCount(), 1);
}

TEST_F(ManutencaoTest, UpdateReopensTheTablesThatWereOpen)
{
    Inicia();
    IncluiPaciente(dm.get(), QStringLiteral("11111111111"), QStringLiteral("ANA"));
    dm->TbConfig->Close();
    dm->Atualiza();
    for (db::TTable *t : dm->Tables())
        EXPECT_EQ(t->Active(), t != dm->TbConfig) << t->TableName().toStdString();
    EXPECT_EQ(dm->TbPacientes->RecordCount(), 1);
}

TEST_F(ManutencaoTest, RepairSkipsMissingTablesAndReportsPercentDone)
{
    Inicia();
    // Authorization numbers run from 1000 to 1049.
    for (int i = 0; i < 50; ++i)
        IncluiAutorizacao(dm.get(), QString::number(1000 + i), QStringLiteral("PACIENTE"));
    dm->FechaTabelas();
    // The repair skips the missing Vendedores file without creating it.
    ASSERT_TRUE(QFile::remove(ArquivoTabela(QStringLiteral("Vendedores"))));
    Observa();

    dm->Reorganiza();

    EXPECT_EQ(Titulos(), Prefixados(QStringLiteral("Reorganizando arquivo ")));
    ASSERT_EQ(passos.size(), 8);
    // A reparo of 100 means the table's repair reached its end.
    EXPECT_EQ(passos[0].reparo, 100);
    EXPECT_EQ(passos[4].reparo, 100); // Autorizacoes
    EXPECT_FALSE(JanelaDeProgressoAberta());
    // Nothing is created by the repair; opening the tables does it.
    EXPECT_FALSE(QFileInfo::exists(ArquivoTabela(QStringLiteral("Vendedores"))));
    for (db::TTable *t : dm->Tables())
        EXPECT_FALSE(t->Active());
    dm->AbreTabelas();
    EXPECT_TRUE(QFileInfo::exists(ArquivoTabela(QStringLiteral("Vendedores"))));
    EXPECT_EQ(dm->TbAutorizacoes->RecordCount(), 50);
    // Finding 1049, the last row inserted, through the Nro_Autorizacao index shows that the
    // rebuilt index works.
    dm->TbAutorizacoes->SetIndexFieldNames(QStringLiteral("Nro_Autorizacao"));
    EXPECT_TRUE(
        dm->TbAutorizacoes->Locate(QStringLiteral("Nro_Autorizacao"), QStringLiteral("1049")));
}

TEST_F(ManutencaoTest, AFailingTableEndsTheUpdateAndRemovesTheWindow)
{
    Inicia();
    dm->FechaTabelas();
    QFile f(ArquivoTabela(QStringLiteral("Autorizacoes")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // 8192 filler bytes replace the table, so opening Autorizacoes fails with sys::Exception.
    f.write(QByteArray(8192, '\x07'));
    f.close();
    Observa();

    EXPECT_THROW(dm->Atualiza(), sys::Exception);
    // Only the four tables that come before Autorizacoes, fifth in order, reach the observer.
    EXPECT_EQ(passos.size(), 4); // the tables before Autorizacoes
    EXPECT_FALSE(JanelaDeProgressoAberta());
    EXPECT_FALSE(dm->TbAutorizacoes->Active());
}

TEST_F(ManutencaoTest, ProgressWindowsPng)
{
    Inicia();
    dm->FechaTabelas();
    QString atualiza, reorganiza;
    // The observer checks only the Autorizacoes window: its title, its 400x130 size, stay-on-top
    // with no close button, and a bold, red, readable group title. It then saves the window as a
    // PNG and writes the path into destino, which outlives both calls.
    auto grava = [&](QString &destino, const char *nome, const QString &titulo) {
        dm->setMaintenanceObserver([&destino, nome, titulo](QWidget *janela) {
            auto *grupo = janela->findChild<QGroupBox *>(QStringLiteral("GrpArquivo"));
            if (!grupo->title().endsWith(QLatin1String("Autorizacoes")))
                return;
            EXPECT_EQ(janela->windowTitle(), titulo);
            EXPECT_EQ(janela->size(), QSize(400, 130));
            EXPECT_TRUE(janela->windowFlags() & Qt::WindowStaysOnTopHint);
            EXPECT_FALSE(janela->windowFlags() & Qt::WindowCloseButtonHint);
            // Red, dark enough to read on the window.
            const QColor vermelho = grupo->palette().color(QPalette::WindowText);
            EXPECT_EQ(vermelho.hslHue(), 0) << vermelho.name().toStdString();
            EXPECT_EQ(vermelho.hslSaturation(), 255) << vermelho.name().toStdString();
            // The contrast ratio of the red title against the window background must be at least
            // 4.5.
            EXPECT_GE(testing_support::Contraste(
                          vermelho, janela->palette().color(QPalette::Window)),
                4.5);
            EXPECT_TRUE(grupo->font().bold());
            destino = testing_support::SaveWindowPng(janela, QString::fromLatin1(nome));
        });
    };
    grava(atualiza, "DadosAtualizaProgresso",
        QStringLiteral("Aguarde - Atualizando arquivos de dados"));
    dm->Atualiza();
    grava(reorganiza, "DadosReorganizaProgresso",
        QStringLiteral("Aguarde - Reorganizando arquivos de dados"));
    dm->Reorganiza();
    EXPECT_TRUE(QFileInfo::exists(atualiza));
    EXPECT_TRUE(QFileInfo::exists(reorganiza));
    EXPECT_EQ(QImage(reorganiza).size(), QSize(400, 130));
}

TEST_F(ManutencaoTest, RepairRecoversADamagedTableAndTouchesNoOther)
{
    Inicia();
    IncluiPaciente(dm.get(), QStringLiteral("11111111111"), QStringLiteral("ANA"));
    dm->TbAutorizacoes->DisableControls();
    // Each number is zero-padded to 15 digits, so i=7 gives "000000000000007".
    for (int i = 0; i < 3000; ++i)
        IncluiAutorizacao(dm.get(), QStringLiteral("%1").arg(i, 15, 10, QLatin1Char('0')),
            QStringLiteral("PACIENTE %1").arg(i));
    dm->TbAutorizacoes->EnableControls();
    dm->FechaTabelas();
    const QString arquivo = ArquivoTabela(QStringLiteral("Autorizacoes"));
    const qint64 tamanho = QFileInfo(arquivo).size();
    // More than 40 pages of 4096 bytes ensures the damage lands inside the data rather than at an
    // end.
    ASSERT_GT(tamanho, 40 * 4096);
    {
        QFile f(arquivo);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // The write starts 100 bytes into the middle page. For a size of 200000: 200000/4096=48,
        // /2=24, times 4096 gives 98304, plus 100 gives 98404, and three pages from there are
        // overwritten.
        f.seek((tamanho / 4096 / 2) * 4096 + 100);
        f.write(QByteArray(3 * 4096, '\x5a'));
    }

    dm->Reorganiza(); // as the menu command: tables closed, then reopened
    dm->AbreTabelas();

    const int recuperadas = dm->TbAutorizacoes->RecordCount();
    // Rows are lost on the damaged pages, but most are recovered.
    EXPECT_GT(recuperadas, 2000);
    EXPECT_LT(recuperadas, 3000);
    dm->TbAutorizacoes->SetIndexFieldNames(QStringLiteral("Nome_Paciente"));
    // Walking the Nome_Paciente index yields as many names as RecordCount, so the rebuilt index
    // matches the rows.
    EXPECT_EQ(Nomes(dm->TbAutorizacoes, QStringLiteral("Nome_Paciente")).size(), recuperadas);
    // Pacientes, which was not damaged, keeps exactly its one row.
    EXPECT_EQ(Nomes(dm->TbPacientes, QStringLiteral("Nome")), QStringList({"ANA"}));
}
