#include "scripting/page_namespace.h"

#include "core/section_lock.h"
#include "core/string_ops.h"
#include "core/string_table.h"
#include "document/control_doc.h"
#include "expr/channel_specifier.h"
#include "expr/value.h"
#include "pages/page.h"

namespace {

// "Invalid Page Scaling parameter.  Must be between 0.01 and 100"
constexpr int kIdsInvalidScaling = 60978;

bool IsCurrentPage(const std::string& member) {
    return IsSameName(member, "CurrentPage") || IsSameName(member, "strCurrentPage");
}

// The page of that name serves the rest of the reference.
int AskPage(CControlDoc& doc, const std::string& name, CChannelSpecifier& spec, CValue& value, std::string& error,
            bool assign) {
    CPage* page = nullptr;
    int index = -1;
    if (!doc.FindPage(name, page, index)) {
        error.clear();
        return 0;
    }
    return assign ? page->SetMember(spec, value, error) : page->GetMember(spec, value, error);
}

} // namespace

int GetPageMember(CControlDoc& doc, CChannelSpecifier& spec, CValue& value, std::string& error) {
    std::string member;
    spec.GetNextSegment(member);
    if (IsCurrentPage(member)) {
        value.SetString(doc.GetPageNameList());
        return 1;
    }
    if (IsSameName(member, "UpdateEdits")) {
        for (size_t i = 0; i < doc.GetPageCount(); ++i) doc.GetPage(i)->UpdateEdits();
        value.SetNumber(1);
        return 1;
    }
    if (IsSameName(member, "Scaling")) {
        // Saving reads it under the document lock.
        CSingleLock lock(&doc.GetConnectionList().GetLock(), true);
        value.SetNumber(doc.m_dPageScaling);
        return 1;
    }
    return AskPage(doc, member, spec, value, error, false);
}

int SetPageMember(CControlDoc& doc, CChannelSpecifier& spec, CValue& value, std::string& error) {
    std::string member;
    spec.GetNextSegment(member);
    if (IsCurrentPage(member)) {
        doc.SetCurrentPages(value.GetString());
        return 1;
    }
    if (IsSameName(member, "Scaling")) {
        const double scaling = value.GetNumber();
        if (!(scaling > 0.01 && scaling < 100)) return SetErrorTextFromResource(kIdsInvalidScaling, error);
        CSingleLock lock(&doc.GetConnectionList().GetLock(), true);
        doc.m_dPageScaling = scaling;
        return 1;
    }
    return AskPage(doc, member, spec, value, error, true);
}
