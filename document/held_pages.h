#pragma once
// The document's pages, held, for threads other than the GUI thread (which alone changes
// the page list, and reads it with GetPageCount and GetPage).
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "document/control_doc.h"

// Every page, held, in list order: each is looked up by name under the list's lock, so a
// script walks pages that a deletion on the GUI thread cannot free under it. A page whose
// name an earlier page also answers to is reached through that earlier page only, as the
// name roads reach it.
inline std::vector<std::shared_ptr<CPage>> HoldAllPages(const CControlDoc& doc) {
    std::vector<std::string> names;
    doc.GetPageNames(names);
    std::vector<std::shared_ptr<CPage>> pages;
    for (const std::string& name : names)
        if (std::shared_ptr<CPage> page = doc.HoldPage(name);
            page && std::find(pages.begin(), pages.end(), page) == pages.end())
            pages.push_back(std::move(page));
    return pages;
}
