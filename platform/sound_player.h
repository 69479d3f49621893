#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Sound that the program plays: a clip of 16-bit mono samples at a sample rate, handed to
// a player. The program-wide player is silent until an audio device is wired in; the
// main window makes its own players (a device player when a device opens, else a silent
// one). Tests put recording players in their places and read what was played.

struct SSoundClip {
    std::vector<int16_t> samples;
    int sampleRate = 0;
};

// Reads a RIFF wave file of uncompressed samples (8 or 16 bits, one or two channels; two
// are mixed down to one). False, with the clip untouched, for a missing file, a file cut
// short or anything else.
bool ReadWaveFile(const std::string& path, SSoundClip& clip);

class CSoundPlayer {
public:
    virtual ~CSoundPlayer() = default;
    // Plays the clip to its end before returning; false when it could not be played.
    virtual bool Play(const SSoundClip& clip) = 0;
    // Starts the clip without waiting, once or over and over until `Stop`; whatever this
    // player was playing stops first. False when it could not be started.
    virtual bool Start(const SSoundClip& clip, bool loop) = 0;
    // Stops what `Start` started; nothing when nothing plays.
    virtual void Stop() = 0;
    // True from `Start` until the clip ended (once) or `Stop`.
    virtual bool IsPlaying() const = 0;
};

// Plays nothing: the fallback where no audio device is available. A clip started once
// ends at once; a looping one "plays" until it is stopped.
class CSilentSoundPlayer : public CSoundPlayer {
public:
    bool Play(const SSoundClip&) override { return true; }
    bool Start(const SSoundClip&, bool loop) override;
    void Stop() override;
    bool IsPlaying() const override;

private:
    mutable std::mutex m_lock; // guards m_looping
    bool m_looping = false;
};

// Keeps a copy of every clip it is asked to play, in order; any thread. A started clip
// plays until `Stop`, or, started once, until the test calls `Finish`.
class CRecordingSoundPlayer : public CSoundPlayer {
public:
    struct SStart {
        SSoundClip clip;
        bool loop = false;
    };

    bool Play(const SSoundClip& clip) override;
    bool Start(const SSoundClip& clip, bool loop) override;
    void Stop() override;
    bool IsPlaying() const override;

    // The clip started once has reached its end.
    void Finish();
    std::vector<SSoundClip> Clips() const;
    std::vector<SStart> Starts() const;
    // How many times a playing clip was stopped.
    int StopCount() const;

private:
    mutable std::mutex m_lock; // guards every member below
    std::vector<SSoundClip> m_clips;
    std::vector<SStart> m_starts;
    bool m_playing = false;
    int m_stops = 0;
};

// The program-wide player (the silent one until another is set); any thread. A caller
// keeps the player it got alive while it plays, so a replacement never cuts a clip short.
std::shared_ptr<CSoundPlayer> GetSoundPlayer();
// Null puts the silent player back.
void SetSoundPlayer(std::shared_ptr<CSoundPlayer> player);

// A new player of its own for a caller that plays independently of the others (the main
// window's alarm and one-shot sounds): the audio device's when it opens, else a silent one.
// Tests replace the maker; an empty maker puts the device's back.
using SoundPlayerMaker = std::function<std::shared_ptr<CSoundPlayer>()>;
std::shared_ptr<CSoundPlayer> MakeSoundPlayer();
void SetSoundPlayerMaker(SoundPlayerMaker maker);
