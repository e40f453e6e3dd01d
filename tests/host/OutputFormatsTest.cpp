/*
 * Runs the host executable's render command as a child process on generated sound files, and
 * checks what it writes for each output name and format. The RenderedOutput fixture makes an
 * outputs folder the child's current folder and seeds it with a file. Each test snapshots that
 * folder with filesIn before and after a render, so a refusal must leave it unchanged and a
 * success may add only the named output. Parameterized suites cover each written format across
 * kRates, an empty input, how an output name and input format choose the written container and
 * form, and mu-law or A-law inputs. With Bypass on, decoded samples are compared to confirm
 * lossless paths.
 */
#include "ChildProcess.h"
#include "support/FileBytes.h"
#include "support/RunProgram.h"
#include "support/Signals.h"
#include "support/SoundFiles.h"
#include "support/TestFolder.h"

#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;

using aubrevane::test::ChildProcess;

// Rates tried for every format; a format's highestRate and onlyRates decide which of these it must
// accept and which it must refuse.
constexpr int kRates[] = {8000,  11025, 12000, 16000, 22050,  24000,  32000,
                          44100, 48000, 88200, 96000, 176400, 192000, 384000};
// Input sample kinds, picked by the count of renders written so far, so that across a format's
// accepted rates each kind reaches it in turn.
constexpr int kInputSamples[] = {SF_FORMAT_PCM_U8, SF_FORMAT_PCM_16, SF_FORMAT_PCM_24, SF_FORMAT_PCM_32,
                                 SF_FORMAT_FLOAT};
// Length of each generated sine; at 48000 Hz it gives 9600 frames.
constexpr double kSeconds = 0.2;

using aubrevane::test::readSound;
using aubrevane::test::Sound;

/** A sine on each channel, at half of full scale; `channelMap` gives the speaker positions where it is not empty. */
bool writeSine(const fs::path& path, int channels, int rate, int format, const std::vector<int>& channelMap = {})
{
    // The frame count is rate times kSeconds, truncated to a whole number.
    const auto sine = aubrevane::test::sine(441.0, rate, static_cast<std::size_t>(rate * kSeconds), 0.5);
    std::vector<double> interleaved;
    // Each sine value is repeated once per channel, so every channel of a frame holds the same
    // sample and the interleaved length is frames times channels.
    for (const double sample : sine)
        interleaved.insert(interleaved.end(), static_cast<std::size_t>(channels), sample);
    return aubrevane::test::writeSound(path, interleaved, channels, rate, format, channelMap);
}

using aubrevane::test::readText;

/** Every file in `folder` with its bytes. */
std::map<fs::path, std::string> filesIn(const fs::path& folder)
{
    std::map<fs::path, std::string> files;
    // Keys are relative to the folder, so snapshots taken before and after compare equal when
    // nothing changed; directories map to an empty string, so a new subfolder also shows as a
    // difference.
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        files[entry.path().lexically_relative(folder)] = entry.is_regular_file() ? readText(entry.path()) : "";
    return files;
}

/** Renders in the folder the outputs go to, as its current folder, so a stray file written beside would show. */
class RenderedOutput : public testing::Test
{
protected:
    void SetUp() override
    {
        outputs = aubrevane::test::testFolder() / "outputs";
        fs::create_directory(outputs);
        // a file of this name was once emptied by an output written beside it
        aubrevane::test::writeFileBytes(outputs / "._", "kept as it is");
    }

    /** The exit code; what the host said is in `said`. */
    int render(const fs::path& in, const std::string& outName, const std::vector<std::string>& extra = {})
    {
        // The output is named by an absolute path, while the child runs inside outputs, so
        // anything written relative to the current folder lands where the snapshots see it.
        std::vector<std::string> args = {AUBREVANE_HOST_EXE, "render", in.string(), (outputs / outName).string()};
        args.insert(args.end(), extra.begin(), extra.end());
        // Written outside outputs, so the captured messages never show up in the folder snapshots.
        const fs::path errors = aubrevane::test::testFolder() / "said.txt";
        ChildProcess host(args, errors,
                          [this]
                          {
                              // When the folder cannot be changed, the child ends with exit code
                              // 126, which no test accepts as success or refusal.
                              if (chdir(outputs.c_str()) != 0)
                                  _exit(126);
                          });
        const int exitCode = host.wait();
        // Read after wait, so the file holds everything the host wrote before it exited.
        said = readText(errors);
        return exitCode;
    }

    fs::path outputs;
    std::string said;
};

/** A format the host writes, and the rates its codec takes (every rate for plain samples). */
struct WrittenFormat
{
    const char* extension;
    int container;              // the major format read back
    int codec;                  // the codec read back; 0 where the input's samples are written
    std::vector<int> onlyRates; // where the codec takes only these of kRates
    // Defaults to the top of kRates, so only formats that set it lower refuse by rate; ogg's
    // 192000 refuses just 384000.
    int highestRate = 384000;
    std::vector<int> changedInputs = {}; // input samples written in a coarser form, where the codec is the input's
    bool holdsEmpty = true;              // an input of no audio gives a file its readers take as empty
    friend void PrintTo(const WrittenFormat& format, std::ostream* os) { *os << format.extension; }
};

class OutputFormats : public RenderedOutput, public testing::WithParamInterface<WrittenFormat>
{
};

TEST_P(OutputFormats, KeepRateChannelsAndLengthOrRefuseBeforeTheAudioAndWriteOnlyTheNamedFile)
{
    const WrittenFormat& format = GetParam();
    // Taken once; each accepted iteration deletes its output at the end, so every later snapshot
    // should match this one again.
    const auto before = filesIn(outputs);
    const std::string outName = std::string("out.") + format.extension;
    std::size_t written = 0;
    for (const int rate : kRates)
        for (const int channels : {1, 2})
        {
            // For opus, 11025 Hz is refused because kOpusRates lacks it; for ogg, 384000 Hz is
            // refused because it is above 192000.
            const bool held = rate <= format.highestRate &&
                              (format.onlyRates.empty() || std::find(format.onlyRates.begin(), format.onlyRates.end(),
                                                                     rate) != format.onlyRates.end());
            // Indexed by written, not by the loop, so refused rates do not skip a kind; for opus,
            // the first five accepted renders get U8, 16-bit, 24-bit, 32-bit and float in that
            // order.
            const int samples = kInputSamples[written % std::size(kInputSamples)];
            std::ostringstream trace;
            trace << rate << " Hz, " << channels << " channels, input samples 0x" << std::hex << samples;
            SCOPED_TRACE(trace.str());
            const fs::path in = aubrevane::test::testFolder() / "in.wav";
            ASSERT_TRUE(writeSine(in, channels, rate, SF_FORMAT_WAV | samples));
            const int exitCode = render(in, outName, {"--set", "Bypass=on"});
            auto after = filesIn(outputs);
            if (!held)
            {
                // A refused rate must give exit code 1 and a single line naming the rate, and it
                // must leave the folder as it was, with no partial file.
                EXPECT_EQ(exitCode, 1);
                EXPECT_NE(said.find(" cannot hold " + std::to_string(rate) + " Hz; it holds "), std::string::npos)
                    << said;
                EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
                EXPECT_EQ(after, before);
                continue;
            }
            ++written;
            ASSERT_EQ(exitCode, 0) << said;
            Sound input, output;
            ASSERT_TRUE(readSound(in, input));
            ASSERT_TRUE(readSound(outputs / outName, output)) << sf_strerror(nullptr);
            EXPECT_EQ(output.info.samplerate, rate);
            EXPECT_EQ(output.info.channels, channels);
            // Frame count must match the input's, and the decoded sample count checks that the
            // header's frame count is really readable.
            EXPECT_EQ(output.info.frames, input.info.frames);
            EXPECT_EQ(output.samples.size(), input.samples.size()); // every frame it says it has
            EXPECT_EQ(output.info.format & SF_FORMAT_TYPEMASK, format.container);
            // Formats with a fixed codec are checked by codec alone, since their samples change;
            // the others keep the input's sample kind.
            if (format.codec != 0)
            {
                EXPECT_EQ(output.info.format & SF_FORMAT_SUBMASK, format.codec);
            }
            else
            {
                // Only flac lists changed inputs, 32-bit and float; the host must warn "samples
                // may change" for exactly those, and only unchanged kinds are compared sample by
                // sample.
                const bool mayChange = std::find(format.changedInputs.begin(), format.changedInputs.end(), samples) !=
                                       format.changedInputs.end();
                EXPECT_EQ(said.find("samples may change") != std::string::npos, mayChange) << said;
                if (!mayChange)
                {
                    EXPECT_EQ(output.samples, input.samples); // Bypass passes them through, and the format kept them
                }
            }
            // Dropped from the snapshot and from disk, so the next iteration starts again from the
            // before state.
            after.erase(outName);
            EXPECT_EQ(after, before);
            fs::remove(outputs / outName);
        }
    // Opus, the most restricted format, accepts 5 rates in 2 channel counts, giving 10 renders
    // against the 5 input kinds.
    EXPECT_GE(written, std::size(kInputSamples)); // every input sample format reached the format
}

TEST_P(OutputFormats, AnEmptyInputGivesAFileItsReadersTakeAsEmptyOrIsRefusedWithNothingWritten)
{
    const WrittenFormat& format = GetParam();
    const fs::path in = aubrevane::test::testFolder() / "empty.wav";
    // No frames at all: 2 channels, 48000 Hz, 16-bit.
    ASSERT_TRUE(aubrevane::test::writeSound(in, {}, 2, 48000, SF_FORMAT_WAV | SF_FORMAT_PCM_16));
    const auto before = filesIn(outputs);
    const std::string outName = std::string("out.") + format.extension;
    const int exitCode = render(in, outName);
    if (!format.holdsEmpty)
    {
        EXPECT_EQ(exitCode, 1);
        EXPECT_NE(said.find("holds no audio"), std::string::npos) << said;
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        EXPECT_EQ(filesIn(outputs), before);
        return;
    }
    ASSERT_EQ(exitCode, 0) << said;
    SF_INFO info{};
    SNDFILE* file = sf_open((outputs / outName).c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    double frame[2];
    // Reading one frame directly through libsndfile must return none, without reporting an error.
    EXPECT_EQ(sf_readf_double(file, frame, 1), 0);
    EXPECT_EQ(sf_error(file), SF_ERR_NO_ERROR);
    sf_close(file);
    // the host reads MP3 through libmpg123 rather than libsndfile
    ASSERT_EQ(render(outputs / outName, "again.wav"), 0) << said;
    Sound again;
    ASSERT_TRUE(readSound(outputs / "again.wav", again));
    EXPECT_EQ(again.info.frames, 0);
}

const std::vector<int> kOpusRates = {8000, 12000, 16000, 24000, 48000};
const std::vector<int> kMpegRates = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};

// Fields are positional: extension, container, codec, onlyRates, highestRate, changedInputs,
// holdsEmpty. Test names come from the extension.
INSTANTIATE_TEST_SUITE_P(
    Written, OutputFormats,
    testing::Values(WrittenFormat{"wav", SF_FORMAT_WAV, 0, {}}, WrittenFormat{"aiff", SF_FORMAT_AIFF, 0, {}},
                    WrittenFormat{"flac", SF_FORMAT_FLAC, 0, {}, 384000, {SF_FORMAT_PCM_32, SF_FORMAT_FLOAT}},
                    WrittenFormat{"ogg", SF_FORMAT_OGG, SF_FORMAT_VORBIS, {}, 192000},
                    WrittenFormat{"opus", SF_FORMAT_OGG, SF_FORMAT_OPUS, kOpusRates, 384000, {}, false},
                    WrittenFormat{"mp3", SF_FORMAT_MPEG, SF_FORMAT_MPEG_LAYER_III, kMpegRates},
                    WrittenFormat{"caf", SF_FORMAT_CAF, 0, {}}, WrittenFormat{"w64", SF_FORMAT_W64, 0, {}},
                    WrittenFormat{"rf64", SF_FORMAT_RF64, 0, {}}, WrittenFormat{"au", SF_FORMAT_AU, 0, {}}),
    [](const auto& info) { return std::string(info.param.extension); });

/** An output's name and the input it is rendered from. */
struct NamedOutput
{
    const char* outName;
    int input;          // the input's libsndfile format
    int written;        // the format read back; 0 where the name is refused with nothing written
    const char* header; // the four bytes at offset 8 of what was written, where the form is the point
    const char* inputFormatName = nullptr; // what a refusal calls the input's format, where it names it
    friend void PrintTo(const NamedOutput& named, std::ostream* os) { *os << named.outName; }
};

class OutputNames : public RenderedOutput, public testing::WithParamInterface<NamedOutput>
{
};

TEST_P(OutputNames, ChooseTheWrittenFormatAndFormOrAreRefusedWithNothingWritten)
{
    const auto& [outName, inputFormat, writtenFormat, header, inputFormatName] = GetParam();
    const fs::path in = aubrevane::test::testFolder() / "in.sound";
    // side positions, so a channel mask written anew (front left and right) would differ
    const std::vector<int> sides = {SF_CHANNEL_MAP_SIDE_LEFT, SF_CHANNEL_MAP_SIDE_RIGHT};
    // Only WAVEX inputs carry a channel map, and the test then checks that the output keeps it.
    const bool extensible = (inputFormat & SF_FORMAT_TYPEMASK) == SF_FORMAT_WAVEX;
    ASSERT_TRUE(writeSine(in, 2, 48000, inputFormat, extensible ? sides : std::vector<int>{}));
    const auto before = filesIn(outputs);
    const int exitCode = render(in, outName);
    auto after = filesIn(outputs);
    // A refusal must be one line that ends with the list of accepted extensions and, where
    // inputFormatName is set, names the input's format.
    if (writtenFormat == 0)
    {
        EXPECT_EQ(exitCode, 1);
        EXPECT_NE(said.find(" .wav, .aif, .aiff, .aifc, .flac, .ogg, .oga, .opus, .mp3, .caf, .w64, .rf64 and .au\n"),
                  std::string::npos)
            << said;
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        if (inputFormatName != nullptr)
        {
            EXPECT_NE(said.find(std::string("the input's format, ") + inputFormatName + ", "), std::string::npos)
                << said;
        }
        EXPECT_EQ(after, before);
        return;
    }
    ASSERT_EQ(exitCode, 0) << said;
    Sound output;
    ASSERT_TRUE(readSound(outputs / outName, output));
    // The whole format, endianness bits included, must match; the header's form type is checked
    // too where one is given.
    EXPECT_EQ(output.info.format, writtenFormat);
    if (extensible)
    {
        EXPECT_EQ(output.channelMap, sides);
    }
    if (header != nullptr)
    {
        // Bytes 8 to 11 follow the FORM chunk's id and size, so they hold the form type, such as
        // "AIFF" or "AIFC".
        EXPECT_EQ(after[outName].substr(8, 4), header);
    }
    after.erase(outName);
    EXPECT_EQ(after, before);
}

// A name without an extension, such as "out", keeps the input's container, but IRCAM and NIST
// inputs are refused; the extension is matched regardless of case, and ".wav" alone is a valid
// name.
INSTANTIATE_TEST_SUITE_P(
    Names, OutputNames,
    testing::Values(
        NamedOutput{"out.wav", SF_FORMAT_WAVEX | SF_FORMAT_PCM_24, SF_FORMAT_WAVEX | SF_FORMAT_PCM_24, nullptr},
        NamedOutput{"out", SF_FORMAT_WAVEX | SF_FORMAT_PCM_24, SF_FORMAT_WAVEX | SF_FORMAT_PCM_24, nullptr},
        NamedOutput{"out.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, SF_FORMAT_WAV | SF_FORMAT_PCM_24, nullptr},
        NamedOutput{"out.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16 | SF_ENDIAN_BIG,
                    SF_FORMAT_WAV | SF_FORMAT_PCM_16 | SF_ENDIAN_BIG, nullptr},
        NamedOutput{"out.aif", SF_FORMAT_AIFF | SF_FORMAT_PCM_16 | SF_ENDIAN_LITTLE,
                    SF_FORMAT_AIFF | SF_FORMAT_PCM_16 | SF_ENDIAN_LITTLE, "AIFC"},
        NamedOutput{"out.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, SF_FORMAT_AIFF | SF_FORMAT_PCM_16, "AIFF"},
        NamedOutput{"out.aifc", SF_FORMAT_WAV | SF_FORMAT_PCM_16, SF_FORMAT_AIFF | SF_FORMAT_PCM_16 | SF_ENDIAN_BIG,
                    "AIFC"},
        NamedOutput{"out.aifc", SF_FORMAT_WAV | SF_FORMAT_PCM_24, SF_FORMAT_AIFF | SF_FORMAT_FLOAT, "AIFC"},
        NamedOutput{"OUT.WAV", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, SF_FORMAT_WAV | SF_FORMAT_PCM_16, nullptr},
        NamedOutput{".wav", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, SF_FORMAT_WAV | SF_FORMAT_PCM_16, nullptr},
        NamedOutput{"out.oga", SF_FORMAT_OGG | SF_FORMAT_OPUS, SF_FORMAT_OGG | SF_FORMAT_OPUS, nullptr},
        NamedOutput{"out", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, nullptr},
        NamedOutput{".sd2", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 0, nullptr},
        NamedOutput{"out.sd2", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 0, nullptr},
        NamedOutput{"out.xi", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 0, nullptr},
        NamedOutput{"out.wve", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 0, nullptr},
        NamedOutput{"out.htk", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 0, nullptr},
        NamedOutput{"out.voc", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 0, nullptr},
        NamedOutput{"out.iff", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 0, nullptr},
        NamedOutput{"out.sds", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 0, nullptr},
        NamedOutput{"out.m4a", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 0, nullptr},
        NamedOutput{"out.txt", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 0, nullptr},
        NamedOutput{"out", SF_FORMAT_IRCAM | SF_FORMAT_PCM_16, 0, nullptr},
        NamedOutput{"out", SF_FORMAT_NIST | SF_FORMAT_PCM_16, 0, nullptr, "NIST Sphere"}),
    [](const auto& info)
    {
        // Prefixed with the index because several rows share an output name; "out.wav" in row 0
        // becomes "0_out_wav", since test names take only letters, digits and underscores.
        std::string name = std::to_string(info.index) + "_";
        for (const char c : std::string(info.param.outName))
            name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

/** A mu-law or A-law input rendered into another container. */
struct CompandedInput
{
    const char* outName;
    int inputContainer;
    int written; // the container read back, with the samples where they are not the input's own
    friend void PrintTo(const CompandedInput& companded, std::ostream* os) { *os << companded.outName; }
};

class CompandedInputs : public RenderedOutput, public testing::WithParamInterface<CompandedInput>
{
};

TEST_P(CompandedInputs, KeepTheirSamplesOrTheSmallestFormThatHoldsThemExactly)
{
    const auto& [outName, inputContainer, written] = GetParam();
    // Each law is rendered in turn from an 8000 Hz mono sine in the row's input container.
    for (const int law : {SF_FORMAT_ULAW, SF_FORMAT_ALAW})
    {
        SCOPED_TRACE(law == SF_FORMAT_ULAW ? "mu-law" : "A-law");
        const fs::path in = aubrevane::test::testFolder() / "in.sound";
        ASSERT_TRUE(writeSine(in, 1, 8000, inputContainer | law));
        ASSERT_EQ(render(in, outName, {"--set", "Bypass=on"}), 0) << said;
        Sound input, output;
        ASSERT_TRUE(readSound(in, input));
        ASSERT_TRUE(readSound(outputs / outName, output));
        // Where the row gives a sample kind it is expected as written; otherwise the input's law
        // is, so "out.au" with mu-law expects AU with mu-law.
        const int expected = (written & SF_FORMAT_SUBMASK) != 0 ? written : written | law;
        // Masking out the endianness bits, so only the container and sample kind are compared.
        EXPECT_EQ(output.info.format & (SF_FORMAT_TYPEMASK | SF_FORMAT_SUBMASK), expected);
        EXPECT_EQ(output.samples, input.samples);
        EXPECT_EQ(said.find("samples may change"), std::string::npos) << said;
    }
}

// Output names are distinct here, so no index is needed in the test names.
INSTANTIATE_TEST_SUITE_P(Companded, CompandedInputs,
                         testing::Values(CompandedInput{"out.au", SF_FORMAT_WAV, SF_FORMAT_AU},
                                         CompandedInput{"out.caf", SF_FORMAT_WAV, SF_FORMAT_CAF},
                                         CompandedInput{"out.aifc", SF_FORMAT_WAV, SF_FORMAT_AIFF},
                                         CompandedInput{"out.w64", SF_FORMAT_WAV, SF_FORMAT_W64},
                                         CompandedInput{"out.rf64", SF_FORMAT_WAV, SF_FORMAT_RF64},
                                         CompandedInput{"out.wav", SF_FORMAT_AU, SF_FORMAT_WAV},
                                         CompandedInput{"out.flac", SF_FORMAT_WAV, SF_FORMAT_FLAC | SF_FORMAT_PCM_16}),
                         [](const auto& info)
                         {
                             std::string name;
                             for (const char c : std::string(info.param.outName))
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });

} // namespace

TEST_F(RenderedOutput, AnAifcWithUncompressedSamplesStaysAnAifc)
{
    // libsndfile writes integer samples as AIFC only little-endian ("sowt"); renamed "NONE", they are big-endian
    const fs::path in = aubrevane::test::testFolder() / "in.aifc";
    // Written as little-endian 16-bit AIFF, whose header carries the "sowt" compression id that
    // gets rewritten.
    ASSERT_TRUE(writeSine(in, 2, 48000, SF_FORMAT_AIFF | SF_FORMAT_PCM_16 | SF_ENDIAN_LITTLE));
    std::string bytes = readText(in);
    const std::size_t compression = bytes.find("sowt");
    ASSERT_NE(compression, std::string::npos);
    // Only the first "sowt" is replaced; the sample bytes are left as they are.
    bytes.replace(compression, 4, "NONE");
    aubrevane::test::writeFileBytes(in, bytes);
    Sound input;
    ASSERT_TRUE(readSound(in, input));
    // Confirms that libsndfile now reads it as plain 16-bit AIFF without an endian flag.
    ASSERT_EQ(input.info.format, SF_FORMAT_AIFF | SF_FORMAT_PCM_16);

    ASSERT_EQ(render(in, "out.aif"), 0) << said;
    // The ".aif" output must keep the AIFC form rather than being written as plain AIFF.
    EXPECT_EQ(readText(outputs / "out.aif").substr(8, 4), "AIFC");
}
