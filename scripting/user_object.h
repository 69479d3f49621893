#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "core/doc_exposer.h"
#include "scripting/user_thread.h"
#include "scripting/variable_list.h"

namespace Json {
class Value;
}

// An object of a script class, and the class object itself; also the base of the
// program's objects that scripts treat as such (the built-in classes, devices, comm
// ports). User objects are never stored in the document: Serialize writes nothing.
//
// A class object keeps the text of its class block (from the "class" line through
// "endclass"), declares the class's member variables with their initial values in its
// own members, defines the member functions as its script functions, and links to its
// base class object. An instance keeps no text: it holds copies of the member variables
// of its class and of every base class, and links to its class object, through which
// it reaches the member functions. A member function always runs with the instance as
// its owner, whichever class of the chain defines it, so its names reach the instance's
// members first.
//
// Objects are reached through the object registry, which pins them for every call; links
// between objects are registry ids, never pointers. The members are a variable table with
// its own locking; the class text, the local threads and the link have locks or atomics
// of their own. No lock of the object is held while script code runs.
class CUserObject : public CDocExposer {
    KV_DECLARE_DYNAMIC(CUserObject)

public:
    CUserObject();
    // Stops the local threads, runs the "OnDestroy" chain for an instance, and leaves
    // the class table and the object-class map.
    ~CUserObject() override;

    void Serialize(CArchive& ar) override;
    // Released by the registry: the local threads are told to stop (not awaited: this
    // runs under the registry's lock, and a running thread pins the object until it ends).
    void Shutdown() override;

    // --- The member protocol --------------------------------------------------------

    // Reads or calls the name at the specifier's segment: "this", the local-thread
    // members, "ToJson" and "FromJson"; a member function (of this object, or through
    // the class link of its class and base classes); a registered member; a member
    // variable. 0 without a text when the object has no such member.
    int GetMember(CChannelSpecifier& spec, CValue& value, std::string& error) override;
    // Assignment: the member variables, then the registered members.
    int SetMember(CChannelSpecifier& spec, CValue& value, std::string& error) override;
    // A name that code running on this object does not resolve as a member: registered
    // members, member variables and GetMember, then the class object's outer lookup, and
    // last the document.
    int GetOuterMember(CChannelSpecifier& spec, CValue& value, std::string& error) override;
    // An assignment that code running on this object does not resolve: registered members,
    // member variables, then the internal commands ("declarelocal", "setscriptandcompile",
    // "copyuserobjectto", ...), and last the document's global assignment.
    int SetOuterMember(CChannelSpecifier& spec, CValue& value, std::string& error) override;

    // Declares a persistent member (a text member when the value holds texts) and assigns
    // the value to it. The constructors of the built-in classes declare their members so.
    virtual void DeclareAndSetMember(const std::string& name, CValue& value);

    // --- Classes ------------------------------------------------------------------------

    // Parses the class text: the header (and its base class), the member functions and
    // the member variables with their initial values. The first error ends the parse and
    // comes back in the error text (emptied first); what was defined before it stays.
    virtual void SetScriptAndCompile(std::string& error);
    // Runs this class object's "OnCreate" function (when it has one) for the instance;
    // errors are ignored.
    void RunOnCreate(CUserObject& instance);
    // Runs this class object's "OnDestroy" function for the instance, then those of the
    // base classes, most derived first; errors are ignored.
    void RunOnDestroy(CUserObject& instance);

    // The class text (empty on instances).
    std::string GetClassText() const;
    // On an instance, the id of its class object; on a class object, the id of its base
    // class object; 0 for none.
    uint64_t GetClassLink() const { return m_nClassLink.load(std::memory_order_acquire); }

    CVariableList& GetMembers() { return m_members; }

    // --- JSON -------------------------------------------------------------------------

    // The object as a JSON object: "_ClassName" (the class object's name) and one entry per
    // persistent member variable. An object without a class object writes nothing.
    void ToJsonObject(Json::Value& json);
    // Declares and sets one persistent member variable per member of the JSON object.
    void FromJsonObject(const Json::Value& json);
    // "ToJson": the compact text, or the styled one.
    std::string ToJsonText(bool styled);
    // "FromJson": the members from a JSON text; false with "Failed to parse JSON String"
    // (nothing changed) when the text is no JSON.
    bool FromJsonText(const std::string& text, std::string& error);

    // --- Editor support ---------------------------------------------------------------

    void GetVariableNames(const std::string& prefix, std::vector<std::string>& list) override;
    void GetFunctionNames(const std::string& prefix, std::vector<std::string>& list) override;
    int GetMemberHelp(CChannelSpecifier& spec, std::string& text) override;

private:
    // The built-in members of GetMember; -1 when the name is none of them.
    int GetBuiltInMember(const std::string& name, CChannelSpecifier& spec, CValue& value, std::string& error);
    // A member function of this object or its class chain, run with the instance as owner.
    int CallMemberFunction(const std::string& name, CChannelSpecifier& spec, CValue& value, std::string& error,
                           CUserObject& instance);
    // "copyuserobjectto": copies this class (members, then its bases', then the
    // "OnCreate" chain) into the object of the id the value holds.
    int CopyClassTo(CValue& value, std::string& error);
    void CopyClassInto(CUserObject& target);
    // Sends an internal command with the instance as owner to the object of the id.
    static void SendEvent(uint64_t id, const char* command, CUserObject& instance);
    // Runs the named function of this class object (if it has one) with the instance as
    // owner; errors are ignored.
    void RunEventFunction(const char* key, CUserObject& instance);
    // Whether linking `from` to `to` would lead back to `from` along the class links.
    static bool WouldLinkBack(uint64_t from, uint64_t to);

    CVariableList m_members;
    CUserThreadList m_threads;     // the local threads, with their own lock
    mutable std::mutex m_textLock; // the class text
    std::string m_strClassText;
    std::atomic<uint64_t> m_nClassLink{0};
    std::atomic<bool> m_bDestroying{false}; // set when the destructor starts
};
