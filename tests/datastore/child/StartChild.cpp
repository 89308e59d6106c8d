// Starts the data module in the program folder given, as the program does
// at start, and says how it went on standard output: "aberto" or "erro: "
// and the message.
#include "datastore/Dados.h"
#include "platform/sys/Exception.h"
#include "platform/sys/ProgramFolder.h"

#include <QApplication>
#include <cstdio>

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "uso: datastore_start_child <pasta do programa>\n");
        return 2;
    }
    sys::SetProgramFolder(QString::fromLocal8Bit(argv[1]));
    TDm::SetArguments({});
    try {
        TDm dm;
        std::printf("aberto\n");
    } catch (const std::exception &e) {
        std::printf("erro: %s\n", sys::MessageOf(e).toUtf8().constData());
    }
    return 0;
}
