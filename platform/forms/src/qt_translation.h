// Internal: Qt's translation of its own texts, loaded with the application.
#pragma once

#include <memory>

class QCoreApplication;
class QTranslator;

namespace plat::forms {

// Loads and installs Qt's translation for the language of the system code
// page (see forms/testing/qt_language.h). Null, and nothing installed, for an
// English page or when the translation is not on this machine. The caller
// keeps the translator for as long as the application runs.
std::unique_ptr<QTranslator> InstallQtTranslation(QCoreApplication& app);

}  // namespace plat::forms
