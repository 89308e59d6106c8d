#pragma once
// Ends the program once the current event is over, as the settings and
// pharmacy-data windows do after saving (the new settings apply at the next
// start). Tests replace the ending to see it happen without leaving.
#include <functional>

void EncerraAplicacao();

// Replaces what EncerraAplicacao does; an empty function restores the real
// ending (the application's event loops all end).
void SetEncerraAplicacao(std::function<void()> handler);
