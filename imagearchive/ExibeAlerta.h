#pragma once
// The success alert of a filing: a small window that slides up from below
// the screen's bottom edge at the right, stops just above the task bar,
// stays for 1.3 seconds and is removed. Returns once it is gone.
#include <QString>

class QWidget;

namespace imagens {

void ExibeAlerta(QWidget *dono, const QString &texto);

} // namespace imagens
