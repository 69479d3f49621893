/*
 * Answers and assigns the members of a script namespace that acts on the program as a whole:
 * connections, sound, windows, dialogs, language and safe mode. GetSystemMember sends the two
 * sub-namespaces to their own handler and tries other names as functions first, then as readable
 * properties; SetSystemMember takes the assignable ones. The results are 1 for done, 0 for failed
 * and -1 for an unknown name. Most dialogs run on the GUI thread while the caller waits, whereas
 * entering safe mode is only queued there.
 */
#include "scripting/system_namespace.h"

#include <ctime>
#include <initializer_list>
#include <vector>

#include "core/alert.h"
#include "core/command_line.h"
#include "core/exposer.h"
#include "core/fatal_message.h"
#include "core/gui_thread_call.h"
#include "core/main_thread_calls.h"
#include "core/section_lock.h"
#include "core/string_ops.h"
#include "core/string_table.h"
#include "core/translation.h"
#include "devices/data_acquire.h"
#include "document/command_generic.h"
#include "document/control_doc.h"
#include "document/document_access.h"
#include "document/document_state.h"
#include "document/global_accessors.h"
#include "expr/channel_specifier.h"
#include "expr/value.h"
#include "platform/shell_execute.h"
#include "scripting/script_dialogs.h"
#include "sequences/sequence_function.h"

namespace {

// "Function / Object not available when in safe mode."
constexpr int kIdsSafeMode = 61095;
// "C1016 Invalid MessageBox type specified."
constexpr int kIdsMessageBoxType = 8106;
// "C1017 No memory available to display MessageBox."
constexpr int kIdsMessageBoxShown = 8107;

bool Evaluate(CChannelSpecifier& spec, int argument, CValue& value, std::string& error) {
    return spec.EvaluateIndex(argument, 0, value, nullptr, nullptr, &error);
}

// A required argument as text; false with the evaluation's error text.
bool RequiredText(CChannelSpecifier& spec, int argument, std::string& text, std::string& error) {
    CValue value;
    if (!Evaluate(spec, argument, value, error)) return false;
    text = value.GetString();
    return true;
}

// An optional argument as text: the fallback when it is missing or does not evaluate.
std::string OptionalText(CChannelSpecifier& spec, int argument, const std::string& fallback = {}) {
    CValue value;
    // The evaluation's message goes into a throwaway text, so a missing optional argument leaves
    // no error behind in a member that then succeeds.
    std::string ignored;
    return Evaluate(spec, argument, value, ignored) ? value.GetString() : fallback;
}

// One column of texts, one row each; an empty text when there are none.
void SetTextColumn(CValue& value, const std::vector<std::string>& texts) {
    if (texts.empty()) {
        value.SetString("");
        return;
    }
    value.SetFromStringArray(texts, static_cast<uint32_t>(texts.size()), 1, 1);
}


// --- "Connection" and "Sound" ----------------------------------------------------------

int CallConnection(CControlDoc& doc, const std::string& function, CChannelSpecifier& spec, CValue& value,
                   std::string& error) {
    CConnectionList& list = doc.GetConnectionList();
    std::string name;
    if (IsSameName(function, "Add")) {
        std::string address;
        if (!RequiredText(spec, 0, name, error) || !RequiredText(spec, 1, address, error)) return 0;
        const std::string password = OptionalText(spec, 2);
        // Scripts give this number after the password, as argument 3, while AddConnection takes it
        // before the password. Missing or failing, it counts as 0.
        CValue full;
        std::string ignored;
        const int32_t fullStream = Evaluate(spec, 3, full, ignored) ? static_cast<int32_t>(TruncateTo32(full.GetNumber())) : 0;
        // A script adds links to other instances, never virtual connections.
        value.SetNumber(list.AddConnection(name, address, fullStream, 0, password));
        // The member counts as done whatever AddConnection answered; a script learns the outcome
        // from the value.
        return 1;
    }
    if (!RequiredText(spec, 0, name, error)) return 0;
    // The last branch stands for "Reset" without testing it, because CallSubNamespace lets only
    // four names through. A name added there needs its own branch here, or it would reset the
    // connection.
    if (IsSameName(function, "Delete"))
        list.DeleteConnection(name);
    else if (IsSameName(function, "Default"))
        list.SetDefaultConnection(name);
    else
        list.ResetConnection(name);
    return 1;
}

int CallSound(const std::string& function, CChannelSpecifier& spec, std::string& error) {
    if (IsSameName(function, "Stop")) {
        // "Stop" is the same call as "Play" with the file name "STOP".
        PlaySoundOnce("STOP");
        return 1;
    }
    std::string file;
    if (!RequiredText(spec, 0, file, error)) return 0;
    PlaySoundOnce(file); // an empty name stops the sound
    return 1;
}

bool IsOneOf(const std::string& name, std::initializer_list<const char*> names) {
    for (const char* candidate : names)
        if (IsSameName(name, candidate)) return true;
    return false;
}

// A sub-namespace's function: the segment after the member. Anything else is no System
// member; the specifier is left where it stood.
int CallSubNamespace(CControlDoc& doc, const std::string& member, CChannelSpecifier& spec, CValue& value,
                     std::string& error) {
    const int32_t start = spec.GetSegmentIndex();
    std::string function;
    // This moves the specifier on to the function's segment. On a match it stays there while the
    // handler evaluates its arguments; otherwise the saved index is put back below.
    spec.GetNextSegment(function);
    if (IsSameName(member, "Connection") && IsOneOf(function, {"Add", "Delete", "Default", "Reset"}))
        return CallConnection(doc, function, spec, value, error);
    if (IsSameName(member, "Sound") && IsOneOf(function, {"Play", "Stop"})) return CallSound(function, spec, error);
    spec.SetSegmentIndex(start);
    return -1;
}

// --- Functions ---------------------------------------------------------------------------

int IsDaylightSavingTime() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // tm_isdst is positive during daylight saving time, 0 outside it and negative when unknown, so
    // an unknown state and a failed conversion both answer 0. localtime_r fills the local struct,
    // which keeps threads from sharing one result.
    return localtime_r(&now, &local) && local.tm_isdst > 0 ? 1 : 0;
}

int ShellExecute(CChannelSpecifier& spec, CValue& value, std::string& error) {
    // Tested before any argument is evaluated, so in safe mode not even the side effects of
    // evaluating them take place.
    if (IsSafeMode()) return SetErrorTextFromResource(kIdsSafeMode, error);
    std::string file;
    // The file comes first in a script and the verb second, with "open" when the verb is left out;
    // ShellExecuteFile takes the verb first.
    if (!RequiredText(spec, 0, file, error)) return 0;
    // The show text (argument 4) has no effect on this desktop.
    const int code = ShellExecuteFile(OptionalText(spec, 1, "open"), file, OptionalText(spec, 2), OptionalText(spec, 3));
    // The code is handed to the script as it is: a launch that did not work is still a completed
    // call, not an error of the member.
    value.SetNumber(code);
    return 1;
}

// --- Dialogs ----------------------------------------------------------------------------
// They run on the GUI thread while the calling thread waits; a caller asked to stop
// meanwhile fails with no error text.

int Stopped(std::string& error) {
    error.clear();
    return 0;
}

// Answers the name of the pressed button as text. "Help" leaves early through the alert box; any
// other type selects a button set, and a missing or empty one gives set 0, OK alone. For example
// "YesNo" selects set 4, pressing No gives code 7, and kAnswers[7] is "No".
int ShowMessageBox(CChannelSpecifier& spec, CValue& value, std::string& error) {
    std::string message;
    if (!RequiredText(spec, 0, message, error)) return 0;
    const std::string type = OptionalText(spec, 1);
    if (IsSameName(type, "Help")) {
        // Only this type reads argument 2; the others ignore it. The value is "OK" in every case,
        // as the box's own result is not asked for.
        AlertMessageBox(message, OptionalText(spec, 2), 1);
        value.SetString("OK");
        return 1;
    }
    int buttons = 0;
    if (!type.empty()) {
        static const std::pair<const char*, int> kTypes[] = {
            {"AbortRetryIgnore", 2}, {"OKCancel", 1}, {"RetryCancel", 5}, {"YesNo", 4}, {"YesNoCancel", 3}};
        // -1 marks a type that matched nothing, since 0 is itself a valid button set. Such a type
        // fails before any box is shown.
        buttons = -1;
        for (const auto& [name, set] : kTypes)
            if (IsSameName(type, name)) {
                buttons = set;
                break;
            }
        if (buttons < 0) return SetErrorTextFromResource(kIdsMessageBoxType, error);
    }
    int code = 0;
    // The captures are copies, so the call owns what it uses even if this thread stops waiting and
    // its locals are gone.
    const bool answered = CallOnGuiThread<int>(
        [message, buttons] {
            // Looked up on the GUI thread at the moment of showing, and held for as long as the
            // box is open. Without dialogs the code is 0, which is reported below as a box that
            // could not be shown.
            const std::shared_ptr<CScriptDialogs> dialogs = GetScriptDialogs();
            return dialogs ? dialogs->MessageBox(message, buttons) : 0;
        },
        code);
    if (!answered) return Stopped(error);
    static const char* const kAnswers[] = {"", "OK", "Cancel", "Abort", "Retry", "Ignore", "Yes", "No"};
    // Keeps the index within the eight entries of kAnswers. Code 0 fails too, so its empty entry
    // never reaches a script.
    if (code < 1 || code > 7) return SetErrorTextFromResource(kIdsMessageBoxShown, error);
    value.SetString(kAnswers[code]);
    return 1;
}

int ShowColorDialog(CChannelSpecifier& spec, CValue& value, std::string& error) {
    CValue initialValue;
    std::string ignored;
    // Without a usable argument the selection starts at 0, which is black.
    const uint32_t initial =
        Evaluate(spec, 0, initialValue, ignored) ? static_cast<uint32_t>(TruncateTo32(initialValue.GetNumber())) : 0;
    struct SAnswer {
        bool chosen = false;
        uint32_t color = 0;
    } answer;
    const bool answered = CallOnGuiThread<SAnswer>(
        [initial] {
            SAnswer chosen;
            if (const std::shared_ptr<CScriptDialogs> dialogs = GetScriptDialogs())
                chosen.chosen = dialogs->SelectColor(initial, chosen.color);
            return chosen;
        },
        answer);
    if (!answered) return Stopped(error);
    // A chosen colour is a number and a cancelled dialog an empty text, so a script can tell black
    // (0) from a cancel. With no dialogs set, chosen stays false and the script sees the same as
    // after a cancel.
    if (answer.chosen)
        value.SetNumber(answer.color);
    else
        value.SetString("");
    return 1;
}

int ShowEntryDialog(CChannelSpecifier& spec, CValue& value, std::string& error) {
    SEntryDialog request;
    if (!RequiredText(spec, 0, request.prompt, error)) return 0;
    // Only the prompt is required. The bounds stay texts, so a bound left out is empty and differs
    // from a bound of "0".
    request.maximum = OptionalText(spec, 1);
    request.minimum = OptionalText(spec, 2);
    request.value = OptionalText(spec, 3);
    request.helpFile = OptionalText(spec, 4);
    request.title = OptionalText(spec, 5);
    struct SAnswer {
        bool entered = false;
        std::string text;
    } answer;
    const bool answered = CallOnGuiThread<SAnswer>(
        [request] {
            SAnswer entered;
            if (const std::shared_ptr<CScriptDialogs> dialogs = GetScriptDialogs())
                entered.entered = dialogs->Entry(request, entered.text);
            return entered;
        },
        answer);
    if (!answered) return Stopped(error);
    // A cancel, absent dialogs and an entry confirmed empty all give an empty text, and the member
    // succeeds in each case.
    value.SetString(answer.entered ? answer.text : std::string());
    return 1;
}

// The quick note dialog belongs to the main window: only its own thread may open it.
int ShowNoteDialog(CValue& value, std::string& error) {
    // Cleared first, so that the failure below carries no older text; GetMainWindowDialogs has
    // already posted the alert that explains it.
    error.clear();
    const std::shared_ptr<CScriptDialogs> dialogs = GetMainWindowDialogs();
    if (!dialogs) return 0;
    std::string text;
    // The answer is not looked at, so a cancel is not reported as such: the member succeeds with
    // whatever was left in text, which is empty if nothing was written.
    dialogs->QuickNote(text);
    value.SetString(text);
    return 1;
}

// The document's web settings dialog, on the GUI thread; the caller waits until it closes.
int ShowWebSettings(std::string& error) {
    bool shown = false;
    const bool answered = CallOnGuiThread<bool>(
        [] {
            CControlDoc* doc = nullptr;
            // The document is looked up on the GUI thread. Without one nothing opens and the
            // member still succeeds; it fails only when the wait is broken off.
            if (GetDocument(doc)) doc->EditWebSettings();
            return doc != nullptr;
        },
        shown);
    if (!answered) return Stopped(error);
    return 1;
}

// The device configuration dialog runs only on the application's main thread; elsewhere
// C1009 is posted and the call fails without an error text of its own.
int ShowDeviceConfigDialog(std::string& error) {
    error.clear();
    // Unlike the dialogs above that use CallOnGuiThread, this one is refused on another thread
    // instead of being handed over.
    if (!IsGuiThread()) {
        PostAlertFromResource(8099);
        return 0;
    }
    CControlDoc* document = nullptr;
    // With no document there is nothing to configure, and the member still answers 1.
    if (GetDocument(document)) document->GetDataAcquire().ConfigureDevice();
    return 1;
}

int ShowHelpWindow(CChannelSpecifier& spec, std::string& error) {
    SHelpWindowRequest request;
    if (!RequiredText(spec, 0, request.page, error)) return 0;
    int32_t corners[4];
    bool placed = true;
    for (int i = 0; i < 4; ++i) {
        CValue number;
        std::string ignored;
        corners[i] = Evaluate(spec, i + 1, number, ignored) ? static_cast<int32_t>(TruncateTo32(number.GetNumber())) : -1;
        // A corner that is missing or does not evaluate has become -1, so this one test covers
        // both it and a negative number. With 10, 20, 300 and no fourth corner, placed turns false
        // and the request keeps its defaults of -1, whose width of 0 means that no rectangle is
        // used.
        if (corners[i] < 0) placed = false;
    }
    // The rectangle counts only when all four corners are given and none is negative.
    if (placed) {
        request.left = corners[0];
        request.top = corners[1];
        request.right = corners[2];
        request.bottom = corners[3];
    }
    bool shown = false;
    const bool answered = CallOnGuiThread<bool>(
        [request] {
            const std::shared_ptr<CScriptDialogs> dialogs = GetScriptDialogs();
            // Without dialogs no help appears, yet the member succeeds, unlike "MessageBox", which
            // reports an error then.
            if (dialogs) dialogs->HelpWindow(request);
            return dialogs != nullptr;
        },
        shown);
    if (!answered) return Stopped(error);
    return 1;
}

// The functions; -1 for any other name.
int CallSystemFunction(const std::string& member, CChannelSpecifier& spec, CValue& value, std::string& error) {
    if (IsSameName(member, "ErrorMessage")) {
        std::string text;
        if (!RequiredText(spec, 0, text, error)) return 0;
        PostAlert(text);
        return 1;
    }
    if (IsSameName(member, "GetFlags")) {
        SetTextColumn(value, GetCommandLineFlags());
        return 1;
    }
    if (IsSameName(member, "IsRuntime")) {
        value.SetNumber(IsRuntimeMode() ? 1 : 0);
        return 1;
    }
    if (IsSameName(member, "IsDST")) {
        value.SetNumber(IsDaylightSavingTime());
        return 1;
    }
    if (IsSameName(member, "ShellExecute")) return ShellExecute(spec, value, error);
    if (IsSameName(member, "HideSystemMenu") || IsSameName(member, "ShowSystemMenu")) {
        // One branch serves both names: the flag is true for the hiding one and false for the
        // showing one. The two pairs of names further down work in the same way.
        SetSystemMenuHidden(IsSameName(member, "HideSystemMenu"));
        return 1;
    }
    if (IsSameName(member, "SaveDocument")) {
        PostMainFrameSave();
        return 1;
    }
    if (IsSameName(member, "Quit")) {
        FatalMessageAndClose({});
        return 1;
    }
    if (IsSameName(member, "Reboot")) {
        RebootComputer();
        return 1;
    }
    if (IsSameName(member, "Shutdown")) {
        ShutdownComputer();
        return 1;
    }
    // Only the GUI thread has the main window; elsewhere these change nothing.
    if (IsSameName(member, "Minimize") || IsSameName(member, "Maximize")) {
        SetMainWindowState(IsSameName(member, "Minimize") ? EMainWindowState::Minimized : EMainWindowState::Maximized);
        return 1;
    }
    // The page view's flag; without a page view both do nothing.
    if (IsSameName(member, "DelayUpdate") || IsSameName(member, "ResumeUpdate")) {
        SetPageViewUpdateDelayed(IsSameName(member, "DelayUpdate"));
        return 1;
    }
    if (IsSameName(member, "MessageBox")) return ShowMessageBox(spec, value, error);
    if (IsSameName(member, "ColorSelectDialog")) return ShowColorDialog(spec, value, error);
    if (IsSameName(member, "EntryDialog")) return ShowEntryDialog(spec, value, error);
    if (IsSameName(member, "NoteDialog")) return ShowNoteDialog(value, error);
    if (IsSameName(member, "DeviceConfigDialog")) return ShowDeviceConfigDialog(error);
    if (IsSameName(member, "HelpWindow")) return ShowHelpWindow(spec, error);
    if (IsSameName(member, "EditWebSettings")) return ShowWebSettings(error);
    // Up to here an unknown name has only been compared, so value, error and specifier are
    // untouched and GetSystemMember can go on to the properties.
    return -1;
}

// --- Safe mode ---------------------------------------------------------------------------

// Entering waits for the GUI thread, which stops what runs; leaving happens at once on the
// calling thread, which rebuilds the timing groups and starts what starts by itself.
void AssignSafeMode(CControlDoc& doc, int on) {
    if (on) {
        // The script does not wait for this, so reading "SafeMode" right after assigning it may
        // still give the old state.
        QueueMainThreadCall([] {
            CControlDoc* current = nullptr;
            // The document is fetched when the queued call runs instead of capturing doc, which
            // may no longer exist by then. Without a document the request lapses.
            if (GetDocument(current)) current->EnterSafeMode();
        });
        return;
    }
    doc.LeaveSafeMode();
}

} // namespace

int GetSystemMember(CControlDoc& doc, const std::string& member, CChannelSpecifier& spec, CValue& value,
                    std::string& error) {
    // The result is final for these two names: an unknown function under them gives -1 at once,
    // with no later name tried.
    if (IsSameName(member, "Connection") || IsSameName(member, "Sound"))
        return CallSubNamespace(doc, member, spec, value, error);
    const int called = CallSystemFunction(member, spec, value, error);
    // Both 1 and 0 end the search, so a function that failed keeps its error text. Only -1 goes on
    // to the properties.
    if (called >= 0) return called;
    if (IsSameName(member, "GetLanguageList")) {
        SetTextColumn(value, doc.GetLanguages().GetNames());
        return 1;
    }
    if (IsSameName(member, "Language")) {
        value.SetString(GetLangTableName());
        return 1;
    }

    if (IsSameName(member, "SequencePrint")) {
        value.SetNumber(GetSequencePrint() ? 1 : 0);
        return 1;
    }
    if (IsSameName(member, "SafeMode")) {
        value.SetNumber(IsSafeMode() ? 1 : 0);
        return 1;
    }
    if (IsSameName(member, "OnScreenKeyboard")) {
        value.SetNumber(GetOnScreenKeyboard());
        return 1;
    }
    if (IsSameName(member, "DisplayCursor")) {
        // The program keeps the opposite flag, hidden, while scripts see 1 for a visible cursor.
        // The assignment in SetSystemMember turns it round as well, and the two must stay in step.
        value.SetNumber(IsCursorHidden() ? 0 : 1);
        return 1;
    }
    if (IsSameName(member, "AppVersion") || IsSameName(member, "AppDate")) {
        // Saving changes both under the document lock.
        CSingleLock lock(&doc.GetConnectionList().GetLock(), true);
        value.SetNumber(IsSameName(member, "AppVersion") ? doc.m_dAppVersion : doc.m_dLastSaveTime);
        return 1;
    }
    return -1;
}

int SetSystemMember(CControlDoc& doc, const std::string& member, CChannelSpecifier&, CValue& value,
                    std::string&) {
    // Cuts the assigned number toward zero, which matters for fractions: 0.5 assigned to
    // "SafeMode" becomes 0 and leaves safe mode, whereas "SequencePrint" compares the uncut number
    // and takes 0.5 as on.
    const auto whole = [&value] { return static_cast<int32_t>(TruncateTo32(value.GetNumber())); };
    if (IsSameName(member, "SequencePrint")) {
        SetSequencePrint(value.GetNumber() != 0);
        return 1;
    }
    if (IsSameName(member, "SafeMode")) {
        AssignSafeMode(doc, whole());
        return 1;
    }
    if (IsSameName(member, "OnScreenKeyboard")) {
        // Passed on as a whole number and not reduced to 0 or 1: 2.7 arrives as 2.
        SetOnScreenKeyboard(TruncateTo32(value.GetNumber()));
        return 1;
    }
    if (IsSameName(member, "DisplayCursor")) {
        SetCursorHidden(value.GetNumber() == 0);
        return 1;
    }
    // This name and "FullScreen" can only be assigned; GetSystemMember answers -1 for both.
    if (IsSameName(member, "DoRemoteChannelEvents")) {
        doc.SetDoRemoteChannelEvents(whole());
        return 1;
    }
    if (IsSameName(member, "AppVersion")) {
        // The next save keeps the assigned number instead of adding 0.01.
        CSingleLock lock(&doc.GetConnectionList().GetLock(), true);
        // The number and the flag change under one lock, so a save, which takes the same lock,
        // cannot meet the new number without the flag that preserves it.
        doc.m_dAppVersion = value.GetNumber();
        doc.m_bKeepVersion = 1;
        return 1;
    }
    if (IsSameName(member, "Language")) {
        doc.GetLanguages().SelectLanguage(value.GetString());
        return 1;
    }
    if (IsSameName(member, "FullScreen")) {
        SetMainWindowState(whole() != 0 ? EMainWindowState::FullScreenOn : EMainWindowState::FullScreenOff);
        return 1;
    }
    // Members that can only be read, such as "AppDate" and "GetLanguageList", end here too, so
    // assigning to them is answered like an unknown name.
    return -1;
}
