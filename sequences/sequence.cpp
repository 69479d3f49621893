#include "sequences/sequence.h"

#include <memory>

#include "core/clock.h"
#include "core/string_table.h"
#include "document/control_doc.h"
#include "document/document_access.h"
#include "expr/value.h"
#include "sequences/sequence_status.h"
#include "sequences/steps.h"

KV_IMPLEMENT_DYNAMIC(CSequence, CBroadcastable)

namespace {

// "C1041 Internal error.  Document not found."
constexpr int kIdsDocumentNotFound = 8133;
// "%s - Error compiling sequence %s, Line Number %d"
constexpr int kIdsErrorCompiling = 8134;
// "C1042 Internal compiler error"
constexpr int kIdsInternalError = 8135;

// Status records go out at least this often while nothing changes.
constexpr double kStatusInterval = 0.25;

void SetCompileError(std::string* error, const std::string& message, const std::string& name, int line) {
    if (!error) return;
    *error = FormatMessage(LoadStringResource(kIdsErrorCompiling).c_str(), message.c_str(), name.c_str(), line + 1);
}

bool IsBlank(const std::string& text) {
    for (char c : text)
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '\v' && c != '\f') return false;
    return true;
}

} // namespace

CSequence::CSequence() {
    m_Run.running.store(0);
    m_Run.currentLine.store(-1);
    m_Run.debuggable = true;
}

CSequence::~CSequence() { DeleteAllObjects(m_MainSteps); }

void CSequence::UpdateTreeItem() {
    if (m_bNoStatus) return;
}

int CSequence::PrepareFrame(CChannelSpecifier* arguments, double startTime, SRunControl* control, CValue* result,
                            CVariableList* statics, const std::string& name, CSequenceFunction*& frame,
                            std::string* error) {
    CControlDoc* doc = nullptr;
    if (!GetDocument(doc)) {
        if (error) SetErrorTextFromResource(kIdsDocumentNotFound, *error);
        return 0;
    }
    CSequenceFunction* taken = nullptr;
    std::vector<std::string> declared;
    {
        CSingleLock documentLock(&doc->GetConnectionList().GetLock(), true);
        CSingleLock lock(&m_Lock, true);
        if (!m_bCompiled) {
            std::string message;
            int line = 0;
            if (!CompileText(message, line, 0)) {
                SetCompileError(error, message, GetName(), line);
                return 0;
            }
        }
        taken = TakeFrame(m_nStepsGeneration);
        if (!m_bCompiled || taken->m_nStepsGeneration != m_nStepsGeneration) {
            taken->m_pScope = nullptr;
            taken->m_nStepsGeneration = 0;
            if (!CloneObjectArray(m_MainSteps, taken->m_Steps)) {
                GiveBackFrame(taken);
                SetCompileError(error, LoadStringResource(kIdsInternalError), GetName(), -1);
                return 0;
            }
            std::string message;
            for (size_t i = 0; i < taken->m_Steps.size(); ++i) {
                auto* step = dynamic_cast<CStepBase*>(taken->m_Steps[i]);
                if (!step) {
                    message = LoadStringResource(kIdsInternalError);
                } else {
                    step->MatchBlock(&taken->m_Steps, &message, static_cast<int>(i));
                }
                if (!message.empty()) {
                    SetCompileError(error, message, GetName(), step ? step->m_nLine : 0);
                    DeleteAllObjects(taken->m_Steps);
                    GiveBackFrame(taken);
                    return 0;
                }
            }
            taken->m_nStepsGeneration = m_nStepsGeneration;
        }
        taken->m_pScope = nullptr;
        m_bCompiled = 1;
        declared = m_arArguments;
    }
    if (control) control->currentFunction.Set(GetName());
    taken->SetSequence(this);
    taken->SetArguments(arguments, startTime, control, result, statics, name, declared);
    frame = taken;
    return 1;
}

int CSequence::CallSynchronous(const std::string& text, std::string* error, CVariableList* variables, CValue* result,
                               CDocExposer* scope, const std::string& runName) {
    {
        CSingleLock lock(&m_Lock, true);
        if (text != m_strSource) {
            m_strSource = text;
            m_bCompiled = 0;
        }
    }
    if (error) error->clear();
    if (IsBlank(text)) return 0;

    SRunControl control;
    CValue localResult;
    CSequenceFunction* frame = nullptr;
    if (!PrepareFrame(nullptr, GetClockTime(), &control, result ? result : &localResult, &m_Static, runName, frame,
                      error))
        return 0;
    frame->m_pScope = scope;
    if (variables) frame->GetPrivate().CopyFrom(*variables);
    frame->Execute();
    if (frame->m_strError.empty()) return 1;
    if (error) *error = frame->m_strError;
    return 0;
}

int CSequence::CompileAndReport(CChannelSpecifier& reference, CValue& value, std::string& error,
                                const std::string& script, int firstLine) {
    {
        CSingleLock lock(&m_Lock, true);
        if (script != m_strSource) {
            m_strSource = script;
            m_bCompiled = 0;
            std::string message;
            int line = 0;
            if (!CompileText(message, line, firstLine)) {
                error = FormatMessage("Compile error: %s, Line #%d", message.c_str(), line);
                return 0;
            }
            m_bCompiled = 1;
        }
    }
    CSequenceFunction* frame = nullptr;
    if (!CallMember(reference, value, error, frame) || !frame) return 0;
    auto* scope = dynamic_cast<CDocExposer*>(reference.GetContextObject());
    frame->m_pScope = scope ? scope : this;
    frame->Execute();
    if (frame->m_strError.empty()) return 1;
    error = frame->m_strError;
    return 0;
}

int CSequence::CallMember(CChannelSpecifier& reference, CValue& value, std::string& error,
                          CSequenceFunction*& frame) {
    if (reference.GetSegmentIndex() >= 0 &&
        static_cast<size_t>(reference.GetSegmentIndex()) < reference.GetSegmentCount()) {
        // A dotted member after the sequence's name.
        return CExposer::GetMember(reference, value, error);
    }
    if (reference.GetCallFlag()) {
        std::string prepareError;
        auto* caller = static_cast<SRunControl*>(reference.GetCallPointer(0));
        int prepared = 0;
        if (caller) {
            caller->currentFunction.Set(GetName());
            prepared = PrepareFrame(&reference, GetClockTime(), caller, &value, &m_Static, reference.GetFurtherText(),
                                    frame, &prepareError);
        } else {
            prepared = PrepareFrame(&reference, GetClockTime(), nullptr, &value, &m_Static, GetName(), frame,
                                    &prepareError);
        }
        if (!prepareError.empty()) error = prepareError;
        return prepared && prepareError.empty() ? 1 : 0;
    }
    value.SetNumber(m_Run.running.load() ? 0 : -1);
    return 1;
}

void CSequence::SendStatus() {
    CControlDoc* doc = nullptr;
    if (m_bNoStatus || !GetDocument(doc)) return;
    const int32_t running = m_Run.running.load();
    const int32_t state = m_Run.debugState.load();
    const double now = GetClockTime();
    std::unique_ptr<CSequenceStatus> status;
    {
        CSingleLock lock(&m_Lock, true);
        if (running == m_bLastRunning && state == m_nLastDebugState && now - m_dLastStatusTime <= kStatusInterval)
            return;
        m_bLastRunning = running;
        m_nLastDebugState = state;
        m_dLastStatusTime = now;
        status = std::make_unique<CSequenceStatus>();
        status->m_strSequenceName = GetName();
        status->m_bSequenceRunning = running;
        status->m_nSequenceDebugState = state;
    }
    QueueTreeUpdate();
    doc->GetBroadcaster().Send(std::move(status), 0);
}

int ExecuteCodeString(const std::string& text, std::string* error, CDocExposer* scope) {
    CSequence temporary;
    temporary.SetNoStatus(1);
    return temporary.CallSynchronous(text, error, nullptr, nullptr, scope, "");
}
