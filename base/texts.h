/*
 * Declares the number of every text the user sees, grouped by area, and the functions that turn a
 * number into text. A caller passes a constant from namespace text to LocalText, which takes the
 * text from the process language's file when there is one and otherwise from the built-in English
 * table that builtinText, builtinCText and builtinTexts expose. The placeholder form of LocalText
 * fills each "%d" or "%s" from a list of ready strings, taken strictly by position. The constants
 * are plain ints, so any expression yielding one of these numbers names the same text as the
 * constant.
 */
#pragma once
// Numbered texts: every message shown to the user is looked up by number, so a language file
// can replace it. The English texts are built in; the build writes them to
// "language/lang1033.txt" as well, as the model for translations.
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lumivo {

namespace text {
// Message box titles.
inline constexpr int kPrompt = 101;
// Titles run 101 to 105 without a gap, so kPrompt plus an offset of 0 to 4 reaches each of them.
inline constexpr int kWarning = 102;
inline constexpr int kError = 103;
inline constexpr int kConfirm = 104;
inline constexpr int kInformation = 105;

// Start-up and exit.
inline constexpr int kSocketsInitFailed = 201;
// Numbers are distinct across the whole namespace, not only within a block: lookup is by the int
// alone, so two constants sharing a number would always give the same text.
inline constexpr int kRichEditInitFailed = 202;

// Languages. 317 carries the version every language file must match.
inline constexpr int kLanguageVersion = 317;
// 318 to 321 are ordinary texts that a language file may replace like any other; only 317 has to
// hold the version text exactly.
inline constexpr int kLanguageLoadFailed = 318;
inline constexpr int kLanguageVersionMismatch = 319;
inline constexpr int kLanguageAuto = 320;
inline constexpr int kLanguageEnglish = 321;

// Options whose values the settings file keeps.
inline constexpr int kAlignFreedom = 340;
// The five alignment texts run 340 to 344 in a row, so kAlignFreedom plus an offset of 0 to 4
// names each, e.g. offset 2 gives 342, kAlignRight.
inline constexpr int kAlignTop = 341;
inline constexpr int kAlignRight = 342;
inline constexpr int kAlignBottom = 343;
inline constexpr int kAlignLeft = 344;
// Zoom texts 345 to 348 are consecutive: for a factor z from 1 to 4, kZoom100 + (z - 1) names it,
// e.g. z = 3 gives 347, kZoom300.
inline constexpr int kZoom100 = 345;
inline constexpr int kZoom200 = 346;
inline constexpr int kZoom300 = 347;
inline constexpr int kZoom400 = 348;

// Results of a command.
inline constexpr int kSuccessful = 370;
// kFailed is kSuccessful + 1, so the two results are adjacent numbers.
inline constexpr int kFailed = 371;

// Passwords.
inline constexpr int kPasswordIncorrect = 401;
inline constexpr int kEnterPassword = 402;
inline constexpr int kPasswordField = 403;
inline constexpr int kInputModifyPassword = 404;
inline constexpr int kOldPassword = 405;
inline constexpr int kNewPassword = 406;
inline constexpr int kConfirmNew = 407;
inline constexpr int kNewPasswordsDiffer = 408;
inline constexpr int kOldPasswordIncorrect = 409;
// Captions 410 to 412 and status texts 413 to 415 keep the same order, so each caption's status
// text is its number plus 3, e.g. kCmdStartupPassword 412 and kStatusStartupPassword 415.
inline constexpr int kCmdChangePassword = 410;
inline constexpr int kCmdSetAdvancePassword = 411;
inline constexpr int kCmdStartupPassword = 412;
inline constexpr int kStatusChangePassword = 413;
inline constexpr int kStatusSetAdvancePassword = 414;
inline constexpr int kStatusStartupPassword = 415;

// Screens: the screen editor and the screen list.
inline constexpr int kScreenTooLarge = 501;
inline constexpr int kScreenIdDuplicate = 502;
inline constexpr int kTitleDuplicateId = 503;
inline constexpr int kGprsWithoutDtuId = 504;
inline constexpr int kScreensAtMost = 505; // %d: the most screens the table holds

// The screen dialogs: screen list, screen editor, parts editor, start view and wizard.
inline constexpr int kScreenListTitle = 510;
// The screen list's nine column headings run 511 to 519 without a gap, so kColModel + i for i from
// 0 to 8 reaches each of them.
inline constexpr int kColModel = 511;
inline constexpr int kColName = 512;
inline constexpr int kColId = 513;
inline constexpr int kColColor = 514;
inline constexpr int kColGray = 515;
inline constexpr int kColWidth = 516;
inline constexpr int kColHeight = 517;
inline constexpr int kColCommType = 518;
inline constexpr int kColCommParam = 519;
inline constexpr int kBtnNew = 520;
inline constexpr int kBtnEdit = 521;
inline constexpr int kBtnDelete = 522;
inline constexpr int kBtnMoveUp = 523;
inline constexpr int kBtnMoveDown = 524;
inline constexpr int kBtnFindScreen = 525;
inline constexpr int kBtnImport = 526;
inline constexpr int kBtnExport = 527;
inline constexpr int kScreensFilter = 528;
inline constexpr int kScreenEditorTitle = 530;
inline constexpr int kNewScreenSuffix = 531;
inline constexpr int kFieldModel = 532;
inline constexpr int kFieldId = 533;
inline constexpr int kFieldName = 534;
inline constexpr int kFieldWidth = 535;
inline constexpr int kFieldHeight = 536;
inline constexpr int kFieldColor = 537;
inline constexpr int kFieldFont = 538;
inline constexpr int kFieldSpecial = 539;
// The three special-mode choices are consecutive, 540 to 542, so kSpecialNone + i for i from 0 to
// 2 names each.
inline constexpr int kSpecialNone = 540;
inline constexpr int kSpecialRotate = 541;
inline constexpr int kSpecialParts = 542;
inline constexpr int kCommunication = 543;
// The five communication type names 544 to 548 are consecutive; kCommSerialName + i for i from 0
// to 4 reaches each, e.g. i = 4 gives 548, kCommGprsDtuName.
inline constexpr int kCommSerialName = 544;
inline constexpr int kCommNetworkName = 545;
inline constexpr int kCommRelayNetName = 546;
inline constexpr int kCommRelayGprsName = 547;
inline constexpr int kCommGprsDtuName = 548;
inline constexpr int kFieldCommType = 549;
inline constexpr int kFieldPort = 550;
inline constexpr int kFieldBaud = 551;
inline constexpr int kFieldDeviceId = 552;
inline constexpr int kFieldIpAddress = 553;
inline constexpr int kFieldIdCode = 554;
inline constexpr int kFieldDomain = 555;
inline constexpr int kFieldUser = 556;
inline constexpr int kFieldPassword = 557;
inline constexpr int kByName = 558;
inline constexpr int kPartsTitle = 560;
inline constexpr int kPartsHidden = 561;
inline constexpr int kPartsScreenSize = 562;
inline constexpr int kPartsColNo = 563;
inline constexpr int kPartsQuick = 564;
inline constexpr int kNone = 565;
inline constexpr int kTextFilesFilter = 566;
inline constexpr int kRemoveAllScreens = 570;
inline constexpr int kNoScreenInFile = 571;
inline constexpr int kStartWizard = 572;
inline constexpr int kStartLoadFile = 573;
inline constexpr int kStartManual = 574;
inline constexpr int kStartDefault = 575;
inline constexpr int kFailLoadingDll = 576;
inline constexpr int kFailDllEntry = 577;
inline constexpr int kScreenTableNotSaved = 578;
inline constexpr int kOk = 580;
inline constexpr int kCancel = 581;

// The playbill document.
inline constexpr int kImportGeometryDiffers = 601;
inline constexpr int kSaveDocumentFailed = 602;
inline constexpr int kPlaybillDamaged = 603;

// The playing schedule.
inline constexpr int kEndBeforeBegin = 701;
inline constexpr int kEndBeforeToday = 702;

// The font setting.
inline constexpr int kNoFontSize = 801;
inline constexpr int kNoAsciiFontSize = 802;
inline constexpr int kNoExtendFontSize = 803;

// Text-mode content files (".fxt").
inline constexpr int kFxtFormatIncorrect = 911;
inline constexpr int kFxtCreateFailed = 912;

// The data making job.
inline constexpr int kCantCreateWorkingFolder = 1001;
inline constexpr int kNoProgramToPlay = 1002;

// Controller communication: channels and commands.
inline constexpr int kFailedToOpenCom = 1101; // %d: port index + 1
// Values are taken by position, not by kind, so a translation must keep the address before the
// port; writing the port's "%d" first would put the dotted address where the port number belongs.
inline constexpr int kFailedToConnect = 1102; // %s : %d: dotted IP, port
inline constexpr int kDtuOffline = 1103;
inline constexpr int kFailedToCommunicate = 1104;
inline constexpr int kFailedToRestart = 1105;
inline constexpr int kFirmwareStorageError = 1106;
inline constexpr int kCantSendFile = 1107;
inline constexpr int kFlashTooSmall = 1108;

// The main window.
inline constexpr int kClearPlaybill = 1301;
// The two %s take the file first and the kept copy second; a translation with a single %s shows
// only the file, since the extra value is dropped.
inline constexpr int kScreenTableDamaged = 1302;  // %s file, %s kept copy
inline constexpr int kWorkingPlaybillKept = 1303; // %s file, %s kept copy
inline constexpr int kDataFolderReadOnly = 1304;  // %s folder
inline constexpr int kNotAvailableYet = 1305;
// The zoom arrives as its digits, e.g. "200", so a percent sign after it has to be written in the
// text itself as "%%".
inline constexpr int kPreviewTitle = 1306; // %d zoom in percent
inline constexpr int kPreviewTip = 1307;

// The main window's menus: titles, command captions and their status texts.
inline constexpr int kMenuFile = 1200;
// The menu block starts at 1200, below the main window's 1301 to 1307, so declaration order here
// is not numeric order; builtinTexts still lists every text by ascending number.
inline constexpr int kMenuEdit = 1201;
inline constexpr int kMenuPlay = 1202;
inline constexpr int kMenuSetting = 1203;
inline constexpr int kMenuTools = 1204;
inline constexpr int kMenuHelp = 1205;
// Captions run 1210 to 1241 and each status text is its caption's number plus 40, e.g. kCmdNew
// 1210 and kStatusNew 1250, kCmdAddPlayItem 1241 and kStatusAddPlayItem 1281; kCmdOption,
// kCmdFindDevice and kCmdAbout have no status constant at 1273, 1277 or 1278.
inline constexpr int kCmdNew = 1210;
inline constexpr int kCmdImport = 1211;
inline constexpr int kCmdExport = 1212;
inline constexpr int kCmdExit = 1213;
inline constexpr int kCmdAddItem = 1214;
inline constexpr int kCmdAddItems = 1215;
inline constexpr int kCmdDeleteItem = 1216;
inline constexpr int kCmdMoveUp = 1217;
inline constexpr int kCmdMoveDown = 1218;
inline constexpr int kCmdPlayingSchedule = 1219;
inline constexpr int kCmdPreview = 1220;
inline constexpr int kCmdStop = 1221;
inline constexpr int kCmdSendMessage = 1222;
inline constexpr int kCmdSendData = 1223;
inline constexpr int kCmdAutoTask = 1224;
inline constexpr int kCmdDateTime = 1225;
inline constexpr int kCmdShowPreview = 1226;
inline constexpr int kCmdShowEditor = 1227;
inline constexpr int kCmdDefineScreen = 1228;
inline constexpr int kCmdScreenWizard = 1229;
inline constexpr int kCmdComPort = 1230;
inline constexpr int kCmdGprsSetting = 1231;
inline constexpr int kCmdLanguage = 1232;
inline constexpr int kCmdOption = 1233;
inline constexpr int kCmdPaint = 1234;
inline constexpr int kCmdNotepad = 1235;
inline constexpr int kCmdCalculator = 1236;
inline constexpr int kCmdFindDevice = 1237;
inline constexpr int kCmdAbout = 1238;
inline constexpr int kCmdAddProgram = 1239;
inline constexpr int kCmdAddWindow = 1240;
inline constexpr int kCmdAddPlayItem = 1241;
inline constexpr int kStatusNew = 1250;
inline constexpr int kStatusImport = 1251;
inline constexpr int kStatusExport = 1252;
inline constexpr int kStatusExit = 1253;
inline constexpr int kStatusAddItem = 1254;
inline constexpr int kStatusAddItems = 1255;
inline constexpr int kStatusDeleteItem = 1256;
inline constexpr int kStatusMoveUp = 1257;
inline constexpr int kStatusMoveDown = 1258;
inline constexpr int kStatusPlayingSchedule = 1259;
inline constexpr int kStatusPreview = 1260;
inline constexpr int kStatusStop = 1261;
inline constexpr int kStatusSendMessage = 1262;
inline constexpr int kStatusSendData = 1263;
inline constexpr int kStatusAutoTask = 1264;
inline constexpr int kStatusDateTime = 1265;
inline constexpr int kStatusShowPreview = 1266;
inline constexpr int kStatusShowEditor = 1267;
inline constexpr int kStatusDefineScreen = 1268;
inline constexpr int kStatusScreenWizard = 1269;
inline constexpr int kStatusComPort = 1270;
inline constexpr int kStatusGprsSetting = 1271;
inline constexpr int kStatusLanguage = 1272;
inline constexpr int kStatusPaint = 1274;
inline constexpr int kStatusNotepad = 1275;
inline constexpr int kStatusCalculator = 1276;
inline constexpr int kStatusAddProgram = 1279;
inline constexpr int kStatusAddWindow = 1280;
inline constexpr int kStatusAddPlayItem = 1281;

// The document dialogs: playing schedule, font setting, playbill import and export, programs.
inline constexpr int kScheduleEditorTitle = 1400;
// The schedule list's five column headings run 1401 to 1405 in a row, kColGrade first and
// kColProgram last.
inline constexpr int kColGrade = 1401;
inline constexpr int kColWeek = 1402;
inline constexpr int kColDate = 1403;
inline constexpr int kColTime = 1404;
inline constexpr int kColProgram = 1405;
inline constexpr int kPlayAllUndefined = 1406;
inline constexpr int kBtnAdd = 1407;
inline constexpr int kScheduleItemTitle = 1410;
inline constexpr int kItemGrade = 1411;
// The three relation choices are consecutive, 1412 to 1414, with kRelationDW first.
inline constexpr int kRelationDW = 1412;
inline constexpr int kRelationAnd = 1413;
inline constexpr int kRelationOr = 1414;
inline constexpr int kWeekDays = 1415;
// The seven day names 1416 to 1422 start at Sunday, so kSunday + d for d from 0 (Sunday) to 6
// (Saturday) names each, the same numbering as the tm_wday field of std::tm; e.g. d = 3 gives
// 1419, kWednesday.
inline constexpr int kSunday = 1416;
inline constexpr int kMonday = 1417;
inline constexpr int kTuesday = 1418;
inline constexpr int kWednesday = 1419;
inline constexpr int kThursday = 1420;
inline constexpr int kFriday = 1421;
inline constexpr int kSaturday = 1422;
inline constexpr int kFrom = 1423;
inline constexpr int kTo = 1424;
inline constexpr int kSelectPrograms = 1425;
inline constexpr int kSelectAllPrograms = 1426;
inline constexpr int kUnselectAllPrograms = 1427;
inline constexpr int kFontSettingTitle = 1430;
inline constexpr int kCharacterSet = 1431;
inline constexpr int kAsciiSizes = 1432;
inline constexpr int kExtendSizes = 1433;
inline constexpr int kAutoDetect = 1434;
inline constexpr int kExportPlaybillTitle = 1440;
inline constexpr int kImportPlaybillTitle = 1441;
inline constexpr int kPlaybillFilter = 1442;
inline constexpr int kToMultipleScreens = 1443;
inline constexpr int kImportToScreensTitle = 1444;
inline constexpr int kImportLabel = 1445;
inline constexpr int kFileInformation = 1446;
inline constexpr int kCurrentScreen = 1447;
inline constexpr int kToScreens = 1448;
inline constexpr int kSelectAllRows = 1449;
inline constexpr int kUnselectAllRows = 1450;
inline constexpr int kBrowse = 1451;
inline constexpr int kFileField = 1452;
inline constexpr int kNewProgramTitle = 1455;
inline constexpr int kDefineNewProgramWindows = 1456;
inline constexpr int kCopyWindowFromProgram = 1457;
inline constexpr int kNewWindow = 1458;
inline constexpr int kWindowList = 1459;
inline constexpr int kCreate = 1460;
inline constexpr int kWindowsSuffix = 1461;
inline constexpr int kCopyFromProgramTitle = 1462;
inline constexpr int kCopyFrom = 1463;
inline constexpr int kCopyLayoutOnly = 1464;
inline constexpr int kCopyLayoutAndData = 1465;
inline constexpr int kProgramFileFilter = 1466;
inline constexpr int kCopyFromScreenTitle = 1467;
inline constexpr int kFromScreen = 1468;
inline constexpr int kFromProgram = 1469;

// The device search ("Search Controller").
inline constexpr int kFinderTitle = 1601;
// The finder's three column headings 1602 to 1604 are consecutive, so kFinderColumnIp + i for i
// from 0 to 2 reaches each.
inline constexpr int kFinderColumnIp = 1602;
inline constexpr int kFinderColumnMac = 1603;
inline constexpr int kFinderColumnDeviceId = 1604;
inline constexpr int kFinderRefresh = 1605;
inline constexpr int kFinderSearching = 1606;
// The count arrives as digits, e.g. "3" for three controllers; a translation without "%d" shows no
// count, as the unused value is dropped.
inline constexpr int kFinderFoundCount = 1607; // %d: controllers listed
inline constexpr int kFinderFailed = 1608;     // %s: why

// The send job.
inline constexpr int kFailOpenPortSend = 1501; // %d: port index + 1
// Reason first, DTU ID second: each %s takes the next value, not a named one, so a translation
// must keep that order.
inline constexpr int kGprsFailure = 1502;      // %s. [GPRS] %s: reason, DTU ID
inline constexpr int kFailConnectScreen = 1503;
inline constexpr int kTransmissionCompleted = 1504;
// With values {"5", "4", "1"} the three %d become 5, 4 and 1 in that order; a translation that
// keeps only two %d shows 5 and 4 and drops the 1.
inline constexpr int kSendReport = 1505; // %d sent to, %d successful, %d failed
inline constexpr int kCantMakeTarget = 1506;
inline constexpr int kMakingData = 1507;
inline constexpr int kNotSameKind = 1508;

// Device operations.
inline constexpr int kDevNoScreenSelected = 1640;
inline constexpr int kYearOutOfRange = 1641;
inline constexpr int kDeviceSummary = 1642;
inline constexpr int kInstantSummary = 1643;
inline constexpr int kVersionInformation = 1644;
inline constexpr int kAutoTaskTitle = 1645;
inline constexpr int kCommSettingTitle = 1646;
inline constexpr int kTimeTempTitle = 1647;
inline constexpr int kInstantMessageTitle = 1648;
inline constexpr int kSetForAllScreens = 1649;
inline constexpr int kCurrentComputerTime = 1650;
inline constexpr int kDevPowerOn = 1651;
inline constexpr int kDevPowerOff = 1652;
inline constexpr int kDevEnable = 1653;
inline constexpr int kReadFromScreen = 1654;
inline constexpr int kSetToScreen = 1655;
inline constexpr int kSetToSelected = 1656;
inline constexpr int kDevClose = 1657;
inline constexpr int kSetAdjustToScreen = 1658;
inline constexpr int kDevUnselectAll = 1659;
inline constexpr int kDevCopy = 1660;
inline constexpr int kDevReadVersion = 1661;
inline constexpr int kDevContent = 1662;
inline constexpr int kDevShowEffect = 1663;
inline constexpr int kDevLoop = 1664;
inline constexpr int kDevSize = 1665;
inline constexpr int kDevSpeed = 1666;
inline constexpr int kDevStay = 1667;
inline constexpr int kDevSend = 1668;
// The three show effects 1669 to 1671 are consecutive, so kShowPage + i for i from 0 to 2 names
// each, e.g. i = 2 gives 1671, kShowScrollUp.
inline constexpr int kShowPage = 1669;
inline constexpr int kShowScrollLeft = 1670;
inline constexpr int kShowScrollUp = 1671;
inline constexpr int kDevTextFileFilter = 1672;
inline constexpr int kAllSlider = 1673;
inline constexpr int kDevPort = 1674;
inline constexpr int kDevBaud = 1675;
inline constexpr int kDevScreenColumn = 1676;
inline constexpr int kDevResultColumn = 1677;
inline constexpr int kTemperatureAdjust = 1678;
// kDevCelsius and kDevFahrenheit are adjacent, 1679 and 1680, so kDevCelsius + 1 is the Fahrenheit
// text.
inline constexpr int kDevCelsius = 1679;
inline constexpr int kDevFahrenheit = 1680;
inline constexpr int kMessageNotSupported = 1681;
inline constexpr int kNoSensorValue = 1682;
inline constexpr int kDevBrightness = 1683;
inline constexpr int kDevSelectedCells = 1684;
inline constexpr int kDevTimes = 1685;
inline constexpr int kDevSeconds = 1686;
inline constexpr int kDevTextFileButton = 1687;
inline constexpr int kDevDate = 1688;
inline constexpr int kDevTime = 1689;
inline constexpr int kDevTemperature = 1690;
inline constexpr int kDevUnit = 1691;
inline constexpr int kDevScreens = 1692;
inline constexpr int kAutoPower = 1693;
// The send command.
inline constexpr int kInexistentExternalFiles = 1730;
// GPRS service and its settings dialog.
inline constexpr int kGprsDialogTitle = 1700;
inline constexpr int kGprsServiceIp = 1701;
inline constexpr int kGprsServicePort = 1702;
inline constexpr int kGprsAutoStart = 1703;
inline constexpr int kGprsRunning = 1704;
inline constexpr int kGprsStopped = 1705;
inline constexpr int kGprsStopService = 1706;
inline constexpr int kGprsStartService = 1707;
inline constexpr int kGprsErrorParameter = 1708;
// kGprsOnline 1709 and kGprsOffline 1710 are adjacent, as are kGprsRunning 1704 and kGprsStopped
// 1705.
inline constexpr int kGprsOnline = 1709;
inline constexpr int kGprsOffline = 1710;
inline constexpr int kGprsColumnId = 1711;
inline constexpr int kGprsColumnScreen = 1712;
inline constexpr int kGprsColumnStatus = 1713;
inline constexpr int kGprsCopy = 1714;
inline constexpr int kGprsCopyOn = 1715;
inline constexpr int kGprsCopyOff = 1716;
// The editor's font setting command and the panes' layout and copy dialogs (1800-1849).
inline constexpr int kCmdFontSetting = 1800;
// Here the command's status text is its caption plus 1, not plus 40 as in the main menu block.
inline constexpr int kStatusFontSetting = 1801;
inline constexpr int kWindowLayoutTitle = 1802;
inline constexpr int kKeepLayout = 1803;
inline constexpr int kLayoutColumns = 1804;
inline constexpr int kLayoutRows = 1805;
inline constexpr int kCopyWindowFromScreenTitle = 1806;
inline constexpr int kCopyItemFromScreenTitle = 1807;
inline constexpr int kPlayItemList = 1808;
inline constexpr int kWindowNumber = 1809;

// The send dialog and the USB-disk export.
inline constexpr int kProgramDataError = 1750;
// The send dialog's texts run 1750 to 1776; they are declared after 1800 to 1809, yet builtinTexts
// lists them first, by number.
inline constexpr int kTotalBytesFiles = 1751;
inline constexpr int kSendToCurrent = 1752;
inline constexpr int kSendToSelected = 1753;
inline constexpr int kSendOneToMulti = 1754;
inline constexpr int kSendToUsbDisk = 1755;
inline constexpr int kFormatScreen = 1756;
inline constexpr int kRefreshDetail = 1757;
inline constexpr int kCloseButton = 1758;
inline constexpr int kColFilename = 1759;
inline constexpr int kColSize = 1760;
inline constexpr int kColModified = 1761;
inline constexpr int kSendToMultiTitle = 1762;
inline constexpr int kSendDataOfScreen = 1763;
inline constexpr int kUnselectedDisk = 1764;
inline constexpr int kShowHintWhenCopying = 1765;
inline constexpr int kFormatScreenConfirm = 1766;
inline constexpr int kInvalidScreenId = 1767;
inline constexpr int kCantReadFromScreen = 1768;
inline constexpr int kSendDialogTitle = 1769;
inline constexpr int kSendButton = 1770;
inline constexpr int kRemovableDisks = 1771;
inline constexpr int kNoRemovableDisk = 1772;
inline constexpr int kProgramCount = 1773;
inline constexpr int kScreensLabel = 1774;
inline constexpr int kFilesToSend = 1775;
inline constexpr int kFilesOnScreen = 1776;
} // namespace text

// The version text a language file must carry as text 317.
inline constexpr std::string_view kLanguageVersionText = "LUMIVOX_060200";

// The built-in English text of `id`; empty when there is none.
std::string_view builtinText(int id);
// The same as a C string ("" when there is none), for constants naming an English text.
const char* builtinCText(int id);
// Every built-in text, in ascending number.
const std::vector<std::pair<int, std::string_view>>& builtinTexts();

// The text of `id` in the language in use: the process language's file (see
// Languages::MakeProcessLanguage), else the built-in English text. Any thread may ask.
std::string LocalText(int id);
// The same with its placeholders filled: each "%d" or "%s", in order, takes the next value;
// "%%" is a percent sign. A placeholder without a value stays as it is, a value without a
// placeholder is dropped: a translation never makes the program read past its values.
std::string LocalText(int id, std::initializer_list<std::string_view> values);
// Takes the pattern itself rather than a text number. The values are string views, so each "%d"
// receives a ready string, not an int: a caller formats a number first, e.g. with std::to_string.
// For LocalText's placeholder form, a text "%d of %d" with values {"3"} gives "3 of %d", and with
// {"3", "4", "5"} gives "3 of 4".
std::string FillPlaceholders(std::string_view pattern,
                             std::initializer_list<std::string_view> values);

} // namespace lumivo
