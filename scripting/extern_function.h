#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/exposer.h"

class CChannelSpecifier;
class CControlDoc;
class CValue;
struct _ffi_type;

// Functions of outside libraries that scripts declare at run time with a C prototype
// ("long Add(long, long)") and then call by a global name of their choosing. A call
// converts the script's arguments into native values, calls the function through libffi
// and turns its result into one number; array arguments are passed by pointer from a
// script variable ("@name") and written back into it after the call.
//
// Errors: every operation answers true (1) or false (0) with a message in the caller's
// error text.
//
// Threads: the document keeps its declared functions in a CExternFunctionList under the
// document lock; calls run while that lock is held, so outside functions run one at a
// time. A CExternFunction has no lock: after Declare its fields are only read.

// One native type of a prototype.
struct ExternType {
    // 1 void, 2 ubyte, 3 byte, 4 uword, 5 word, 6 ulong, 7 long, 8 float, 9 double, 10 string.
    int32_t kind = 0;
    // libffi's descriptor for the call (a pointer for arrays).
    _ffi_type* type = nullptr;
    // 0 for a scalar; above 0 for an array of that many elements passed by pointer.
    int32_t count = 0;
};

class CExternFunction : public CExposer {
public:
    static constexpr size_t kMaxArguments = 20;

    CExternFunction() = default;
    ~CExternFunction() override;

    // Loads the library, parses the prototype and binds the function. The tip is the
    // call tip, or the prototype when it is empty; a call type of "stdcall" (any case)
    // selects the standard-call convention, any other text the C one.
    bool Declare(const std::string& library, const std::string& prototype, const std::string& scriptName,
                 const std::string& callType, const std::string& tip, std::string& error);
    // One type of a prototype: a return type, or an argument with an optional "[count]".
    bool ParseType(const std::string& text, ExternType& type, std::string& error, bool isArgument);

    // Declared functions are top-level global names: the script name for an empty
    // prefix, nothing for any other.
    void GetFunctionNames(const std::string& prefix, std::vector<std::string>& list) override;
    // Reads the specifier's next segment: the tip and 1 when it is the script name, else
    // the segment index steps back and the answer is 0.
    int GetMemberHelp(CChannelSpecifier& spec, std::string& text) override;
    // The call, when the specifier's next segment is the script name; otherwise the
    // segment index steps back and the answer is 0 with the error text untouched.
    int GetMember(CChannelSpecifier& spec, CValue& value, std::string& error) override;

    const std::string& GetScriptName() const { return m_strScriptName; }
    const std::string& GetLibraryName() const { return m_strLibrary; }
    const std::string& GetTip() const { return m_strTip; }

private:
    ExternType m_return;
    std::vector<ExternType> m_arguments;
    bool m_bStdCall = false;
    std::string m_strLibrary;
    std::string m_strScriptName;
    std::string m_strTip;
    // Libraries stay loaded for the life of the process: the handle is never closed.
    void* m_hLibrary = nullptr;
    void* m_pFunction = nullptr;
};

// The document's declared functions, in declaration order. Every member but IsEmpty is
// called with the document lock held.
class CExternFunctionList {
public:
    // Whether any function is declared; read without the lock, so that resolving a name
    // takes no lock while none is.
    bool IsEmpty() const { return m_nCount.load(std::memory_order_acquire) == 0; }
    const std::vector<std::unique_ptr<CExternFunction>>& Functions() const { return m_functions; }
    // Deletes the first function whose script name equals the name exactly (case counts).
    void Remove(const std::string& scriptName);
    void Append(std::unique_ptr<CExternFunction> function);
    void Clear();

private:
    std::vector<std::unique_ptr<CExternFunction>> m_functions;
    std::atomic<size_t> m_nCount{0};
};

// "extern(library, prototype, script name, call type, [tip])": declares a function, or
// replaces the one of that exact script name. Refused in safe mode.
int DeclareExternFunction(CControlDoc& doc, CChannelSpecifier& spec, std::string& error);

// Offers the reference to the declared functions in declaration order, under the
// document lock. 1 when one served it, 0 when one failed (error set), -1 when none
// took it (the specifier's position unchanged).
int CallExternFunction(CControlDoc& doc, CChannelSpecifier& spec, CValue& value, std::string& error);
