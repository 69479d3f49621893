#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// What the OPC browsers show: the hosts, the OPC servers of a host and the items of a
// server. This system has no OPC client of its own, so none is registered by default and
// the browsers list nothing; whatever reaches OPC servers registers one. Calls come from
// the GUI thread.
class COPCBrowseSource {
public:
    virtual ~COPCBrowseSource() = default;
    virtual std::vector<std::string> GetHosts() = 0;
    virtual std::vector<std::string> GetServers(const std::string& host) = 0;
    virtual std::vector<std::string> GetItems(const std::string& host, const std::string& server) = 0;
    // Adds a host to browse; the two small numbers are passed on as given. The result
    // means what the source says it means.
    virtual int32_t AddHost(const std::string& host, int16_t first, int16_t second) = 0;
};

// The program-wide source (null removes it); the browsers take it when they fill.
void SetOPCBrowseSource(std::shared_ptr<COPCBrowseSource> source);
std::shared_ptr<COPCBrowseSource> GetOPCBrowseSource();
