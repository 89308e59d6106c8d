// Starts the data module in the program folder given and posts
// authorisations and their receipts through its own tables, as the counter
// does: nothing here asks for a flush, so only the data module's own
// after-post handlers put the rows on the disk. Says on standard output
// what it did, each line once it is true: "aberto <n>" once the tables are
// open (n: the file layer's events so far, 0 without it), "A <key>" once an
// authorisation's Post has returned, "C <key>" once its receipt's has, then
// "fim". The power-cut test runs it over a file layer that loses every
// unsynced write.
#include "datastore/Dados.h"
#include "platform/sys/Exception.h"
#include "platform/sys/ProgramFolder.h"
#include "tests/datastore/child/DmPowerCutRows.h"

#include <QApplication>
#include <cstdio>
#include <dlfcn.h>

namespace {

void Diz(const QString &line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

long EventosAteAgora()
{
    using Contador = long (*)();
    const auto contador = reinterpret_cast<Contador>(dlsym(RTLD_DEFAULT, "tramela_powercut_events"));
    return contador ? contador() : 0;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "uso: datastore_powercut_child <pasta do programa> <linhas>\n");
        return 2;
    }
    sys::SetProgramFolder(QString::fromLocal8Bit(argv[1]));
    TDm::SetArguments({});
    try {
        TDm dm;
        Diz(QStringLiteral("aberto %1").arg(EventosAteAgora()));
        const int linhas = atoi(argv[2]);
        for (int i = 0; i < linhas; ++i) {
            const dmcorte::Linha l = dmcorte::LinhaNumero(i);
            dm.TbAutorizacoes->Append();
            dm.TbAutorizacoesNro_Autorizacao->SetAsString(l.nro);
            dm.TbAutorizacoesNome_Paciente->SetAsString(l.paciente);
            dm.TbAutorizacoesData_Autorizacao->SetAsDate(l.data);
            dm.TbAutorizacoesValor_MS->SetAsCurrency(l.valorMS);
            dm.TbAutorizacoesValor_Paciente->SetAsCurrency(l.valorPaciente);
            dm.TbAutorizacoes->Post();
            Diz(QStringLiteral("A ") + l.nro);
            dm.TbComprovantes_FP->Insert();
            dm.TbComprovantes_FPNro_Autorizacao->SetAsString(l.nro);
            dm.TbComprovantes_FPComprovante->SetAsString(l.comprovante);
            dm.TbComprovantes_FP->Post();
            Diz(QStringLiteral("C ") + l.nro);
        }
        Diz(QStringLiteral("fim"));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "erro: %s\n", sys::MessageOf(e).toUtf8().constData());
        return 1;
    }
    return 0;
}
