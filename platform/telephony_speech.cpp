#include "platform/telephony_speech.h"

#include <espeak-ng/speak_lib.h>

#include <cstring>
#include <mutex>

namespace {

std::mutex g_engineLock; // guards every call into the engine
int g_sampleRate = 0;    // 0: not started yet; -1: the engine cannot start

// Starts the engine once, under the lock; its sample rate, or 0 when it cannot start.
int StartEngine() {
    if (g_sampleRate == 0) {
        const int rate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, espeakINITIALIZE_DONT_EXIT);
        g_sampleRate = rate > 0 ? rate : -1;
    }
    return g_sampleRate > 0 ? g_sampleRate : 0;
}

// The engine hands each block of samples to this; the clip travels as the synthesis's
// user data.
int CollectSamples(short* samples, int count, espeak_EVENT* events) {
    if (!samples || count <= 0 || !events) return 0;
    auto* clip = static_cast<SSoundClip*>(events->user_data);
    if (clip) clip->samples.insert(clip->samples.end(), samples, samples + count);
    return 0;
}

// The first language of the engine's list: a priority byte, then the language's name,
// repeated, and a zero byte at the end.
std::string FirstLanguage(const char* languages) {
    if (!languages || !languages[0]) return {};
    return std::string(languages + 1);
}

} // namespace

std::vector<SSpeechVoice> ListSpeechVoices() {
    std::lock_guard guard(g_engineLock);
    std::vector<SSpeechVoice> voices;
    if (!StartEngine()) return voices;
    const espeak_VOICE** list = espeak_ListVoices(nullptr);
    for (size_t i = 0; list && list[i]; ++i) {
        const espeak_VOICE& voice = *list[i];
        SSpeechVoice entry;
        entry.name = voice.name ? voice.name : "";
        entry.identifier = voice.identifier ? voice.identifier : "";
        entry.language = FirstLanguage(voice.languages);
        entry.gender = voice.gender == 1 ? "male" : voice.gender == 2 ? "female" : "";
        voices.push_back(std::move(entry));
    }
    return voices;
}

bool SynthesizeSpeech(const std::string& voice, const std::string& text, SSoundClip& clip) {
    std::lock_guard guard(g_engineLock);
    clip = SSoundClip();
    const int rate = StartEngine();
    if (!rate) return false;
    const std::string chosen = voice.empty() ? "en" : voice;
    if (espeak_SetVoiceByName(chosen.c_str()) != EE_OK) return false;
    clip.sampleRate = rate;
    espeak_SetSynthCallback(CollectSamples);
    const espeak_ERROR result =
        espeak_Synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, &clip);
    espeak_Synchronize();
    return result == EE_OK;
}
