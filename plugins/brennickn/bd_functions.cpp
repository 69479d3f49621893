// The script functions of a unit: the driver's calls offered to scripts, with their
// arguments read from the program's value records and their results written back.
#include <array>
#include <type_traits>
#include <vector>

#include "platform/brennickud/brennickud.h"
#include "plugins/brennickn/bd_device.h"
#include "plugins/brennickn/bd_values.h"

namespace {
// The values are the `index` DoDeviceFunction dispatches on, so a changed number sends a script
// call to another driver function. The gaps (5, 8, 11 to 14) and numbers past 22 end in its
// default case.
enum : int32_t {
    kAddRequest = 0, kGoOne = 1, kGetResult = 2, kGetLastError = 3, kBGet = 4, kGetLastStreamError = 6,
    kBPut = 7, kGetFirstResult = 9, kGetNextResult = 10, kResetBrennick = 15, kBAIN = 16, kBDAC = 17,
    kBDI = 18, kBDO = 19, kBTCConfig = 20, kBTCValues = 21, kGetNextError = 22,
};
constexpr size_t kTCSize = 16; // entries of the driver's timer and counter arrays

// The elements of a number record as an array of 16 entries (the rest 0).
template <class T> std::array<T, kTCSize> Array16(const DllValue& value) {
    // Value-initialised, so entries past the record's end stay 0. For T = int32_t a record of {3,
    // 7.9} becomes {3, 7, 0, ...}; for double the fraction is kept. A text record counts no
    // elements and gives 16 zeros, and elements past the 16th are dropped.
    std::array<T, kTCSize> made{};
    const size_t n = std::min<size_t>(kTCSize, ElementCount(value));
    for (size_t i = 0; i < n; ++i)
        made[i] = static_cast<T>(std::is_integral_v<T> ? TruncateToInt(value.values[i]) : value.values[i]);
    return made;
}
} // namespace

// All three must be equal as stored. A unit made as first found therefore does not match a call
// that names the same hardware by its address.
bool CBrennickDevice::Matches(int32_t firstFound, const std::string& connection, const std::string& address) {
    std::lock_guard lock(m_lock);
    return m_nFirstFound == firstFound && m_strConnection == connection && m_strAddress == address;
}

// Clears the request error only; m_nStreamError is kept apart and is cleared when a script reads
// it.
void CBrennickDevice::ClearLastError() {
    std::lock_guard lock(m_lock);
    m_nLastError = 0;
}

// The driver's text goes through a local buffer whose last byte is forced to 0, so the format
// below always finds an end. It is cut at 180 characters, and nothing is written when the caller
// passes no error buffer.
void CBrennickDevice::FunctionError(int32_t code, char* error) {
    char text[BRENNICKUD_ERROR_TEXT_SIZE] = {};
    ErrorToString(code, text);
    text[BRENNICKUD_ERROR_TEXT_SIZE - 1] = 0;
    if (error)
        std::snprintf(error, KV_PLUGIN_ERROR_SIZE, "D0050:%02d:%04d Brennick Device #%d error: %.180s", m_nDeviceNumber,
                      code, m_nDeviceNumber, text);
}

// Holds the lock over the open, the checks and the driver call. A driver error code is mostly an
// ordinary result: it is returned as the function's value and the answer is still 1. Zero with a
// text is left for a failed open, bad arguments, and calls whose return value is the reading
// itself, where a code could not be told from a value.
int CBrennickDevice::DoDeviceFunction(int32_t index, DllValue* result, int32_t count, DllValue* args, char* error) {
    std::lock_guard lock(m_lock);
    m_nLastError = 0;
    // Handle 0 means not open, so a unit is opened by the first function that reaches it and later
    // calls reuse the handle. The lock is already held here.
    if (m_nHandle == 0) m_nLastError = OpenUnderLock();
    if (m_nLastError != 0) {
        FunctionError(m_nLastError, error);
        return 0;
    }
    // The count must be checked before args[0] is touched.
    if (count < 1) return FailWith(error, kMsgParameterCount);
    if (!IsNumber(args[0])) return FailWith(error, kMsgIdNotScalar);
    // Zero without a text tells the caller that the call was for another unit, not that it failed.
    // The number is truncated first, so 6.9 names unit 6.
    if (TruncateToInt(args[0].values[0]) != m_nDeviceNumber) return 0;
    const CArguments a{args, count};
    auto needs = [&](int32_t n) { return count >= n; };
    // An I/O type or channel: one row; a text is resolved by the driver.
    auto code = [&](int32_t k, int32_t& out) {
        // Fails for a missing argument or one with several rows. A one-row record that is neither
        // a readable text nor a number passes as 0.
        const DllValue* v = a.At(k);
        if (!v || v->rows != 1) return false;
        out = IsText(*v) ? StringToConstant(TextOf(*v).c_str()) : IsNumber(*v) ? TruncateToInt(v->values[0]) : 0;
        return true;
    };
    // x1 of bGet and bPut: a marked number array passes its bytes and gets them back.
    std::vector<uint8_t> bytes;
    // The buffer lives outside the lambda because the driver gets its address as x1 and uses it
    // after the lambda has returned; it must not be resized before bytesBack. It holds at least
    // one byte even for an empty array, which keeps the pointer usable. An argument that is not a
    // marked number array is passed as a plain integer.
    auto x1Of = [&](int32_t k) -> intptr_t {
        const DllValue* v = a.At(k);
        if (v && v->isText == KV_DLL_FLAG_WRITE_BACK && v->values) {
            const size_t n = ElementCount(*v);
            bytes.resize(std::max<size_t>(n, 1));
            for (size_t i = 0; i < n; ++i)
                bytes[i] = static_cast<uint8_t>(TruncateToInt(v->values[i]));
            return reinterpret_cast<intptr_t>(bytes.data());
        }
        return a.Int(k);
    };
    // Writes into the program's own value buffer instead of making a new record, so the argument
    // keeps its shape, times and write-back mark. An empty `bytes` means x1 was a plain number and
    // there is nothing to copy.
    auto bytesBack = [&](int32_t k) {
        DllValue* v = a.At(k);
        if (bytes.empty() || !v || !v->values) return;
        const size_t n = ElementCount(*v);
        for (size_t i = 0; i < n; ++i)
            v->values[i] = bytes[i];
    };

    int32_t ioType = 0, channel = 0;
    switch (index) {
    case kAddRequest: {
        if (!needs(3)) return FailWith(error, kMsgParameterCount);
        if (!code(1, ioType) || !code(2, channel)) return FailWith(error, kMsgInvalidParameter);
        // Must come before AddRequest: it applies the stream rules and answers the channel that is
        // really sent. Nothing runs yet; a stream start queued here is completed by GoOne.
        const intptr_t sent = StreamRequest(ioType, channel);
        m_nLastError = AddRequest(m_nHandle, ioType, sent, a.Number(3), a.Int(4), a.Number(5));
        return ReturnNumber(result, m_nLastError);
    }
    case kGoOne: {
        m_nLastError = GoOne(m_nHandle);
        // The scan rate of a queued stream start is known only after GoOne has carried it out. Its
        // own code goes to CompleteStreamStart and not to m_nLastError, so the script still gets
        // the code of GoOne.
        if (m_bStreamStartPending) {
            double rate = 0.0;
            const int32_t rc = GetResult(m_nHandle, BRENNICKUD_STREAM_START, 0, &rate);
            CompleteStreamStart(rc, rate);
        }
        return ReturnNumber(result, m_nLastError);
    }
    case kGetResult: {
        if (!needs(3)) return FailWith(error, kMsgParameterCount);
        if (!code(1, ioType) || !code(2, channel)) return FailWith(error, kMsgInvalidParameter);
        double value = 1.0;
        m_nLastError = GetResult(m_nHandle, ioType, channel, &value);
        // With three arguments the function's value is the reading, so an error has to become a
        // script error. With a fourth, the reading goes there and the code is returned.
        if (m_nLastError != 0 && count == 3) {
            FunctionError(m_nLastError, error);
            return 0;
        }
        if (count == 4) {
            a.Write(3, value);
            return ReturnNumber(result, m_nLastError);
        }
        return ReturnNumber(result, value);
    }
    case kGetLastError: {
        const int32_t last = m_nLastError;
        m_nLastError = 0;
        return ReturnNumber(result, last);
    }
    case kBGet:
    case kBPut: {
        if (!needs(3)) return FailWith(error, kMsgParameterCount);
        if (!code(1, ioType) || !code(2, channel)) return FailWith(error, kMsgInvalidParameter);
        double value = a.Number(3);
        const intptr_t x1 = x1Of(4);
        const intptr_t sent = StreamRequest(ioType, channel);
        // A pending stream start needs its scan rate back: bPut then reads.
        const bool get = index == kBGet || m_bStreamStartPending;
        // `value` is the number to put and also the place for the number read; for a pending
        // stream start it comes back as the scan rate that CompleteStreamStart takes below.
        m_nLastError = get ? bGet(m_nHandle, ioType, sent, &value, x1) : bPut(m_nHandle, ioType, sent, value, x1);
        bytesBack(4);
        CompleteStreamStart(m_nLastError, value);
        if (index == kBPut) return ReturnNumber(result, m_nLastError);
        if (!IsMarked(args[3])) {
            if (m_nLastError != 0) {
                FunctionError(m_nLastError, error);
                return 0;
            }
            return ReturnNumber(result, value);
        }
        a.Write(3, value);
        return ReturnNumber(result, m_nLastError);
    }
    case kGetLastStreamError: {
        // Reading takes the error: a second call answers 0 until another stream error is stored.
        const int32_t last = m_nStreamError;
        m_nStreamError = 0;
        return ReturnNumber(result, last);
    }
    case kGetFirstResult:
    case kGetNextResult: {
        int32_t outType = 0, outChannel = 0;
        double value = 0.0, userData = 0.0;
        intptr_t x1 = 0;
        m_nLastError = index == kGetFirstResult
                           ? GetFirstResult(m_nHandle, &outType, &outChannel, &value, &x1, &userData)
                           : GetNextResult(m_nHandle, &outType, &outChannel, &value, &x1, &userData);
        const double outs[] = {static_cast<double>(outType), static_cast<double>(outChannel), value,
                               static_cast<double>(x1), userData};
        // Write ignores arguments the call does not have, so a script may pass fewer than five and
        // no count check is needed.
        for (int32_t k = 1; k <= 5; ++k)
            a.Write(k, outs[k - 1]);
        return ReturnNumber(result, m_nLastError);
    }
    case kResetBrennick:
        m_nLastError = ResetBrennick(m_nHandle);
        return ReturnNumber(result, m_nLastError);
    case kBAIN: {
        if (!needs(4)) return FailWith(error, kMsgParameterCount);
        double value = 0.0;
        m_nLastError = bAIN(m_nHandle, a.Int(1), a.Int(2), &value, a.Int(4), a.Int(5), a.Int(6), a.Int(7), a.Int(8),
                            a.Int(9));
        // Written whatever the code is, so a script must look at the returned code before using
        // the value. Arguments 4 to 9 may be left out and then read as 0.
        a.Write(3, value);
        return ReturnNumber(result, m_nLastError);
    }
    case kBDAC:
        if (!needs(3)) return FailWith(error, kMsgParameterCount);
        m_nLastError = bDAC(m_nHandle, a.Int(1), a.Number(2), a.Int(3), a.Int(4), a.Int(5));
        return ReturnNumber(result, m_nLastError);
    case kBDI: {
        if (!needs(3)) return FailWith(error, kMsgParameterCount);
        int32_t state = 0;
        m_nLastError = bDI(m_nHandle, a.Int(1), &state);
        a.Write(2, state);
        return ReturnNumber(result, m_nLastError);
    }
    case kBDO:
        if (!needs(3)) return FailWith(error, kMsgParameterCount);
        m_nLastError = bDO(m_nHandle, a.Int(1), a.Int(2));
        return ReturnNumber(result, m_nLastError);
    case kBTCConfig: {
        if (!needs(8)) return FailWith(error, kMsgParameterCount);
        // These are indexed directly, which the count check above allows. An empty record is
        // accepted and becomes 16 zeros.
        for (int32_t k : {1, 2, 6, 7})
            if (!IsPlainNumbers(args[k])) return FailWith(error, kMsgInvalidParameter);
        const auto timers = Array16<int32_t>(args[1]);
        const auto counters = Array16<int32_t>(args[2]);
        const auto modes = Array16<int32_t>(args[6]);
        const auto values = Array16<double>(args[7]);
        m_nLastError = bTCConfig(m_nHandle, timers.data(), counters.data(), a.Int(3), a.Int(4), a.Int(5),
                                 modes.data(), values.data(), 0, 0);
        return ReturnNumber(result, m_nLastError);
    }
    case kBTCValues: {
        if (!needs(7)) return FailWith(error, kMsgParameterCount);
        for (int32_t k : {1, 2, 3, 4})
            if (!IsPlainNumbers(args[k])) return FailWith(error, kMsgInvalidParameter);
        // The timer values may come from a variable that receives the values read.
        if (!IsPlainNumbers(args[5]) && !(IsMarked(args[5]) && !IsText(args[5]) && args[5].values))
            return FailWith(error, kMsgInvalidParameter);
        const auto readTimers = Array16<int32_t>(args[1]);
        const auto update = Array16<int32_t>(args[2]);
        const auto readCounters = Array16<int32_t>(args[3]);
        const auto reset = Array16<int32_t>(args[4]);
        auto timerValues = Array16<double>(args[5]);
        std::array<double, kTCSize> counterValues{};
        m_nLastError = bTCValues(m_nHandle, readTimers.data(), update.data(), readCounters.data(), reset.data(),
                                 timerValues.data(), counterValues.data(), a.Int(7), a.Int(8));
        // The sizes come from the two read-flag arrays, not from the value arrays. With 2 timer
        // flags and 1 counter flag, argument 5 gets two rows and argument 6 one, though the driver
        // works on 16 entries of each.
        const size_t timers = std::min(kTCSize, ElementCount(args[1]));
        const size_t counters = std::min(kTCSize, ElementCount(args[3]));
        a.WriteNumbers(5, timerValues.data(), timers);
        a.WriteNumbers(6, counterValues.data(), counters);
        return ReturnNumber(result, m_nLastError);
    }
    case kGetNextError: {
        if (!needs(3)) return FailWith(error, kMsgParameterCount);
        // Both stay -1 when the driver fills in nothing, which a script can tell from type or
        // channel 0. The code stays out of m_nLastError.
        int32_t outType = -1, outChannel = -1;
        const int32_t rc = GetNextError(m_nHandle, &outType, &outChannel);
        a.Write(1, outType);
        a.Write(2, outChannel);
        if (count > 3) a.Write(3, rc);
        return ReturnNumber(result, rc);
    }
    default:
        return 0;
    }
}
