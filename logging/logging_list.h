#pragma once
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/broadcastable.h"
#include "core/section_lock.h"

class CConnection;
class CLogging;
class CLoggingCore;
class CValue;

// A connection's logging sets, in the order of their creation, under the list lock. The
// list passes each channel point of its connection to every set; that road takes no list
// lock: it reads the sets' shared cores from a table the list replaces whenever its sets
// change.
class CLoggingList : public CBroadcastable {
    KV_DECLARE_SERIAL(CLoggingList)

public:
    CLoggingList();
    ~CLoggingList() override;

    // Version 3: the count, then each set's name and record. Reading version 3 merges by
    // name: a set of a stored name reads its record in place (keeping its threads, its
    // running state and its outputs), a new name appends a set, and the sets not stored
    // are deleted. Reading version 2 or older replaces the sets (an object array) and
    // skips one word.
    void Serialize(CArchive& ar) override;
    // A list sent to this instance as a command: it becomes the Local connection's.
    void Execute() override;
    // A list received from the instance the connection stands for.
    void ApplyReceived(CConnection* connection) override;

    // Appends a new set of that name; false, and nothing added, when one exists.
    virtual bool AddSet(const std::string& name);
    // The set of that name (trailing blanks ignored, letters without case), or null.
    CLogging* FindSet(const std::string& name);
    // The index of the first set of that name from the start index; -1 when none (and
    // for an empty name).
    int FindSetIndex(const std::string& name, int start = 0);
    size_t GetSetCount();

    // Passes a channel's converted value to the running sets that log converted values.
    void LogConverted(const std::string& name, const CValue& value);
    // Passes a channel's raw value to the running sets whose unconverted option is set.
    void LogUnconverted(const std::string& name, const CValue& value);

    // Appends every set's name.
    void GetSetNames(std::vector<std::string>& names);
    // Starts the sets marked for automatic start.
    void AutoStartSets();
    // Stops every set and ends its threads.
    void StopAll();

    // Test seams: see every value handed to LogConverted or LogUnconverted, before the
    // sets take it (an observer that throws fails the hand-off).
    using LogObserver = std::function<void(const std::string& name, const CValue& value)>;
    static void SetLogObserver(LogObserver observer);
    static void SetUnconvertedLogObserver(LogObserver observer);

protected:
    // A new set of the list's kind.
    virtual std::unique_ptr<CLogging> MakeSet();
    // Publishes the sets' cores to the data road; list lock held.
    void PublishSets();

    CSectionLock m_lock;
    std::vector<CLogging*> m_sets; // owned

private:
    using Cores = std::vector<std::shared_ptr<CLoggingCore>>;
    std::atomic<std::shared_ptr<const Cores>> m_cores;
    std::atomic<size_t> m_coreCount{0};
};
