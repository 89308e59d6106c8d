#pragma once
#include <QString>

// The four-line notice shown where text messages are asked for before the
// pharmacy has gateway credentials (main window, patient list, SMS window).
QString TextoCadastroSMS();

// Caption of that notice.
inline QString TituloCadastroSMS() { return QStringLiteral("Mensagem de Erro"); }
