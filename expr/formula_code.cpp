#include "expr/formula_code.h"

#include <memory>

#include "expr/user_functions.h"
#include "platform/archive.h"

KV_IMPLEMENT_SERIAL(CFormulaCode, CExposer, VERSIONABLE_SCHEMA | 1)

CFormulaCode::CFormulaCode() = default;

// Members go in reverse order: the date-literal text, the reference with its sub-lists,
// then the constant.
CFormulaCode::~CFormulaCode() = default;

void CFormulaCode::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        m_constant.Serialize(ar);
        ar << m_nKind << m_nCode << m_nLibraryIndex << uint32_t{0};
        m_reference.Serialize(ar);
        return;
    }
    m_constant.Serialize(ar);
    uint32_t kind = 0, code = 0, storedEntry = 0;
    ar >> kind >> code >> m_nLibraryIndex >> storedEntry;
    m_reference.Serialize(ar);
    m_nKind = kind;
    m_nCode = code;
    // The stored word is an address of whichever program wrote it: never called.
    m_pLibraryEntry = nullptr;
    if (m_nKind == kItemLibraryFunction) GetLibraryEntry();
}

UserFunctionEntry CFormulaCode::GetLibraryEntry() {
    if (m_nKind != kItemLibraryFunction || m_pLibraryEntry) return m_pLibraryEntry;
    UserFunctionEntry entry = nullptr;
    const int32_t index = LookupUserFunction(m_reference.GetBaseText(), &entry);
    if (index >= 0) {
        m_nLibraryIndex = static_cast<uint32_t>(index);
        m_pLibraryEntry = entry;
    }
    return m_pLibraryEntry;
}

CFormulaCode* CFormulaCode::Clone() const {
    auto copy = std::make_unique<CFormulaCode>();
    copy->m_nKind = m_nKind;
    copy->m_nCode = m_nCode;
    copy->m_constant.Copy(m_constant);
    copy->m_reference.Copy(m_reference);
    copy->m_nLibraryIndex = m_nLibraryIndex;
    copy->m_pLibraryEntry = m_pLibraryEntry;
    copy->m_bDateLiteral = m_bDateLiteral;
    copy->m_strDateLiteral = m_strDateLiteral;
    return copy.release();
}

void DeleteFormulaItems(CFormulaList& list) {
    while (!list.empty()) {
        CFormulaCode* last = list.back();
        list.pop_back();
        delete last;
    }
}

void CopyFormulaItems(const CFormulaList& source, CFormulaList& destination) {
    if (&source == &destination) return;
    DeleteFormulaItems(destination);
    destination.reserve(source.size());
    for (const CFormulaCode* item : source) destination.push_back(item->Clone());
}
