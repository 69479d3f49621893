// A declared outside function called by its script name, next to libffi alone in the
// same run:
//   - ExternCall: "AbsOf(-7)" through the declared function (the argument evaluated and
//     converted, the call description prepared, the call, the result as a number);
//   - FfiCall: the same libc function through ffi_call with a description prepared once,
//     the floor of any call through libffi.
// Both print their heap allocations per call once warm.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <ffi.h>

#include <cstdint>
#include <cstdlib>

#include "bench/allocation_count.h"
#include "bench/ratio_reporter.h"
#include "core/object_registry.h"
#include "expr/channel_specifier.h"
#include "expr/value.h"
#include "scripting/extern_function.h"

namespace {

void ExternCall(benchmark::State& state) {
    CObjectRegistry registry;
    CExternFunction function;
    std::string error;
    if (!function.Declare("libc.so.6", "long abs(long)", "AbsOf", "", "", error)) std::abort();
    CChannelSpecifier spec;
    spec.SetText("AbsOf(-7)");
    CValue result;
    if (!function.GetMember(spec, result, error)) std::abort(); // warm
    const uint64_t before = g_allocations.load();
    for (auto _ : state) {
        spec.SetSegmentIndex(0);
        if (!function.GetMember(spec, result, error)) {
            state.SkipWithError(error.c_str());
            break;
        }
    }
    if (result.GetNumber() != 7) std::abort();
    state.counters["allocs_per_op"] =
        static_cast<double>(g_allocations.load() - before) / static_cast<double>(state.iterations());
}
BENCHMARK(ExternCall);

void FfiCall(benchmark::State& state) {
    void* library = dlopen("libc.so.6", RTLD_NOW | RTLD_LOCAL);
    void* address = library ? dlsym(library, "abs") : nullptr;
    if (!address) std::abort();
    ffi_type* types[] = {&ffi_type_sint32};
    ffi_cif cif;
    if (ffi_prep_cif(&cif, FFI_DEFAULT_ABI, 1, &ffi_type_sint32, types) != FFI_OK) std::abort();
    int32_t argument = -7;
    void* values[] = {&argument};
    ffi_arg result = 0;
    for (auto _ : state) {
        ffi_call(&cif, FFI_FN(address), &result, values);
        benchmark::DoNotOptimize(result);
    }
    if (static_cast<int32_t>(result) != 7) std::abort();
}
BENCHMARK(FfiCall);

} // namespace

int main(int argc, char** argv) {
    CRatioReporter reporter([](const CRatioReporter& r) {
        r.Ratio("ExternCall", 1, "FfiCall", 1, "script call of a declared function / bare ffi_call");
    });
    return RunWithRatios(argc, argv, reporter);
}
