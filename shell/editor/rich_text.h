#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// A character's look: colour (0x00BBGGRR), bold and italic.
struct SCharFormat {
    uint32_t color = 0;
    bool bold = false;
    bool italic = false;

    bool operator==(const SCharFormat&) const = default;
};

// What causes a change of the text, as the editor's change tracking tells them apart.
enum class ETextChange {
    Typing,     // a typed character
    ReplaceSel, // the selection replaced by a program
    DeleteKey,  // Backspace or Delete
    Cut,
    Paste,
    SetText, // the whole text set, plainly or from a coloured document
};

// A change about to be made: its cause, the key or character behind it and the byte range
// [start, end) it replaces.
struct STextChange {
    ETextChange cause = ETextChange::ReplaceSel;
    int key = 0; // the typed character, or the key (8 Backspace, 46 Delete)
    int start = 0;
    int end = 0;
    int inserted = 0; // bytes put in place of the range
};

// Told of every change of the text: first announced (and possibly refused), then made,
// then the selection reported.
class IRichTextListener {
public:
    virtual ~IRichTextListener() = default;
    // True refuses the change; the text stays as it is.
    virtual bool OnProtected(const STextChange& change) = 0;
    virtual void OnChange() = 0;
    virtual void OnSelChange(int start, int end) = 0;
};

// The text of an editor without a window: UTF-8 bytes whose line breaks are CR LF (two
// bytes; a bare CR or LF put in becomes one), a character format per byte, a selection,
// and the lines. Positions are byte offsets. A change that would make the text longer
// than the limit is refused whole.
class CQRRichText {
public:
    static constexpr int kDefaultLimit = 10 * 1024 * 1024;
    static constexpr int kBackspace = 8;
    static constexpr int kDelete = 46;

    CQRRichText() = default;
    CQRRichText(const CQRRichText&) = default;
    CQRRichText& operator=(const CQRRichText&) = default;
    // Its text and format buffers are kept for the next text set on this thread.
    ~CQRRichText();

    void SetListener(IRichTextListener* listener) { m_listener = listener; }
    void SetLimitText(int limit) { m_limit = limit; }
    int GetLimitText() const { return m_limit; }

    // --- Text and lines -----------------------------------------------------------------
    const std::string& GetText() const { return m_text; }
    int GetTextLength() const { return static_cast<int>(m_text.size()); }
    std::string GetTextRange(int start, int end) const;
    int GetLineCount() const;
    // The line holding the position (-1: the selection start).
    int LineFromChar(int position) const;
    // The first position of the line (-1: the line of the selection start); -1 past the
    // last line.
    int LineIndex(int line) const;
    // The length of the line holding the position, without its line break.
    int LineLength(int position) const;
    // The line's text with its line break, if it has one.
    std::string GetLine(int line) const;

    // --- Selection ----------------------------------------------------------------------
    void GetSel(int& start, int& end) const {
        start = m_selStart;
        end = m_selEnd;
    }
    // Orders and clamps the range, each end moved back to the start of its character (a
    // CR LF or a multi-byte character is never cut); start 0 and end -1 select everything.
    void SetSel(int start, int end);

    // --- Changes (announced to the listener first) ----------------------------------------
    // Each answers false when the change was refused (or would pass the limit).
    bool ReplaceSel(std::string_view text);
    bool TypeChar(std::string_view character);
    // With an empty selection the character before (Backspace) or after (Delete) the caret:
    // a CR LF or a multi-byte character as a whole.
    bool DeleteKey(int key);
    bool Cut();
    bool Paste(std::string_view text);
    // Replaces the whole text with plain text in the default format; the caret at 0.
    bool SetWindowText(std::string_view text);
    // Replaces the whole text, whose line breaks are CR LF already, byte i in the format
    // looks[lookOf(kinds[i])] (an answer outside looks taken as the nearest look); false
    // (nothing changed) when the sizes differ or there are no looks, or the text is refused.
    bool SetFormattedText(std::string text, std::span<const uint16_t> kinds, std::span<const SCharFormat> looks,
                          int (*lookOf)(uint16_t kind));
    // Replaces the whole text with a coloured document of the editor's RTF form; false
    // (nothing changed) when the document is not of that form.
    bool StreamInRtf(std::string_view rtf);

    // --- Formats ------------------------------------------------------------------------
    void SetDefaultCharFormat(const SCharFormat& format) { m_defaultFormat = format; }
    const SCharFormat& GetDefaultCharFormat() const { return m_defaultFormat; }
    // Formats [start, end) without announcing a change; answers how many bytes changed.
    int SetCharFormat(int start, int end, const SCharFormat& format);
    SCharFormat GetCharFormat(int position) const;
    // Counts SetCharFormat calls that changed a byte (for tests and benchmarks).
    int GetFormatChanges() const { return m_formatChanges; }

    // --- Search -------------------------------------------------------------------------
    // The first match in [start, end) (end -1: the text's end); -1 when none or when the
    // text sought is empty. Whole word: no letter, digit or "_" right before or after.
    int FindText(int start, int end, std::string_view what, bool matchCase, bool wholeWord) const;

    // The start of the character before the position, and the end of the one after it:
    // a CR LF or a multi-byte character as a whole.
    int PreviousChar(int position) const;
    int NextChar(int position) const;
    // The start of the character that holds the position.
    int CharStart(int position) const;

private:
    // Announces, makes and reports one change of [start, end) to the text.
    // The text and formats given are taken over when they replace the whole text.
    bool Change(STextChange change, std::string text, std::vector<uint16_t>* formats, int caret);
    // The lines, selection and listener follow a change made.
    void Changed(const STextChange& change, int caret);
    void BuildLines() const;
    void AdjustLines(int start, int end, int inserted);

    std::string m_text;
    // Each byte's format, as an index into the formats in use.
    std::vector<uint16_t> m_formats;
    std::vector<SCharFormat> m_palette;
    SCharFormat m_defaultFormat;
    int m_selStart = 0;
    int m_selEnd = 0;
    int m_limit = kDefaultLimit;
    int m_formatChanges = 0;
    IRichTextListener* m_listener = nullptr;
    mutable std::vector<int> m_lineStarts; // built on first use, then kept through changes
    mutable bool m_linesValid = false;
};

// Line breaks as the editor keeps them: every CR LF, bare CR and bare LF becomes CR LF.
std::string NormalizeLineBreaks(std::string_view text);

// The large buffers of editor texts, kept on their thread from one text to the next: what
// a text model lets go of (a text replaced whole, a model that goes) serves the next text
// set, the next editor's too, so that opening a long text does not fault in fresh memory
// for every byte of its text, its classes and its formats. One text buffer and two entry
// buffers are kept at most, none over kMaxBytes.
namespace EditorBuffers {
constexpr size_t kMaxBytes = 32u << 20;
// An empty text buffer with room for `capacity` bytes.
std::string TakeText(size_t capacity);
void GiveText(std::string&& text);
// `size` 16-bit entries (what they hold is left as it was; the new ones are zero).
std::vector<uint16_t> TakeEntries(size_t size);
void GiveEntries(std::vector<uint16_t>&& entries);
} // namespace EditorBuffers
