#include "platform/sound_player.h"

#include <utility>

namespace {

std::mutex g_playerLock; // guards g_player
std::shared_ptr<CSoundPlayer> g_player;

} // namespace

bool CRecordingSoundPlayer::Play(const SSoundClip& clip) {
    std::lock_guard guard(m_lock);
    m_clips.push_back(clip);
    return true;
}

std::vector<SSoundClip> CRecordingSoundPlayer::Clips() const {
    std::lock_guard guard(m_lock);
    return m_clips;
}

std::shared_ptr<CSoundPlayer> GetSoundPlayer() {
    std::lock_guard guard(g_playerLock);
    if (!g_player) g_player = std::make_shared<CSilentSoundPlayer>();
    return g_player;
}

void SetSoundPlayer(std::shared_ptr<CSoundPlayer> player) {
    std::lock_guard guard(g_playerLock);
    g_player = std::move(player);
}
