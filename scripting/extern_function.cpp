#include "scripting/extern_function.h"

#include <dlfcn.h>
#include <ffi.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "core/number_format.h"
#include "core/section_lock.h"
#include "core/string_ops.h"
#include "core/string_table.h"
#include "document/control_doc.h"
#include "document/document_state.h"
#include "expr/channel_specifier.h"
#include "expr/value.h"
#include "platform/install_folder.h"

namespace {

// "Function / Object not available when in safe mode."
constexpr int kIdsSafeMode = 61095;

const char kInvalidPrototype[] = "Invalid prototype.";
const char kPointerReturn[] = "Pointer not allowed as a return type.";
const char kInvalidArraySize[] = "Invalid array size specified in declaration.";
const char kMissingBracket[] = "Missing ] in declaration.";
const char kVoidArgument[] = "Void cannot be an argument, only a return value.";
const char kInvalidArgument[] = "Invalid argument specified.";
const char kInvalidParameterCount[] = "Invalid number of parameters.";
const char kPointerExpected[] = "Pointer expected";
const char kUnknownCallError[] = "Unknown error in external DLL call.";

enum EExternKind : int32_t {
    kVoid = 1,
    kUByte = 2,
    kByte = 3,
    kUWord = 4,
    kWord = 5,
    kULong = 6,
    kLong = 7,
    kFloat = 8,
    kDouble = 9,
    kString = 10,
};

struct STypeName {
    const char* name;
    int32_t kind;
    ffi_type* type;
};

// "void" is not here: it is a return type only and parsed on its own.
const STypeName kTypeNames[] = {
    {"ubyte", kUByte, &ffi_type_uint8},
    {"uchar", kUByte, &ffi_type_uint8},
    {"byte", kByte, &ffi_type_sint8},
    {"char", kByte, &ffi_type_sint8},
    {"uword", kUWord, &ffi_type_uint16},
    {"unsigned short", kUWord, &ffi_type_uint16},
    {"ushort", kUWord, &ffi_type_uint16},
    {"word", kWord, &ffi_type_sint16},
    {"short", kWord, &ffi_type_sint16},
    // "long" and "dword" keep their 32-bit width on every target.
    {"ulong", kULong, &ffi_type_uint32},
    {"unsigned long", kULong, &ffi_type_uint32},
    {"long", kLong, &ffi_type_sint32},
    {"dword", kLong, &ffi_type_sint32},
    {"float", kFloat, &ffi_type_float},
    {"double", kDouble, &ffi_type_double},
    {"string", kString, &ffi_type_pointer},
};

// The bytes one element of the kind takes in an argument buffer.
size_t NativeWidth(int32_t kind) {
    switch (kind) {
    case kUByte:
    case kByte:
    case kString:
        return 1;
    case kUWord:
    case kWord:
        return 2;
    case kULong:
    case kLong:
    case kFloat:
        return 4;
    case kDouble:
        return 8;
    default:
        return 0;
    }
}

bool Fail(const std::string& message, std::string& error) {
    error = message;
    return false;
}

std::string TrimBlanks(const std::string& text) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The number truncated toward zero to 64 bits; anything outside that range (the missing
// value 1e308 among it) is 0. Narrower widths keep the low bits, so values wrap.
uint64_t ToInteger(double number) {
    if (!(number >= -0x1p63 && number < 0x1p63)) return 0;
    return static_cast<uint64_t>(static_cast<int64_t>(number));
}

template <class T> void Store(T native, void* to) { std::memcpy(to, &native, sizeof native); }
template <class T> double Load(const void* from) {
    T native;
    std::memcpy(&native, from, sizeof native);
    return static_cast<double>(native);
}

// Writes the number as one native element of the kind.
void StoreNative(int32_t kind, double number, void* to) {
    const uint64_t integer = ToInteger(number);
    switch (kind) {
    case kUByte:
    case kByte: return Store(static_cast<uint8_t>(integer), to);
    case kUWord:
    case kWord: return Store(static_cast<uint16_t>(integer), to);
    case kULong:
    case kLong: return Store(static_cast<uint32_t>(integer), to);
    case kFloat: return Store(static_cast<float>(number), to);
    case kDouble: return Store(number, to);
    default: return;
    }
}

// One native element of the kind as a number; signed kinds are sign-extended.
double LoadNative(int32_t kind, const void* from) {
    switch (kind) {
    case kUByte: return Load<uint8_t>(from);
    case kByte: return Load<int8_t>(from);
    case kUWord: return Load<uint16_t>(from);
    case kWord: return Load<int16_t>(from);
    case kULong: return Load<uint32_t>(from);
    case kLong: return Load<int32_t>(from);
    case kFloat: return Load<float>(from);
    case kDouble: return Load<double>(from);
    default: return 0;
    }
}

// libffi returns integral results narrower than a word as a whole word.
double LoadResult(int32_t kind, const void* storage) {
    if (kind >= kUByte && kind <= kLong) {
        ffi_arg word;
        std::memcpy(&word, storage, sizeof word);
        const auto low = static_cast<uint64_t>(word);
        switch (kind) {
        case kUByte: return static_cast<uint8_t>(low);
        case kByte: return static_cast<int8_t>(low);
        case kUWord: return static_cast<uint16_t>(low);
        case kWord: return static_cast<int16_t>(low);
        case kULong: return static_cast<uint32_t>(low);
        default: return static_cast<int32_t>(low);
        }
    }
    if (kind == kFloat || kind == kDouble) return LoadNative(kind, storage);
    return 0; // void and string
}

// A bare name is looked for in the installation folder first, then through the system's
// search; a name with a path goes to the loader as written.
void* OpenLibrary(const std::string& name) {
    if (name.find('/') == std::string::npos) {
        const std::string folder = GetInstallationFolder();
        if (!folder.empty())
            if (void* handle = ::dlopen((folder + name).c_str(), RTLD_NOW | RTLD_LOCAL)) return handle;
    }
    void* handle = ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    // Frees the calling thread's error record, which would otherwise live until the thread ends.
    ::dlerror();
    return handle;
}

ffi_abi CallingConvention(bool stdCall) {
#if defined(__i386__) && !defined(_WIN32)
    return stdCall ? FFI_STDCALL : FFI_SYSV;
#else
    // One C convention on this target: "stdcall" takes it too.
    (void)stdCall;
    return FFI_DEFAULT_ABI;
#endif
}

// The scope an array argument's variable is read in and written back through: the
// object the call stands in, else the document's global names. An exception in the
// object's own road makes the document's try again.
int ReadOrAssignReferenced(CChannelSpecifier& call, const std::string& name, CValue& value, std::string& error,
                           bool assign) {
    CChannelSpecifier target;
    target.Reset();
    target.SetText(name);
    if (auto* scope = dynamic_cast<CDocExposer*>(call.GetContextObject())) {
        try {
            return assign ? scope->SetOuterMember(target, value, error) : scope->GetOuterMember(target, value, error);
        } catch (...) {
            target.SetSegmentIndex(0);
        }
    }
    CDocExposer global;
    return assign ? global.SetOuterMember(target, value, error) : global.GetOuterMember(target, value, error);
}

} // namespace

// --- CExternFunction ---------------------------------------------------------------------

CExternFunction::~CExternFunction() = default;

bool CExternFunction::ParseType(const std::string& text, ExternType& type, std::string& error, bool isArgument) {
    type.kind = 0;
    type.count = 0;
    std::string name = text;
    const size_t open = text.find('[');
    if (open != std::string::npos) {
        if (!isArgument) return Fail(kPointerReturn, error);
        const std::string brackets = text.substr(open);
        name = text.substr(0, open);
        if (brackets.size() < 3) return Fail(kInvalidArraySize, error);
        const size_t close = brackets.find(']');
        if (close == std::string::npos) return Fail(kMissingBracket, error);
        type.count = TextToInt(brackets.substr(1, close - 1));
        // A negative count would size a buffer from a negative number.
        if (type.count < 0) return Fail(kInvalidArraySize, error);
    }
    name = TrimBlanks(name);
    if (IsSameName(name, "void")) {
        if (isArgument) return Fail(kVoidArgument, error);
        type.kind = kVoid;
        type.type = &ffi_type_void;
        return true;
    }
    for (const STypeName& entry : kTypeNames) {
        if (!IsSameName(name, entry.name)) continue;
        type.kind = entry.kind;
        type.type = type.count > 0 ? &ffi_type_pointer : entry.type;
        return true;
    }
    return Fail(kInvalidArgument, error);
}

bool CExternFunction::Declare(const std::string& library, const std::string& prototype,
                              const std::string& scriptName, const std::string& callType, const std::string& tip,
                              std::string& error) {
    m_strLibrary = library;
    m_strScriptName = scriptName;
    m_strTip = tip.empty() ? prototype : tip;

    m_hLibrary = OpenLibrary(library);
    if (!m_hLibrary) return Fail("Unable to load DLL: " + library, error);

    // The return type is the first word, so two-word types serve as arguments only.
    if (!ParseType(ExtractField(prototype, 0, " "), m_return, error, false)) return false;

    const size_t blank = prototype.find(' ');
    if (blank == std::string::npos) return Fail(kInvalidPrototype, error);
    const size_t start = prototype.find_first_not_of(' ', blank);
    const std::string rest = start == std::string::npos ? std::string() : prototype.substr(start);

    // The name as written: blanks before "(" belong to it.
    const std::string function = rest.substr(0, rest.find('('));
    ::dlerror();
    m_pFunction = ::dlsym(m_hLibrary, function.c_str());
    ::dlerror();
    if (!m_pFunction)
        return Fail("Unable to find function " + function + " in DLL " + library + ".", error);

    // The arguments end at the first empty entry.
    const std::string list = ExtractField(ExtractField(rest, 1, "("), 0, ")");
    m_arguments.clear();
    for (int i = 0;; ++i) {
        const std::string text = TrimBlanks(ExtractField(list, i, ","));
        if (text.empty()) break;
        if (m_arguments.size() == kMaxArguments)
            return Fail("Too many arguments.  Argument count is limited to " + std::to_string(kMaxArguments) +
                            " arguments.",
                        error);
        ExternType type;
        if (!ParseType(text, type, error, true)) return false;
        m_arguments.push_back(type);
    }
    m_bStdCall = IsSameName(callType, "stdcall");
    return true;
}

void CExternFunction::GetFunctionNames(const std::string& prefix, std::vector<std::string>& list) {
    if (prefix.empty()) list.push_back(m_strScriptName);
}

int CExternFunction::GetMemberHelp(CChannelSpecifier& spec, std::string& text) {
    std::string name;
    spec.GetNextSegment(name);
    if (!IsSameName(name, m_strScriptName)) {
        spec.SetSegmentIndex(std::max(0, spec.GetSegmentIndex() - 1));
        return 0;
    }
    text = m_strTip;
    return 1;
}

int CExternFunction::GetMember(CChannelSpecifier& spec, CValue& value, std::string& error) {
    std::string name;
    spec.GetNextSegment(name);
    if (!IsSameName(name, m_strScriptName)) {
        spec.SetSegmentIndex(std::max(0, spec.GetSegmentIndex() - 1));
        return 0;
    }

    // One native slot per scalar argument, wide enough for any of them.
    union UScalar {
        uint64_t integer;
        double number;
        void* pointer;
    };
    const size_t count = m_arguments.size();
    std::array<UScalar, kMaxArguments> scalars{};
    std::array<void*, kMaxArguments> values{};
    std::array<ffi_type*, kMaxArguments> types{};
    // Texts and array buffers own what the slots point at until the call is done.
    std::array<std::string, kMaxArguments> texts;
    std::array<std::vector<unsigned char>, kMaxArguments> buffers;
    try {
        // A scalar argument is evaluated into the result value, which is warm and set only
        // after the call; an array into a value of its own.
        CValue arrayWork;
        for (size_t i = 0; i < count; ++i) {
            const ExternType& type = m_arguments[i];
            types[i] = type.type;
            CValue& work = type.count == 0 ? value : arrayWork;
            std::string evaluation;
            if (!spec.EvaluateIndex(static_cast<int>(i), 0, work, nullptr, nullptr, &evaluation))
                return SetErrorText(evaluation.empty() ? kInvalidParameterCount : evaluation, error);
            if (type.count == 0) {
                if (type.kind == kString) {
                    texts[i] = work.GetString();
                    scalars[i].pointer = texts[i].data();
                } else {
                    StoreNative(type.kind, work.GetNumber(), &scalars[i]);
                }
                values[i] = &scalars[i];
                continue;
            }
            // An array: the variable the pointer names is read now and written back after.
            if (work.GetPointerName().empty()) return SetErrorText(kPointerExpected, error);
            texts[i] = work.GetPointerName();
            work.Clear();
            std::string readError;
            if (!ReadOrAssignReferenced(spec, texts[i], work, readError, false)) {
                error = readError;
                return 0;
            }
            work.Unroll();
            const auto n = static_cast<size_t>(type.count);
            std::vector<unsigned char>& buffer = buffers[i];
            if (type.kind == kString) {
                buffer.assign(n, 0);
                const std::string text = work.GetString();
                std::memcpy(buffer.data(), text.data(), std::min(text.size(), n - 1));
            } else {
                const size_t width = NativeWidth(type.kind);
                buffer.assign(n * width, 0);
                for (size_t j = 0; j < n; ++j) {
                    double number = 0;
                    if (!work.GetNumberAt(number, static_cast<uint32_t>(j), 0, 0)) number = 0;
                    StoreNative(type.kind, number, buffer.data() + j * width);
                }
            }
            scalars[i].pointer = buffer.data();
            values[i] = &scalars[i];
        }

        ffi_cif cif;
        if (ffi_prep_cif(&cif, CallingConvention(m_bStdCall), static_cast<unsigned>(count), m_return.type,
                         types.data()) != FFI_OK)
            return SetErrorText(kUnknownCallError, error);
        // Never less than one word: libffi stores small integral results whole.
        union {
            ffi_arg word;
            double number;
            void* pointer;
        } result{};
        ffi_call(&cif, FFI_FN(m_pFunction), &result, values.data());
        value.SetNumber(LoadResult(m_return.kind, &result));

        // Every array goes back whole, changed or not; the assignment's outcome is not checked.
        for (size_t i = 0; i < count; ++i) {
            const ExternType& type = m_arguments[i];
            if (type.count == 0) continue;
            const std::vector<unsigned char>& buffer = buffers[i];
            CValue& work = arrayWork;
            work.Clear();
            if (type.kind == kString) {
                // At most the buffer: a function that wrote no zero byte leaves none to stop at.
                const auto* bytes = reinterpret_cast<const char*>(buffer.data());
                work.SetStringAt(std::string(bytes, ::strnlen(bytes, buffer.size())), 0, 0, 0, 0);
            } else {
                const size_t width = NativeWidth(type.kind);
                const auto n = static_cast<uint32_t>(type.count);
                work.SetSize(n, 1, 1, false, true);
                for (uint32_t j = 0; j < n; ++j)
                    work.SetNumberAt(LoadNative(type.kind, buffer.data() + j * width), 0, j, 0, 0);
            }
            std::string ignored;
            ReadOrAssignReferenced(spec, texts[i], work, ignored, true);
        }
        return 1;
    } catch (...) {
        return SetErrorText(kUnknownCallError, error);
    }
}

// --- CExternFunctionList -----------------------------------------------------------------

void CExternFunctionList::Remove(const std::string& scriptName) {
    for (auto it = m_functions.begin(); it != m_functions.end(); ++it) {
        if ((*it)->GetScriptName() != scriptName) continue;
        m_functions.erase(it);
        m_nCount.store(m_functions.size(), std::memory_order_release);
        return;
    }
}

void CExternFunctionList::Append(std::unique_ptr<CExternFunction> function) {
    m_functions.push_back(std::move(function));
    m_nCount.store(m_functions.size(), std::memory_order_release);
}

void CExternFunctionList::Clear() {
    m_functions.clear();
    m_nCount.store(0, std::memory_order_release);
}

// --- The script side -----------------------------------------------------------------------

int DeclareExternFunction(CControlDoc& doc, CChannelSpecifier& spec, std::string& error) {
    if (IsSafeMode()) return SetErrorTextFromResource(kIdsSafeMode, error);
    CSingleLock lock(&doc.GetConnectionList().GetLock(), true);
    std::string texts[5];
    CValue argument;
    for (int i = 0; i < 4; ++i) {
        if (!spec.EvaluateIndex(i, 0, argument, nullptr, nullptr, &error)) return 0;
        texts[i] = argument.GetString();
    }
    std::string ignored;
    if (spec.EvaluateIndex(4, 0, argument, nullptr, nullptr, &ignored)) texts[4] = argument.GetString();

    // A redeclaration replaces the earlier function, even when it fails itself.
    CExternFunctionList& functions = doc.GetExternFunctions();
    functions.Remove(texts[2]);
    auto function = std::make_unique<CExternFunction>();
    try {
        if (!function->Declare(texts[0], texts[1], texts[2], texts[3], texts[4], error)) return 0;
    } catch (...) {
        return 0;
    }
    functions.Append(std::move(function));
    return 1;
}

int CallExternFunction(CControlDoc& doc, CChannelSpecifier& spec, CValue& value, std::string& error) {
    CExternFunctionList& functions = doc.GetExternFunctions();
    if (functions.IsEmpty()) return -1;
    CSingleLock lock(&doc.GetConnectionList().GetLock(), true);
    for (const auto& function : functions.Functions()) {
        std::string failure;
        if (function->GetMember(spec, value, failure)) return 1;
        if (!failure.empty()) {
            error = failure;
            return 0;
        }
    }
    spec.SetSegmentIndex(0);
    return -1;
}
