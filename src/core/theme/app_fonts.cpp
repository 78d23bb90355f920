/*
 * Looks each family up in the font database and loads font files only when it is absent; installed
 * does this once, on its first call, and returns the same result afterwards.
 */
#include "core/theme/app_fonts.h"

#include <QFile>
#include <QFontDatabase>

namespace lumora {

const AppFonts& AppFonts::installed()
{
    static const AppFonts fonts{
        resolve(QStringLiteral("Inter"),
                {QStringLiteral("/usr/share/fonts/opentype/inter/Inter-Regular.otf"),
                 QStringLiteral("/usr/share/fonts/opentype/inter/Inter-Medium.otf"),
                 QStringLiteral("/usr/share/fonts/opentype/inter/Inter-SemiBold.otf"),
                 QStringLiteral("/usr/share/fonts/opentype/inter/Inter-Bold.otf")}),
        resolve(QStringLiteral("Material Icons"),
                {QStringLiteral("/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf")}),
    };
    return fonts;
}

QString AppFonts::resolve(const QString& family, const QStringList& files)
{
    if (QFontDatabase::families().contains(family))
        return family;
    bool loaded = false;
    for (const QString& file : files) {
        // addApplicationFont returns -1 on failure. One loaded file is enough to go on, so some
        // weights may be missing.
        if (QFile::exists(file) && QFontDatabase::addApplicationFont(file) >= 0)
            loaded = true;
    }
    // A file may load yet carry another family name, so the database is asked again.
    return loaded && QFontDatabase::families().contains(family) ? family : QString();
}

} // namespace lumora
