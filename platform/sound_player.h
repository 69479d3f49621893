#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

// Sound that the program plays: a clip of 16-bit mono samples at a sample rate, handed to
// the program-wide player. The player in use is silent until an audio device is wired in;
// tests put a recording player in its place and read what was played.

struct SSoundClip {
    std::vector<int16_t> samples;
    int sampleRate = 0;
};

class CSoundPlayer {
public:
    virtual ~CSoundPlayer() = default;
    // Plays the clip to its end before returning; false when it could not be played.
    virtual bool Play(const SSoundClip& clip) = 0;
};

// Plays nothing and answers true: the fallback where no audio device is available.
class CSilentSoundPlayer : public CSoundPlayer {
public:
    bool Play(const SSoundClip&) override { return true; }
};

// Keeps a copy of every clip it is asked to play, in order; any thread.
class CRecordingSoundPlayer : public CSoundPlayer {
public:
    bool Play(const SSoundClip& clip) override;
    std::vector<SSoundClip> Clips() const;

private:
    mutable std::mutex m_lock; // guards m_clips
    std::vector<SSoundClip> m_clips;
};

// The program-wide player (the silent one until another is set); any thread. A caller
// keeps the player it got alive while it plays, so a replacement never cuts a clip short.
std::shared_ptr<CSoundPlayer> GetSoundPlayer();
// Null puts the silent player back.
void SetSoundPlayer(std::shared_ptr<CSoundPlayer> player);
