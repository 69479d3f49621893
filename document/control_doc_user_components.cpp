// The document's commands on the selected components as a group (rename, text macros,
// find and replace) and its user components: components saved alone in ".kvc" files of the
// installation folder and placed again from the page menu. GUI thread only.
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "core/object_clone.h"
#include "core/string_ops.h"
#include "document/control_doc.h"
#include "document/document_windows.h"
#include "document/global_accessors.h"
#include "pages/action_windows.h"
#include "pages/component.h"
#include "pages/page.h"
#include "platform/archive.h"
#include "platform/install_folder.h"

namespace {

constexpr const char* kRenamePrompt = "Please enter new Component name:";
constexpr const char* kUnableToCreate = "Unable to create file for component.";
constexpr const char* kComponentCreated = "Component Created";
constexpr const char* kProblemLoading =
    "Problem loading user components.  Not all components may have been loaded.";

// Name and category together identify a user component. Loading skips the later of two matches,
// while creating a component removes the older one from the list.
bool IsDuplicate(const CComponent& a, const CComponent& b) {
    return IsSameName(a.GetName(), b.GetName()) && IsSameName(a.m_strCategory, b.m_strCategory);
}

// A name or category joined to the installation folder must stay one file name there.
bool IsSafeFilePart(const std::string& part) {
    // The explicit length of 3 puts the NUL character among those searched for; a plain literal
    // would end before it. An empty part passes, which allows a component without a category, so
    // the caller must test the name for emptiness itself.
    return part != "." && part != ".." && part.find_first_of(std::string_view("/\\\0", 3)) == std::string::npos;
}

bool HasComponentSuffix(const std::string& fileName) {
    // The length is tested first because size() - 4 would wrap around for shorter names. A file
    // called just ".kvc" is refused too.
    return fileName.size() > 4 && IsSameName(std::string_view(fileName).substr(fileName.size() - 4), ".kvc");
}

// Gives the component its name back when it leaves scope, however the save ends.
class CNameRestorer {
public:
    // Copies the name at construction, so it has to be created before SetName puts in the entered
    // one, and the component must outlive it.
    explicit CNameRestorer(CComponent& component) : m_component(component), m_name(component.GetName()) {}
    ~CNameRestorer() { Restore(); }
    void Restore() { m_component.SetName(m_name); }
    CNameRestorer(const CNameRestorer&) = delete;
    CNameRestorer& operator=(const CNameRestorer&) = delete;

private:
    CComponent& m_component;
    std::string m_name;
};

} // namespace

std::string CControlDoc::GetUserComponentName(size_t index) const {
    const CComponent* component = GetUserComponent(index);
    return component ? component->GetName() : std::string();
}

std::string CControlDoc::GetUserComponentCategory(size_t index) const {
    const CComponent* component = GetUserComponent(index);
    return component ? component->m_strCategory : std::string();
}

void CControlDoc::DeleteUserComponents() {
    std::vector<std::unique_ptr<CComponent>> doomed;
    // After the swap the list is already empty when the components are destroyed at the end of the
    // function, so their destructors cannot meet a half-deleted list.
    doomed.swap(m_userComponents);
}

void CControlDoc::LoadUserComponents() {
    DeleteUserComponents();
    const std::string folder = GetInstallationFolder();
    std::vector<std::string> names;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        // A separate error code keeps a failed type query from ending the directory walk, whose
        // condition tests error.
        std::error_code kindError;
        if (HasComponentSuffix(name) && it->is_regular_file(kindError)) names.push_back(name);
    }
    // Directory order is unspecified. Sorting makes it repeatable which of two files with the same
    // component name and category wins: the one whose file name sorts first.
    std::sort(names.begin(), names.end());
    try {
        for (const std::string& name : names) {
            std::unique_ptr<CArchive> ar;
            try {
                ar = CArchive::OpenFile(folder + name, CArchive::load);
            } catch (const CFileException&) {
                continue; // a file that cannot be opened is passed over
            }
            std::unique_ptr<CComponent> component = ReadNewObjectOf<CComponent>(*ar, KV_RUNTIME_CLASS(CComponent));
            const bool duplicate = std::any_of(m_userComponents.begin(), m_userComponents.end(),
                                               [&](const auto& loaded) { return IsDuplicate(*loaded, *component); });
            if (!duplicate) m_userComponents.push_back(std::move(component));
        }
    } catch (...) {
        // An exception other than a failed open ends the loading here. Components loaded before it
        // stay in the list, and the remaining files are not tried.
        AlertMessageBox(kProblemLoading, "", 0);
    }
}

void CControlDoc::SerializeUserComponents(CArchive& ar) {
    if (ar.IsStoring()) {
        ar.WriteCount(static_cast<uint32_t>(m_userComponents.size()));
        for (const auto& component : m_userComponents) ar.WriteObject(component.get());
        return;
    }
    DeleteUserComponents();
    const uint32_t count = ar.ReadCount();
    for (uint32_t i = 0; i < count; ++i)
        m_userComponents.push_back(ReadNewObjectOf<CComponent>(ar, KV_RUNTIME_CLASS(CComponent)));
    // LoadUserComponents empties the list first, so the folder's components replace those just
    // read. The reading loop is still needed to move the archive past the stored objects.
    LoadUserComponents();
}

int CControlDoc::AddComponentCopy(uint32_t id, int32_t x, int32_t y) {
    // The ids are unsigned, so one below the base must be refused before the subtraction, which
    // would otherwise wrap to a huge index. The base plus 2 gives index 2, the third component.
    if (id < kUserComponentCommand) return 0;
    const size_t index = id - kUserComponentCommand;
    if (index >= m_userComponents.size()) return 0;
    CComponent* made = nullptr;
    if (!CloneObject(m_userComponents[index].get(), made)) return 0;
    std::shared_ptr<CComponent> copy(made);
    const std::vector<CPage*> shown = GetShownPages();
    if (shown.empty()) return 0;
    CRect& r = copy->m_rect;
    // Moves the copy to (x, y) and keeps its size: 10, 20, 110, 70 placed at 300, 200 becomes 300,
    // 200, 400, 250.
    r = CRect(x, y, x + (r.right - r.left), y + (r.bottom - r.top));
    CComponent* added = copy.get();
    shown.front()->AddComponent(std::move(copy));
    m_selection.Clear();
    m_selection.Add(added);
    SetModifiedFlag(1);
    return 1;
}

void CControlDoc::OnRenameComponent() {
    if (m_selection.GetSize() != 1) return;
    CComponent* component = m_selection.GetAt(0);
    CActionWindows* windows = GetActionWindows();
    if (!component || !windows) return;
    std::string name = component->GetName();
    if (windows->RunNewValue(kRenamePrompt, name, "", "")) component->SetName(name);
}

// Merges the macros of the selected components into one list for the dialog, then gives the whole
// list to each of them. The first text found for a name wins: A=1 in one component and A=2, B=3 in
// the next are shown as A=1, B=3, and accepting that unchanged gives both components A=1, B=3.
void CControlDoc::OnComponentMacros() {
    std::vector<std::string> names, texts;
    for (const CComponent* component : m_selection.Items()) {
        if (!component) return;
        for (size_t i = 0; i < component->m_macroNames.size() && i < component->m_macroTexts.size(); ++i) {
            const std::string& name = component->m_macroNames[i];
            if (std::any_of(names.begin(), names.end(), [&](const std::string& n) { return IsSameName(n, name); }))
                continue;
            names.push_back(name);
            texts.push_back(component->m_macroTexts[i]);
        }
    }
    CDocumentWindows* windows = GetDocumentWindows();
    if (!windows || !windows->RunMacros(names, texts)) return;
    // The selection is read again: the dialog ran with the event loop.
    for (CComponent* component : m_selection.Items()) {
        if (!component) return;
        component->m_macroNames = names;
        component->m_macroTexts = texts;
        component->OnMemberChanged();
    }
}

void CControlDoc::OnFindReplace() {
    CDocumentWindows* windows = GetDocumentWindows();
    std::string find, replacement;
    int32_t matchCase = 0;
    if (!windows || !windows->RunFindReplaceComponents(find, replacement, matchCase) || find.empty()) return;
    for (CComponent* component : m_selection.Items()) {
        if (!component) return;
        component->ReplaceName(find, replacement, matchCase);
    }
}

void CControlDoc::OnCreateUserComponent() {
    if (m_selection.GetSize() != 1) return;
    CComponent* component = m_selection.GetAt(0);
    CDocumentWindows* windows = GetDocumentWindows();
    if (!component || !windows) return;
    std::string name = component->GetName();
    std::string category = component->m_strCategory;
    if (!windows->RunNewUserComponent(name, category)) return;
    // The component keeps its new category; its name is the entered one only while it is
    // written and copied.
    CNameRestorer restorer(*component);
    component->SetName(name);
    component->m_strCategory = category;
    std::unique_ptr<CArchive> ar;
    // A refused name or category leaves ar null and so ends in the same message as a file that
    // cannot be opened.
    if (!name.empty() && IsSafeFilePart(name) && IsSafeFilePart(category)) {
        // "Pump" in category "Valves" gives Pump_Valves.kvc; without a category it gives Pump.kvc.
        const std::string path =
            GetInstallationFolder() + name + (category.empty() ? std::string() : "_" + category) + ".kvc";
        try {
            ar = CArchive::OpenFile(path, CArchive::store);
        } catch (const CFileException&) {
        }
    }
    if (!ar) {
        restorer.Restore();
        AlertMessageBox(kUnableToCreate, "", 0);
        return;
    }
    ar->WriteObject(component);
    // Closing comes before the list changes and success is reported, so an exception while writing
    // or closing skips both.
    ar->Close();
    ar.reset();
    CComponent* made = nullptr;
    // The clone is made while the entered name is still set, so it carries that name. The older
    // entry goes only after cloning has succeeded.
    if (CloneObject(static_cast<const CComponent*>(component), made)) {
        std::unique_ptr<CComponent> copy(made);
        std::erase_if(m_userComponents, [&](const auto& loaded) { return IsDuplicate(*loaded, *copy); });
        m_userComponents.push_back(std::move(copy));
    }
    restorer.Restore();
    AlertMessageBox(kComponentCreated, "", 0);
}
