/*
 * Wraps a Scintilla editor for sequence code: it colours and folds text with its own lexer, offers
 * completions and call tips, and handles breakpoints, block indentation, find and replace.
 * SetupEditor puts Scintilla in container mode, after which Scintilla's notifications drive the
 * work: OnStyleNeeded styles text, OnCharAdded indents or opens lists and tips, OnUpdateUI reports
 * the caret. Searches share the stored find options and pass results on through the selection,
 * which the replace methods then overwrite. A host that wants the one-line entry form must set
 * m_pfnOnEnter before it calls SetupEditor.
 */
#include "sequences/ui/sequence_edit_ctrl.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPixmap>
#include <QScreen>
#include <algorithm>
#include <cctype>

#include "core/registry_settings.h"
#include "core/string_ops.h"
#include "document/connection_list.h"
#include "document/control_doc.h"
#include "document/document_access.h"
#include "expr/channel_specifier.h"
#include "expr/editor_lists.h"
#include "expr/tokeniser.h"
#include "scripting/completion.h"
#include "sequences/ui/editor_frame.h"
#include "sequences/ui/seq_find_replace_dialog.h"
#include "shell/editor/generic_formater.h"
#include "shell/frame_services.h"
#include "shell/preference_values.h"

namespace {

// Packs a colour the way Scintilla expects it, with red in the low byte: Rgb(255, 255, 0), yellow,
// gives 255 + 65280 = 65535, or 0x00FFFF.
constexpr long Rgb(int red, int green, int blue) {
    return red | (green << 8) | (blue << 16);
}

// The comment styles of the lexer.
bool IsCommentStyle(int style) {
    return style == 1 || style == 2 || style == 3 || style == 15 || style == 17 || style == 18;
}

// Angle brackets are not counted, so they get no match highlighting in OnCharAdded and OnUpdateUI.
bool IsBrace(int c) {
    return c == '(' || c == ')' || c == '[' || c == ']' || c == '{' || c == '}';
}

// The hook lives in a function-local static, so it is built on first use and shared by all
// controls in the process. It starts empty, and OnTextNotFound then falls back to the
// application's beep.
std::function<void()>& BeepHook() {
    static std::function<void()> hook;
    return hook;
}

// A yellow lightning bolt with a grey outline on white: functions.
const char* const kFunctionXpm[] = {
    "13 13 5 1",     "  c None",      ". c #FFFFFF",   "+ c #000000",   "y c #FFFF00",   "g c #808080",
    ".............", "......ggg....", ".....gyyg....", "....gyyg.....", "...gyyg......", "..gyyyyyyg...",
    "..ggggyyg....", "....gyyg.....", "...gyyg......", "..gyyg.......", "..ggg........", ".............",
    "+++++++++++++"};

// A green brick with yellow dots and a grey outline: variables.
const char* const kVariableXpm[] = {
    "14 13 6 1",      "  c None",       ". c #FFFFFF",    "g c #808080",    "G c #00C000",    "y c #FFFF00",
    "d c #008000",    "              ", "  gggggggggg  ", " gGGGGGGGGGGg ", " gGyGGyGGyGGg ", " gGGGGGGGGGGg ",
    " gGGyGGyGGyGg ", " gGGGGGGGGGGg ", " gGyGGyGGyGGg ", " gddddddddddg ", "  gggggggggg  ", "              ",
    "              ", "              "};

} // namespace

// Fills the word lists that SetupEditor joins into the lexer's keywords. The block openers also
// steer automatic indentation, and they must stay in lower case because IsBlockOpener lowers the
// word it looks for before comparing.
CSequenceEditCtrl::CSequenceEditCtrl(QWidget* parent) : QsciScintillaBase(parent) {
    m_arKeywords = {"this",   "else",   "continue", "break",   "function", "endfunction", "case",   "return",
                    "default", "catch", "throw",    "class",   "endclass", "new",         "parent", "global",
                    "private", "local", "static",   "define",  "string",   "true",        "false"};
    m_arBlockOpeners = {"if", "while", "function", "switch", "for", "try", "class"};
    m_arBlockClosers = {"endif", "endwhile", "endfunction", "endfor", "endcatch", "endclass"};
    m_arCaseEnd = {"endcase"};
    // Connected here, before any host can connect, so the control sees each first.
    connect(this, &QsciScintillaBase::SCN_STYLENEEDED, this, &CSequenceEditCtrl::OnStyleNeeded);
    connect(this, &QsciScintillaBase::SCN_CHARADDED, this, &CSequenceEditCtrl::OnCharAdded);
    connect(this, &QsciScintillaBase::SCN_UPDATEUI, this, &CSequenceEditCtrl::OnUpdateUI);
    connect(this, &QsciScintillaBase::SCN_MARGINCLICK, this, &CSequenceEditCtrl::OnMarginClick);
    connect(this, &QsciScintillaBase::SCN_DWELLSTART, this, &CSequenceEditCtrl::OnDwellStart);
    connect(this, &QsciScintillaBase::SCN_DWELLEND, this, &CSequenceEditCtrl::OnDwellEnd);
}

// The dialog is a child of this control, so Qt would otherwise delete it from the base class
// destructor, after this class's members are gone. Deleting it here happens while the pointer and
// options its handlers use still exist.
CSequenceEditCtrl::~CSequenceEditCtrl() {
    if (m_pFindDialog) delete m_pFindDialog.data();
}

// The hook applies to the whole process, not to one control. Passing an empty function brings back
// the normal beep.
void CSequenceEditCtrl::SetBeepHook(std::function<void()> hook) {
    BeepHook() = std::move(hook);
}

// --- Set-up ----------------------------------------------------------------------------

void CSequenceEditCtrl::SetupEditor() {
    // With the container lexer Scintilla does no colouring itself; it sends SCN_STYLENEEDED and
    // OnStyleNeeded answers. Another lexer here would bypass m_lexer.
    Send(SCI_SETLEXER, SCLEX_CONTAINER);
    // Cleared first so that a second set-up, for example after a preference change, does not
    // append the words again. Each word is followed by a space, which separates the lists from
    // each other too.
    m_keywordText.clear();
    for (const auto* list : {&m_arKeywords, &m_arBlockOpeners, &m_arBlockClosers, &m_arExtraKeywords, &m_arCaseEnd})
        for (const std::string& word : *list) m_keywordText += word + ' ';
    SendScintilla(SCI_SETKEYWORDS, uintptr_t{0}, m_keywordText.c_str());
    m_lexer.SetKeywords(m_keywordText);

    const bool whiteOnBlack = GetRegistryNumber("WhiteOnBlack", 0, "") != 0;
    const std::string fontName = GetRegistryString("SeqFont", "Courier", "");
    const int fontSize = GetRegistryNumber("SeqFontSize", 10, "");
    const uint32_t* colors = ProgramPreferences().colors;
    const long defaultColor = colors[SPreferenceValues::kDefault];
    const long operatorColor = colors[SPreferenceValues::kOperator];
    const long numberColor = colors[SPreferenceValues::kNumber];
    const long stringColor = colors[SPreferenceValues::kString];
    const long commentColor = colors[SPreferenceValues::kComment];

    // The order matters: STYLECLEARALL copies STYLE_DEFAULT to the other styles. Its colours, size
    // and font must therefore be set before that call, and the individual styles after it, or they
    // would be overwritten.
    Send(SCI_STYLESETFORE, STYLE_DEFAULT, whiteOnBlack ? Rgb(255, 255, 255) : defaultColor);
    Send(SCI_STYLESETBACK, STYLE_DEFAULT,
         whiteOnBlack ? Rgb(0, 0, 0) : static_cast<long>(colors[SPreferenceValues::kGenericBk]));
    // A size of zero or less leaves Scintilla's own size alone, while the Qt font below falls back
    // to 10 points.
    if (fontSize > 0) Send(SCI_STYLESETSIZE, STYLE_DEFAULT, fontSize);
    SendScintilla(SCI_STYLESETFONT, uintptr_t{STYLE_DEFAULT}, fontName.c_str());
    Send(SCI_STYLECLEARALL);
    QFont font(QString::fromStdString(fontName));
    font.setStyleHint(QFont::TypeWriter);
    font.setPointSize(fontSize > 0 ? fontSize : 10);
    setFont(font);

    // The styles in the table below get this plain background. The background preference goes to
    // STYLE_DEFAULT and, through STYLECLEARALL, to styles the table does not name.
    const long background = whiteOnBlack ? Rgb(0, 0, 0) : Rgb(255, 255, 255);
    struct SStyle {
        int style;
        long whiteOnBlack, standard;
    };
    // The style numbers must agree with those m_lexer writes for the text. The six that share the
    // comment colours and number 1 to 3, 15, 17 and 18 are the same set that IsCommentStyle tests,
    // so a new comment style has to be added in both places.
    const SStyle styles[] = {
        {0, Rgb(255, 255, 255), defaultColor},      {1, Rgb(255, 0, 0), commentColor},
        {2, Rgb(255, 0, 0), commentColor},          {3, Rgb(255, 0, 0), commentColor},
        {15, Rgb(255, 0, 0), commentColor},         {17, Rgb(255, 0, 0), commentColor},
        {18, Rgb(255, 0, 0), commentColor},         {4, Rgb(255, 255, 255), numberColor},
        {5, Rgb(0, 255, 255), defaultColor},        {6, Rgb(255, 255, 0), stringColor},
        {7, Rgb(255, 255, 0), stringColor},         {9, Rgb(128, 0, 0), Rgb(128, 0, 0)},
        {10, Rgb(255, 255, 255), operatorColor},    {11, Rgb(255, 255, 255), defaultColor},
        {STYLE_BRACELIGHT, Rgb(0, 255, 0), operatorColor}, {STYLE_BRACEBAD, Rgb(246, 174, 8), Rgb(200, 0, 0)},
    };
    for (const SStyle& style : styles) {
        Send(SCI_STYLESETFORE, static_cast<unsigned long>(style.style), whiteOnBlack ? style.whiteOnBlack : style.standard);
        Send(SCI_STYLESETBACK, static_cast<unsigned long>(style.style), background);
        if (IsCommentStyle(style.style)) Send(SCI_STYLESETBOLD, static_cast<unsigned long>(style.style), 0);
        // Matched and unmatched braces are set in bold, so they stand out by weight as well as by
        // colour.
        if (style.style == STYLE_BRACELIGHT || style.style == STYLE_BRACEBAD)
            Send(SCI_STYLESETBOLD, static_cast<unsigned long>(style.style), 1);
    }
    if (whiteOnBlack) {
        // Scintilla's caret is black by default and would vanish on the black background.
        Send(SCI_SETCARETFORE, Rgb(255, 255, 255));
        Send(SCI_CALLTIPSETBACK, Rgb(255, 255, 160));
        Send(SCI_CALLTIPSETFORE, Rgb(0, 0, 0));
        Send(SCI_CALLTIPSETFOREHLT, Rgb(0, 160, 160));
    } else {
        Send(SCI_SETMARGINTYPEN, 0, SC_MARGIN_NUMBER);
        Send(SCI_SETMARGINWIDTHN, 0, 32);
    }

    // Line ends are CR LF, typed ones too.
    Send(SCI_SETEOLMODE, SC_EOL_CRLF);
    // SETEOLMODE affects new line ends only, so text already in the control is converted
    // separately. OnCharAdded relies on the pair ending in a line feed.
    Send(SCI_CONVERTEOLS, SC_EOL_CRLF);
    // Must match setText, which hands over UTF-8 bytes. It also makes POSITIONAFTER and
    // POSITIONBEFORE step over whole characters in the search code.
    Send(SCI_SETCODEPAGE, SC_CP_UTF8);
    Send(SCI_SETCARETWIDTH, 2);
    Send(SCI_SETMARGINWIDTHN, 2, 16);
    // Without this a click in the fold margin would select text and never reach OnMarginClick.
    Send(SCI_SETMARGINSENSITIVEN, 2, 1);
    Send(SCI_SETMARGINTYPEN, 2, SC_MARGIN_SYMBOL);
    // The mask limits this margin to the fold symbols; markers outside the mask are not drawn in
    // it.
    Send(SCI_SETMARGINMASKN, 2, static_cast<long>(kFoldMarkerMask));
    SendScintilla(SCI_SETPROPERTY, "fold", "1");

    struct SMarker {
        int marker, symbol;
        long fore, back;
    };
    const long white = Rgb(255, 255, 255), black = Rgb(0, 0, 0);
    // One row for each marker: number, symbol, foreground, background. The folder rows together
    // cover the shapes Scintilla needs to draw a fold tree: open and closed heads, nested heads,
    // the line between them and the two kinds of tail.
    const SMarker markers[] = {
        {kBreakpointMarker, SC_MARK_ROUNDRECT, white, Rgb(200, 0, 0)},
        {kCurrentLineMarker, SC_MARK_SHORTARROW, black, Rgb(255, 255, 0)},
        {SC_MARKNUM_FOLDEROPEN, SC_MARK_BOXMINUS, white, Rgb(0, 0, 255)},
        {SC_MARKNUM_FOLDER, SC_MARK_BOXPLUS, white, black},
        {SC_MARKNUM_FOLDERSUB, SC_MARK_VLINE, white, black},
        {SC_MARKNUM_FOLDERTAIL, SC_MARK_LCORNER, white, black},
        {SC_MARKNUM_FOLDEREND, SC_MARK_BOXPLUSCONNECTED, white, black},
        {SC_MARKNUM_FOLDEROPENMID, SC_MARK_BOXMINUSCONNECTED, white, black},
        {SC_MARKNUM_FOLDERMIDTAIL, SC_MARK_TCORNER, white, black},
    };
    for (const SMarker& marker : markers) {
        Send(SCI_MARKERDEFINE, static_cast<unsigned long>(marker.marker), marker.symbol);
        Send(SCI_MARKERSETFORE, static_cast<unsigned long>(marker.marker), marker.fore);
        Send(SCI_MARKERSETBACK, static_cast<unsigned long>(marker.marker), marker.back);
    }
    Send(SCI_SETPRINTCOLOURMODE, SC_PRINT_COLOURONWHITE);
    // ShowCompletions joins its entries with this same character, so the two must change together.
    // A name containing a space would be split into two entries.
    Send(SCI_AUTOCSETSEPARATOR, ' ');
    // Case is ignored when typed text is matched to the list, which requires the list to be sorted
    // without regard to case, as ShowCompletions does.
    Send(SCI_AUTOCSETIGNORECASE, 1);
    // Typing one of these characters accepts the highlighted entry and then inserts the character,
    // so a function name and its bracket need no extra key.
    SendScintilla(SCI_AUTOCSETFILLUPS, uintptr_t{0}, "[(");
    // The list stays open when the typed text matches no entry; by default Scintilla would close
    // it.
    Send(SCI_AUTOCSETAUTOHIDE, 0);
    // Accepting an entry also removes the word characters after the caret, so completing in the
    // middle of a word does not leave its old ending behind.
    Send(SCI_AUTOCSETDROPRESTOFWORD, 1);
    Send(SCI_AUTOCSETMAXHEIGHT, 12);
    // The image ids must equal the numbers that ShowCompletions appends to its entries, 1 for
    // functions and 2 for variables; otherwise an entry shows the wrong icon or none.
    SendScintilla(SCI_REGISTERIMAGE, static_cast<unsigned long>(kFunctionImage), QPixmap(kFunctionXpm));
    SendScintilla(SCI_REGISTERIMAGE, static_cast<unsigned long>(kVariableImage), QPixmap(kVariableXpm));
    // The mouse has to rest for 1000 milliseconds before OnDwellStart is called.
    Send(SCI_SETMOUSEDWELLTIME, 1000);
    Send(SCI_SETTABWIDTH, 3);
    // Indentation is written as spaces, three to a level, which fits the spaces OnCharAdded
    // inserts itself.
    Send(SCI_SETUSETABS, 0);
    Send(SCI_SETINDENT, 3);
    Send(SCI_SETINDENTATIONGUIDES, SC_IV_REAL);
    Send(SCI_SETBACKSPACEUNINDENTS, 1);

    // One-line entry form: no scroll bars, margins 0 to 2 closed, and a fixed height of one text
    // line plus the frame on both sides and 2 pixels. A 16-pixel line with a 1-pixel frame gives
    // 16 + 2 + 2 = 20. It comes last because it undoes the margin widths set above and measures
    // the final font.
    if (m_pfnOnEnter) {
        Send(SCI_SETHSCROLLBAR, 0);
        Send(SCI_SETVSCROLLBAR, 0);
        for (unsigned long margin = 0; margin < 3; ++margin) Send(SCI_SETMARGINWIDTHN, margin, 0);
        const int height = static_cast<int>(Send(SCI_TEXTHEIGHT, 0)) + 2 * frameWidth() + 2;
        setFixedHeight(height);
    }
}

// --- Text --------------------------------------------------------------------------------

std::string CSequenceEditCtrl::GetText() const {
    const long length = Send(SCI_GETTEXTLENGTH);
    std::string text(static_cast<size_t>(length) + 1, '\0');
    SendScintilla(SCI_GETTEXT, static_cast<unsigned long>(length) + 1, static_cast<void*>(text.data()));
    text.resize(static_cast<size_t>(length));
    return text;
}

// The text is passed as a zero-terminated string, so it ends at the first zero character. The
// caret goes to the end of the document rather than staying at the start.
void CSequenceEditCtrl::setText(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    SendScintilla(SCI_SETTEXT, uintptr_t{0}, bytes.constData());
    Send(SCI_DOCUMENTEND);
}

void CSequenceEditCtrl::ClearText() {
    Send(SCI_CLEARALL);
}

// Returns one line without its line end, because GETLINEENDPOSITION stops before the CR LF. A line
// number Scintilla has no position for gives an empty string. Offsets into the result are bytes,
// the same unit as the columns computed by the callers.
std::string CSequenceEditCtrl::LineText(int line) const {
    const long start = Send(SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
    const long end = Send(SCI_GETLINEENDPOSITION, static_cast<unsigned long>(line));
    if (start < 0 || end < start) return {};
    std::string text(static_cast<size_t>(end - start) + 1, '\0');
    SendScintilla(SCI_GETTEXTRANGE, start, end, text.data());
    text.resize(static_cast<size_t>(end - start));
    return text;
}

int CSequenceEditCtrl::CurrentPosition() const {
    return static_cast<int>(Send(SCI_GETCURRENTPOS));
}

// --- The lexer ---------------------------------------------------------------------------

void CSequenceEditCtrl::OnStyleNeeded(int position) {
    const long firstLine = Send(SCI_LINEFROMPOSITION, static_cast<unsigned long>(Send(SCI_GETENDSTYLED)));
    const long lastLine = Send(SCI_LINEFROMPOSITION, static_cast<unsigned long>(position));
    const long start = Send(SCI_POSITIONFROMLINE, static_cast<unsigned long>(firstLine));
    const long lineCount = Send(SCI_GETLINECOUNT);
    const long end = lastLine + 1 < lineCount ? Send(SCI_POSITIONFROMLINE, static_cast<unsigned long>(lastLine + 1))
                                              : Send(SCI_GETLENGTH);
    CSequenceLexer::SState state;
    if (firstLine > 0) {
        // Each line keeps the lexer's state at its end: bit 0 inside a block comment, the
        // fold depth above it.
        const long saved = Send(SCI_GETLINESTATE, static_cast<unsigned long>(firstLine - 1));
        // Undoes the packing done at the end of this method: depth 2 inside a comment is stored as
        // (2 << 1) | 1 = 5, and 5 gives back bit 1 and depth 5 >> 1 = 2. Without it a block
        // comment opened further up would lose its colour here.
        state.inComment = (saved & 1) != 0;
        state.depth = static_cast<int>(saved >> 1);
    }
    // This points straight into Scintilla's buffer and is good only until the text changes, so it
    // is fetched late and used at once.
    const char* text = static_cast<const char*>(SendScintillaPtrResult(SCI_GETCHARACTERPOINTER));
    if (!text || end <= start) return;
    m_lexer.Lex(std::string_view(text + start, static_cast<size_t>(end - start)), state, m_styles, m_levels, m_states);
    Send(SCI_STARTSTYLING, static_cast<unsigned long>(start), 0);
    // The lexer must supply one style byte for each byte of text, since this call moves the styled
    // end forward by the size of the array.
    SendScintilla(SCI_SETSTYLINGEX, static_cast<unsigned long>(m_styles.size()), static_cast<void*>(m_styles.data()));
    // Entry i of both arrays belongs to line firstLine + i. The loop is bounded by the levels, so
    // the lexer must return at least as many states.
    for (size_t i = 0; i < m_levels.size(); ++i) {
        const unsigned long line = static_cast<unsigned long>(firstLine) + i;
        Send(SCI_SETLINESTATE, line, (m_states[i].depth << 1) | (m_states[i].inComment ? 1 : 0));
        if (Send(SCI_GETFOLDLEVEL, line) != m_levels[i]) Send(SCI_SETFOLDLEVEL, line, m_levels[i]);
    }
}

// --- Notifications -----------------------------------------------------------------------

bool CSequenceEditCtrl::IsInComment() const {
    const int position = CurrentPosition() - 2;
    return position >= 0 && IsCommentStyle(static_cast<int>(Send(SCI_GETSTYLEAT, static_cast<unsigned long>(position))));
}

// Compares without regard to case by lowering a copy of the word, so "While" counts as an opener.
bool CSequenceEditCtrl::IsBlockOpener(const std::string& word) const {
    std::string lower = word;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return std::find(m_arBlockOpeners.begin(), m_arBlockOpeners.end(), lower) != m_arBlockOpeners.end();
}

// Runs after a character is in the text. A new line is indented and nothing else happens; other
// characters outside comments may open the member list or, failing that, update or close the call
// tip.
void CSequenceEditCtrl::OnCharAdded(int character) {
    const int position = CurrentPosition();
    const int before = position > 0 ? static_cast<int>(Send(SCI_GETCHARAT, static_cast<unsigned long>(position - 1))) : 0;
    if (!IsBrace(before)) {
        // Position -1 removes the highlight; this is done once the character before the caret is
        // no longer a brace.
        Send(SCI_BRACEHIGHLIGHT, static_cast<unsigned long>(-1), -1);
        Send(SCI_BRACEBADLIGHT, static_cast<unsigned long>(-1));
    }
    // Enter reports each character of the CR LF pair; the indentation follows the last.
    if (character == '\r' || character == '\n') {
        if (character != '\n') return;
        const long line = Send(SCI_LINEFROMPOSITION, static_cast<unsigned long>(position));
        // Only a new line that is empty (nothing came after the caret) is indented.
        if (line <= 0 || Send(SCI_GETLINEENDPOSITION, static_cast<unsigned long>(line)) !=
                             Send(SCI_POSITIONFROMLINE, static_cast<unsigned long>(line)))
            return;
        // The previous line, together with the block openers, decides how many spaces the new one
        // gets.
        const int count = AutoIndentCount(LineText(static_cast<int>(line) - 1), m_arBlockOpeners);
        const std::string spaces(static_cast<size_t>(count), ' ');
        SendScintilla(SCI_REPLACESEL, uintptr_t{0}, spaces.c_str());
        return;
    }
    if (IsInComment()) return;
    std::string object, member;
    // The word test works on bytes within the line. With the caret at column 4 after "obj.", the
    // index passed is 3, the character just typed.
    const std::string line = LineText(static_cast<int>(Send(SCI_LINEFROMPOSITION, static_cast<unsigned long>(position))));
    const int column = position - static_cast<int>(Send(SCI_POSITIONFROMLINE, static_cast<unsigned long>(
                                                          Send(SCI_LINEFROMPOSITION, static_cast<unsigned long>(position)))));
    if (SplitWordAt(line, column - 1, false, object, member) && !object.empty()) {
        // Completions open by themselves only when there is an object part; plain names wait for
        // CompleteWord. An open tip is cancelled only when ShowCallTip answers that the caret is
        // in no call.
        ShowCompletions(object, member);
    } else if (!ShowCallTip() && Send(SCI_CALLTIPACTIVE)) {
        Send(SCI_CALLTIPCANCEL);
    }
}

// The editor's own frame takes precedence. Without one the main window is used if
// m_bMainFrameStatus allows it, and otherwise the text is dropped.
void CSequenceEditCtrl::ShowStatusText(const QString& text) {
    if (m_pEditorFrame) {
        m_pEditorFrame->SetStatusText(text);
    } else if (m_bMainFrameStatus) {
        if (IFrameServices* frame = IFrameServices::Get()) frame->SetStatusPaneText(text);
    }
}

void CSequenceEditCtrl::OnUpdateUI(int) {
    const int position = CurrentPosition();
    const long line = Send(SCI_LINEFROMPOSITION, static_cast<unsigned long>(position));
    const long column = position - Send(SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
    ShowStatusText(QString("Cursor Pos Line: %1, Column: %2").arg(line + 1).arg(column + 1));
    if (IsInComment() || position <= 0) return;
    const int brace = position - 1;
    if (!IsBrace(static_cast<int>(Send(SCI_GETCHARAT, static_cast<unsigned long>(brace))))) return;
    // The brace tested is the one just before the caret. BRACEMATCH returns -1 if it has no
    // partner, and the brace is then shown in the bad-brace style.
    const long match = Send(SCI_BRACEMATCH, static_cast<unsigned long>(brace), 0);
    if (match < 0) Send(SCI_BRACEBADLIGHT, static_cast<unsigned long>(brace));
    else Send(SCI_BRACEHIGHLIGHT, static_cast<unsigned long>(brace), match);
}

// The margin number can be ignored because SetupEditor makes just the fold margin sensitive to
// clicks.
void CSequenceEditCtrl::OnMarginClick(int position, int, int) {
    Send(SCI_TOGGLEFOLD, static_cast<unsigned long>(Send(SCI_LINEFROMPOSITION, static_cast<unsigned long>(position))));
}

// A negative position means the mouse is not over text. The word under the mouse is looked up with
// its object in front, such as "obj.name", and nothing is shown if no help text exists.
void CSequenceEditCtrl::OnDwellStart(int position, int, int) {
    if (position < 0) return;
    const long line = Send(SCI_LINEFROMPOSITION, static_cast<unsigned long>(position));
    const long column = position - Send(SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
    std::string object, member;
    if (!SplitWordAt(LineText(static_cast<int>(line)), static_cast<int>(column), true, object, member)) return;
    const std::string name = object.empty() ? member : object + "." + member;
    std::string tip;
    if (LookUpTip(name, tip) && !tip.empty()) ShowTip(CurrentPosition() - 1, tip, 0, 0);
}

// The highlight is set after the tip is shown, since showing a tip resets it; 0 to 0 highlights
// nothing. The text and range are also kept in members, which are not cleared when the tip closes.
void CSequenceEditCtrl::ShowTip(int position, const std::string& tip, int start, int end) {
    SendScintilla(SCI_CALLTIPSHOW, static_cast<uintptr_t>(std::max(0, position)), tip.c_str());
    Send(SCI_CALLTIPSETHLT, static_cast<unsigned long>(start), end);
    m_callTip = tip;
    m_callTipStart = start;
    m_callTipEnd = end;
}

void CSequenceEditCtrl::OnDwellEnd(int, int, int) {
    if (Send(SCI_CALLTIPACTIVE)) Send(SCI_CALLTIPCANCEL);
}

// --- Completion and call tips ----------------------------------------------------------------

bool CSequenceEditCtrl::ShowCompletions(const std::string& object, const std::string& typed) {
    CControlDoc* doc = nullptr;
    if (!GetDocument(doc)) return false;
    std::vector<std::string> functions;
    if (object.empty()) ListExpressionFunctions(functions);
    GetFunctionCompletions(*doc, object, functions);
    doc->GetConnectionList().GetFunctionNames(object, functions);
    std::vector<std::string> variables;
    GetVariableCompletions(*doc, object, variables);
    doc->GetConnectionList().GetVariableNames(object, variables);
    std::vector<std::pair<std::string, std::string>> entries; // (upper-cased, entry)
    entries.reserve(functions.size() + variables.size());
    // The question mark is Scintilla's default separator between an entry and its image number; it
    // is not inserted with the name.
    for (const std::string& name : functions) entries.emplace_back(UpperCaseAscii(name), name + "?1");
    for (const std::string& name : variables) entries.emplace_back(UpperCaseAscii(name), name + "?2");
    if (entries.empty()) return false;
    // Sorting on the upper-cased name gives the order a case-blind list needs: "abs" comes before
    // "Alpha" as ABS < ALPHA, while a plain byte sort would put the capital first. Being stable,
    // the sort keeps a function ahead of a variable of the same name.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::string list;
    for (const auto& entry : entries) {
        if (!list.empty()) list += ' ';
        list += entry.second;
    }
    // The first argument tells Scintilla how many bytes before the caret belong to the entry: with
    // "ab" typed it is 2, and those two are replaced on acceptance.
    SendScintilla(SCI_AUTOCSHOW, static_cast<uintptr_t>(typed.size()), list.c_str());
    return true;
}

void CSequenceEditCtrl::CompleteWord() {
    if (IsInComment()) return;
    const int position = CurrentPosition();
    const long line = Send(SCI_LINEFROMPOSITION, static_cast<unsigned long>(position));
    const long column = position - Send(SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
    std::string object, member;
    // If no word stands before the caret, both parts are emptied and the full general list is
    // offered. At column 0 the index passed is -1, which SplitWordAt has to accept.
    if (!SplitWordAt(LineText(static_cast<int>(line)), static_cast<int>(column) - 1, false, object, member)) {
        object.clear();
        member.clear();
    }
    ShowCompletions(object, member);
}

// Expression keywords are searched first and win over names from the document. True means the name
// was found, not that there is help for it, so callers also test the tip for being empty.
bool CSequenceEditCtrl::LookUpTip(const std::string& name, std::string& tip) const {
    std::vector<std::string> names, tips;
    ListExpressionKeywords(names, tips);
    for (size_t i = 0; i < names.size() && i < tips.size(); ++i) {
        if (IsSameName(names[i], name)) {
            tip = tips[i];
            return true;
        }
    }
    CControlDoc* doc = nullptr;
    if (!GetDocument(doc)) return false;
    CChannelSpecifier spec;
    spec.Reset();
    spec.SetText(name);
    return GetGlobalHelp(*doc, spec, tip);
}

// Finds the call the caret is in and shows its help with the current argument highlighted. Only
// the part of the current line before the caret is read, so a call opened on an earlier line is
// not seen.
bool CSequenceEditCtrl::ShowCallTip() {
    const int position = CurrentPosition();
    const long line = Send(SCI_LINEFROMPOSITION, static_cast<unsigned long>(position));
    const long column = position - Send(SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
    const std::string text = LineText(static_cast<int>(line)).substr(0, static_cast<size_t>(column));
    std::vector<std::string> tokens;
    std::vector<uint32_t> kinds;
    TokenizeExpression(text, tokens, &kinds);
    if (tokens.empty()) return false;
    // The last token tells whether the caret is in a comment; a tip still open from the code
    // before it is then closed.
    if (kinds.back() == kTokenComment) {
        if (Send(SCI_CALLTIPACTIVE)) Send(SCI_CALLTIPCANCEL);
        return false;
    }
    std::string name;
    int argument = 0;
    // An open call needs at least a name and its bracket, hence two tokens.
    if (tokens.size() < 2 || !FindOpenCall(tokens, kinds, name, argument)) return false;
    std::string tip;
    if (LookUpTip(name, tip) && !tip.empty()) {
        int start = 0, end = 0;
        CallTipHighlight(tip, argument, start, end);
        ShowTip(position - 1, tip, start, end);
    }
    // True means the caret is inside a call, even if no help was found. OnCharAdded relies on this
    // to leave an open tip in place.
    return true;
}

// --- Markers and blocks --------------------------------------------------------------------

void CSequenceEditCtrl::ToggleBreakpoint() {
    CControlDoc* doc = nullptr;
    if (!m_bBreakpoints || !GetDocument(doc)) return;
    const long line = Send(SCI_LINEFROMPOSITION, static_cast<unsigned long>(CurrentPosition()));
    // MARKERGET returns a bit mask with one bit for each marker number, so other markers on the
    // line do not disturb the test.
    if (Send(SCI_MARKERGET, static_cast<unsigned long>(line)) & (1 << kBreakpointMarker)) {
        Send(SCI_MARKERDELETE, static_cast<unsigned long>(line), kBreakpointMarker);
        doc->RemoveBreakpoint(m_strSequenceName, static_cast<int32_t>(line));
    } else {
        Send(SCI_MARKERADD, static_cast<unsigned long>(line), kBreakpointMarker);
        doc->AddBreakpoint(m_strSequenceName, static_cast<int32_t>(line));
    }
}

// Scans from the top and returns the first marked line, or -1 if there is none.
int CSequenceEditCtrl::FindCurrentLineMarker() const {
    const long count = Send(SCI_GETLINECOUNT);
    for (long line = 0; line <= count; ++line)
        if (Send(SCI_MARKERGET, static_cast<unsigned long>(line)) & (1 << kCurrentLineMarker)) return static_cast<int>(line);
    return -1;
}

void CSequenceEditCtrl::ShowCurrentLine() {
    const int line = FindCurrentLineMarker();
    if (line < 0) return;
    // Unfolds the line first, since it may lie inside a collapsed block where the caret would be
    // out of sight.
    Send(SCI_ENSUREVISIBLE, static_cast<unsigned long>(line));
    Send(SCI_GOTOLINE, static_cast<unsigned long>(line));
}

void CSequenceEditCtrl::ClearCurrentLineMarker() {
    Send(SCI_MARKERDELETEALL, kCurrentLineMarker);
}

// Adds a marker without removing an earlier one. Callers that move the marker must call
// ClearCurrentLineMarker first, or FindCurrentLineMarker may return the old line if it is higher
// up.
void CSequenceEditCtrl::SetCurrentLineMarker(int line) {
    Send(SCI_MARKERADD, static_cast<unsigned long>(line), kCurrentLineMarker);
}

// Works on whole lines from the start to the end of the selection. With no selection that is the
// caret's line, and the last line counts even if the selection ends at its first column.
void CSequenceEditCtrl::IndentBlock() {
    const long first = Send(SCI_LINEFROMPOSITION, static_cast<unsigned long>(Send(SCI_GETSELECTIONSTART)));
    const long last = Send(SCI_LINEFROMPOSITION, static_cast<unsigned long>(Send(SCI_GETSELECTIONEND)));
    for (long line = first; line <= last; ++line)
        Send(SCI_SETLINEINDENTATION, static_cast<unsigned long>(line),
             Send(SCI_GETLINEINDENTATION, static_cast<unsigned long>(line)) + kIndentStep);
}

// The reverse of IndentBlock over the same range of lines. A line indented by less than one step
// goes to column 0 instead of a negative indentation.
void CSequenceEditCtrl::OutdentBlock() {
    const long first = Send(SCI_LINEFROMPOSITION, static_cast<unsigned long>(Send(SCI_GETSELECTIONSTART)));
    const long last = Send(SCI_LINEFROMPOSITION, static_cast<unsigned long>(Send(SCI_GETSELECTIONEND)));
    for (long line = first; line <= last; ++line)
        Send(SCI_SETLINEINDENTATION, static_cast<unsigned long>(line),
             std::max(0L, Send(SCI_GETLINEINDENTATION, static_cast<unsigned long>(line)) - kIndentStep));
}

// --- Keys --------------------------------------------------------------------------------

bool CSequenceEditCtrl::HandleCommandKey(QKeyEvent* event) {
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const int key = event->key();
    if (key == Qt::Key_F3 && !(modifiers & (Qt::ControlModifier | Qt::AltModifier))) {
        RepeatFind();
        return true;
    }
    // Ctrl with Alt is let through because many keyboards report AltGr that way, and characters
    // such as braces are typed with it.
    if (!(modifiers & Qt::ControlModifier) || (modifiers & Qt::AltModifier)) return false;
    switch (key) {
    case Qt::Key_Space:
        if (modifiers & Qt::ShiftModifier) ShowCallTip();
        else CompleteWord();
        return true;
    case Qt::Key_A: Send(SCI_SELECTALL); return true;
    case Qt::Key_C: Send(SCI_COPY); return true;
    case Qt::Key_F: ShowFindReplace(true); return true;
    case Qt::Key_H: ShowFindReplace(false); return true;
    case Qt::Key_V: Send(SCI_PASTE); return true;
    case Qt::Key_X: Send(SCI_CUT); return true;
    case Qt::Key_Y: Send(SCI_REDO); return true;
    case Qt::Key_Z: Send(SCI_UNDO); return true;
    default: return false;
    }
}

bool CSequenceEditCtrl::event(QEvent* event) {
    // The command keys come before any shortcut of the window around the control.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool control = (key->modifiers() & Qt::ControlModifier) && !(key->modifiers() & Qt::AltModifier);
        // These are the keys of the switch in HandleCommandKey. Accepting the override makes Qt
        // send the key here as a normal key press; a key added only to the switch could be taken
        // by a window shortcut first.
        static constexpr int kKeys[] = {Qt::Key_Space, Qt::Key_A, Qt::Key_C, Qt::Key_F, Qt::Key_H,
                                        Qt::Key_V,     Qt::Key_X, Qt::Key_Y, Qt::Key_Z};
        if (key->key() == Qt::Key_F3 || (control && std::find(std::begin(kKeys), std::end(kKeys), key->key()) != std::end(kKeys))) {
            event->accept();
            return true;
        }
    }
    return QsciScintillaBase::event(event);
}

void CSequenceEditCtrl::keyPressEvent(QKeyEvent* event) {
    if (HandleCommandKey(event)) {
        event->accept();
        return;
    }
    // In the one-line form these keys go to the host, but not while a completion list is open,
    // where Scintilla needs them to move through the list and accept an entry.
    if (m_pfnOnEnter && !Send(SCI_AUTOCACTIVE)) {
        switch (event->key()) {
        case Qt::Key_Tab:
        case Qt::Key_Up:
        case Qt::Key_Down:
            m_pfnOnEnter->OnEditKey(event->key());
            event->accept();
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // The host is called before the text is cleared, so it can still read what was
            // entered.
            m_pfnOnEnter->OnEditEnter();
            Send(SCI_CLEARALL);
            event->accept();
            return;
        default:
            break;
        }
    }
    QsciScintillaBase::keyPressEvent(event);
}

// The completion list and call tip float above the window, so they are closed here rather than
// left over whatever gets the focus next.
void CSequenceEditCtrl::focusOutEvent(QFocusEvent* event) {
    QsciScintillaBase::focusOutEvent(event);
    Send(SCI_AUTOCCANCEL);
    Send(SCI_CALLTIPCANCEL);
}

// --- Find and replace -------------------------------------------------------------------------

void CSequenceEditCtrl::ShowFindReplace(bool findOnly) {
    m_bFirstSearch = 1;
    if (m_pFindDialog) {
        if (m_pFindDialog->IsFindOnly() == findOnly) {
            m_pFindDialog->show();
            m_pFindDialog->raise();
            m_pFindDialog->activateWindow();
            return;
        }
        m_pFindDialog->close();
        m_pFindDialog = nullptr;
    }
    const long start = Send(SCI_GETSELECTIONSTART), end = Send(SCI_GETSELECTIONEND);
    std::string find = m_strFind;
    // Selected text within one line becomes the find text. A selection that spans lines is ignored
    // and the last search text is offered.
    if (end > start) {
        std::string selected(static_cast<size_t>(end - start) + 1, '\0');
        SendScintilla(SCI_GETTEXTRANGE, start, end, selected.data());
        selected.resize(static_cast<size_t>(end - start));
        if (selected.find_first_of("\r\n") == std::string::npos) find = selected;
    }
    auto* dialog = new CSeqFindReplaceDialog(findOnly, find, m_strReplace, m_bSearchDown != 0, m_bMatchCase != 0,
                                             m_bWholeWord != 0, m_bRegex != 0, this);
    // A tool window stays above the window that owns it. Changing window flags hides a widget, so
    // this is done before show.
    dialog->setWindowFlag(Qt::Tool);
    // Forgets the dialog once it closes, so the next request builds a new one and
    // AdjustDialogPosition leaves it alone.
    connect(dialog, &CSeqFindReplaceDialog::Closing, this, [this] { m_pFindDialog = nullptr; });
    // The handlers read the options at the moment a button is pressed, so changes made while the
    // dialog is open count. Qt drops the connections when either side is destroyed, which keeps
    // the captured pointers from being used later.
    connect(dialog, &CSeqFindReplaceDialog::FindNextRequested, this, [this, dialog] {
        FindNext(dialog->FindString(), dialog->SearchDown(), dialog->MatchCase(), dialog->MatchWholeWord(),
                 dialog->m_bRegex != 0);
    });
    connect(dialog, &CSeqFindReplaceDialog::ReplaceRequested, this, [this, dialog] {
        ReplaceSelection(dialog->FindString(), dialog->SearchDown(), dialog->MatchCase(), dialog->MatchWholeWord(),
                         dialog->m_bRegex != 0, dialog->ReplaceString());
    });
    connect(dialog, &CSeqFindReplaceDialog::ReplaceAllRequested, this, [this, dialog] {
        ReplaceAll(dialog->FindString(), dialog->ReplaceString(), dialog->MatchCase(), dialog->MatchWholeWord(),
                   dialog->m_bRegex != 0);
    });
    m_pFindDialog = dialog;
    m_bFindOnly = findOnly ? 1 : 0;
    dialog->show();
    dialog->activateWindow();
}

// Keeps the options outside the dialog, so that RepeatFind works after it has closed and a new
// dialog starts with them.
void CSequenceEditCtrl::StoreFindOptions(const std::string& text, bool down, bool matchCase, bool wholeWord,
                                         bool regex) {
    m_strFind = text;
    m_bSearchDown = down ? 1 : 0;
    m_bMatchCase = matchCase ? 1 : 0;
    m_bWholeWord = wholeWord ? 1 : 0;
    m_bRegex = regex ? 1 : 0;
}

// The search entry point for the dialog: stores the options, searches, then either moves the
// dialog off the match or signals failure. The wait cursor is a stack in Qt, so each set needs its
// restore.
bool CSequenceEditCtrl::FindNext(const std::string& text, bool down, bool matchCase, bool wholeWord, bool regex) {
    StoreFindOptions(text, down, matchCase, wholeWord, regex);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool found = FindTextSimple(text, down, matchCase, wholeWord, regex);
    QApplication::restoreOverrideCursor();
    if (found) AdjustDialogPosition();
    else OnTextNotFound();
    return found;
}

void CSequenceEditCtrl::RepeatFind() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool found = FindTextSimple(m_strFind, m_bSearchDown != 0, m_bMatchCase != 0, m_bWholeWord != 0, m_bRegex != 0);
    QApplication::restoreOverrideCursor();
    if (!found) OnTextNotFound();
}

// Searches from the selection or caret to one end of the document and selects the match; it does
// not wrap round. Empty text finds nothing.
bool CSequenceEditCtrl::FindTextSimple(const std::string& text, bool down, bool matchCase, bool wholeWord,
                                       bool regex) {
    m_bFirstSearch = 0;
    if (text.empty()) return false;
    long start = Send(SCI_GETSELECTIONSTART), end = Send(SCI_GETSELECTIONEND);
    if (end > start) {
        // From the character after the selection's start (down) or before it (up), a whole
        // character in UTF-8.
        if (down) start = Send(SCI_POSITIONAFTER, static_cast<unsigned long>(start));
        else end = Send(SCI_POSITIONBEFORE, static_cast<unsigned long>(start));
    }
    if (down) {
        end = Send(SCI_GETLENGTH);
    } else {
        // The library searches backwards when the range runs from its end to its start.
        std::swap(start, end);
        end = 0;
    }
    const int flags = (matchCase ? SCFIND_MATCHCASE : 0) | (wholeWord ? SCFIND_WHOLEWORD : 0) |
                      (regex ? SCFIND_REGEXP : 0);
    return FindAndSelect(flags, start, end, text) >= 0;
}

// Selecting the match is how the result reaches the other methods: the next search starts from it
// and REPLACESEL overwrites it. Returns its position, or -1 with the selection unchanged.
long CSequenceEditCtrl::FindAndSelect(int flags, long start, long end, const std::string& text) {
    Send(SCI_SETTARGETRANGE, static_cast<unsigned long>(start), end);
    Send(SCI_SETSEARCHFLAGS, static_cast<unsigned long>(flags));
    // An invalid expression answers -2: found nothing.
    const long found = SendScintilla(SCI_SEARCHINTARGET, static_cast<uintptr_t>(text.size()), text.c_str());
    if (found < 0) return -1;
    // The match is read back from the target, which the search has narrowed to it; with a regular
    // expression its length can differ from that of the search text.
    Send(SCI_SETSEL, static_cast<unsigned long>(Send(SCI_GETTARGETSTART)), Send(SCI_GETTARGETEND));
    return found;
}

// Tells whether the selection may be replaced as it stands, without a new search.
bool CSequenceEditCtrl::SelectionMatches(const std::string& text, bool matchCase, bool, bool regex) const {
    if (text.empty()) return false; // an empty find text matches nothing
    const long start = Send(SCI_GETSELECTIONSTART), end = Send(SCI_GETSELECTIONEND);
    // A regular expression takes any selection as its match, but never the bare caret:
    // that would insert the replacement where nothing matched.
    if (regex) return end > start;
    // Lengths are compared in bytes, which also limits the buffer below to the size of the search
    // text. Ignoring case covers ASCII letters only.
    if (static_cast<size_t>(end - start) != text.size()) return false;
    std::string selected(text.size() + 1, '\0');
    SendScintilla(SCI_GETTEXTRANGE, start, end, selected.data());
    selected.resize(text.size());
    return matchCase ? selected == text : UpperCaseAscii(selected) == UpperCaseAscii(text);
}

// Replaces the selection only if it is a match, then moves to the next one. The first press may
// therefore just find, and the second replaces what the user has seen. The replacement is inserted
// literally, even for a regular expression.
void CSequenceEditCtrl::ReplaceSelection(const std::string& text, bool down, bool matchCase, bool wholeWord,
                                         bool regex, const std::string& replacement) {
    StoreFindOptions(text, down, matchCase, wholeWord, regex);
    m_strReplace = replacement;
    if (SelectionMatches(text, matchCase, wholeWord, regex))
        SendScintilla(SCI_REPLACESEL, uintptr_t{0}, replacement.c_str());
    FindNext(text, down, matchCase, wholeWord, regex);
}

// Replaces from the current selection or caret down to the end of the document, without going back
// to the top. A selection that already matches is replaced first, since a search would begin after
// its first character and skip it.
void CSequenceEditCtrl::ReplaceAll(const std::string& text, const std::string& replacement, bool matchCase,
                                   bool wholeWord, bool regex) {
    StoreFindOptions(text, true, matchCase, wholeWord, regex);
    m_strReplace = replacement;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (SelectionMatches(text, matchCase, wholeWord, regex) || FindTextSimple(text, true, matchCase, wholeWord, regex)) {
        Send(SCI_HIDESELECTION, 1);
        // Groups the replacements so that a single undo takes them all back.
        Send(SCI_BEGINUNDOACTION);
        for (;;) {
            // Read before the replacement, because afterwards the selection is empty in either
            // case.
            const bool empty = Send(SCI_GETSELECTIONSTART) == Send(SCI_GETSELECTIONEND);
            SendScintilla(SCI_REPLACESEL, uintptr_t{0}, replacement.c_str());
            // A match of no length is passed by one character, or the same place would
            // match again for ever.
            if (empty) {
                const long position = CurrentPosition();
                if (position >= Send(SCI_GETLENGTH)) break;
                Send(SCI_GOTOPOS, static_cast<unsigned long>(Send(SCI_POSITIONAFTER, static_cast<unsigned long>(position))));
            }
            // After a replacement the caret stands behind the new text, so that text is not
            // searched again. Replacing "a" with "bb" in "aaa" goes through "bbaa" and "bbbbaa" is
            // never revisited; replacing "a" with "aa" ends too.
            if (!FindTextSimple(text, true, matchCase, wholeWord, regex)) break;
        }
        Send(SCI_ENDUNDOACTION);
        // Also called after successful replacements, as the signal that the end was reached.
        OnTextNotFound();
        Send(SCI_HIDESELECTION, 0);
    } else {
        OnTextNotFound();
    }
    QApplication::restoreOverrideCursor();
}

// Signals a failed or finished search by sound and marks the next one as a first search.
void CSequenceEditCtrl::OnTextNotFound() {
    m_bFirstSearch = 1;
    if (BeepHook()) BeepHook()();
    else QApplication::beep();
}

// Moves the dialog if it covers the start of the match. The point is turned into screen
// coordinates first, because the dialog's frame is measured in them.
void CSequenceEditCtrl::AdjustDialogPosition() {
    if (!m_pFindDialog) return;
    const long start = Send(SCI_GETSELECTIONSTART);
    const QPoint point = viewport()->mapToGlobal(
        QPoint(static_cast<int>(Send(SCI_POINTXFROMPOSITION, 0, start)),
               static_cast<int>(Send(SCI_POINTYFROMPOSITION, 0, start))));
    const QRect rect = m_pFindDialog->frameGeometry();
    if (!rect.contains(point)) return;
    if (rect.height() < point.y()) {
        // Preferred place, above the match: a dialog 200 high and a match at 500 give a top of 500
        // - 20 - 200 = 280, so the dialog ends 20 pixels above it.
        m_pFindDialog->move(rect.left(), point.y() - 20 - rect.height());
    } else {
        const QScreen* screen = m_pFindDialog->screen();
        // Otherwise it goes below: a match at 150 gives a top of 190, which leaves the line
        // visible. If the height does not fit on the screen either, the dialog stays where it is.
        if (screen && point.y() + rect.height() <= screen->geometry().height())
            m_pFindDialog->move(rect.left(), point.y() + 40);
    }
}
