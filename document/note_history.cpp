#include "document/note_history.h"

#include <mutex>

#include "core/clock.h"
#include "core/section_lock.h"
#include "document/connection.h"
#include "document/control_doc.h"
#include "document/document_access.h"
#include "expr/channel_specifier.h"
#include "expr/value.h"

namespace {

constexpr uint32_t kNoteRows = 100;

struct SNoteHistory {
    std::mutex lock; // guards rows
    CValue rows;
};

SNoteHistory& History() {
    static SNoteHistory* history = new SNoteHistory; // outlives every reader
    return *history;
}

} // namespace

void RecordNote(const std::string& text, double time) {
    if (time == 0) time = GetClockTime();
    CValue note;
    note.SetString(text, time);
    {
        SNoteHistory& history = History();
        std::lock_guard guard(history.lock);
        history.rows.AddToHistory(note, kNoteRows, 0, nullptr);
    }
    CControlDoc* doc = nullptr;
    if (!GetDocument(doc)) return;
    CSingleLock lock(&doc->GetConnectionList().GetLock(), true);
    CConnection* local = nullptr;
    doc->GetConnectionList().FindConnection("Local", local);
    if (local) local->LogConvertedData("Note", note);
}

int GetNoteValue(CChannelSpecifier& spec, CValue& value, std::string&) {
    SNoteHistory& history = History();
    std::lock_guard guard(history.lock);
    history.rows.ApplySubset(&spec, value);
    return 1;
}

void ClearNoteHistory() {
    SNoteHistory& history = History();
    std::lock_guard guard(history.lock);
    history.rows.Clear();
}
