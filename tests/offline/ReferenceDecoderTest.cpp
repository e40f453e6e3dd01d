/*
 * Tests decodeAudioFile and decodeAudioMemory, which decode WAV, AIFF, FLAC and MP3 to one channel
 * holding the mean of all channels, and isReferenceFileName, which picks the accepted extensions.
 * Input files are written with libsndfile by writeSound from rampFrames, so expected samples can
 * be computed exactly. The ReferenceDecoding fixture supplies a folder plus a DecodedAudio and
 * message that each test reuses across calls. The cases cover the duration limit, non-finite
 * samples, tags or stray bytes before the audio, the extension choosing the container, the wording
 * of failure messages, a FIFO and a raised cancel flag.
 */
#include "offline/ReferenceDecoder.h"

#include "support/FileBytes.h"
#include "support/SoundFiles.h"
#include "support/TestFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <future>
#include <iterator>
#include <limits>

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

namespace aubrevane::offline
{
namespace
{

namespace fs = std::filesystem;
using test::readFileBytes;
using test::writeFileBytes;

/** Writes interleaved frames with libsndfile; false when this libsndfile cannot write the format. */
bool writeSound(const fs::path& path, int format, int channels, int sampleRate, const std::vector<float>& interleaved)
{
    // Zero-filled so that fields not set below hold no garbage when libsndfile reads them.
    SF_INFO info{};
    info.format = format;
    info.channels = channels;
    info.samplerate = sampleRate;
    // sf_format_check rejects format combinations this build cannot write, letting callers assert
    // or skip instead of failing later.
    if (!sf_format_check(&info))
        return false;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr)
        return false;
    // Frames count samples per channel: 3 channels of 12411 frames are 37233 floats.
    const sf_count_t frames = static_cast<sf_count_t>(interleaved.size()) / channels;
    const bool written = sf_writef_float(file, interleaved.data(), frames) == frames;
    // The file is closed even when writing fell short; either failure yields false.
    return sf_close(file) == 0 && written;
}

/** Frame i of channel c is (i % 200 - 100 + 17c) / 256, so each channel and the mean of three differ. */
std::vector<float> rampFrames(int channels, int frames)
{
    // Values stay within about -0.39 to 0.52, so integer formats hold them without clipping. For
    // three channels the mean is (i % 200 - 100 + 17) / 256, because the offsets 0, 17 and 34
    // average to 17.
    std::vector<float> interleaved;
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            interleaved.push_back(static_cast<float>(i % 200 - 100 + 17 * c) / 256.0f);
    return interleaved;
}

/** An ID3v2 tag holding a title. */
const std::string kTag = std::string("ID3\x03\0\0\0\0\0\x0f", 10) + std::string("TIT2\0\0\0\x05\0\0\0Tone", 15);

// Shared setup for the decoding tests: a folder for the input files, plus output and message
// reused across calls.
class ReferenceDecoding : public testing::Test
{
protected:
    const fs::path folder = test::testFolder();
    DecodedAudio audio;
    std::string message;
};

struct LosslessCase
{
    const char* fileName;
    int format;
};

// Runs the same check once for each container and sample format in LosslessCase.
class LosslessFormats : public ReferenceDecoding, public testing::WithParamInterface<LosslessCase>
{
};

TEST_P(LosslessFormats, DecodeToTheChannelMeanAtTheFileRate)
{
    const fs::path path = folder / GetParam().fileName;
    // 12411 frames, which is not a multiple of 4096.
    const int frames = 3 * 4096 + 123;
    ASSERT_TRUE(writeSound(path, GetParam().format, 3, 22050, rampFrames(3, frames)));

    ASSERT_TRUE(decodeAudioFile(path.string(), audio, message)) << message;
    EXPECT_EQ(audio.sampleRate, 22050.0);
    EXPECT_EQ(audio.channels, 3u);
    ASSERT_EQ(audio.samples.size(), static_cast<std::size_t>(frames));
    for (int i = 0; i < frames; ++i)
        ASSERT_NEAR(audio.samples[static_cast<std::size_t>(i)], (i % 200 - 100 + 17) / 256.0, 1e-4) << "frame " << i;

    // The same bytes from memory decode the same, and so do they behind an ID3v2 tag, as some taggers write one.
    const std::string bytes = readFileBytes(path).value_or("");
    DecodedAudio fromMemory;
    // Memory decoding gets the file name only to choose a decoder by its extension.
    ASSERT_TRUE(decodeAudioMemory(bytes.data(), bytes.size(), GetParam().fileName, fromMemory, message)) << message;
    EXPECT_EQ(fromMemory.samples, audio.samples);
    // The tagged copy keeps the extension so the same container is accepted.
    const fs::path tagged = folder / ("tagged" + path.extension().string());
    writeFileBytes(tagged, kTag + bytes);
    DecodedAudio taggedAudio;
    ASSERT_TRUE(decodeAudioFile(tagged.string(), taggedAudio, message)) << message;
    EXPECT_EQ(taggedAudio.samples, audio.samples);
}

INSTANTIATE_TEST_SUITE_P(Containers, LosslessFormats,
                         testing::Values(LosslessCase{"pcm16.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
                                         LosslessCase{"pcm24.WAVE", SF_FORMAT_WAV | SF_FORMAT_PCM_24},
                                         LosslessCase{"float.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT},
                                         LosslessCase{"pcm16.aif", SF_FORMAT_AIFF | SF_FORMAT_PCM_16},
                                         LosslessCase{"pcm24.Aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24},
                                         LosslessCase{"float.aifc", SF_FORMAT_AIFF | SF_FORMAT_FLOAT},
                                         LosslessCase{"pcm16.FLAC", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
                                         LosslessCase{"pcm24.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24}),
                         [](const testing::TestParamInfo<LosslessCase>& info)
                         {
                             // Test names may not contain '.', so "pcm16.wav" runs as "pcm16_wav".
                             std::string name = info.param.fileName;
                             std::replace(name.begin(), name.end(), '.', '_');
                             return name;
                         });

TEST_F(ReferenceDecoding, StereoOfOneAndZeroDecodesToOneHalf)
{
    std::vector<float> frames;
    // 1000 frames of left 1 and right 0; their mean of 0.5 is exact in float, so equality holds.
    for (int i = 0; i < 1000; ++i)
        frames.insert(frames.end(), {1.0f, 0.0f});
    ASSERT_TRUE(writeSound(folder / "half.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 48000, frames));
    ASSERT_TRUE(decodeAudioFile((folder / "half.wav").string(), audio, message)) << message;
    EXPECT_EQ(audio.samples, std::vector<float>(1000, 0.5f));
}

TEST_F(ReferenceDecoding, NonFiniteSamplesBecomeSilence)
{
    const float inf = std::numeric_limits<float>::infinity();
    // Mono, so nothing is averaged: NaN and both infinities must each become 0 while their finite
    // neighbours pass unchanged.
    const std::vector<float> frames = {0.25f, std::nanf(""), 0.5f, inf, -inf, 0.75f};
    ASSERT_TRUE(writeSound(folder / "odd.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, 8000, frames));
    ASSERT_TRUE(decodeAudioFile((folder / "odd.wav").string(), audio, message)) << message;
    EXPECT_EQ(audio.samples, (std::vector<float>{0.25f, 0.0f, 0.5f, 0.0f, 0.0f, 0.75f}));
}

TEST_F(ReferenceDecoding, Mp3DecodesToAboutItsLengthAndLevelFromItsFirstFrame)
{
    std::vector<double> sine;
    // One second of a 1 kHz sine at amplitude 0.5.
    for (int i = 0; i < 44100; ++i)
        sine.push_back(0.5 * std::sin(2.0 * 3.14159265358979 * 1000.0 * i / 44100.0));
    if (!test::writeConstantBitrateMp3(folder / "tone.mp3", sine, 1, 44100))
        GTEST_SKIP() << "this libsndfile cannot write MP3, so no MP3 file can be made to decode";

    ASSERT_TRUE(decodeAudioFile((folder / "tone.mp3").string(), audio, message)) << message;
    EXPECT_EQ(audio.sampleRate, 44100.0);
    EXPECT_NEAR(static_cast<double>(audio.samples.size()), 44100.0, 2304.0); // codec delay and frame padding
    double sum = 0.0;
    for (float s : audio.samples)
        sum += double(s) * s;
    // The mean square in decibels is the RMS level; a sine of amplitude 0.5 has an RMS of about
    // 0.354, near -9.03 dB, and must come within 1 dB of it.
    const double rmsDecibels = 10.0 * std::log10(sum / static_cast<double>(audio.samples.size()));
    EXPECT_NEAR(rmsDecibels, 20.0 * std::log10(0.5 / std::sqrt(2.0)), 1.0);

    // Bytes the decoder does not expect before the first frame, or frame headers without a bitrate: the same
    // samples as the clean file.
    const std::string clean = readFileBytes(folder / "tone.mp3").value_or("");
    const std::string freeFormat = test::asFreeFormat(clean);
    // An empty result would leave the free-format case with nothing to decode.
    ASSERT_FALSE(freeFormat.empty());
    // A tag followed by 1000 zero bytes, four stray bytes, and a free-format copy: each must
    // decode to exactly the clean file's samples, both from the file and from memory.
    for (const auto& [name, bytes] : {std::pair{"padded.mp3", kTag + std::string(1000, '\0') + clean},
                                      std::pair{"stray.mp3", "\r\nab" + clean}, std::pair{"free.mp3", freeFormat}})
    {
        writeFileBytes(folder / name, bytes);
        DecodedAudio padded;
        ASSERT_TRUE(decodeAudioFile((folder / name).string(), padded, message)) << name << ": " << message;
        EXPECT_EQ(padded.samples, audio.samples) << name;
        DecodedAudio fromMemory;
        ASSERT_TRUE(decodeAudioMemory(bytes.data(), bytes.size(), name, fromMemory, message)) << message;
        EXPECT_EQ(fromMemory.samples, audio.samples) << name;
    }
}

TEST_F(ReferenceDecoding, KeepsExactlyTheLongestDurationAndAllOfAShorterFile)
{
    ASSERT_TRUE(writeSound(folder / "long.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 8000, rampFrames(2, 3 * 8000)));
    const std::string path = (folder / "long.wav").string();

    // The fourth argument caps the duration in seconds.
    ASSERT_TRUE(decodeAudioFile(path, audio, message, 1.2345)) << message;
    EXPECT_EQ(audio.samples.size(), 9876u); // 1.2345 x 8000, mid-block
    ASSERT_TRUE(decodeAudioFile(path, audio, message, 2.048)) << message;
    EXPECT_EQ(audio.samples.size(), 16384u); // a whole number of blocks
    // 480 s exceeds the 3 s file, so all 24000 frames are kept.
    ASSERT_TRUE(decodeAudioFile(path, audio, message, 480.0)) << message;
    EXPECT_EQ(audio.samples.size(), 24000u);

    // Zero, 0.0001 s (0.8 of a sample at 8000 Hz), negative and NaN durations all fail with the
    // plain message.
    for (double tooShort : {0.0, 0.0001, -1.0, std::nan("")})
    {
        message.clear();
        EXPECT_FALSE(decodeAudioFile(path, audio, message, tooShort));
        EXPECT_EQ(message, "could not read long.wav");
    }
}

TEST_F(ReferenceDecoding, TheExtensionDecidesWhichContainerIsAccepted)
{
    const auto frames = rampFrames(1, 5000);
    // Each file's container differs from what its extension names, except that AIFF and WAV may
    // stand in for each other.
    ASSERT_TRUE(writeSound(folder / "flac.wav", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1, 8000, frames));
    ASSERT_TRUE(writeSound(folder / "wave.flac", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 8000, frames));
    ASSERT_TRUE(writeSound(folder / "wave.mp3", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 8000, frames));
    ASSERT_TRUE(writeSound(folder / "aiff.wav", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 1, 8000, frames));
    ASSERT_TRUE(writeSound(folder / "wave.aiff", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 8000, frames));
    ASSERT_TRUE(writeSound(folder / "sun.wav", SF_FORMAT_AU | SF_FORMAT_PCM_16, 1, 8000, frames));

    // A FLAC named .wav, a WAV named .flac or .mp3, and AU named .wav are rejected with the plain
    // message, without a reason.
    for (const char* name : {"flac.wav", "wave.flac", "wave.mp3", "sun.wav"})
    {
        EXPECT_FALSE(decodeAudioFile((folder / name).string(), audio, message)) << name;
        EXPECT_EQ(message, std::string("could not read ") + name);
    }
    // WAV and AIFF share one decoder, which tells them apart by content.
    EXPECT_TRUE(decodeAudioFile((folder / "aiff.wav").string(), audio, message)) << message;
    EXPECT_TRUE(decodeAudioFile((folder / "wave.aiff").string(), audio, message)) << message;
}

TEST_F(ReferenceDecoding, WhatIsNotAudioCannotBeRead)
{
    // A zero-byte file.
    std::ofstream(folder / "empty.wav").close();
    std::ofstream(folder / "text.wav") << "RIFF but not really a wave file at all";
    fs::create_directory(folder / "folder.flac");
    fs::create_directory(folder / "folder");
    // libmpg123 finds frames in machine code such as this program's
    writeFileBytes(folder / "program.mp3", readFileBytes("/proc/self/exe").value_or(""));
    // Folders get ": it is a folder", a missing file gets the system's wording, and content that
    // is not audio gets the plain message.
    const std::pair<const char*, std::string> cases[] = {
        {"empty.wav", "could not read empty.wav"},
        {"text.wav", "could not read text.wav"},
        {"program.mp3", "could not read program.mp3"},
        {"folder.flac", "could not read folder.flac: it is a folder"},
        {"folder", "could not read folder: it is a folder"}, // not an unsupported file type
        {"missing.aif", "could not read missing.aif: no such file or directory"},
    };
    for (const auto& [name, expected] : cases)
    {
        EXPECT_FALSE(decodeAudioFile((folder / name).string(), audio, message)) << name;
        EXPECT_EQ(message, expected);
    }
    // A null buffer of length zero fails like any other unreadable content.
    EXPECT_FALSE(decodeAudioMemory(nullptr, 0, "nothing.mp3", audio, message));
    EXPECT_EQ(message, "could not read nothing.mp3");
}

TEST_F(ReferenceDecoding, AFifoFailsAtOnceInsteadOfWaitingForAWriter)
{
    const fs::path fifo = folder / "pipe.wav";
    // Opening a FIFO to read normally blocks until a writer opens it, so decoding runs on another
    // thread and is given 10 seconds.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    auto decoding =
        std::async(std::launch::async,
                   [&]
                   {
                       DecodedAudio fifoAudio;
                       std::string fifoMessage;
                       return decodeAudioFile(fifo.string(), fifoAudio, fifoMessage) ? "decoded" : fifoMessage;
                   });
    if (decoding.wait_for(std::chrono::seconds(10)) != std::future_status::ready)
    {
        ::close(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK)); // releases the blocked reader so the test can end
        FAIL() << "decoding a FIFO blocked";
    }
    // The FIFO must be refused with the plain message rather than waited on.
    EXPECT_EQ(decoding.get(), "could not read pipe.wav");
}

TEST_F(ReferenceDecoding, UnsupportedExtensionsAreNamedWithoutOpeningTheFile)
{
    // The message lower-cases the extension, e.g. ".OGG" becomes ".ogg"; it is empty when the name
    // has none, including a name that is only ".wav". Only ASCII letters change case, and other
    // bytes are kept as they are.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/music/notes.txt", "unsupported file type .txt (WAV, AIFF, MP3 or FLAC)"},
        {"/music/Song.OGG", "unsupported file type .ogg (WAV, AIFF, MP3 or FLAC)"},
        {"/music/no-extension", "unsupported file type  (WAV, AIFF, MP3 or FLAC)"},
        {"/music/.wav", "unsupported file type  (WAV, AIFF, MP3 or FLAC)"},
        {"/music/song.w\xC3\x84V", "unsupported file type .w\xC3\x84v (WAV, AIFF, MP3 or FLAC)"},
    };
    for (const auto& [path, expected] : cases)
    {
        EXPECT_FALSE(decodeAudioFile(path, audio, message)) << path;
        EXPECT_EQ(message, expected);
    }
}

TEST(ReferenceFileNames, AreTheSevenExtensionsInAnyAsciiCase)
{
    // Only the last extension of the file name counts, so a dot in a folder name is ignored.
    for (const char* name : {"a.wav", "A.WAV", "b.wave", "c.aif", "d.Aiff", "e.aifc", "f.mp3", "g.FLAC", "/x.y/h.wav"})
        EXPECT_TRUE(isReferenceFileName(name)) << name;
    // "a.wav.bak" ends in .bak, ".wav" is a name without an extension, and "/x.wav/readme" names a
    // file with no extension.
    for (const char* name : {"a.txt", ".wav", "wav", "a.wav.bak", "a.ogg", "/x.wav/readme", "a.m4a", ""})
        EXPECT_FALSE(isReferenceFileName(name)) << name;
}

TEST_F(ReferenceDecoding, ARaisedCancelFlagStopsBeforeTheFirstBlock)
{
    ASSERT_TRUE(writeSound(folder / "c.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 8000, rampFrames(1, 9000)));
    // The flag is raised before the call, so even a valid file yields kCancelledMessage and no
    // success.
    const std::atomic<bool> cancel{true};
    EXPECT_FALSE(decodeAudioFile((folder / "c.wav").string(), audio, message, 480.0, &cancel));
    EXPECT_EQ(message, kCancelledMessage);
}

} // namespace
} // namespace aubrevane::offline
