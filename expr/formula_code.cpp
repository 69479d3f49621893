#include "expr/formula_code.h"

#include <memory>

#include "expr/user_functions.h"
#include "platform/archive.h"

KV_IMPLEMENT_SERIAL(CFormulaCode, CExposer, VERSIONABLE_SCHEMA | 1)

CFormulaCode::CFormulaCode() = default;

// Members go in reverse order: the evaluator's state, the date-literal text, the
// reference with its sub-lists, then the constant.
CFormulaCode::~CFormulaCode() = default;

CValue& CFormulaCode::GetConstant() {
    if (!m_constant) {
        m_constant = std::make_unique<CValue>();
        if (m_bPlainNumber) m_constant->SetNumber(m_number);
    }
    m_bPlainNumber = false; // the value may change from here on
    return *m_constant;
}

const CValue& CFormulaCode::GetConstant() const {
    static const CValue* const empty = new CValue; // lives until exit, like the tables
    if (!m_constant && m_bPlainNumber) {
        m_constant = std::make_unique<CValue>();
        m_constant->SetNumber(m_number);
    }
    return m_constant ? *m_constant : *empty;
}

void CFormulaCode::SetNumberConstant(double number) {
    m_constant.reset();
    m_number = number;
    m_bPlainNumber = true;
}

CChannelSpecifier& CFormulaCode::GetReference() {
    if (!m_reference) m_reference = std::make_unique<CChannelSpecifier>();
    return *m_reference;
}

const CChannelSpecifier& CFormulaCode::GetReference() const {
    static const CChannelSpecifier* const empty = new CChannelSpecifier;
    return m_reference ? *m_reference : *empty;
}

const std::string& CFormulaCode::GetDateLiteralText() const {
    static const std::string empty;
    return m_dateLiteral ? *m_dateLiteral : empty;
}

bool CFormulaCode::GetPlainNumber(double& number) const {
    if (m_nKind != kItemConstant || m_dateLiteral) return false;
    if (m_bPlainNumber) {
        number = m_number;
        return true;
    }
    if (!m_constant) return false;
    const CValue& value = *m_constant;
    if (!value.IsSingleValue() || value.IsString() || value.HasHandles() || value.HasTimes() ||
        value.GetKind() != 0 || value.Numbers().empty())
        return false;
    number = value.Numbers()[0];
    return true;
}

void CFormulaCode::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        // An item without a constant or reference stores the forms of empty ones.
        GetConstant().Serialize(ar);
        ar << m_nKind << m_nCode << m_nLibraryIndex << uint32_t{0};
        GetReference().Serialize(ar);
        return;
    }
    GetConstant().Serialize(ar);
    uint32_t kind = 0, code = 0, storedEntry = 0;
    ar >> kind >> code >> m_nLibraryIndex >> storedEntry;
    GetReference().Serialize(ar);
    m_nKind = kind;
    m_nCode = code;
    // The stored word is an address of whichever program wrote it: never called.
    m_pLibraryEntry = nullptr;
    if (m_nKind == kItemLibraryFunction) GetLibraryEntry();
}

UserFunctionEntry CFormulaCode::GetLibraryEntry() {
    if (m_nKind != kItemLibraryFunction || m_pLibraryEntry) return m_pLibraryEntry;
    UserFunctionEntry entry = nullptr;
    const int32_t index = LookupUserFunction(GetReference().GetBaseText(), &entry);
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
    if (m_bPlainNumber) copy->SetNumberConstant(m_number);
    else if (m_constant) copy->GetConstant().Copy(*m_constant);
    if (m_reference) copy->GetReference().Copy(*m_reference);
    copy->m_nLibraryIndex = m_nLibraryIndex;
    copy->m_pLibraryEntry = m_pLibraryEntry;
    if (m_dateLiteral) copy->SetDateLiteral(*m_dateLiteral);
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
