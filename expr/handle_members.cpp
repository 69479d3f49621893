#include "expr/handle_members.h"

#include "core/object_registry.h"
#include "core/string_table.h"
#include "expr/channel_specifier.h"
#include "expr/value.h"

namespace {
// "Invalid object reference"
constexpr int kIdsInvalidObjectReference = 61058;
// "Can't pull data from multiple objects if the data contains multiple rows."
constexpr int kIdsMultipleRows = 61065;
// "Can't pull data from multiple objects if the data has different dimensions"
constexpr int kIdsDifferentDimensions = 61066;

// The compiler keeps the "." that marks a member of the value before it in the member's
// segment, while objects know their members without it: for the length of the access the
// segment at the cursor is the bare name, and the written form comes back afterwards,
// since a compiled reference is read again at every evaluation.
class CBareMemberSegment {
public:
    explicit CBareMemberSegment(CChannelSpecifier& reference) : m_reference(reference) {
        const int32_t index = reference.GetSegmentIndex();
        reference.GetNextSegment(m_written);
        reference.SetSegmentIndex(index);
        if (index < 0 || m_written.empty() || m_written[0] != '.') return;
        m_index = static_cast<size_t>(index);
        m_stripped = reference.SetSegmentAt(m_index, m_written.substr(1));
    }
    ~CBareMemberSegment() {
        if (m_stripped) m_reference.SetSegmentAt(m_index, m_written);
    }
    CBareMemberSegment(const CBareMemberSegment&) = delete;
    CBareMemberSegment& operator=(const CBareMemberSegment&) = delete;

private:
    CChannelSpecifier& m_reference;
    std::string m_written;
    size_t m_index = 0;
    bool m_stripped = false;
};

uint64_t IdAt(const CValue& handles, uint32_t row) {
    if (handles.IsString()) return 0;
    double number = 0;
    if (!handles.GetNumberAt(number, row, 0, 0)) return 0;
    return ValueNumberToId(number);
}
} // namespace

int GetMembersThroughHandles(CValue& handles, CChannelSpecifier& reference, CValue& result,
                             std::string& error) {
    const CBareMemberSegment bare(reference);
    if (handles.IsSingleValue()) return CObjectRegistry::GetValue(IdAt(handles, 0), reference, result, error);
    if (handles.GetNumCols() != 1 || handles.GetDepth() != 1)
        return SetErrorTextFromResource(kIdsInvalidObjectReference, error);

    // Rows in stored order; every object resolves the same member path.
    handles.Unroll();
    result.Clear();
    const uint32_t rows = handles.GetNumRows();
    const int32_t segment = reference.GetSegmentIndex();
    for (uint32_t row = 0; row < rows; ++row) {
        CValue answer;
        const int ok = CObjectRegistry::GetValue(IdAt(handles, row), reference, answer, error);
        reference.SetSegmentIndex(segment);
        if (!ok) return 0;
        if (answer.GetNumRows() != 1) return SetErrorTextFromResource(kIdsMultipleRows, error);
        if (row == 0) {
            result.Copy(answer);
            continue;
        }
        if (answer.GetNumCols() != result.GetNumCols() || answer.GetDepth() != result.GetDepth())
            return SetErrorTextFromResource(kIdsDifferentDimensions, error);
        result.AppendAlong(answer, 0);
    }
    return 1;
}
