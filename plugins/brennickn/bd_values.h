#pragma once
// Reading the program's value records of a script function call and filling results
// and written-back arguments. A record refilled here gets new malloc buffers in place of
// the program's (the program frees both) and the write-back mark.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "plugins/shared/dll_value.h"
#include "plugins/shared/plugin_contract.h"
#include "plugins/shared/plugin_host.h"
#include "plugins/shared/specifier.h"

inline constexpr const char* kMsgParameterCount = "D0050:99:3003 Brennick: Incorrect number of parameters"; // 9403
inline constexpr const char* kMsgIdNotScalar =
    "D0050:99:3004 Brennick: ID must be a scaler value, not an array or a string"; // 9404
inline constexpr const char* kMsgInvalidParameter = "D0050:99:3005 Brennick: Invalid parameter specified"; // 9405

inline bool IsNumber(const DllValue& v) {
    return v.rows == 1 && (v.isText & KV_DLL_FLAG_TEXT) == 0 && v.values && v.columns >= 1 && v.depth >= 1;
}
inline bool IsText(const DllValue& v) {
    return v.rows == 1 && (v.isText & KV_DLL_FLAG_TEXT) != 0 && v.texts && v.texts[0].text && v.texts[0].length >= 0;
}
inline bool IsMarked(const DllValue& v) { return v.isText >= KV_DLL_FLAG_WRITE_BACK; }
// Numbers that are not marked for write-back (an empty record counts).
inline bool IsPlainNumbers(const DllValue& v) { return v.isText == 0 && (v.rows == 0 || v.values); }
inline size_t ElementCount(const DllValue& v) {
    return v.values && (v.isText & KV_DLL_FLAG_TEXT) == 0 ? size_t{v.rows} * v.columns * v.depth : 0;
}
inline std::string TextOf(const DllValue& v) {
    return IsText(v) ? std::string(v.texts[0].text, static_cast<size_t>(v.texts[0].length)) : std::string();
}

inline int FailWith(char* error, const char* text) {
    if (error) std::snprintf(error, KV_PLUGIN_ERROR_SIZE, "%s", text);
    return 0;
}

// Fills a record with numbers (one per row), each row stamped with the clock unless it
// reads exactly 0.
inline bool FillNumbers(DllValue& v, const double* numbers, size_t count) {
    const double time = PluginHost().Clock();
    auto* values = static_cast<double*>(std::malloc(std::max<size_t>(count, 1) * sizeof(double)));
    auto* times = time != 0.0 ? static_cast<double*>(std::malloc(std::max<size_t>(count, 1) * sizeof(double))) : nullptr;
    if (!values || (time != 0.0 && !times)) {
        std::free(values);
        std::free(times);
        return false;
    }
    for (size_t i = 0; i < count; ++i) {
        values[i] = numbers[i];
        if (times) times[i] = time;
    }
    v.rows = static_cast<uint32_t>(count);
    v.columns = 1;
    v.depth = 1;
    v.isText = 0;
    v.values = values;
    v.texts = nullptr;
    v.times = times;
    v.borrowed = 0;
    return true;
}

// The function's value: one number.
inline int ReturnNumber(DllValue* result, double number) {
    if (result) FillNumbers(*result, &number, 1);
    return 1;
}

// The arguments of one call, counted from 0 (the D# or first argument).
struct CArguments {
    DllValue* args;
    int32_t count;

    DllValue* At(int32_t k) const { return k >= 0 && k < count ? &args[k] : nullptr; }
    // A missing argument, or one that is not a number, reads as 0.
    double Number(int32_t k) const {
        const DllValue* v = At(k);
        return v && IsNumber(*v) ? v->values[0] : 0.0;
    }
    int32_t Int(int32_t k) const { return TruncateToInt(Number(k)); }
    std::string Text(int32_t k) const {
        const DllValue* v = At(k);
        return v ? TextOf(*v) : std::string();
    }
    // Writes numbers to an argument the call has, marked for write-back.
    void WriteNumbers(int32_t k, const double* numbers, size_t n) const {
        DllValue* v = At(k);
        if (v && FillNumbers(*v, numbers, n)) v->isText += KV_DLL_FLAG_WRITE_BACK;
    }
    void Write(int32_t k, double number) const { WriteNumbers(k, &number, 1); }
    void WriteText(int32_t k, const std::string& text) const {
        DllValue* v = At(k);
        if (!v) return;
        auto* entry = static_cast<DllTextEntry*>(std::malloc(sizeof(DllTextEntry)));
        auto* copy = static_cast<char*>(std::malloc(text.size() + 1));
        const double time = PluginHost().Clock();
        auto* times = time != 0.0 ? static_cast<double*>(std::malloc(sizeof(double))) : nullptr;
        if (!entry || !copy || (time != 0.0 && !times)) {
            std::free(entry);
            std::free(copy);
            std::free(times);
            return;
        }
        std::memcpy(copy, text.c_str(), text.size() + 1);
        entry->length = static_cast<int32_t>(text.size());
        entry->text = copy;
        if (times) times[0] = time;
        v->rows = 1;
        v->columns = 1;
        v->depth = 1;
        v->isText = KV_DLL_FLAG_TEXT + KV_DLL_FLAG_WRITE_BACK;
        v->values = nullptr;
        v->texts = entry;
        v->times = times;
        v->borrowed = 0;
    }
};
