#pragma once
#include <atomic>
#include <string>

#include "plugins/shared/plugin_contract.h"

class CObject;

// The program's callbacks as a plug-in keeps them: replaced by every start-up call,
// possibly while another program device reads, so each is loaded once per use.
class CPluginHost {
public:
    void Set(KvHostStoreDataFn store, KvHostGetClockTimeFn clockTime, KvHostPostAlertFn alert);
    // Hands one record to the program (its archive bytes); flag 1 finishes the store.
    void Store(const CObject& record, int32_t finish) const;
    // The program's clock; 0 before the first start-up.
    double Clock() const;
    void Alert(const std::string& text) const;

private:
    std::atomic<KvHostStoreDataFn> m_store{nullptr};
    std::atomic<KvHostGetClockTimeFn> m_clockTime{nullptr};
    std::atomic<KvHostPostAlertFn> m_alert{nullptr};
};

// The callbacks of this plug-in library (each library builds in its own copy).
CPluginHost& PluginHost();
