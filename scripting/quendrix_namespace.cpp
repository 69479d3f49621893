/*
 * Runs the members of an outside C library for scripts, turning script arguments into C values and
 * the answers back into script values. GetQuendrixMember takes the shared function table from
 * Bind, picks the member by name and evaluates its arguments; the first one that fails ends the
 * call before the library is reached. A library code other than 0 becomes an error text through
 * Fail, and members without an answer of their own leave the value alone. The lock covers binding
 * only, so several threads can be inside the library at once.
 */
#include "scripting/quendrix_namespace.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>

#include "core/exposer.h"
#include "core/string_ops.h"
#include "core/string_table.h"
#include "expr/channel_specifier.h"
#include "expr/value.h"
#include "platform/library.h"

namespace {

const char kNotLoaded[] = "Quendrix.dll could not be loaded.";

// The library's buffers: the answer of Get and the text of an error code.
constexpr size_t kGetBufferSize = 255;
constexpr size_t kErrorBufferSize = 256;

using OpenFn = int32_t (*)(int32_t* id);
using GetFn = int32_t (*)(int32_t id, const char* user, const char* key, const char* channel, char* answer);
using PostFn = int32_t (*)(int32_t id, const char* user, const char* key, const char* channel, const char* value);
using CloseFn = int32_t (*)(int32_t id);
using VersionFn = double (*)();
using ErrorToStringFn = void (*)(int32_t code, char* text);

struct SBinding {
    // The pointers below lead into this library, so the table holds it for as long as they can be
    // called.
    std::shared_ptr<CNamedLibrary> library;
    OpenFn open = nullptr;
    GetFn get = nullptr;
    PostFn post = nullptr;
    CloseFn close = nullptr;
    VersionFn version = nullptr;
    ErrorToStringFn errorToString = nullptr;
};

std::mutex g_bindLock;
// Set once and never freed: the library stays loaded until the program ends.
std::atomic<const SBinding*> g_binding{nullptr};

const SBinding* Bind() {
    // The usual path takes no lock. The acquire pairs with the release store below: a thread that
    // sees the pointer also sees the filled table.
    if (const SBinding* bound = g_binding.load(std::memory_order_acquire)) return bound;
    std::lock_guard lock(g_bindLock);
    // Another thread may have bound the library while this one waited for the lock. Relaxed is
    // enough here, because the mutex already orders this read after that store.
    if (const SBinding* bound = g_binding.load(std::memory_order_relaxed)) return bound;
    std::shared_ptr<CNamedLibrary> library = CNamedLibrary::Load("Quendrix.dll");
    // Without "QuendrixOpen" the library is released again and the next use tries anew.
    if (!library || !library->Symbol("QuendrixOpen")) return nullptr;
    auto* binding = new SBinding;
    binding->open = library->Function<OpenFn>("QuendrixOpen");
    // From here on an export may be missing, which is why each member tests its own pointer for
    // null before calling.
    binding->get = library->Function<GetFn>("QuendrixGet");
    binding->post = library->Function<PostFn>("QuendrixPost");
    binding->close = library->Function<CloseFn>("QuendrixClose");
    binding->version = library->Function<VersionFn>("QuendrixGetDLLVersion");
    binding->errorToString = library->Function<ErrorToStringFn>("QuendrixErrorToString");
    binding->library = std::move(library);
    // Stored last, when every field is set: readers use the table without a lock, and nothing
    // changes it afterwards.
    g_binding.store(binding, std::memory_order_release);
    return binding;
}

// The format must hold exactly two int placeholders, both filled with the code: for Open and code
// 7 the text begins with "QX0001-0007" and ends with "7". Answers 0 so that a member can return
// the call directly.
int Fail(const char* format, int32_t code, std::string& error) {
    char text[96];
    std::snprintf(text, sizeof text, format, code, code);
    error = text;
    return 0;
}

// The arguments of a member, each required: numbers truncated toward zero, texts as they are.
bool Number(CChannelSpecifier& spec, int index, int32_t& number, std::string& error) {
    CValue argument;
    if (!spec.EvaluateIndex(index, 0, argument, nullptr, nullptr, &error)) return false;
    number = static_cast<int32_t>(TruncateTo32(argument.GetNumber()));
    return true;
}

// Writes texts[0] to texts[count - 1], so the array needs room for count entries. Post passes
// first 1 and count 4, which reads arguments 1 to 4 and fills the caller's array completely.
bool Texts(CChannelSpecifier& spec, int first, int count, std::string* texts, std::string& error) {
    CValue argument;
    for (int i = 0; i < count; ++i) {
        if (!spec.EvaluateIndex(first + i, 0, argument, nullptr, nullptr, &error)) return false;
        texts[i] = argument.GetString();
    }
    return true;
}

// The text a library wrote into a buffer, never read past the buffer.
std::string BufferText(const char* buffer, size_t size) {
    return std::string(buffer, ::strnlen(buffer, size));
}

} // namespace

int GetQuendrixMember(const std::string& member, CChannelSpecifier& spec, CValue& value, std::string& error) {
    const SBinding* library = Bind();
    if (!library) return SetErrorText(kNotLoaded, error);

    int32_t id = 0;
    std::string texts[4];
    if (IsSameName(member, "Open")) {
        // No null test is needed for this pointer, since Bind gives no table without
        // "QuendrixOpen".
        const int32_t code = library->open(&id);
        if (code != 0) return Fail("QX0001-%04d: Quendrix Open error code: %d", code, error);
        value.SetNumber(id);
        return 1;
    }
    if (IsSameName(member, "Close")) {
        if (!library->close) return SetErrorText(kNotLoaded, error);
        if (!Number(spec, 0, id, error)) return 0;
        const int32_t code = library->close(id);
        if (code != 0) return Fail("QX0004-%04d: Quendrix Get error code: %d", code, error);
        return 1;
    }
    if (IsSameName(member, "Get")) {
        if (!library->get) return SetErrorText(kNotLoaded, error);
        if (!Number(spec, 0, id, error) || !Texts(spec, 1, 3, texts, error)) return 0;
        // Zeroed, so a call that succeeds without writing an answer gives an empty text.
        char answer[kGetBufferSize] = {};
        const int32_t code = library->get(id, texts[0].c_str(), texts[1].c_str(), texts[2].c_str(), answer);
        if (code != 0) return Fail("QX0003-%04d: Quendrix Get error code: %d", code, error);
        value.SetString(BufferText(answer, sizeof answer));
        return 1;
    }
    if (IsSameName(member, "Post")) {
        if (!library->post) return SetErrorText(kNotLoaded, error);
        if (!Number(spec, 0, id, error) || !Texts(spec, 1, 4, texts, error)) return 0;
        const int32_t code =
            library->post(id, texts[0].c_str(), texts[1].c_str(), texts[2].c_str(), texts[3].c_str());
        if (code != 0) return Fail("QX0002-%04d: Quendrix Post error code: %d", code, error);
        return 1;
    }
    if (IsSameName(member, "GetDLLVersion")) {
        if (!library->version) return SetErrorText(kNotLoaded, error);
        value.SetNumber(library->version());
        return 1;
    }
    if (IsSameName(member, "ErrorToString")) {
        if (!library->errorToString) return SetErrorText(kNotLoaded, error);
        int32_t code = 0;
        if (!Number(spec, 0, code, error)) return 0;
        char text[kErrorBufferSize] = {};
        library->errorToString(code, text);
        value.SetString(BufferText(text, sizeof text));
        return 1;
    }
    return 0;
}
