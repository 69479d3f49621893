#include "channels/conversion_list.h"

#include <memory>

#include "core/alert.h"
#include "core/object_clone.h"
#include "core/string_ops.h"
#include "core/string_table.h"
#include "document/connection.h"
#include "expr/compiler.h"
#include "expr/evaluator.h"
#include "expr/value.h"
#include "platform/archive.h"
#include "platform/critical_section.h"

KV_IMPLEMENT_SERIAL(CConversion, CTreeItem, VERSIONABLE_SCHEMA | 1)
KV_IMPLEMENT_SERIAL(CConversionList, CBroadcastable, VERSIONABLE_SCHEMA | 1)

namespace {

constexpr int kConversionNotFound = 8096;
constexpr int kCompileFailed = 8211;

std::string TrimTrailingBlanks(std::string text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.pop_back();
    return text;
}

// Fills the "%s" of a pattern in order.
std::string FillPattern(std::string pattern, const std::string& first, const std::string& second) {
    size_t at = pattern.find("%s");
    if (at == std::string::npos) return pattern;
    pattern.replace(at, 2, first);
    at = pattern.find("%s", at + first.size());
    if (at != std::string::npos) pattern.replace(at, 2, second);
    return pattern;
}

} // namespace

CConversion::CConversion() = default;

CConversion::CConversion(const std::string& name, const std::string& expression)
    : m_strExpression(expression) {
    SetName(name);
}

CConversion::~CConversion() {
    CSingleLock lock(&m_lock, true);
    DeleteFormulaItems(m_code);
}

void CConversion::Serialize(CArchive& ar) {
    CSingleLock lock(&m_lock, true);
    if (ar.IsStoring()) {
        ar << uint32_t{1} << GetName() << m_strExpression;
        return;
    }
    uint32_t version = 0;
    std::string name;
    ar >> version >> name >> m_strExpression; // the version is read and ignored
    SetName(name);
    std::string error;
    if (!CompileExpression(m_strExpression, m_code, error))
        PostAlert(FillPattern(LoadStringResource(kCompileFailed), error, GetName()));
}

int CConversion::Evaluate(CValue* input, CValue* result, std::string* error) {
    if (!result) return 0;
    CSingleLock lock(&m_lock, true);
    return EvaluateFormulaInDocument(&m_code, input, *result, error);
}

void CConversion::SetName(const std::string& name) {
    if (name == GetName()) return;
    CTreeItem::SetName(name);
    if (m_list) m_list->NoteRenamed();
}

CConversionList::CConversionList() = default;

CConversionList::~CConversionList() {
    std::vector<CConversion*> doomed;
    {
        CSingleLock lock(&m_lock, true);
        doomed.swap(m_conversions);
        m_index.Invalidate();
    }
    // Outside the list lock: a conversion leaving the workspace tree takes the document
    // lock, which comes before the list lock.
    DeleteAllObjects(doomed);
}

void CConversionList::DeleteAll() {
    DeleteAllObjects(m_conversions);
    m_index.Invalidate();
}

void CConversionList::Serialize(CArchive& ar) {
    CSingleLock lock(&m_lock, true);
    if (ar.IsStoring()) {
        ar << uint32_t{1};
        SerializeObjectArray(ar, m_conversions, KV_RUNTIME_CLASS(CConversion));
        return;
    }
    try {
        uint32_t version = 0;
        ar >> version; // read and ignored
        m_index.Invalidate();
        SerializeObjectArray(ar, m_conversions, KV_RUNTIME_CLASS(CConversion));
        for (CConversion* conversion : m_conversions)
            if (conversion) conversion->m_list = this;
    } catch (...) {
        DeleteAll();
        throw;
    }
}

void CConversionList::Execute() {
    ExecuteListOnLocal(*this, [this](CConnection& local) { return local.SetConversionList(*this); });
}

void CConversionList::ApplyReceived(CConnection* connection) {
    ApplyReceivedList(connection, [this](CConnection& c) { return c.SetConversionList(*this); });
}

int CConversionList::CopyConversionByName(const std::string& name, CConversion& target) {
    CSingleLock lock(&m_lock, true);
    int index = -1;
    if (!FindByName(name, index)) return 0;
    return CopyObjectData(m_conversions[static_cast<size_t>(index)], &target);
}

int CConversionList::CopyConversionAt(int index, CConversion& target) {
    CSingleLock lock(&m_lock, true);
    if (index < 0 || static_cast<size_t>(index) >= m_conversions.size()) return 0;
    return CopyObjectData(m_conversions[static_cast<size_t>(index)], &target);
}

int CConversionList::GetNameAt(std::string& name, int index) {
    CSingleLock lock(&m_lock, true);
    if (index < 0 || static_cast<size_t>(index) >= m_conversions.size()) return 0;
    name = m_conversions[static_cast<size_t>(index)]->GetName();
    return 1;
}

void CConversionList::Clear() {
    CSingleLock lock(&m_lock, true);
    DeleteAll();
}

void CConversionList::Add(const std::string& name, const std::string& expression) {
    auto conversion = std::make_unique<CConversion>(TrimTrailingBlanks(name), TrimTrailingBlanks(expression));
    CSingleLock lock(&m_lock, true);
    conversion->m_list = this;
    m_conversions.push_back(conversion.get());
    m_index.Added(conversion.release()->GetName(), m_conversions.size() - 1);
}

std::string CConversionList::NameAt(size_t index) const {
    return m_conversions[index] ? m_conversions[index]->GetName() : std::string();
}

int CConversionList::IndexOfName(std::string_view name, int start) const {
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    if (name.empty()) return -1;
    if (start <= 0)
        return m_index.Find(name, m_conversions.size(), [this](size_t i) { return NameAt(i); });
    for (size_t i = static_cast<size_t>(start); i < m_conversions.size(); ++i)
        if (IsSameName(NameAt(i), name)) return static_cast<int>(i);
    return -1;
}

int CConversionList::FindByName(const std::string& name, int& index, int start) {
    CSingleLock lock(&m_lock, true);
    const int found = IndexOfName(name, start);
    if (found < 0) return 0;
    index = found;
    return 1;
}

CConversion* CConversionList::FindByName(std::string_view name) {
    CSingleLock lock(&m_lock, true);
    const int found = IndexOfName(name, 0);
    return found < 0 ? nullptr : m_conversions[static_cast<size_t>(found)];
}

int CConversionList::ConvertByName(const std::string& name, CValue* input, CValue* result,
                                   std::string* error) {
    CSingleLock lock(&m_lock, true);
    int index = -1;
    if (!FindByName(name, index)) {
        if (error) *error = LoadStringResource(kConversionNotFound);
        return 0;
    }
    return m_conversions[static_cast<size_t>(index)]->Evaluate(input, result, error);
}

void CConversionList::UpdateTreeItem() {
    // The conversions themselves have no nodes.
    if (ShowsListNode(GetTreeParent())) PlaceNode("CONVERSIONS:", 7, GetTreeParent(), true);
}
