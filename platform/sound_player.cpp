/*
 * Reads wave files into mono clips and supplies the players that take them. GetSoundPlayer hands
 * out one shared player, made silent on first need, while MakeSoundPlayer asks the set maker or
 * else tries an ALSA device and falls back to silence. The two globals share one mutex; the silent
 * and the recording player each guard their state with a mutex of their own.
 */
#include "platform/sound_player.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <utility>

#include "platform/alsa_sound_player.h"

namespace {

std::mutex g_playerLock; // guards g_player and g_maker
std::shared_ptr<CSoundPlayer> g_player;
SoundPlayerMaker g_maker;

uint32_t ReadLe32(const unsigned char* p) {
    // The top byte is widened to unsigned before its shift, as 128 or more shifted by 24 does not
    // fit an int.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

uint16_t ReadLe16(const unsigned char* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// Wave files this size and above are refused (about 25 minutes of 44.1 kHz stereo).
constexpr size_t kMaxWaveBytes = 256u << 20;

} // namespace

bool ReadWaveFile(const std::string& path, SSoundClip& clip) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    // Twelve bytes hold the RIFF tag, a length and the WAVE tag. A failed tellg gives -1 and is
    // refused here, before the casts to unsigned.
    if (size < 12 || static_cast<uint64_t>(size) > kMaxWaveBytes) return false;
    in.seekg(0);
    std::vector<unsigned char> bytes(static_cast<size_t>(size));
    if (!in.read(reinterpret_cast<char*>(bytes.data()), size)) return false;
    if (std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) return false;

    uint16_t format = 0, channels = 0, bits = 0;
    uint32_t rate = 0;
    bool haveFormat = false;
    size_t at = 12;
    while (at + 8 <= bytes.size()) {
        const unsigned char* chunk = bytes.data() + at;
        const uint32_t length = ReadLe32(chunk + 4);
        // The loop condition keeps this subtraction from wrapping, and no sum with `length` is
        // formed that could overflow.
        if (length > bytes.size() - at - 8) return false; // cut short
        const unsigned char* body = chunk + 8;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (length < 16) return false;
            format = ReadLe16(body);
            channels = ReadLe16(body + 2);
            rate = ReadLe32(body + 4);
            bits = ReadLe16(body + 14);
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            // Uncompressed samples only, in the forms the program's sounds come in.
            if (!haveFormat || format != 1 || (channels != 1 && channels != 2) || (bits != 8 && bits != 16) ||
                rate == 0 || rate > 384000)
                return false;
            // 16-bit stereo has 2 * 2 = 4 bytes a frame, so a chunk of 10 bytes gives 2 frames and
            // its last 2 bytes are dropped.
            const size_t frameBytes = channels * (bits / 8u);
            const size_t frames = length / frameBytes;
            SSoundClip read;
            read.sampleRate = static_cast<int>(rate);
            read.samples.resize(frames);
            for (size_t i = 0; i < frames; ++i) {
                int sum = 0;
                for (size_t c = 0; c < channels; ++c) {
                    const unsigned char* sample = body + i * frameBytes + c * (bits / 8u);
                    // 8-bit samples are unsigned around 128 and are scaled up: 0 becomes -32768,
                    // 128 becomes 0 and 255 becomes 32512.
                    sum += bits == 8 ? (sample[0] - 128) * 256 : static_cast<int16_t>(ReadLe16(sample));
                }
                // `channels` is promoted to int, so the division is signed and rounds toward zero:
                // 100 and -103 give -1.
                read.samples[i] = static_cast<int16_t>(sum / channels);
            }
            // The first data chunk ends the reading; later chunks are not looked at.
            clip = std::move(read);
            return true;
        }
        // Chunks are padded to an even length: one of 5 bytes advances by 8 + 5 + 1 = 14.
        at += 8 + length + (length & 1);
    }
    return false;
}

bool CSilentSoundPlayer::Start(const SSoundClip&, bool loop) {
    std::lock_guard guard(m_lock);
    // A clip started once also ends an earlier looping one, since the flag is overwritten.
    m_looping = loop;
    return true;
}

void CSilentSoundPlayer::Stop() {
    std::lock_guard guard(m_lock);
    m_looping = false;
}

bool CSilentSoundPlayer::IsPlaying() const {
    std::lock_guard guard(m_lock);
    return m_looping;
}

bool CRecordingSoundPlayer::Play(const SSoundClip& clip) {
    std::lock_guard guard(m_lock);
    m_clips.push_back(clip);
    return true;
}

bool CRecordingSoundPlayer::Start(const SSoundClip& clip, bool loop) {
    std::lock_guard guard(m_lock);
    // Replacing a playing clip counts as a stop: Start, Start, Stop gives 2, and one more Stop
    // leaves it at 2.
    if (m_playing) ++m_stops;
    m_clips.push_back(clip);
    m_starts.push_back({clip, loop});
    m_playing = true;
    return true;
}

void CRecordingSoundPlayer::Stop() {
    std::lock_guard guard(m_lock);
    if (m_playing) ++m_stops;
    m_playing = false;
}

bool CRecordingSoundPlayer::IsPlaying() const {
    std::lock_guard guard(m_lock);
    return m_playing;
}

void CRecordingSoundPlayer::Finish() {
    std::lock_guard guard(m_lock);
    // m_stops stays as it is, so a natural end can be told from a stop.
    m_playing = false;
}

std::vector<SSoundClip> CRecordingSoundPlayer::Clips() const {
    std::lock_guard guard(m_lock);
    return m_clips;
}

std::vector<CRecordingSoundPlayer::SStart> CRecordingSoundPlayer::Starts() const {
    std::lock_guard guard(m_lock);
    return m_starts;
}

int CRecordingSoundPlayer::StopCount() const {
    std::lock_guard guard(m_lock);
    return m_stops;
}

std::shared_ptr<CSoundPlayer> GetSoundPlayer() {
    std::lock_guard guard(g_playerLock);
    if (!g_player) g_player = std::make_shared<CSilentSoundPlayer>();
    return g_player;
}

void SetSoundPlayer(std::shared_ptr<CSoundPlayer> player) {
    std::lock_guard guard(g_playerLock);
    // If this was the last reference, the old player is destroyed with the lock held, so its
    // destructor must not call back into these functions.
    g_player = std::move(player);
}

std::shared_ptr<CSoundPlayer> MakeSoundPlayer() {
    SoundPlayerMaker maker;
    {
        std::lock_guard guard(g_playerLock);
        // Copied out so that the maker runs without the lock and may itself call GetSoundPlayer or
        // the setters.
        maker = g_maker;
    }
    if (maker) return maker();
    if (std::shared_ptr<CSoundPlayer> device = CAlsaSoundPlayer::Open()) return device;
    return std::make_shared<CSilentSoundPlayer>();
}

void SetSoundPlayerMaker(SoundPlayerMaker maker) {
    std::lock_guard guard(g_playerLock);
    g_maker = std::move(maker);
}
