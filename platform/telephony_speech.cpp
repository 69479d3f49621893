#include "platform/telephony_speech.h"

#include <dlfcn.h>
#include <espeak-ng/speak_lib.h>

#include <cstring>
#include <mutex>

namespace {

// The engine's library is loaded on the first call that needs it, not with the program:
// it brings a sound stack of its own (a few megabytes resident) that a program which never
// speaks has no use for. Once loaded it stays for the program's life.
constexpr const char* kEngineLibrary = "libespeak-ng.so.1";

struct SEngine {
    decltype(&espeak_Initialize) initialize = nullptr;
    decltype(&espeak_ListVoices) listVoices = nullptr;
    decltype(&espeak_SetVoiceByName) setVoiceByName = nullptr;
    decltype(&espeak_SetSynthCallback) setSynthCallback = nullptr;
    decltype(&espeak_Synth) synth = nullptr;
    decltype(&espeak_Synchronize) synchronize = nullptr;
};

std::mutex g_engineLock; // guards every call into the engine
SEngine g_engine;        // bound once the engine has started
int g_sampleRate = 0;    // 0: not started yet; -1: the engine cannot start

template <typename Fn> bool Bind(void* library, const char* name, Fn& function) {
    function = reinterpret_cast<Fn>(::dlsym(library, name));
    return function != nullptr;
}

// Loads the engine's library and binds its functions; false (the library unloaded) when
// it is missing or lacks one of them.
bool LoadEngine() {
    void* library = ::dlopen(kEngineLibrary, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        ::dlerror(); // frees the thread's error record
        return false;
    }
    SEngine engine;
    if (Bind(library, "espeak_Initialize", engine.initialize) &&
        Bind(library, "espeak_ListVoices", engine.listVoices) &&
        Bind(library, "espeak_SetVoiceByName", engine.setVoiceByName) &&
        Bind(library, "espeak_SetSynthCallback", engine.setSynthCallback) &&
        Bind(library, "espeak_Synth", engine.synth) && Bind(library, "espeak_Synchronize", engine.synchronize)) {
        g_engine = engine;
        return true;
    }
    ::dlclose(library);
    return false;
}

// Starts the engine once, under the lock; its sample rate, or 0 when it cannot start.
int StartEngine() {
    if (g_sampleRate == 0) {
        const int rate = LoadEngine()
                             ? g_engine.initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, espeakINITIALIZE_DONT_EXIT)
                             : -1;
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
    const espeak_VOICE** list = g_engine.listVoices(nullptr);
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
    if (g_engine.setVoiceByName(chosen.c_str()) != EE_OK) return false;
    clip.sampleRate = rate;
    g_engine.setSynthCallback(CollectSamples);
    const espeak_ERROR result =
        g_engine.synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, &clip);
    g_engine.synchronize();
    return result == EE_OK;
}
