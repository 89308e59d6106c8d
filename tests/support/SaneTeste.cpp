#include "tests/support/SaneTeste.h"

#include <QFile>
#include <QTemporaryDir>

namespace testing_support {

void ConfiguraSaneTeste()
{
    static QTemporaryDir pasta;
    static bool feito = false;
    if (feito)
        return;
    feito = true;
    QFile dll(pasta.filePath(QStringLiteral("dll.conf")));
    if (dll.open(QIODevice::WriteOnly)) {
        dll.write("test\n");
        dll.close();
    }
    // Without its own test.conf the device delivers a 1 x 1 page.
    QFile::copy(
        QStringLiteral("/etc/sane.d/test.conf"), pasta.filePath(QStringLiteral("test.conf")));
    qputenv("SANE_CONFIG_DIR", pasta.path().toLocal8Bit());
}

} // namespace testing_support
