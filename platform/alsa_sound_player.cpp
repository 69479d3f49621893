#include "platform/alsa_sound_player.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <chrono>

namespace {

// Samples written to the device in one piece: a stop waits at most this long.
constexpr int kPieceMs = 50;

// The library's own messages would reach standard error whenever no device is there.
void QuietErrors(const char*, int, const char*, int, const char*, ...) {}

} // namespace

std::shared_ptr<CAlsaSoundPlayer> CAlsaSoundPlayer::Open() {
    static std::once_flag quiet;
    std::call_once(quiet, [] { snd_lib_error_set_handler(QuietErrors); });
    snd_pcm_t* pcm = nullptr;
    // Opened without blocking, so a busy device is a refusal rather than a hang.
    if (snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) return nullptr;
    if (snd_pcm_nonblock(pcm, 0) < 0) {
        snd_pcm_close(pcm);
        return nullptr;
    }
    return std::make_shared<CAlsaSoundPlayer>(pcm);
}

CAlsaSoundPlayer::CAlsaSoundPlayer(snd_pcm_t* pcm) : m_pcm(pcm), m_thread([this] { Run(); }) {}

CAlsaSoundPlayer::~CAlsaSoundPlayer() {
    {
        std::lock_guard guard(m_lock);
        m_quit = true;
        ++m_request;
    }
    m_wake.notify_all();
    m_thread.join();
    snd_pcm_close(m_pcm);
}

bool CAlsaSoundPlayer::Play(const SSoundClip& clip) {
    if (!Start(clip, false)) return false;
    std::unique_lock guard(m_lock);
    const uint64_t request = m_request;
    m_wake.wait(guard, [&] { return !m_playing || m_request != request; });
    return true;
}

bool CAlsaSoundPlayer::Start(const SSoundClip& clip, bool loop) {
    if (clip.sampleRate <= 0) return false;
    {
        std::lock_guard guard(m_lock);
        m_clip = clip;
        m_loop = loop;
        m_playing = true;
        ++m_request;
    }
    m_wake.notify_all();
    return true;
}

void CAlsaSoundPlayer::Stop() {
    {
        std::lock_guard guard(m_lock);
        if (!m_playing) return;
        m_playing = false;
        ++m_request;
    }
    m_wake.notify_all();
}

bool CAlsaSoundPlayer::IsPlaying() const {
    std::lock_guard guard(m_lock);
    return m_playing;
}

void CAlsaSoundPlayer::Run() {
    std::unique_lock guard(m_lock);
    for (;;) {
        m_wake.wait(guard, [&] { return m_quit || m_playing; });
        if (m_quit) return;
        const uint64_t request = m_request;
        const SSoundClip clip = m_clip;
        const bool loop = m_loop;
        guard.unlock();
        bool ok = snd_pcm_set_params(m_pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 1,
                                     static_cast<unsigned>(clip.sampleRate), 1, 200000) >= 0;
        do {
            ok = ok && WriteClip(clip, request);
        } while (ok && loop && [&] {
            std::lock_guard check(m_lock);
            return m_request == request;
        }());
        // What the device still holds plays out unless a stop or a new start comes first:
        // the wait is for the time it takes, woken by the request.
        if (ok) {
            snd_pcm_sframes_t held = 0;
            if (snd_pcm_delay(m_pcm, &held) == 0 && held > 0) {
                const auto left = std::chrono::microseconds(held * 1000000LL / clip.sampleRate);
                guard.lock();
                m_wake.wait_for(guard, left, [&] { return m_request != request || m_quit; });
                guard.unlock();
            }
            bool current = false;
            {
                std::lock_guard check(m_lock);
                current = m_request == request;
            }
            if (current) snd_pcm_drain(m_pcm);
        }
        guard.lock();
        if (m_request == request) {
            m_playing = false;
            m_wake.notify_all();
        } else {
            // Stopped or replaced: what the device still holds goes at once.
            guard.unlock();
            snd_pcm_drop(m_pcm);
            guard.lock();
        }
    }
}

bool CAlsaSoundPlayer::WriteClip(const SSoundClip& clip, uint64_t request) {
    const size_t piece = std::max<size_t>(1, static_cast<size_t>(clip.sampleRate) * kPieceMs / 1000);
    size_t at = 0;
    while (at < clip.samples.size()) {
        {
            std::lock_guard check(m_lock);
            if (m_request != request) return true;
        }
        const size_t count = std::min(piece, clip.samples.size() - at);
        snd_pcm_sframes_t written = snd_pcm_writei(m_pcm, clip.samples.data() + at, count);
        if (written < 0) written = snd_pcm_recover(m_pcm, static_cast<int>(written), 1);
        if (written < 0) return false;
        at += static_cast<size_t>(written);
    }
    return true;
}
