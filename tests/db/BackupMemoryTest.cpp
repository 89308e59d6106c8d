// What a backup leaves in the process's memory: its workers keep their
// buffers from block to block, and the clear table pages in them are wiped
// after each use, so no large block the process gives back holds a row in
// the clear. A child makes the backup over a layer that searches every
// large block as it is freed (child/FreedMemoryShim.c) for a text the rows
// hold; the workers' buffers go back when the workers end.
#include "platform/db/Backup.h"
#include "tests/db/DbTestUtil.h"

#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace dbtest;

TEST(BackupMemory, TheWorkersBuffersHoldNoClearPageWhenTheyAreFreed)
{
    // Patients whose notes hold a long run of 'X' (in the clear only in a
    // decrypted page), about 1.5 MiB of pages: blocks for more than one
    // worker.
    Folder f;
    db::TTable *pac = f.Table("Pacientes", DefPacientes);
    db::TTable *aut = f.Table("Autorizacoes", DefAutorizacoes);
    pac->Open();
    pac->StartTransaction();
    for (int i = 0; i < 4000; ++i) {
        pac->Append();
        pac->FieldByName("CPF")->SetAsString(QStringLiteral("%1").arg(i, 11, 10, QLatin1Char('0')));
        pac->FieldByName("Nome")->SetAsString(QStringLiteral("PACIENTE %1").arg(i));
        pac->FieldByName("Observacoes")->SetAsString(QString(200, QLatin1Char('X')));
        pac->Post();
    }
    pac->Commit();
    pac->Close();
    aut->Open();
    aut->Close();

    QProcess filho;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(FREED_MEMORY_SHIM));
    filho.setProcessEnvironment(env);
    filho.start(QStringLiteral(TRAMELA_BINARY_DIR "/tests/db/db_backupcut_child"),
        {QStringLiteral("copia"), f.dir.path(), f.Path(QStringLiteral("copia.bkp"))});
    ASSERT_TRUE(filho.waitForFinished(120000));
    const QString erros = QString::fromUtf8(filho.readAllStandardError());
    ASSERT_EQ(filho.exitCode(), 0) << erros.toStdString();
    EXPECT_EQ(
        QString::fromUtf8(filho.readAllStandardOutput()).trimmed(), QStringLiteral("completa"));
    const QRegularExpressionMatch m
        = QRegularExpression(QStringLiteral("blocos=(\\d+) claros=(\\d+)")).match(erros);
    ASSERT_TRUE(m.hasMatch()) << "the layer was not loaded: " << erros.toStdString();
    // Each worker that took a block read, decrypted and compressed it in
    // buffers of about 1 MiB, given back as the worker ended.
    EXPECT_GE(m.captured(1).toInt(), 3);
    EXPECT_EQ(m.captured(2).toInt(), 0) << "large blocks freed with table rows in the clear";
}
