#pragma once
#include <QStringList>

#include <functional>

class QObject;

// Creates the program's long-lived windows and the data module in start-up
// order (the main window first, the data module second). `main` and the
// tests share it. An error while creating them propagates to the caller.
// `aposCada`, when given, is called with each window or the data module
// right after it is made (tests watch what each step does).
void CriaJanelas(const std::function<void(QObject *)> &aposCada = {});

// Destroys what CriaJanelas made, in reverse order (end of the program and
// of each test).
void DestroiJanelas();
