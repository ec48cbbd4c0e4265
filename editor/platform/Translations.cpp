/*
 * Adds Qt's Simplified Chinese catalogue and a CJK fallback family to the running application;
 * repeated calls add neither twice.
 */
#include "editor/platform/Translations.h"

#include "render/surface/FontMapper.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFont>
#include <QLibraryInfo>
#include <QTranslator>

bool InstallQtTranslations() {
    static QTranslator* installed = nullptr;
    if (installed) {
        return true;
    }
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(QStringLiteral("qtbase_zh_CN"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        // The static pointer stays null, so a later call tries again.
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    installed = translator;
    return true;
}

void UseChineseInterfaceFace() {
    QFont font = QApplication::font();
    QStringList families = font.families();
    // setFamilies replaces the whole list, so the present family must stand first or the CJK one
    // would take over all text.
    if (families.isEmpty()) {
        families << font.family();
    }
    const QString cjk = FallbackFamily();
    if (!families.contains(cjk)) {
        families << cjk;
        font.setFamilies(families);
        QApplication::setFont(font);
    }
}
