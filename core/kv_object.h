#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/object.h"

class CArchive;
class CChannelSpecifier;
class CValue;
class CkvObject;

// A traffic listener of a comm port: the text, its direction (1 received byte, 0 sent
// text, 2 mark) and the owner given when it was added.
using CommListener = void (*)(const std::string& text, int direction, CkvObject* owner);

// The typed arguments of a numbered notification; each code reads the fields it names
// and leaves the others alone.
struct SNotifyArgs {
    int64_t number = 0;            // count, end byte, time-out, flag word, code
    std::string text;              // a text handed over by value (written text, pattern)
    std::string* outText = nullptr;
    double* outNumber = nullptr;
    CommListener listener = nullptr;
    CkvObject* object = nullptr;   // listener owner, or the object of code 1013
    CArchive* archive = nullptr;
};

// The root of the system's own object model. It carries the object's name and the
// words the object registry keeps on every registered object, and declares the
// family of operations through which any object is read, written and called by
// member name. Here every member request answers "not handled" (0); exposers
// implement them.
class CkvObject : public CObject {
    KV_DECLARE_DYNAMIC(CkvObject)

public:
    CkvObject() = default;
    ~CkvObject() override;
    CkvObject(const CkvObject&) = delete;
    CkvObject& operator=(const CkvObject&) = delete;

    // Writes and reads nothing: every serialisable subclass archives its own fields.
    void Serialize(CArchive& ar) override;

    // Native road: member access by name for the system's own code (no access checks).
    virtual int SetMemberText(const std::string& name, const std::string& text);
    virtual int SetMemberNumber(const std::string& name, double number);
    virtual int GetMemberText(const std::string& name, std::string& text);
    virtual int GetMemberNumber(const std::string& name, double& number);

    // Script road: assignment, and read or call, through a specifier.
    virtual int SetValue(CChannelSpecifier& spec, CValue& value, std::string& error);
    // which == 1: variables; any other: functions.
    virtual void GetMemberNames(const std::string& prefix, int which, std::vector<std::string>& list);
    virtual int GetValue(CChannelSpecifier& spec, CValue& value, std::string& error);
    virtual void GetVariableNames(const std::string& prefix, std::vector<std::string>& list);
    virtual void GetFunctionNames(const std::string& prefix, std::vector<std::string>& list);
    virtual int GetMemberHelp(CChannelSpecifier& spec, std::string& text);

    // What the expression evaluator calls for names neither the object nor its members resolve.
    virtual int CallOuterFunction(CChannelSpecifier& spec, CValue& value, std::string& error);
    virtual int AccessOuterVariable(CChannelSpecifier& spec, CValue& value, std::string& error);

    virtual void SetName(const std::string& name);
    virtual std::string GetName() const;

    // A numbered notification delivered through the registry (comm ports answer it).
    virtual int Notify(int code, SNotifyArgs& args);

    // Called by the registry once, when the object is released, before it is queued
    // for deletion. A class that owns threads or ports stops them here (with a bounded wait).
    virtual void Shutdown();

    // The registry's words. Only the registry writes them. The two counts are atomic, so
    // that the registry can read them and drop a pin without its lock.
    int32_t GetDestroyOnGuiThread() const { return m_bDestroyOnGuiThread; }
    int32_t GetReferenceCount() const { return m_nReferenceCount.load(std::memory_order_acquire); }
    uint64_t GetId() const { return m_nId; }
    int32_t GetUseCount() const { return m_nUseCount.load(std::memory_order_acquire); }

protected:
    // Set in the constructor of classes that may only be destroyed on the GUI thread.
    int32_t m_bDestroyOnGuiThread = 0;

private:
    friend class CObjectRegistry;

    // Ordered to pack with the protected word above.
    std::atomic<int32_t> m_nReferenceCount{0};
    uint64_t m_nId = 0;
    std::atomic<int32_t> m_nUseCount{0};

protected:
    // CExposer's changed flag (CExposer::MarkChanged): here it fills the room after the
    // use count instead of adding a word to every exposer.
    std::atomic<int32_t> m_nChanged{0};

private:
    std::string m_strName;
};
