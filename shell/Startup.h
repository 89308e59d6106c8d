#pragma once
#include <QStringList>

// Creates the program's long-lived windows and the data module in start-up
// order (the main window first, the data module second). `main` and the
// tests share it. An error while creating them propagates to the caller.
void CriaJanelas();

// Destroys what CriaJanelas made, in reverse order (end of the program and
// of each test).
void DestroiJanelas();
