#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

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
    static std::shared_ptr<CBrennickDevice> Make(int32_t deviceNumber, bool firstFound, std::string connection,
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

private:
    CBrennickDevice(int32_t deviceNumber, bool firstFound, std::string connection, std::string address);

    struct SRetry {
        int32_t ioType;
        intptr_t channel;
        double value;
        intptr_t x1;
        double userData;
    };

    int32_t OpenUnderLock();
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
    bool m_bFirstFound = false;
    bool m_bStreamRunning = false;
    std::vector<std::string> m_configLines;
    int32_t m_nHandle = 0;
    int32_t m_nReadPasses = 0;
    bool m_bClosed = false;
};
