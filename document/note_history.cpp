/*
 * Keeps the notes in one process-wide text history and hands each new one to the document's Local
 * connection; the history is filled first, so a note is kept even without a document.
 */
#include "document/note_history.h"

#include "core/clock.h"
#include "core/section_lock.h"
#include "document/connection.h"
#include "document/control_doc.h"
#include "document/document_access.h"
#include "document/text_history.h"

namespace {

CTextHistory& History() {
    static CTextHistory* history = new CTextHistory(100); // outlives every reader
    return *history;
}

} // namespace

void RecordNote(const std::string& text, double time) {
    if (time == 0) time = GetClockTime();
    History().Add(text, time);
    CControlDoc* doc = nullptr;
    if (!GetDocument(doc)) return;
    CValue note;
    note.SetString(text, time);
    // Held through the logging call too, so `local` is used under the lock it was found under.
    CSingleLock lock(&doc->GetConnectionList().GetLock(), true);
    CConnection* local = nullptr;
    doc->GetConnectionList().FindConnection("Local", local);
    if (local) local->LogConvertedData("Note", note);
}

int GetNoteValue(CChannelSpecifier& spec, CValue& value, std::string&) {
    History().Get(spec, value);
    return 1;
}

void ClearNoteHistory() {
    History().Clear();
}
