#pragma once
#include <string>
#include <vector>

#include "platform/sound_player.h"

// Text to speech on the speech engine (espeak-ng), for the telephony service: its voices
// and the synthesis of a text into samples. The engine keeps one program-wide state, so
// every call takes one lock; a call waits while another synthesises.

struct SSpeechVoice {
    std::string name;       // the voice's name, by which it is chosen
    std::string identifier; // its file below the engine's voice folder
    std::string language;   // the first language it speaks
    std::string gender;     // "male", "female" or empty
};

// The engine's voices, in the engine's order; empty when the engine cannot start.
std::vector<SSpeechVoice> ListSpeechVoices();

// Synthesises the text with the named voice (empty: the engine's default) into the clip
// (replaced). False when the engine cannot start, the voice is unknown or synthesis fails.
bool SynthesizeSpeech(const std::string& voice, const std::string& text, SSoundClip& clip);
