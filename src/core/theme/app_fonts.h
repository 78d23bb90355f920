#pragma once

#include <QString>
#include <QStringList>

namespace lumora {

// Finds the text and icon fonts: already known to the system, or loaded from the files the
// distribution packages install. A missing font leaves the family empty so views fall back.
class AppFonts {
public:
    static const AppFonts& installed();

    // `family` when the font database knows it or one of `files` provides it, else "".
    static QString resolve(const QString& family, const QStringList& files);

    QString textFamily;  // "Inter" or "" (the platform's sans serif then)
    QString iconFamily;  // "Material Icons" or "" (views draw plain symbols then)
};

} // namespace lumora
