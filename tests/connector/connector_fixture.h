#pragma once
// A connection made directly (not through the exports) that posts to the test peer, and
// the status lines and control pairs the program's callbacks received.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "connector/internal.h"
#include "connector/module.h"
#include "connector/nubravor.h"
#include "connector/nubravor_impl.h"
#include "tests/connector/test_peer.h"

using Lines = std::vector<std::string>;

// What the callbacks received.
class CCallbackLog {
public:
    static void OnStatus(const char* line, double, void* user) {
        auto& log = *static_cast<CCallbackLog*>(user);
        std::lock_guard guard(log.m_lock);
        log.m_lines.emplace_back(line);
    }
    static void OnControl(const char* key, const char* value, void* user) {
        auto& log = *static_cast<CCallbackLog*>(user);
        std::lock_guard guard(log.m_lock);
        log.m_pairs.push_back(std::string(key) + "=" + value);
    }
    Lines TakeLines() {
        std::lock_guard guard(m_lock);
        return std::exchange(m_lines, {});
    }
    Lines TakePairs() {
        std::lock_guard guard(m_lock);
        return std::exchange(m_pairs, {});
    }

private:
    std::mutex m_lock;
    Lines m_lines;
    Lines m_pairs;
};

class ConnectorFixture : public testing::Test {
protected:
    void SetUp() override {
        QKV_setStatusCallback(&CCallbackLog::OnStatus, &m_log);
        QKV_setControlCallback(&CCallbackLog::OnControl, &m_log);
        m_connector = nubravor::MakeBody<nubravor::NubravorImpl>();
        m_connector->m_connectorId = "ID";
        m_connector->m_logger = nubravor::MakeBody<nubravor::MyLogger>();
        m_connector->m_controlHandler = nubravor::MakeBody<nubravor::MyDataControlHandler>();
        m_connector->m_httpClient->m_connectHost = "127.0.0.1";
    }
    void TearDown() override {
        QKV_shutdown();
        m_connector.Reset();
        QKV_setStatusCallback(nullptr, nullptr);
        QKV_setControlCallback(nullptr, nullptr);
    }

    void Add(const std::string& tag, double value, double time = 1.7e9, int quality = -1) {
        ASSERT_TRUE(m_connector->AddValue(nubravor::SValueRecord{tag, value, time, quality}));
    }
    // The tags queued, oldest first.
    std::vector<std::string> QueuedTags() {
        std::vector<std::string> tags;
        for (const auto& record : m_connector->CopyQueue()) tags.push_back(record.tag);
        return tags;
    }

    CTestPeer m_peer;
    CCallbackLog m_log;
    nubravor::QKVRef<nubravor::NubravorImpl> m_connector;
};
