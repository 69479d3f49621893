#include "components/component_expression.h"

#include "core/name_index.h"
#include "core/string_ops.h"
#include "document/connection_list.h"
#include "document/control_doc.h"
#include "expr/channel_specifier.h"
#include "expr/compiler.h"
#include "expr/evaluator.h"
#include "expr/formula_code.h"
#include "expr/global_constants.h"
#include "expr/value.h"
#include "pages/component.h"
#include "pages/gdi_objects.h"
#include "pages/kv_dc.h"
#include "scripting/extern_function.h"
#include "scripting/script_function_changes.h"
#include "scripting/variable_list.h"
#include "sequences/sequence_list.h"

bool CompileComponentText(CComponent& component, const std::string& text, CFormulaList& compiled,
                          bool placeholders) {
    if (text.empty()) return false;
    if (!compiled.empty()) return true;
    std::string error;
    const int done = placeholders
                         ? CompileFormula(text, compiled, component.m_macroNames, component.m_macroTexts, error)
                         : CompileExpression(text, compiled, error);
    return done && !compiled.empty();
}

namespace {

// The names and constant row of a reference of the form a channel row binds from ("Wave[0]",
// "V.Sum[0]"): the first segment, and the channel's name after it when there is one (else
// empty).
bool NameAndRow(const CFormulaList& compiled, const std::string*& name, const std::string*& member, uint32_t& row) {
    if (compiled.size() != 1 || compiled.front()->GetKind() != kItemReference) return false;
    const std::string* connection = nullptr;
    const std::string* channel = nullptr;
    if (!ChannelRowParts(compiled.front()->GetReference(), connection, channel, row)) return false;
    static const std::string none;
    name = connection ? connection : channel;
    member = connection ? channel : &none;
    return true;
}

bool SameNames(const CComponent& component, const SComponentRowRead& row) {
    const auto* table = component.GetMemberTable();
    return row.memberTable == table && row.memberCount == (table ? table->size() : 0) &&
           row.localNames == component.m_localVariables.GetNameGeneration() &&
           row.scriptFunctions == ScriptFunctionListChanges() &&
           row.constantNames == GetGlobalConstants().GetNameGeneration();
}

void NoteNames(const CComponent& component, SComponentRowRead& row) {
    const auto* table = component.GetMemberTable();
    row.memberTable = table;
    row.memberCount = table ? table->size() : 0;
    row.localNames = component.m_localVariables.GetNameGeneration();
    row.scriptFunctions = ScriptFunctionListChanges();
    row.constantNames = GetGlobalConstants().GetNameGeneration();
    row.namesChanged = CNameIndex::ChangeCount();
    CControlDoc* doc = CControlDoc::Published();
    row.document = doc;
    row.globalNames = doc ? doc->GetConnectionList().GetGlobalVariables().GetNameGeneration() : 0;
}

// Whether nothing that could let a refused name bind changed since it was refused; the
// component's own names are compared by the caller. The component's scope has no count: a
// name refused for it waits for another change.
bool NothingChanged(const SComponentRowRead& row) {
    CControlDoc* doc = CControlDoc::Published();
    return row.namesChanged == CNameIndex::ChangeCount() && row.document == doc &&
           row.globalNames == (doc ? doc->GetConnectionList().GetGlobalVariables().GetNameGeneration() : 0);
}

// Whether GetOuterMember of the component takes the name to the document's global names:
// nothing of the component's own answers it, and no global constant comes first.
bool LeftToDocument(CComponent& component, const std::string& name) {
    if (!component.GetScope().empty() || GetGlobalConstants().HasVariable(name) ||
        component.m_localVariables.HasVariable(name))
        return false;
    if (const auto* table = component.GetMemberTable())
        for (const SExposerMember& member : *table)
            if (member.kind == kMemberChildArray || IsSameName(member.name, name)) return false;
    if (CComponent::IsOwnFunction(name)) return false;
    uint64_t id = 0;
    return !component.FindScriptFunctionId(name, id);
}

// Whether a binding whose row could not be read still holds as far as the names tell (the
// row is then something other than one plain number, for now).
bool StillHolds(const SChannelBinding& binding) {
    CControlDoc* doc = binding.doc;
    return doc && CControlDoc::Published() == doc && doc->GetExternFunctions().IsEmpty() &&
           binding.namesSettledAt == CNameIndex::ChangeCount() &&
           binding.globalsGeneration == doc->GetConnectionList().GetGlobalVariables().GetNameGeneration() &&
           binding.sequences && binding.sequences->GetNameGeneration() == binding.sequencesGeneration;
}

} // namespace

bool ReadComponentRow(CComponent& component, const CFormulaList& compiled, SComponentRowRead& row, double& number,
                      double& time, bool& hasTime) {
    const std::string* name = nullptr;
    const std::string* member = nullptr;
    uint32_t index = 0;
    if (!NameAndRow(compiled, name, member, index)) return false;
    if ((row.bound || row.refused) &&
        !(*name == row.name && *member == row.member && index == row.row && SameNames(component, row))) {
        row.bound = false;
        row.refused = false;
    }
    // The component's scope may change without a count: asked each time.
    if (row.bound && !component.GetScope().empty()) row.bound = false;
    if (!row.bound) {
        if (row.refused && NothingChanged(row)) return false;
        row.name = *name;
        row.member = *member;
        row.row = index;
        NoteNames(component, row);
        row.bound = LeftToDocument(component, row.name) &&
                    BindChannelRow(compiled.front()->GetReference(), row.binding, true);
        row.refused = !row.bound;
        if (!row.bound) return false;
    }
    CChannelReads reads;
    const bool read = row.binding.calculated ? reads.ReadCalculated(row.binding, compiled.front()->GetReference(),
                                                                    row.calculated, number, time, hasTime)
                                             : reads.Read(row.binding, number, time, hasTime);
    reads.End();
    // A binding that no longer holds is made again at the next draw.
    if (!read && !StillHolds(row.binding)) row.bound = false;
    return read;
}

bool EvaluateComponentExpression(CComponent& component, const std::string& text, CFormulaList& compiled,
                                 CValue& result, SComponentRowRead* row) {
    if (!CompileComponentText(component, text, compiled)) return false;
    if (row) {
        double number = 0;
        double time = 0;
        bool hasTime = false;
        if (ReadComponentRow(component, compiled, *row, number, time, hasTime)) {
            // As the channel answers the row: its time, no add count.
            result.SetSingleNumber(number, hasTime ? &time : nullptr);
            result.SetPointerScope(nullptr);
            result.SetAddCount(0);
            return true;
        }
    }
    std::string error;
    SNumberResult number;
    if (EvaluateNumberProgram(compiled, component, number)) {
        result.SetNumber(number.number);
        return true;
    }
    return EvaluateFormula(&compiled, nullptr, result, &component, &error) != 0;
}

double EvaluateComponentNumber(CComponent& component, const std::string& text, CFormulaList& compiled,
                               CValue& scratch, double fallback) {
    return EvaluateComponentExpression(component, text, compiled, scratch) ? scratch.GetNumber() : fallback;
}

void DrawErrorCross(CDC& dc, const CRect& rect) {
    CPen pen(PS_SOLID, 1, 0xFF);
    CPen* previous = dc.SelectObject(&pen);
    dc.MoveTo(rect.left, rect.top);
    dc.LineTo(rect.right, rect.bottom);
    dc.MoveTo(rect.right, rect.top);
    dc.LineTo(rect.left, rect.bottom);
    dc.SelectObject(previous);
}
