#pragma once
// Every window and dialog the program makes, shown one at a time on the
// offscreen screen so that a test can look at each as the operator would:
// the windows of the start-up (the counter window in both of its modes),
// the splash and an alert, the progress window of the table maintenance,
// a register list's search, filter and print preview, the print dialog,
// the certificate picker and the scanner's two dialogs.
#include <QString>

#include <functional>

class QWidget;

namespace testing_support {

// `nome` is the window's class, followed by its state where one window is
// shown in more than one.
using ConfereJanela = std::function<void(QWidget *janela, const QString &nome)>;

// Makes the program's windows on a temporary program folder, with the
// settings they read and a patient, shows each in turn and calls `confere`
// while it is on the screen. The palette in force is the caller's;
// `aposCriar`, when given, runs once the start-up windows exist (to change
// the theme under them, for instance).
void PercorreJanelas(const ConfereJanela &confere, const std::function<void()> &aposCriar = {});

// The number of windows PercorreJanelas shows, so a walk that silently
// skips some is noticed.
int JanelasPercorridas();

// Brings each page of every tab set and stack of pages of `janela` that is
// shown to the front in turn (the one in front already too, or not), calling
// `naPagina` with the page's number, then puts back the page that was.
void PercorrePaginas(
    QWidget *janela, bool tambemADaFrente, const std::function<void(int pagina)> &naPagina);

} // namespace testing_support
