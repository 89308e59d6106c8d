/*
 * Installs Qt's own Brazilian Portuguese translation at most once per application. A static
 * guarded pointer remembers the installed translator and turns null once it is destroyed, so a
 * later call installs again.
 */
#include "platform/ui/QtTexts.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>

namespace ui {

QString QtTranslationsFolder()
{
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath);
}

bool LoadQtTranslations()
{
    auto *app = QCoreApplication::instance();
    if (!app)
        return false;
    // Installed once: a second translator would only shadow the first.
    static QPointer<QTranslator> installed;
    if (installed)
        return true;
    // Parented to the application, so it dies with it.
    auto *translator = new QTranslator(app);
    if (!translator->load(QStringLiteral("qtbase_pt_BR"), QtTranslationsFolder())) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    installed = translator;
    return true;
}

} // namespace ui
