#pragma once
#include <mutex>
#include <string>

#include "comm/comm_base.h"
#include "platform/event.h"

// A port whose output comes back as its input: what is written is read back by the
// port's read thread, so listeners see each written text once as sent and then byte by
// byte as received. Made from a document only (by class name).
class CCommLoopBack : public CCommBase {
    KV_DECLARE_DYNCREATE(CCommLoopBack)

public:
    CCommLoopBack() = default;
    ~CCommLoopBack() override;

    void Serialize(CArchive& ar) override;

    // Hands out the next looped byte; with none, waits (alertably, at most 100 ms) for a
    // written text to come back.
    int ReadPort(uint8_t& byte) override;
    // Keeps the text until the listeners have seen it as sent; 1.
    int WritePort(const std::string& text, uint16_t extra) override;
    // Empties the loop buffer; 1.
    int OpenPort() override;
    int DiscardInput() override;

protected:
    void OnSentTextHandled() override;

private:
    std::mutex m_loopLock;
    std::string m_loop;      // bytes to read back, from m_nLoopRead on
    size_t m_nLoopRead = 0;
    std::string m_sent;      // the written text, until the listeners have seen it
    CEvent m_looped;         // set when bytes join the loop buffer
};
