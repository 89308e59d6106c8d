// A second copy of the program on a program folder: it opens the tables as
// the program does at start, says how that went on standard output
// ("aberto" or "erro: " and the message) and then obeys one command a line
// on standard input:
//   inclui <n> <prefixo>  posts n patients (CPF: the prefix and a number)
//   conta                 the number of patients ("pacientes <n>")
//   copia <arquivo>       the backup command, the file dialog answered
//                         with <arquivo>; each message box as "mensagem: "
//   restaura <arquivo>    the restore command, the file dialog answered
//                         with <arquivo>; each message box as "mensagem: "
//   ocupa <tabela>        closes its tables and holds that table's file
//                         alone, as a copy in the middle of a write
//                         ("ocupada"); no other copy can read it
//   solta                 lets it go and opens the tables again ("solta")
//   sai                   ends.
// The optional second argument is how long a start waits for another
// copy's maintenance (milliseconds); the first wait prints "aguardando".
#include "datastore/Dados.h"
#include "platform/db/Sql.h"
#include "platform/sys/Exception.h"
#include "platform/sys/Pausa.h"
#include "platform/sys/ProgramFolder.h"
#include "platform/ui/Dialogs.h"

#include <QApplication>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>

namespace {

void diz(const QString &linha)
{
    std::printf("%s\n", linha.toUtf8().constData());
    std::fflush(stdout);
}

class Respostas : public ui::DialogBackend
{
public:
    QString arquivo;
    int message(const ui::MessageRequest &request) override
    {
        diz(QStringLiteral("mensagem: ") + request.text);
        return ui::mrOk;
    }
    QString file(const ui::FileRequest &) override { return arquivo; }
};

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "uso: datastore_copy_child <pasta do programa> [espera]\n");
        return 2;
    }
    sys::SetProgramFolder(QString::fromLocal8Bit(argv[1]));
    TDm::SetArguments({});
    if (argc > 2)
        TDm::SetEsperaManutencao(std::atoi(argv[2]));
    bool avisou = false;
    sys::SetSleeper([&avisou](int ms) {
        if (!avisou) {
            avisou = true;
            diz(QStringLiteral("aguardando"));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    });
    Respostas respostas;
    ui::SetDialogBackend(&respostas);

    std::unique_ptr<TDm> dm;
    try {
        dm = std::make_unique<TDm>();
        diz(QStringLiteral("aberto"));
    } catch (const std::exception &e) {
        diz(QStringLiteral("erro: ") + sys::MessageOf(e));
        return 0;
    }
    sqlite3 *ocupada = nullptr;
    std::string linha;
    while (std::getline(std::cin, linha)) {
        const QStringList partes = QString::fromStdString(linha).split(QLatin1Char(' '));
        const QString comando = partes.value(0);
        try {
            if (comando == QLatin1String("inclui")) {
                const int n = partes.value(1).toInt();
                for (int i = 0; i < n; ++i) {
                    dm->TbPacientes->Append();
                    dm->TbPacientesCPF->SetAsString(
                        partes.value(2) + QStringLiteral("%1").arg(i, 11 - int(partes.value(2).size()), 10, QLatin1Char('0')));
                    dm->TbPacientesNome->SetAsString(QStringLiteral("Paciente %1").arg(i));
                    dm->TbPacientes->Post();
                }
                diz(QStringLiteral("incluidos %1").arg(n));
            } else if (comando == QLatin1String("conta")) {
                dm->TbPacientes->Refresh();
                diz(QStringLiteral("pacientes %1").arg(dm->TbPacientes->RecordCount()));
            } else if (comando == QLatin1String("copia")) {
                respostas.arquivo = partes.mid(1).join(QLatin1Char(' '));
                dm->CopiaSeg();
                diz(QStringLiteral("fim"));
            } else if (comando == QLatin1String("restaura")) {
                respostas.arquivo = partes.mid(1).join(QLatin1Char(' '));
                dm->RestCopiaSeg();
                diz(QStringLiteral("fim"));
            } else if (comando == QLatin1String("ocupa")) {
                dm->FechaTabelas();
                ocupada = dm->Db->OpenFile(partes.value(1), false);
                db::detail::Exec(ocupada,
                    QStringLiteral("PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE"),
                    partes.value(1));
                diz(QStringLiteral("ocupada"));
            } else if (comando == QLatin1String("solta")) {
                db::detail::Exec(ocupada, QStringLiteral("ROLLBACK"), QString());
                sqlite3_close(ocupada);
                ocupada = nullptr;
                dm->AbreTabelas();
                diz(QStringLiteral("solta"));
            } else if (comando == QLatin1String("sai")) {
                break;
            } else {
                diz(QStringLiteral("erro: comando desconhecido"));
            }
        } catch (const std::exception &e) {
            diz(QStringLiteral("erro: ") + sys::MessageOf(e));
        }
    }
    ui::SetDialogBackend(nullptr);
    return 0;
}
