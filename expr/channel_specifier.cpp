/*
 * Keeps one reference of a formula both as text and as its compiled parts: base name,
 * dot-separated segments and a table of item lists, two entries per argument. Parse compiles the
 * text and SetFromFormulaCode takes the parts out of the first compiled item; evaluation parses on
 * demand, then runs the list of one table entry. The compiled items are raw pointers this object
 * owns, so they are moved, copied or deleted explicitly. Seldom needed state sits in a separate
 * block made on first use. Methods that hold m_lock call others that take it again, so the mutex
 * has to be recursive.
 */
#include "expr/channel_specifier.h"

#include <algorithm>
#include <mutex>

#include "core/string_table.h"
#include "expr/compiler.h"
#include "expr/evaluator.h"
#include "expr/formula_code.h"
#include "expr/value.h"
#include "platform/archive.h"

KV_IMPLEMENT_SERIAL(CChannelSpecifier, CExposer, VERSIONABLE_SCHEMA | 1)

namespace {
// "C1060 Improper number of parameters"
constexpr int kIdsImproperParameterCount = 8153;
// "Invalid Parameter Specified"
constexpr int kIdsInvalidParameter = 60930;

// The bound on second matters as much as the one on first: entries are stored at 2 * first +
// second, so (0, 2) would land on index 2, which belongs to (1, 0).
bool IsEntryInRange(int first, int second) {
    return first >= 0 && first < CChannelSpecifier::kMaxArguments && second >= 0 && second <= 1;
}
} // namespace

CChannelSpecifier::CChannelSpecifier() = default;

CChannelSpecifier::~CChannelSpecifier() {
    // The trailing items first, then the table list by list; each item deletes its own
    // specifier's items in turn.
    if (m_rare) DeleteFormulaItems(m_rare->trailing);
    DeleteTable();
}

// Makes the block on first use. Getters test m_rare instead of calling this, so that asking for a
// default value allocates nothing.
CChannelSpecifier::SRare& CChannelSpecifier::Rare() {
    if (!m_rare) m_rare = std::make_unique<SRare>();
    return *m_rare;
}

// Clearing the table frees the lists but not the items they point to, so the items have to be
// deleted first.
void CChannelSpecifier::DeleteTable() {
    for (auto& list : m_table)
        if (list) DeleteFormulaItems(*list);
    m_table.clear();
}

// Null means the table is too short or the entry was not made; a list that was made may still be
// empty, so callers test for both. The arguments must be in range already.
const CFormulaList* CChannelSpecifier::FindList(int first, int second) const {
    const size_t index = static_cast<size_t>(2 * first + second);
    return index < m_table.size() ? m_table[index].get() : nullptr;
}

// Text, base name, table and trailing items stay, as do the placeholders, which the next Parse
// therefore still uses. With m_bParsed at 0, the next evaluation of an entry compiles the kept
// text again.
void CChannelSpecifier::Reset() {
    std::lock_guard lock(m_lock);
    m_segments.clear();
    m_nSegment = 0;
    m_bParsed = 0;
    m_bSplit = 0;
    m_nReserved = 0;
    m_nReserved2 = 0;
    m_pContext = nullptr;
    m_pOwner = nullptr;
    if (m_rare) {
        m_rare->cursor = SCursor{};
        m_rare->contextWords[0] = m_rare->contextWords[1] = 0;
        m_rare->callFirst[0] = m_rare->callFirst[1] = nullptr;
    }
    m_bCall = 0;
}

void CChannelSpecifier::SetText(const std::string& text) {
    std::lock_guard lock(m_lock);
    m_strText = text;
    Parse();
}

// The lock is held over both steps, so another thread that takes it cannot see the state between
// reset and parse. The returned reference points to the member itself and shows later changes of
// the text.
const std::string& CChannelSpecifier::ResetAndSetText(const std::string& text) {
    std::lock_guard lock(m_lock);
    Reset();
    SetText(text);
    return m_strText;
}

// Takes the name as one segment without compiling it, even when it contains dots; m_bParsed is set
// so that evaluation does not send it through Parse.
void CChannelSpecifier::SetSimpleName(const std::string& name) {
    std::lock_guard lock(m_lock);
    m_strText = name;
    m_strBase = name;
    m_segments.assign(1, name);
    m_nSegment = 0;
    m_bParsed = 1;
}

std::string CChannelSpecifier::GetText() const {
    std::lock_guard lock(m_lock);
    return m_strText;
}

std::string CChannelSpecifier::GetBaseText() const {
    std::lock_guard lock(m_lock);
    return m_strBase;
}

void CChannelSpecifier::Parse() {
    std::lock_guard lock(m_lock);
    // Set before compiling and kept on failure, so text that does not compile is not tried again
    // at each evaluation.
    m_bParsed = 1;
    CFormulaList list;
    std::string error;
    static const std::vector<std::string> none;
    const std::vector<std::string>& names = m_rare ? m_rare->placeholderNames : none;
    const std::vector<std::string>& values = m_rare ? m_rare->placeholderValues : none;
    if (CompileFormula(m_strText, list, names, values, error)) {
        // Moves out what this specifier keeps; whatever is still in the list afterwards belongs to
        // this method and is deleted here.
        SetFromFormulaCode(list);
        DeleteFormulaItems(list);
    } else {
        m_strBase = m_strText;
    }
}

// Takes over the parts of a compiled reference. An empty list, or one that starts with another
// kind of item, changes nothing. With a single item, that item stays in the list for the caller to
// delete; with more, the later ones become the trailing items and the first is deleted here.
void CChannelSpecifier::SetFromFormulaCode(CFormulaList& list) {
    std::lock_guard lock(m_lock);
    if (list.empty() || list.front()->GetKind() != kItemReference) return;
    CFormulaCode* item = list.front();
    {
        // The source's lock is released before the item that owns it may be deleted below.
        CChannelSpecifier& source = item->GetReference();
        std::lock_guard sourceLock(source.m_lock);
        m_strBase = source.m_strBase;
        DeleteTable();
        // The items change owner here. The source's table must end up empty, or deleting the
        // source item would delete the lists now held by this object.
        m_table = std::move(source.m_table);
        source.m_table.clear();
        m_segments = source.m_segments;
    }
    m_nSegment = 0;
    if (list.size() > 1) {
        CFormulaList& trailing = Rare().trailing;
        DeleteFormulaItems(trailing);
        // For a list of A, B, C the trailing items become B, C after the erase, A is deleted
        // below, and the caller gets back the emptied old list, so its own cleanup does not touch
        // the items kept here.
        trailing.swap(list);
        trailing.erase(trailing.begin());
        delete item;
    }
}

// Puts the fields in front of the segments already there and stops at the first empty field:
// "Local.Temp" gives "Local" and "Temp", "a..b" gives only "a", and ".a" gives none.
void CChannelSpecifier::SplitSegments(const std::string& text) {
    std::lock_guard lock(m_lock);
    std::vector<std::string> fields;
    size_t start = 0;
    while (start <= text.size()) {
        const size_t dot = text.find('.', start);
        const size_t end = dot == std::string::npos ? text.size() : dot;
        if (end == start) break;
        fields.push_back(text.substr(start, end - start));
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    m_segments.insert(m_segments.begin(), fields.begin(), fields.end());
    m_bSplit = 1;
}

uint32_t CChannelSpecifier::GetSplitFlag() const {
    std::lock_guard lock(m_lock);
    return m_bSplit;
}

// Steps through the segments; true means that another one follows. With "Local" and "Temp", the
// first call gives "Local" and true, the second "Temp" and false, the third false with segment
// left as it was. A false result therefore does not tell the last segment from the end.
bool CChannelSpecifier::GetNextSegment(std::string& segment, std::string* following) {
    if (m_nSegment > kMaxSegmentIndex) m_nSegment = 0;
    // A negative position counts as past the end but is still incremented: from -1 this call
    // answers false and the next one starts at segment 0.
    const size_t index = m_nSegment < 0 ? m_segments.size() : static_cast<size_t>(m_nSegment);
    ++m_nSegment;
    if (index >= m_segments.size()) return false;
    segment = m_segments[index];
    if (index + 1 < m_segments.size()) {
        if (following) *following = m_segments[index + 1];
        return true;
    }
    return false;
}

int32_t CChannelSpecifier::GetSegmentIndex() const {
    return m_nSegment;
}

void CChannelSpecifier::SetSegmentIndex(int32_t index) {
    m_nSegment = index;
}

size_t CChannelSpecifier::GetSegmentCount() const {
    return m_segments.size();
}

CkvObject* CChannelSpecifier::GetContextObject() const {
    return m_pContext;
}

void CChannelSpecifier::SetContextObject(CkvObject* context) {
    m_pContext = context;
}

bool CChannelSpecifier::EvaluateIndex(int first, int second, CValue& result, CValue* input, CDocExposer* scope,
                                      std::string* error) {
    // Cleared before the checks, so a result from an earlier call does not survive a failure.
    result.Clear();
    if (!IsEntryInRange(first, second)) return false;
    if (!m_bParsed) Parse();
    const CFormulaList* list = FindList(first, second);
    if (!list || list->empty()) return false;
    // Without a scope from the caller, the context object serves if it is a CDocExposer; otherwise
    // the scope stays null.
    if (!scope) scope = dynamic_cast<CDocExposer*>(m_pContext);
    return EvaluateFormula(const_cast<CFormulaList*>(list), input, result, scope, error) != 0;
}

bool CChannelSpecifier::GetIndexValue(int first, int second, CValue& result) {
    return EvaluateIndex(first, second, result);
}

// Answers the entry as a number: -1 when the entry is out of range or empty, -2 when its
// evaluation fails.
double CChannelSpecifier::GetIndexRange(int first, int second, CValue* input, CDocExposer* scope,
                                        std::string* error) {
    if (!IsEntryInRange(first, second)) return -1;
    if (!m_bParsed) Parse();
    const CFormulaList* list = FindList(first, second);
    if (!list || list->empty()) return -1;
    double number = 0;
    // An entry that is one plain number is answered directly, with no evaluation.
    if (GetConstantEntry(first, second, number)) return number;
    CValue result;
    if (!EvaluateIndex(first, second, result, input, scope, error)) return -2;
    return result.GetNumber();
}

// Gives the entry's reference as written, without evaluating it, less its leading spaces. An entry
// that is missing or does not start with a reference sets the error text instead.
bool CChannelSpecifier::GetSubsetText(int first, int second, std::string& text, std::string& error) {
    std::lock_guard lock(m_lock);
    if (IsEntryInRange(first, second) && !m_bParsed) Parse();
    if (!IsEntryInRange(first, second) || GetList(first, second).empty())
        return SetErrorTextFromResource(kIdsImproperParameterCount, error) != 0;
    CFormulaCode* item = GetList(first, second).front();
    if (item->GetKind() != kItemReference) return SetErrorTextFromResource(kIdsInvalidParameter, error) != 0;
    text = item->GetReference().GetText();
    // For text of spaces only the search gives npos, which the minimum turns into the full length,
    // leaving an empty string.
    text.erase(0, std::min(text.size(), text.find_first_not_of(' ')));
    return true;
}

bool CChannelSpecifier::HasSubsets() const {
    for (const auto& list : m_table)
        if (list && !list->empty()) return true;
    return false;
}

// Makes the entry when it is missing. Each list is allocated on its own, so a reference returned
// earlier stays valid when the table grows.
CFormulaList& CChannelSpecifier::GetList(int first, int second) {
    const size_t index = static_cast<size_t>(2 * first + second);
    if (index >= m_table.size()) m_table.resize(index + 1);
    if (!m_table[index]) m_table[index] = std::make_unique<CFormulaList>();
    return *m_table[index];
}

const CFormulaList& CChannelSpecifier::GetList(int first, int second) const {
    static const CFormulaList empty;
    const CFormulaList* list = FindList(first, second);
    return list ? *list : empty;
}

// True only for a list of exactly one item that is a plain number. It does not parse first, so
// GetIndexRange does that before calling it.
bool CChannelSpecifier::GetConstantEntry(int first, int second, double& number) const {
    if (!IsEntryInRange(first, second)) return false;
    const CFormulaList* list = FindList(first, second);
    if (!list || list->size() != 1) return false;
    return list->front()->GetPlainNumber(number);
}

// The cursor, contextWords[0], m_nReserved and the trailing items are not copied and keep this
// object's values.
void CChannelSpecifier::Copy(const CChannelSpecifier& other) {
    if (&other == this) return;
    // Both locks are taken together, so two specifiers copied into each other on two threads
    // cannot deadlock.
    std::scoped_lock lock(m_lock, other.m_lock);
    m_strText = other.m_strText;
    m_strBase = other.m_strBase;
    m_bParsed = other.m_bParsed;
    m_bSplit = other.m_bSplit;
    m_segments = other.m_segments;
    m_nSegment = other.m_nSegment;
    m_pContext = other.m_pContext;
    m_pOwner = other.m_pOwner;
    m_nReserved2 = other.m_nReserved2;
    m_bCall = other.m_bCall;
    // When only this side has the block, it is overwritten from a default one, so old placeholders
    // and call pointers do not outlive the copy.
    if (other.m_rare || m_rare) {
        static const SRare none;
        const SRare& from = other.m_rare ? *other.m_rare : none;
        SRare& to = Rare();
        to.contextWords[1] = from.contextWords[1];
        to.callFirst[0] = from.callFirst[0];
        to.callFirst[1] = from.callFirst[1];
        to.callLast[0] = from.callLast[0];
        to.callLast[1] = from.callLast[1];
        to.further = from.further;
        to.placeholderNames = from.placeholderNames;
        to.placeholderValues = from.placeholderValues;
    }
    // Entry by entry: the other's lists are copied, ours that it has not are emptied.
    for (int i = 0; i < kMaxArguments; ++i)
        for (int j = 0; j < 2; ++j) {
            const CFormulaList* source = other.FindList(i, j);
            if (source && !source->empty()) CopyFormulaItems(*source, GetList(i, j));
            else if (FindList(i, j)) DeleteFormulaItems(GetList(i, j));
        }
}

// Only the text is stored; loading compiles it again to rebuild the parts, with the placeholders
// this object holds at that time.
void CChannelSpecifier::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        std::lock_guard lock(m_lock);
        ar.WriteString(m_strText);
        return;
    }
    // Read into a local first, so the lock is not held during the read and the old text stays
    // until the new one is complete.
    std::string text = ar.ReadString();
    std::lock_guard lock(m_lock);
    m_strText = std::move(text);
    Parse();
}

// Sets the name without compiling it and marks it parsed, so evaluation will not replace the
// result through Parse. The table is left alone; without segments the segment list ends up empty.
void CChannelSpecifier::SetCompiledName(const std::string& token, bool withSegments, bool isCall) {
    std::lock_guard lock(m_lock);
    m_strText = token;
    m_strBase = token;
    m_bParsed = 1;
    m_nSegment = 0;
    m_bCall = isCall ? 1 : 0;
    m_segments.clear();
    if (!withSegments) return;
    // Split at each "."; a "." that starts a segment stays in it (".y" of "(x).y").
    std::string segment;
    // "Local.Temp" gives "Local" and "Temp"; "a..b" gives "a" and ".b", because the second dot
    // meets an empty segment and starts it.
    for (char c : token) {
        if (c == '.' && !segment.empty()) {
            m_segments.push_back(segment);
            segment.clear();
            continue;
        }
        segment.push_back(c);
    }
    if (!segment.empty()) m_segments.push_back(segment);
}

// Changes the text only: base name, segments and table stay as they were, and m_bParsed is not
// reset.
void CChannelSpecifier::AppendText(const std::string& text) {
    std::lock_guard lock(m_lock);
    m_strText += text;
}

std::vector<std::string> CChannelSpecifier::GetSegments() const {
    std::lock_guard lock(m_lock);
    return m_segments;
}

const std::string& CChannelSpecifier::SegmentAt(size_t index) const {
    static const std::string none;
    return index < m_segments.size() ? m_segments[index] : none;
}

// Text and base name are not updated, so a later Parse that yields a reference replaces the
// change.
bool CChannelSpecifier::SetSegmentAt(size_t index, const std::string& segment) {
    std::lock_guard lock(m_lock);
    if (index >= m_segments.size()) return false;
    m_segments[index] = segment;
    return true;
}

bool CChannelSpecifier::IsParsed() const {
    return m_bParsed != 0;
}

// Takes effect at the next Parse; parts already compiled stay as they are.
void CChannelSpecifier::SetPlaceholders(const std::vector<std::string>& names, const std::vector<std::string>& values) {
    std::lock_guard lock(m_lock);
    Rare().placeholderNames = names;
    Rare().placeholderValues = values;
}

std::vector<std::string> CChannelSpecifier::GetPlaceholderNames() const {
    std::lock_guard lock(m_lock);
    return m_rare ? m_rare->placeholderNames : std::vector<std::string>{};
}

std::vector<std::string> CChannelSpecifier::GetPlaceholderValues() const {
    std::lock_guard lock(m_lock);
    return m_rare ? m_rare->placeholderValues : std::vector<std::string>{};
}

uint32_t CChannelSpecifier::GetCallFlag() const {
    return m_bCall;
}

void CChannelSpecifier::SetCallFlag(uint32_t flag) {
    std::lock_guard lock(m_lock);
    m_bCall = flag;
}

void* CChannelSpecifier::GetCallPointer(int index) const {
    std::lock_guard lock(m_lock);
    if (!m_rare) return nullptr;
    switch (index) {
    case 0: return m_rare->callFirst[0];
    case 1: return m_rare->callFirst[1];
    case 2: return m_rare->callLast[0];
    case 3: return m_rare->callLast[1];
    default: return nullptr;
    }
}

void CChannelSpecifier::SetCallPointer(int index, void* pointer) {
    std::lock_guard lock(m_lock);
    // Indexes 0 and 1 are callFirst, 2 and 3 callLast, so 3 is callLast[1]. A null pointer with no
    // block needs no storing, as GetCallPointer already answers null then.
    if (index < 0 || index > 3 || (!pointer && !m_rare)) return;
    SRare& rare = Rare();
    void*& slot = index < 2 ? rare.callFirst[index] : rare.callLast[index - 2];
    slot = pointer;
}

uint32_t CChannelSpecifier::GetContextWord(int index) const {
    std::lock_guard lock(m_lock);
    return m_rare && (index == 0 || index == 1) ? m_rare->contextWords[index] : 0;
}

void CChannelSpecifier::SetContextWord(int index, uint32_t word) {
    std::lock_guard lock(m_lock);
    // A zero word is stored only when the block exists, to overwrite an older word; without the
    // block GetContextWord answers 0 anyway.
    if ((index == 0 || index == 1) && (word || m_rare)) Rare().contextWords[index] = word;
}

std::string CChannelSpecifier::GetFurtherText() const {
    std::lock_guard lock(m_lock);
    return m_rare ? m_rare->further : std::string();
}

void CChannelSpecifier::SetFurtherText(const std::string& text) {
    std::lock_guard lock(m_lock);
    if (!text.empty() || m_rare) Rare().further = text;
}

// Records the current segment position, context and context words next to the caller's two
// pointers. ClearCursor and Reset discard the record; going back to it is left to the caller,
// through GetCursor.
void CChannelSpecifier::SaveCursor(void* first, void* second) {
    std::lock_guard lock(m_lock);
    SRare& rare = Rare();
    rare.cursor.first = first;
    rare.cursor.second = second;
    rare.cursor.segment = m_nSegment;
    rare.cursor.context = m_pContext;
    rare.cursor.words[0] = rare.contextWords[0];
    rare.cursor.words[1] = rare.contextWords[1];
}

void CChannelSpecifier::ClearCursor() {
    std::lock_guard lock(m_lock);
    if (m_rare) m_rare->cursor = SCursor{};
}

CChannelSpecifier::SCursor CChannelSpecifier::GetCursor() const {
    std::lock_guard lock(m_lock);
    return m_rare ? m_rare->cursor : SCursor{};
}

// Returns the live list, not a copy: the items still belong to this object and go away when it is
// destroyed or takes new trailing items.
const CFormulaList& CChannelSpecifier::GetTrailingItems() const {
    static const CFormulaList none;
    return m_rare ? m_rare->trailing : none;
}
