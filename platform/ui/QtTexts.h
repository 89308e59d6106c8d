#pragma once
// Qt's own words (file dialogs, the right-click menu of text fields, the
// print dialog's buttons) in the operator's language.
#include <QString>

namespace ui {

// Loads Qt's Brazilian Portuguese translation from Qt's translations folder
// and installs it on the application; call once, after the application
// object exists and before the first window. Returns false when the
// translation is not installed (Qt then speaks English).
bool LoadQtTranslations();

// The folder the translation is read from (Qt's translations folder).
QString QtTranslationsFolder();

} // namespace ui
