#include "scripting/page_namespace.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

#include "core/section_lock.h"
#include "core/string_ops.h"
#include "core/string_table.h"
#include "document/control_doc.h"
#include "document/held_pages.h"
#include "expr/channel_specifier.h"
#include "expr/value.h"
#include "pages/component.h"
#include "pages/page.h"
#include "pages/page_capture.h"
#include "pages/pdf_dc.h"
#include "scripting/print_requests.h"

namespace {

// "Invalid Page Scaling parameter.  Must be between 0.01 and 100"
constexpr int kIdsInvalidScaling = 60978;
constexpr int kIdsInvalidParameter = 60930;
constexpr int kIdsFailedToOpenFile = 60972;

// A page size in inches that the PDF context can write: finite, above zero and within a
// 32-bit count of points.
bool IsWritablePageSize(double inches) {
    const double points = inches * 72;
    return std::isfinite(points) && points > 0 && points <= std::numeric_limits<int32_t>::max();
}

// The first `count` arguments, each required: false, with the evaluation's error text (or
// the invalid-parameter text when it gave none), at the first that does not evaluate.
bool EvaluateRequired(CChannelSpecifier& spec, CValue* arguments, int count, std::string& error) {
    for (int i = 0; i < count; ++i)
        if (!spec.EvaluateIndex(i, 0, arguments[i], nullptr, nullptr, &error)) {
            if (error.empty()) SetErrorTextFromResource(kIdsInvalidParameter, error);
            return false;
        }
    return true;
}

// "PrintPDF": the named pages drawn into one PDF page, the first-named on top. Every
// argument is required; a file that cannot be created fails the call.
int PrintPdf(CControlDoc& doc, CChannelSpecifier& spec, CValue& value, std::string& error) {
    CValue arguments[4];
    if (!EvaluateRequired(spec, arguments, 4, error)) return 0;
    const std::string list = arguments[0].GetString();
    const std::string path = arguments[1].GetString();
    const double width = arguments[2].GetNumber();
    const double height = arguments[3].GetNumber();
    if (!IsWritablePageSize(width) || !IsWritablePageSize(height))
        return SetErrorText("Invalid PDF page size: width and height must be positive inches that fit a page", error);
    if (std::FILE* file = std::fopen(path.c_str(), "wb"))
        std::fclose(file);
    else
        return SetErrorTextFromResource(kIdsFailedToOpenFile, error);
    std::vector<CPage*> pages;
    size_t begin = 0;
    while (begin < list.size()) {
        size_t end = list.find(',', begin);
        if (end == std::string::npos) end = list.size();
        if (end == begin) break; // the first empty field ends the list
        CPage* page = nullptr;
        int index = -1;
        if (doc.FindPage(list.substr(begin, end - begin), page, index)) pages.push_back(page);
        begin = end + 1;
    }
    CPdfDC dc;
    if (!dc.CreateRecording()) dc.OpenRecording();
    for (bool background : {true, false})
        for (auto it = pages.rbegin(); it != pages.rend(); ++it) (*it)->DrawComponents(dc, false, background, nullptr);
    dc.WriteFile(path, 72, width, height);
    value.SetNumber(1);
    return 1;
}

// "PrintPage", "PrintPreview" and "PrintPageDirect": the named page is shown, and the
// command goes to the page view, which prints what it shows when the GUI thread runs it.
// "PrintPageDirect" first names the file of the direct print job when a second argument
// gives one.
int PrintPageCommand(CControlDoc& doc, CChannelSpecifier& spec, std::string& error, int command) {
    CValue name;
    if (!EvaluateRequired(spec, &name, 1, error)) return 0;
    doc.SetCurrentPages(name.GetString());
    CValue file;
    std::string ignored;
    if (command == kPrintDirectCommand && spec.EvaluateIndex(1, 0, file, nullptr, nullptr, &ignored))
        SetPdfJobFile(file.GetString());
    PostPrintCommand(command);
    return 1;
}

// "Capture": the pages the specifier names, as a JPEG image in the file (replaced when it
// exists). The call answers the capture's success, 1 or 0, as its value; only a file that
// cannot be opened fails it.
int Capture(CControlDoc& doc, CChannelSpecifier& spec, CValue& value, std::string& error) {
    CValue arguments[4];
    if (!EvaluateRequired(spec, arguments, 2, error)) return 0;
    int32_t size[2] = {0, 0};
    for (int i = 2; i < 4; ++i) {
        std::string ignored;
        if (spec.EvaluateIndex(i, 0, arguments[i], nullptr, nullptr, &ignored)) {
            const double number = std::trunc(arguments[i].GetNumber());
            if (std::isfinite(number) && std::fabs(number) < 2147483648.0) size[i - 2] = static_cast<int32_t>(number);
        }
    }
    std::FILE* file = std::fopen(arguments[1].GetString().c_str(), "wb");
    if (!file) return SetErrorTextFromResource(kIdsFailedToOpenFile, error);
    const int captured = RenderToBitmap(doc, arguments[0].GetString(), file, size[0], size[1]);
    std::fclose(file);
    value.SetNumber(captured);
    return 1;
}

bool IsCurrentPage(const std::string& member) {
    return IsSameName(member, "CurrentPage") || IsSameName(member, "strCurrentPage");
}

// The page of that name serves the rest of the reference.
int AskPage(CControlDoc& doc, const std::string& name, CChannelSpecifier& spec, CValue& value, std::string& error,
            bool assign) {
    const std::shared_ptr<CPage> page = doc.HoldPage(name);
    if (!page) {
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
    if (IsSameName(member, "PrintPDF")) return PrintPdf(doc, spec, value, error);
    if (IsSameName(member, "Capture")) return Capture(doc, spec, value, error);
    if (IsSameName(member, "PrintPage")) return PrintPageCommand(doc, spec, error, kPrintCommand);
    if (IsSameName(member, "PrintPreview")) return PrintPageCommand(doc, spec, error, kPrintPreviewCommand);
    if (IsSameName(member, "PrintPageDirect")) return PrintPageCommand(doc, spec, error, kPrintDirectCommand);
    if (IsSameName(member, "PrintSetup")) {
        PostPrintCommand(kPrintSetupCommand);
        return 1;
    }
    if (IsSameName(member, "UpdateEdits")) {
        for (const std::shared_ptr<CPage>& page : HoldAllPages(doc)) page->UpdateEdits();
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

int GetComponentMember(CControlDoc& doc, CChannelSpecifier& spec, CValue& value, std::string& error) {
    std::string name;
    spec.GetNextSegment(name);
    for (const std::shared_ptr<CPage>& page : HoldAllPages(doc))
        if (const CPage::ComponentPtr component = page->FindComponentHeld(name))
            return component->GetMember(spec, value, error);
    error.clear();
    return 0;
}

int SetComponentMember(CControlDoc& doc, CChannelSpecifier& spec, CValue& value, std::string& error) {
    const int32_t start = spec.GetSegmentIndex();
    int handled = 0;
    const std::vector<std::shared_ptr<CPage>> pages = HoldAllPages(doc);
    for (const std::shared_ptr<CPage>& page : pages) {
        spec.SetSegmentIndex(start);
        if (page->SetComponentMember(spec, value, error)) handled = 1;
    }
    if (!handled) {
        // Components that refused keep their error text; a name of none has no text.
        spec.SetSegmentIndex(start);
        std::string name;
        spec.GetNextSegment(name);
        for (const std::shared_ptr<CPage>& page : pages)
            if (page->FindComponentHeld(name)) return 0;
    }
    error.clear();
    return handled;
}
