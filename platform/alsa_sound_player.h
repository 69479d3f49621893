#pragma once
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/sound_player.h"

typedef struct _snd_pcm snd_pcm_t;

// A player on the system's default audio device. Its own thread writes the clip to the
// device a short piece at a time, so a stop (or a new start) takes effect within one
// piece; the device paces the writes, so nothing polls.
class CAlsaSoundPlayer : public CSoundPlayer {
public:
    // A player on the default device, or null when the device does not open.
    static std::shared_ptr<CAlsaSoundPlayer> Open();
    ~CAlsaSoundPlayer() override;

    bool Play(const SSoundClip& clip) override;
    bool Start(const SSoundClip& clip, bool loop) override;
    void Stop() override;
    bool IsPlaying() const override;

    explicit CAlsaSoundPlayer(snd_pcm_t* pcm);

private:
    void Run();
    // Writes the clip to the device in pieces while the same request stands;
    // false when the device failed.
    bool WriteClip(const SSoundClip& clip, uint64_t request);

    snd_pcm_t* m_pcm; // the playing thread's only
    mutable std::mutex m_lock; // guards every member below
    std::condition_variable m_wake;
    SSoundClip m_clip;
    bool m_loop = false;
    bool m_playing = false;
    bool m_quit = false;
    uint64_t m_request = 0; // bumped by every start and stop
    std::thread m_thread;
};
