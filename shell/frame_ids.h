#pragma once

// The main frame's numbers. Command ids are the object names of their actions, under which
// saved toolbar layouts ("Buttons...") and the language pack know them; pane and toolbar
// ids are the object names the saved bar states are keyed by. None of them may change.
namespace frame_ids {

enum EFrameId : int {
    // The main menu's resource id, under which the language pack replaces its texts.
    kMenuId = 128,
    kViewMenu = 213,
    kStatusBar = 59393,
    kTrayIcon = 101,

    // Pane ids, which are also the View commands that toggle them (the Comm Monitor's
    // command is its own).
    kWorkspacePane = 32887,
    kHelpPane = 33294,
    kCommandAlertPane = 33295,
    kCommMonitorPane = 165,
    kCommMonitorToggle = 33401,
    kEventPane = 33384,
    kPropertiesPane = 33393,
    kKeyboardPane = 33297,
    kNotesPane = 33299,
    kWatchPane = 33298,

    // File.
    kFileNew = 57600,
    kFileOpen = 57601,
    kFileSave = 57603,
    kFileSaveAs = 57604,
    kFileMru1 = 57616,
    kAppExit = 57665,
    kLanguages = 33394,
    kPreferences = 33321,
    kOpenSafeMode = 33296,
    kSaveWithHistory = 33123,
    kSaveAsWithHistory = 33124,
    kEnterAcquireMode = 33285,
    kLeaveAcquireMode = 33284,
    kPrintSetup = 57606,
    kImportTextFile = 33036,
    kLocalLogging = 33107,
    kDocumentSettings = 33286,
    kChangePassword = 33287,
    kWebSettings = 33417,
    kWebConnect = 33418,

    // View.
    kFullScreen = 33208,
    kSwitchToRuntime = 33349,
    kGotoCommandLine = 33345,
    kGotoCommandLineAlias = 33210,
    kGotoCommMonitor = 33400,
    kFollowMeHelp = 33301,
    kKeyboardToggle = 33209,

    // Toolbars and their View commands.
    kStandardToolbar = 59392,
    kGraphToolbar = 112,
    kGraphToolbarToggle = 33011,
    kZoomToolbar = 113,
    kZoomToolbarToggle = 33012,
    kLayoutToolbar = 114,
    kLayoutToolbarToggle = 33013,
    kAnalysisToolbar = 184,
    kAnalysisToolbarToggle = 33079,
    kDebugToolbar = 186,
    kDebugToolbarToggle = 33278,
    kCustomize = 32770,
    kFirstUserToolbar = 32793,

    // Quick.
    kQuickAddChannel = 32783,
    kQuickAddSequence = 32785,
    kGotoChannelTable = 32787,
    kGotoWorkspace = 33020,
    kGotoPageView = 33024,
    kAutoPersistCommand = 33125,

    // Debug.
    kDebugContinue = 33252,
    kStepInto = 33253,
    kStepOver = 33254,
    kStepOut = 33255,
    kDisplayCurrentLine = 33257,
    kClearBreakpoints = 33259,
    kDebugRestart = 33276,
    kDebugStop = 33277,
    kCompileAll = 33280,

    // The page view's mode (1 runs the pages, 2 edits them), a Standard toolbar button.
    kPageMode = 60415,

    // Tools.
    kDeviceConfiguration = 33134,
    kDeleteCommDevice = 33353,
    kEnterSafeMode = 33319,
    kLeaveSafeMode = 33320,
    kQuickNote = 32979,
    kSymbolLibrary = 33088,

    // Analysis, 33038 (General Statistics) to 33045 (Percentile).
    kFirstAnalysisTool = 33038,
    kGeneralStatistics = 33038,
    kCurveFitting = 33039,
    kInterpolate = 33040,
    kConvolve = 33041,
    kCorrelate = 33042,
    kFft = 33043,
    kHistogram = 33044,
    kPercentile = 33045,
    kLastAnalysisTool = 33045,

    // The "&Window" menu: the open windows' entries from 33356, then Next and Previous.
    kFirstWindowEntry = 33356,
    kNextWindow = 33378,
    kPreviousWindow = 33379,

    // Help.
    kKeyboardShortcuts = 32978,
    kFeatureRequest = 33346,
    kComments = 33347,
    kBugReport = 33348,
    kAskUs = 33420,
    kTellUs = 33421,
    kAbout = 57664,
    kHelpRequest = 57670,

    // The page view's timer of the automatic persisted-history save.
    kAutoPersistTimer = 126,
};

} // namespace frame_ids
