#pragma once
// The interface speaks Chinese, and so must Qt's own dialogs and buttons (file dialogs,
// message-box buttons, the replace question). Loads Qt's Simplified Chinese catalogue from
// the translations folder Qt was built with (Debian: qt6-translations-l10n).
//
// Needs a QCoreApplication. Returns false, changing nothing, when the catalogue is missing;
// Qt's dialogs then stay in English and everything else works as before.

bool InstallQtTranslations();
