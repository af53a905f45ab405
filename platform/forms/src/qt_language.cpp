/*
 * Chooses Qt's translation of its own texts from the system code page: the page gives a language,
 * the language gives a catalog name, and the catalog is installed if it can be loaded.
 */
#include "forms/testing/qt_language.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include "qt_translation.h"
#include "win/codepage.h"

namespace plat::forms {

QString QtLanguageOf(UINT codePage) {
    switch (codePage) {
        case 874: return QStringLiteral("th");
        case 932: return QStringLiteral("ja");
        case 936: return QStringLiteral("zh_CN");
        case 949: return QStringLiteral("ko");
        case 950: return QStringLiteral("zh_TW");
        case 1253: return QStringLiteral("el");
        case 1254: return QStringLiteral("tr");
        case 1255: return QStringLiteral("he");
        case 1256: return QStringLiteral("ar");
        case 1258: return QStringLiteral("vi");
        case 1252:
        case 20127:
        case 28591: return QStringLiteral("en");
        // A page not listed here, such as 1251, is treated like English: no catalog is tried.
        default: return {};
    }
}

std::unique_ptr<QTranslator> InstallQtTranslation(QCoreApplication& app) {
    const QString language = QtLanguageOf(SystemCodePage());
    // Qt's texts are English to begin with.
    if (language.isEmpty() || language == QLatin1String("en")) return nullptr;
    auto translator = std::make_unique<QTranslator>();
    // Code page 950 gives "zh_TW" and so loads "qtbase_zh_TW".
    if (!translator->load(QStringLiteral("qtbase_") + language, QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return nullptr;
    // The application does not take ownership, and destroying the translator uninstalls it.
    app.installTranslator(translator.get());
    return translator;
}

}  // namespace plat::forms
