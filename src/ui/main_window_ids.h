/*
 * Numbers the main window, its controls, its three menus and their commands, and binds some
 * commands to key chords. Controls and menu items are created under these numbers, and events come
 * back carrying them. A number therefore names one thing only within its own namespace: ids, menus
 * and commands may share values, as ids::EditorFrame and commands::AboutBox are both zero. Other
 * windows add numbers to these same namespaces in their own headers, so a new number must be
 * checked against those too.
 */
#pragma once

// Windows, controls, menus and commands of the main window, by their fixed numbers, and the keys
// that give the commands.

#include "platform/key_chord.h"

namespace tessaroll {

namespace window_ids {
// Other headers reopen this namespace, as the merge conflicts window adds 12 there, so window
// numbers must differ across all of them.
inline constexpr int MainWindow = 2;
} // namespace window_ids

namespace ids {
// Zero, set apart from the run in the 300s that holds the other numbered controls.
inline constexpr int EditorFrame = 0;
inline constexpr int LicenseList = 300;
inline constexpr int FilterByLabel = 301;
inline constexpr int AddLicenseButton = 302;
inline constexpr int DeleteLicenseButton = 303;
inline constexpr int DuplicateButton = 304;
inline constexpr int PublisherLabel = 306;
inline constexpr int PublisherCombo = 307;
inline constexpr int CategoryLabel = 308;
inline constexpr int CategoryPopup = 309;
inline constexpr int AppNameLabel = 310;
inline constexpr int AppNameField = 311;
inline constexpr int AppVersionLabel = 312;
inline constexpr int AppVersionField = 313;
inline constexpr int LicenseOwnerLabel = 314;
inline constexpr int LicenseOwnerField = 315;
inline constexpr int LicenseKeyLabel = 316;
inline constexpr int LicenseKeyField = 317;
inline constexpr int NotesLabel = 318;
inline constexpr int NotesEditor = 319;
inline constexpr int LicenseTypeLabel = 320;
inline constexpr int LicenseTypePopup = 321;
inline constexpr int ExpirationLabel = 322;
inline constexpr int PriceLabel = 323;
inline constexpr int PriceField = 324;
inline constexpr int PlatformLabel = 325;
inline constexpr int PlatformPopup = 326;
inline constexpr int MinOSLabel = 327;
inline constexpr int MinOSField = 328;
inline constexpr int LicenseIntervalLabel = 329;
inline constexpr int LicenseIntervalPopup = 330;
inline constexpr int WebLinkLabel = 331;
inline constexpr int WebLinkField = 332;
inline constexpr int AppTypeLabel = 333;
inline constexpr int AppTypePopup = 334;
inline constexpr int SaveChangesButton = 335;
inline constexpr int AttachButton = 336;
inline constexpr int DetachButton = 337;
inline constexpr int DownloadButton = 338;
inline constexpr int AttachmentLabel = 339;
inline constexpr int OpenLinkButton = 342;
inline constexpr int CopyOwnerButton = 343;
inline constexpr int CopyKeyButton = 344;
inline constexpr int ArchitectureLabel = 345;
inline constexpr int ArchitecturePopup = 346;
inline constexpr int CurrencyLabel = 348;
inline constexpr int CurrencyPopup = 349;
inline constexpr int ItemCountLabel = 350;
inline constexpr int CategoryFilterPopup = 351;
inline constexpr int CalendarCheck = 352;
inline constexpr int LicenseTypeFilterPopup = 353;
inline constexpr int AppTypeFilterPopup = 354;
inline constexpr int EmptyStateText = 366;
inline constexpr int UserGuideButton = 377;
inline constexpr int ShortcutsHelpButton = 378;
// Made outside the numbered controls on the original platform; numbered here all the same.
inline constexpr int SearchField = 1000;
// These follow SearchField at 1000 in one run; the merge conflicts window's controls start at
// 1700, clear of it.
inline constexpr int FilterSegments = 1001;
inline constexpr int ExpiryDatePicker = 1002;
inline constexpr int ShortcutsPopover = 1003;
inline constexpr int RenewalsButton = 1004;
inline constexpr int RenewalsPopover = 1005;
} // namespace ids

namespace menus {
// A menu's number is passed to add_menu and then to each add_menu_item, so an item lands in the
// menu with the same number.
inline constexpr int Application = 1;
inline constexpr int File = 2;
inline constexpr int Housekeeping = 3;
} // namespace menus

namespace commands {
// Quit and About are negative, apart from the positive numbers of the application's other
// commands.
inline constexpr int Quit = -4;
inline constexpr int About = -3;
inline constexpr int AboutBox = 0;
inline constexpr int ImportScanCsv = 101;
inline constexpr int UserGuide = 103;
inline constexpr int ExportCsv = 104;
inline constexpr int ExportJson = 105;
inline constexpr int BackupDatabase = 106;
inline constexpr int ShowAnalytics = 107;
inline constexpr int UseTouchId = 108;
inline constexpr int ShowExpired = 109;
inline constexpr int DeleteAll = 110;
inline constexpr int CheckForUpdates = 111;
inline constexpr int ShowExpiringSoon = 112;
inline constexpr int ImportTessarollExport = 113;
inline constexpr int RestoreFromBackup = 114;
inline constexpr int RenewLicense = 115;
inline constexpr int ShowSpending = 116;
inline constexpr int MergeAnotherCopy = 117;
inline constexpr int ShowMergeConflicts = 121;
inline constexpr int ShowCurrencies = 122;
inline constexpr int SyncFolder = 125;
// The commands named for keys sit in the 600s, apart from the menu commands in the 100s; 605 is
// skipped in this run.
inline constexpr int AddKey = 600;
inline constexpr int DeleteKey = 601;
inline constexpr int DuplicateKey = 602;
inline constexpr int UserGuideKey = 603;
inline constexpr int AnalyticsKey = 604;
inline constexpr int ToggleKeyVisibilityKey = 606;
inline constexpr int ExpiredKey = 607;
inline constexpr int JumpFirstKey = 608;
inline constexpr int JumpLastKey = 609;
} // namespace commands

namespace keys {
// Shift with Command, built once for the chords below that add Shift.
inline constexpr Modifiers shift_command = Modifiers::shift | Modifiers::command;
inline constexpr KeyChord Add{Modifiers::command, Key::letter('N')};
// Delete and Duplicate share the letter D and differ only by Shift, so changing either chord's
// modifiers can make them collide.
inline constexpr KeyChord Delete{Modifiers::command, Key::letter('D')};
inline constexpr KeyChord Duplicate{shift_command, Key::letter('D')};
inline constexpr KeyChord UserGuide{Modifiers::command, Key::letter('G')};
inline constexpr KeyChord Analytics{Modifiers::command, Key::letter('I')};
inline constexpr KeyChord ToggleKeyVisibility{Modifiers::command, Key::letter('M')};
// Expired and ExpiringSoon share E in the same way and are told apart only by Shift.
inline constexpr KeyChord Expired{Modifiers::command, Key::letter('E')};
inline constexpr KeyChord ExpiringSoon{shift_command, Key::letter('E')};
// The only chords here on arrow keys rather than letters.
inline constexpr KeyChord JumpFirst{shift_command, Key::up};
inline constexpr KeyChord JumpLast{shift_command, Key::down};
// Given to the Quit item of the application menu; it is the only chord that menu uses.
inline constexpr KeyChord Quit{Modifiers::command, Key::letter('Q')};
} // namespace keys

} // namespace tessaroll
