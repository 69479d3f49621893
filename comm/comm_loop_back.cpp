/*
 * Carries each written text back to the port's own reader in two steps. WritePort parks it in
 * m_sent, OnSentTextHandled moves it to the loop buffer and sets the event, and ReadPort hands it
 * out byte by byte. One lock guards both buffers and the read index, and it is released before the
 * reader waits, so writers are not held up.
 */
#include "comm/comm_loop_back.h"

#include "platform/archive.h"

KV_IMPLEMENT_DYNCREATE(CCommLoopBack, CCommBase)

CCommLoopBack::~CCommLoopBack() { StopThreads(); }

int CCommLoopBack::ReadPort(uint8_t& byte) {
    {
        std::lock_guard lock(m_loopLock);
        if (m_nLoopRead < m_loop.size()) {
            byte = static_cast<uint8_t>(m_loop[m_nLoopRead++]);
            if (m_nLoopRead == m_loop.size()) {
                m_loop.clear();
                m_nLoopRead = 0;
            }
            return 1;
        }
    }
    m_looped.WaitAlertable(100);
    return 0;
}

int CCommLoopBack::WritePort(const std::string& text, uint16_t) {
    std::lock_guard lock(m_loopLock);
    m_sent.append(text);
    return 1;
}

void CCommLoopBack::OnSentTextHandled() {
    {
        std::lock_guard lock(m_loopLock);
        // With nothing parked the event stays unset, so a waiting reader is not woken for no
        // bytes.
        if (m_sent.empty()) return;
        // Bytes already handed out leave the front once they are the larger part.
        if (m_nLoopRead > 0 && m_nLoopRead * 2 >= m_loop.size()) {
            m_loop.erase(0, m_nLoopRead);
            m_nLoopRead = 0;
        }
        m_loop.append(m_sent);
        m_sent.clear();
    }
    m_looped.Set();
}

int CCommLoopBack::OpenPort() {
    DiscardInput();
    return 1;
}

int CCommLoopBack::DiscardInput() {
    std::lock_guard lock(m_loopLock);
    m_loop.clear();
    m_nLoopRead = 0;
    m_sent.clear();
    return 1;
}

void CCommLoopBack::Serialize(CArchive& ar) {
    CCommBase::Serialize(ar);
    if (ar.IsStoring()) {
        ar << int32_t{1};
    } else {
        int32_t version = 0;
        ar >> version;
    }
}
