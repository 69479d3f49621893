#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "core/exposer.h"

class CSequence;
struct SNumberCall;
struct SRunControl;

// One script function that a user defined on an object: its name (the object's name,
// the member "MyName"), its script text ("Script") and the line number its text starts
// at in the editor ("StartLineNum"). The owning object keeps it in the object registry
// and in its children table under the lower-case name.
//
// A call runs on the caller's thread through a sequence of its own, which compiles the
// script only when it changed and never sends status records.
class CUserFunction : public CExposer {
    KV_DECLARE_SERIAL(CUserFunction)

public:
    CUserFunction();
    CUserFunction(const std::string& name, const std::string& script, int32_t startLine);
    ~CUserFunction() override;

    // A read or call of the function's name: the script runs as a function with the
    // reference's arguments (compiled again only when it changed); 1 with the value of
    // "return" in value, 0 with the compile or run error in error.
    int GetMember(CChannelSpecifier& spec, CValue& value, std::string& error) override;
    // The call of a frame that stamped the reference with its run control and its run's
    // name (CSequence::CallCompiled): as GetMember, without a lock while the script is the
    // one compiled last.
    int CallFromFrame(CChannelSpecifier& spec, CValue& value, std::string& error, SRunControl* caller,
                      const std::string& callerName);
    // CallFromFrame for a number (see SNumberCall).
    int CallForNumber(CChannelSpecifier& spec, CValue& value, std::string& error, SRunControl* caller,
                      const std::string& callerName, SNumberCall& call);
    // The script or the start line may have changed.
    void OnMemberChanged() override;
    // Version 2, the name, the script, the start line (from version 2; 0 before).
    void Serialize(CArchive& ar) override;
    // The name, which the sequence that runs the script takes as well.
    void SetName(const std::string& name) override;

    const std::string& GetScript() const { return m_strScript; }
    int32_t GetStartLine() const { return m_nStartLine; }
    // The sequence that compiles and runs the script (tests look at its compilations).
    const CSequence& GetSequence() const { return *m_pSequence; }

private:
    void RegisterMembers();

    // Compiles and runs the script; sends no status records.
    std::unique_ptr<CSequence> m_pSequence;
    std::string m_strScript;
    int32_t m_nStartLine = 0;
    // Changes whenever the script or the start line may have changed (never 0).
    std::atomic<uint64_t> m_nScriptGeneration;
};
