#pragma once
// The interface speaks Chinese, and so must Qt's own dialogs and buttons (file dialogs,
// message-box buttons, the replace question). Loads Qt's Simplified Chinese catalogue from
// the translations folder Qt was built with (Debian: qt6-translations-l10n).
//
// Needs a QCoreApplication. Returns false, changing nothing, when the catalogue is missing;
// Qt's dialogs then stay in English and everything else works as before.

bool InstallQtTranslations();

// The interface's Chinese in the interface face whatever the locale: under C.UTF-8 fontconfig
// would pick a small brush face (AR PL UKai) for the menu, the newer dialogs and the message
// boxes, where zh_CN gets the CJK sans. The application font keeps its family and takes the
// CJK sans next, for the characters it lacks. The dialog's own template face is its own.
// Needs a QApplication.
void UseChineseInterfaceFace();
