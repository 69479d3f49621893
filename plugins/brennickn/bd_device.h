#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "plugins/shared/dll_value.h"

class CRawData;

// One BD unit (B3, B6 or BE9) by its device number: opened through the driver, its host
// requests turned into driver requests, read in passes that retry what the driver asks
// to retry, and its connection events turned into alerts.
//
// Locking: m_lock (re-entrant: a read pass runs a retry pass and opens the unit again
// while holding it) guards every field; each operation holds it throughout. The driver
// reaches the unit only through its key (Key, FindByKey), so a callback never finds a
// unit that is being deleted.
class CBrennickDevice : public std::enable_shared_from_this<CBrennickDevice> {
public:
    static constexpr int kMaxPasses = 30;

    // A unit known to the driver's callbacks from now on.
    static std::shared_ptr<CBrennickDevice> Make(int32_t deviceNumber, int32_t firstFound, std::string connection,
                                                 std::string address);
    // The unit a request or a function names by number alone: the first found for 0,
    // else over USB at the number.
    static std::shared_ptr<CBrennickDevice> MakeForNumber(int32_t deviceNumber);
    ~CBrennickDevice();
    CBrennickDevice(const CBrennickDevice&) = delete;
    CBrennickDevice& operator=(const CBrennickDevice&) = delete;

    int32_t GetDeviceNumber() const { return m_nDeviceNumber; }
    void SetDeviceId(int32_t id) { m_nDeviceId.store(id); }
    void SetModel(const std::string& model);
    void AddConfigLine(const std::string& line);

    // The driver error code of the last attempt; 0 when the unit is open.
    int32_t Open();
    // 1, or 0 when the unit cannot be opened (the error is alerted).
    int QueueRequest(int32_t deviceId, int32_t ioType, int32_t channel, double value, double secondValue,
                     const char* specifier);
    void ReadPass(bool retryPass);
    void ClearRequests();
    // The destruction steps: the stream stopped and the driver callbacks cleared. The
    // unit is unknown to the driver's callbacks from then on.
    void Close();

    // The key the driver's callbacks carry, and the unit it names (null once closed).
    intptr_t Key() const { return m_key; }
    static std::shared_ptr<CBrennickDevice> FindByKey(intptr_t key);
    static void OnConnectionEvent(int64_t reason, intptr_t key);
    static void OnStreamData(int64_t scans, intptr_t key);

    // --- Script functions (bd_functions.cpp) ---------------------------------------------
    // Whether the unit is the one OpenBrennick names.
    bool Matches(int32_t firstFound, const std::string& connection, const std::string& address);
    void ClearLastError();
    // The unit's part of "DoFunction": 1 when carried out; 0 with a text in `error` when
    // it failed, or without one when the call names another unit or no unit function.
    int DoDeviceFunction(int32_t index, DllValue* result, int32_t count, DllValue* arguments, char* error);

private:
    CBrennickDevice(int32_t deviceNumber, int32_t firstFound, std::string connection, std::string address);

    struct SRetry {
        int32_t ioType;
        intptr_t channel;
        double value;
        intptr_t x1;
        double userData;
    };

    int32_t OpenUnderLock();
    // The stream rules of I/O types 200 to 206 for a request about to go to the driver:
    // answers the channel to send.
    intptr_t StreamRequest(int32_t ioType, intptr_t channel);
    // A pending stream start learns its scan rate (or that it failed).
    void CompleteStreamStart(int32_t code, double scanRate);
    // The driver error text "D0050:..." for a script error.
    void FunctionError(int32_t code, char* error);
    void ApplyConfigLine(const std::string& line);
    void StopStream();
    // "D%04d:%02d:%04d Brennick Device #%d error: %s" for the code.
    void AlertError(int32_t code);
    void AlertEvent(int32_t code, const char* what);

    const int32_t m_nDeviceNumber;
    const intptr_t m_key;
    std::atomic<int32_t> m_nDeviceId{0}; // the id of the latest request made to this unit

    std::recursive_mutex m_lock;
    int32_t m_nLastError = 0;
    std::string m_strModel;
    std::string m_strConnection;
    std::string m_strAddress;
    int32_t m_nFirstFound = 0; // 1: the first unit found over USB
    int32_t m_nStreamError = 0;
    std::vector<uint8_t> m_streamChannels;
    bool m_bStreamRunning = false;
    bool m_bStreamStartPending = false; // this unit's own, not shared with other units
    double m_dStreamTime = 0.0;
    double m_dScanInterval = 0.0;
    std::vector<std::string> m_configLines;
    int32_t m_nHandle = 0;
    int32_t m_nReadPasses = 0;
    bool m_bClosed = false;
};
