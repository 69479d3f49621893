#include "document/edit_languages.h"

#include <algorithm>
#include <mutex>

#include "core/lang.h"
#include "document/control_doc.h"

namespace {

std::mutex g_runnerMutex;
LanguageDialogRunner g_runner;

LanguageDialogRunner GetRunner() {
    std::lock_guard guard(g_runnerMutex);
    return g_runner;
}

} // namespace

void SetLanguageDialogRunner(LanguageDialogRunner runner) {
    std::lock_guard guard(g_runnerMutex);
    g_runner = std::move(runner);
}

// The dialog works on a copy of the pointer array: the languages are shared, so phrase
// edits reach the document's languages whichever way the dialog ends, and languages it
// adds join the document only on OK. On Cancel the languages that are not the
// document's own are deleted; they are told apart by identity, not by name, so a copy
// named like an existing language is deleted too.
void CControlDoc::OnEditLanguages() {
    const LanguageDialogRunner runner = GetRunner();
    if (!runner) return;
    const CTypedObArray<CLang> own = m_languages.GetLanguages();
    CTypedObArray<CLang> working = own;
    if (runner(working)) {
        m_languages.AdoptLanguages(working);
        SetModifiedFlag(1);
        return;
    }
    for (CLang* language : working)
        if (std::find(own.begin(), own.end(), language) == own.end()) delete language;
}
