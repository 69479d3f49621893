#include "plugins/shared/plugin_host.h"

#include "plugins/shared/plugin_records.h"

CPluginHost& PluginHost() {
    static CPluginHost host;
    return host;
}

void CPluginHost::Set(KvHostStoreDataFn store, KvHostGetClockTimeFn clockTime, KvHostPostAlertFn alert) {
    m_store.store(store);
    m_clockTime.store(clockTime);
    m_alert.store(alert);
}

void CPluginHost::Store(const CObject& record, int32_t finish) const {
    const std::vector<uint8_t> bytes = ArchiveForHost(record);
    if (const KvHostStoreDataFn store = m_store.load()) store(bytes.data(), bytes.size(), finish);
}

double CPluginHost::Clock() const {
    const KvHostGetClockTimeFn clockTime = m_clockTime.load();
    return clockTime ? clockTime() : 0.0;
}

void CPluginHost::Alert(const std::string& text) const {
    if (const KvHostPostAlertFn alert = m_alert.load()) alert(text.c_str());
}
