#pragma once
// The one document a benchmark program runs its scripts in.
#include "core/object_registry.h"
#include "document/control_doc.h"

// Made at the first call; never destroyed, so that no thread of it outlives the program's
// static objects.
inline void EnsureDocument() {
    static CObjectRegistry* registry = new CObjectRegistry();
    static CControlDoc* doc = [] {
        auto* made = new CControlDoc();
        made->OnNewDocument();
        return made;
    }();
    (void)registry;
    (void)doc;
}
