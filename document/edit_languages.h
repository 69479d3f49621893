#pragma once
#include <functional>

#include "core/object_clone.h"

class CLang;

// The language dialog, as the windows provide it: it edits the array it is given (adding
// languages to it, editing the phrases of those it holds) and answers true for OK. The
// windows register it when they are built; without one CControlDoc::OnEditLanguages does
// nothing.
using LanguageDialogRunner = std::function<bool(CTypedObArray<CLang>& languages)>;
void SetLanguageDialogRunner(LanguageDialogRunner runner);
