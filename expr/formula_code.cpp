#include "expr/formula_code.h"

#include <memory>

#include "expr/user_functions.h"
#include "platform/archive.h"

KV_IMPLEMENT_SERIAL(CFormulaCode, CObject, VERSIONABLE_SCHEMA | 1)

CFormulaCode::CFormulaCode() = default;

// Members go in reverse order: the evaluator's state, the rare parts (constant and
// date-literal text), then the reference with its sub-lists.
CFormulaCode::~CFormulaCode() = default;

CFormulaCode::SRare& CFormulaCode::Rare() const {
    if (!m_rare) m_rare = std::make_unique<SRare>();
    return *m_rare;
}

CValue& CFormulaCode::GetConstant() {
    SRare& rare = Rare();
    if (!rare.constant) {
        rare.constant = std::make_unique<CValue>();
        if (m_bPlainNumber) rare.constant->SetNumber(m_number);
    }
    m_bPlainNumber = false; // the value may change from here on
    return *rare.constant;
}

const CValue& CFormulaCode::GetConstant() const {
    static const CValue* const empty = new CValue; // lives until exit, like the tables
    if (m_rare && m_rare->constant) return *m_rare->constant;
    if (!m_bPlainNumber) return *empty;
    SRare& rare = Rare();
    rare.constant = std::make_unique<CValue>();
    rare.constant->SetNumber(m_number);
    return *rare.constant;
}

void CFormulaCode::SetNumberConstant(double number) {
    if (m_rare) m_rare->constant.reset();
    m_number = number;
    m_bPlainNumber = true;
}

void CFormulaCode::SetLibraryFunction(uint32_t index, UserFunctionEntry entry) {
    m_nLibraryIndex = index;
    if (entry || m_rare) Rare().libraryEntry = entry;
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
    return IsDateLiteral() ? *m_rare->dateLiteral : empty;
}

bool CFormulaCode::GetPlainNumber(double& number) const {
    if (m_nKind != kItemConstant || IsDateLiteral()) return false;
    if (m_bPlainNumber) {
        number = m_number;
        return true;
    }
    if (!m_rare || !m_rare->constant) return false;
    const CValue& value = *m_rare->constant;
    if (!value.IsSingleValue() || value.IsString() || value.HasHandles() || value.HasTimes() ||
        value.GetKind() != 0 || value.Numbers().empty())
        return false;
    number = value.Numbers()[0];
    return true;
}

void CFormulaCode::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        // An item without a constant or reference stores the forms of empty ones; storing
        // makes neither.
        if (m_rare && m_rare->constant) {
            m_rare->constant->Serialize(ar);
        } else {
            CValue constant;
            if (m_bPlainNumber) constant.SetNumber(m_number);
            constant.Serialize(ar);
        }
        ar << m_nKind << m_nCode << m_nLibraryIndex << uint32_t{0};
        if (m_reference) {
            m_reference->Serialize(ar);
        } else {
            CChannelSpecifier reference;
            reference.Serialize(ar);
        }
        return;
    }
    GetConstant().Serialize(ar);
    uint32_t kind = 0, code = 0, storedEntry = 0;
    ar >> kind >> code >> m_nLibraryIndex >> storedEntry;
    GetReference().Serialize(ar);
    m_nKind = kind;
    m_nCode = code;
    // The stored word is an address of whichever program wrote it: never called.
    if (m_rare) m_rare->libraryEntry = nullptr;
    if (m_nKind == kItemLibraryFunction) GetLibraryEntry();
}

UserFunctionEntry CFormulaCode::GetLibraryEntry() {
    const UserFunctionEntry kept = m_rare ? m_rare->libraryEntry : nullptr;
    if (m_nKind != kItemLibraryFunction || kept) return kept;
    UserFunctionEntry entry = nullptr;
    const int32_t index = LookupUserFunction(GetReference().GetBaseText(), &entry);
    if (index < 0) return nullptr;
    SetLibraryFunction(static_cast<uint32_t>(index), entry);
    return entry;
}

CFormulaCode* CFormulaCode::Clone() const {
    auto copy = std::make_unique<CFormulaCode>();
    copy->m_nKind = m_nKind;
    copy->m_nCode = m_nCode;
    if (m_bPlainNumber) copy->SetNumberConstant(m_number);
    else if (m_rare && m_rare->constant) copy->GetConstant().Copy(*m_rare->constant);
    if (m_reference) copy->GetReference().Copy(*m_reference);
    copy->SetLibraryFunction(m_nLibraryIndex, m_rare ? m_rare->libraryEntry : nullptr);
    if (IsDateLiteral()) copy->SetDateLiteral(*m_rare->dateLiteral);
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
