#include "core/doc_exposer.h"

#include "core/string_table.h"
#include "document/document_access.h"
#include "expr/channel_specifier.h"
#include "expr/value.h"

namespace {
// "C1041 Internal error.  Document not found."
constexpr int kIdsDocumentNotFound = 8133;
} // namespace

CDocExposer::~CDocExposer() = default;

int CDocExposer::GetOuterMember(CChannelSpecifier& spec, CValue& value, std::string& error) {
    // The whole dotted name is resolved again from its first segment.
    spec.SetSegmentIndex(0);
    CControlDoc* doc = nullptr;
    if (!GetDocument(doc)) {
        SetErrorTextFromResource(kIdsDocumentNotFound, error);
        return 0;
    }
    if (m_strScope.empty()) return DocumentGetGlobalMember(*doc, spec, value, error);

    // The document lock is held only inside the hook; a prepared script function runs
    // after it is released, since the function may take the document lock itself.
    CSequenceFunction* frame = nullptr;
    const int answer = DocumentRunInConnection(*doc, m_strScope, spec, value, error, frame);
    if (answer < 0) return 0; // no such connection: the error text stays as it was
    if (answer == 0) {
        spec.SetSegmentIndex(0);
        return 0;
    }
    if (frame) {
        const std::string frameError = RunPreparedFunction(*frame);
        if (!frameError.empty()) {
            error = frameError;
            return 0;
        }
    }
    spec.SetSegmentIndex(0);
    return 1;
}

int CDocExposer::SetOuterMember(CChannelSpecifier& spec, CValue& value, std::string& error) {
    spec.SetSegmentIndex(0);
    CControlDoc* doc = nullptr;
    if (!GetDocument(doc)) {
        SetErrorTextFromResource(kIdsDocumentNotFound, error);
        return 0;
    }
    // Assignments to unresolved names never reach a connection from here.
    if (!m_strScope.empty()) return 0;
    return DocumentSetGlobalMember(*doc, spec, value, error);
}

int CDocExposer::CallOuterFunction(CChannelSpecifier& spec, CValue& value, std::string& error) {
    return GetOuterMember(spec, value, error);
}

int CDocExposer::AccessOuterVariable(CChannelSpecifier& spec, CValue& value, std::string& error) {
    SetOuterMember(spec, value, error);
    return 1;
}

CDocumentObject::CDocumentObject() = default;
CDocumentObject::~CDocumentObject() = default;
