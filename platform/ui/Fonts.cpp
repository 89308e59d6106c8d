/*
 * Makes the forms' font from a family list, a pixel size and a bold flag.
 */
#include "platform/ui/Fonts.h"

#include <QStringList>

namespace ui {

QFont FormFont(int pixelSize, bool bold)
{
    QFont font;
    // Families are tried in order, so DejaVu Sans is used only where Tahoma is missing.
    font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans")});
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

} // namespace ui
