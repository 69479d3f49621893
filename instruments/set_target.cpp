/*
 * Reads and writes the number behind a channel specifier, and turns numbers into shown states and
 * pixel sizes. The three name functions run alike: get the document, set the specifier back to
 * segment 0, then resolve it. When one of these steps fails they return false, and a read leaves
 * `number` as the caller passed it.
 */
#include "instruments/set_target.h"

#include <string>

#include "document/control_doc.h"
#include "document/document_access.h"
#include "expr/channel_specifier.h"
#include "expr/function_families.h"
#include "expr/value.h"
#include "pages/component.h"

bool ReadSetTarget(CComponent& component, CChannelSpecifier& target, double& number) {
    CControlDoc* doc = nullptr;
    if (!GetDocument(doc)) return false;
    CValue value;
    std::string error;
    target.SetSegmentIndex(0);
    if (!component.GetOuterMember(target, value, error)) return false;
    number = value.GetNumber();
    return true;
}

bool ReadGlobalSetTarget(CChannelSpecifier& target, double& number) {
    CControlDoc* doc = nullptr;
    if (!GetDocument(doc)) return false;
    CValue value;
    std::string error;
    target.SetSegmentIndex(0);
    if (!doc->GetConnectionList().GetOuterMember(target, value, error)) return false;
    number = value.GetNumber();
    return true;
}

bool WriteSetTarget(CComponent& component, CChannelSpecifier& target, double number) {
    CControlDoc* doc = nullptr;
    if (!GetDocument(doc)) return false;
    CValue value;
    value.SetNumber(number);
    std::string error;
    target.SetSegmentIndex(0);
    return component.SetOuterMember(target, value, error) != 0;
}

bool ShownState(double number) { return TruncateToInt32(number) != 0; }

int32_t ScaledSize(double pixels, double scale) { return TruncateToInt32(pixels * scale); }

// Only a granted write stamps the time, so refused calls do not lengthen the wait. With an
// interval of 2 and the last write at 10, 11.9 is refused and 12 passes.
bool SSetPointFollow::TakeWrite(double now, double updateRate) {
    if (updateRate > 0 && now < lastWrite + updateRate) return false;
    lastWrite = now;
    return true;
}
