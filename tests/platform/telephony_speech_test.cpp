// Speech synthesis on the speech engine, and the program-wide sound player.
#include <gtest/gtest.h>

#include <memory>

#include "platform/sound_player.h"
#include "platform/telephony_speech.h"

namespace {

TEST(TelephonySpeech, VoicesSpeakAndUnknownVoicesFail) {
    const auto voices = ListSpeechVoices();
    ASSERT_FALSE(voices.empty());
    EXPECT_FALSE(voices[0].name.empty());
    EXPECT_FALSE(voices[0].identifier.empty());

    SSoundClip clip;
    ASSERT_TRUE(SynthesizeSpeech(voices[0].name, "one two three", clip));
    EXPECT_GT(clip.sampleRate, 0);
    EXPECT_GT(clip.samples.size(), 1000u);
    EXPECT_TRUE(SynthesizeSpeech("", "", clip)) << "the default voice, with nothing to say";
    EXPECT_FALSE(SynthesizeSpeech("No Such Voice", "hello", clip));
    EXPECT_TRUE(clip.samples.empty());
}

TEST(SoundPlayer, TheProgramWidePlayerCanBeReplacedAndRestored) {
    const auto recording = std::make_shared<CRecordingSoundPlayer>();
    SetSoundPlayer(recording);
    SSoundClip clip;
    clip.samples = {1, -2, 3};
    clip.sampleRate = 8000;
    EXPECT_TRUE(GetSoundPlayer()->Play(clip));
    ASSERT_EQ(recording->Clips().size(), 1u);
    EXPECT_EQ(recording->Clips()[0].samples, clip.samples);
    SetSoundPlayer(nullptr);
    EXPECT_NE(GetSoundPlayer(), recording);
    EXPECT_TRUE(GetSoundPlayer()->Play(clip));
    EXPECT_EQ(recording->Clips().size(), 1u);
}

} // namespace
