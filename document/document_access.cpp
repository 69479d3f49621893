#include "document/document_access.h"

#include "core/string_ops.h"
#include "document/connection.h"
#include "document/control_doc.h"
#include "devices/data_acquire.h"
#include "expr/channel_specifier.h"
#include "sequences/sequence_function.h"

bool GetDocument(CControlDoc*& doc) {
    doc = CControlDoc::Published();
    return doc != nullptr;
}

int DocumentGetGlobalMember(CControlDoc& doc, CChannelSpecifier& spec, CValue& value, std::string& error) {
    const int32_t index = spec.GetSegmentIndex();
    std::string first;
    spec.GetNextSegment(first);
    spec.SetSegmentIndex(index);
    // Names under "Device" belong to the acquisition object (device members and the
    // plug-ins' functions); a name it does not serve goes on like any other.
    if (IsSameName(first, "Device") && spec.GetSegmentCount() > static_cast<size_t>(index) + 1) {
        const std::string before = error;
        spec.SetSegmentIndex(index + 1);
        if (doc.GetDataAcquire().GetMember(spec, value, error)) return 1;
        if (error != before) return 0;
        spec.SetSegmentIndex(index);
    }
    // The cloud data service object.
    if (IsSameName(first, "Nubrava") && spec.GetSegmentCount() > static_cast<size_t>(index) + 1) {
        spec.SetSegmentIndex(index + 1);
        return doc.GetNubravaObject().GetMember(spec, value, error);
    }
    // The root of the name space: global variables, then the connections.
    return doc.GetConnectionList().GetMember(spec, value, error);
}

int DocumentSetGlobalMember(CControlDoc& doc, CChannelSpecifier& spec, CValue& value, std::string& error) {
    return doc.GetConnectionList().SetMember(spec, value, error);
}

int DocumentRunInConnection(CControlDoc& doc, const std::string& connection, CChannelSpecifier& spec,
                            CValue& value, std::string& error, CSequenceFunction*& frame) {
    frame = nullptr;
    CConnectionList& list = doc.GetConnectionList();
    CSingleLock lock(&list.GetLock(), true);
    CConnection* found = nullptr;
    if (!list.FindConnection(connection, found)) return -1;
    return found->RunFunction(spec, value, &error, frame);
}

std::string RunPreparedFunction(CSequenceFunction& frame) {
    std::string error;
    frame.Execute(&error);
    return error;
}
