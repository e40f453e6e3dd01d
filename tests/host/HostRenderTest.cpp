/*
 * Runs the host program's command-line subcommands, mostly render, on sound files written into a
 * fresh folder for each test, and checks the outputs, exit codes and exact one-line messages on
 * stderr. The HostRender fixture writes a three-second stereo float WAV input in SetUp and offers
 * helpers to run the host, snapshot the folder, find leftover .partial files, run as another user
 * and feed an input through a named pipe. Other tests start the program as a ChildProcess so a
 * file size limit, signal setup, preloaded library or working folder can be set before it runs.
 * Two parameterised suites cover write failures for each output format and bad inputs that must
 * leave every file as it was.
 */
#include "ChildProcess.h"
#include "support/FileBytes.h"
#include "support/RunProgram.h"
#include "support/Signals.h"
#include "support/SoundFiles.h"
#include "support/TestFolder.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sndfile.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <ostream>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{

namespace fs = std::filesystem;

using aubrevane::test::ChildProcess;
using aubrevane::test::readText;
using HostRun = aubrevane::test::ProgramRun;

using aubrevane::test::readSound;
using aubrevane::test::Sound;
using aubrevane::test::writeSound;

/** The MP3 stream `mp3` of stereo 44.1 kHz audio, `frames` long, held in a WAV (format tag 0x55), which libsndfile
 *  decodes through libmpg123 itself. */
std::string mp3InWav(const std::string& mp3, std::uint32_t frames)
{
    // Writes value as `bytes` little-endian bytes, lowest first, as RIFF fields are stored; 44100
    // in 4 bytes gives 0x44, 0xAC, 0x00, 0x00.
    const auto little = [](std::uint32_t value, int bytes)
    {
        std::string text;
        for (int i = 0; i < bytes; ++i)
            text += static_cast<char>((value >> (8 * i)) & 0xFF);
        return text;
    };
    // MPEGLAYER3WAVEFORMAT: tag, channels, rate, bytes a second, block align, bits, then its 12 bytes of extension
    const std::string format = little(0x55, 2) + little(2, 2) + little(44100, 4) + little(16000, 4) + little(1, 2) +
                               little(0, 2) + little(12, 2) + little(1, 2) + little(2, 4) + little(417, 2) +
                               little(1, 2) + little(1393, 2);
    // A compressed WAV carries its length in a fact chunk, here the frame count; the data chunk
    // holds the MP3 bytes unchanged.
    const std::string body = "WAVEfmt " + little(static_cast<std::uint32_t>(format.size()), 4) + format + "fact" +
                             little(4, 4) + little(frames, 4) + "data" +
                             little(static_cast<std::uint32_t>(mp3.size()), 4) + mp3;
    // The RIFF size counts everything after its own field, which is the whole body from WAVE on.
    return "RIFF" + little(static_cast<std::uint32_t>(body.size()), 4) + body;
}

/** Noise with a strong low-frequency lean, so the correction has something to do. */
std::vector<double> colouredStereo(int rate, double seconds)
{
    // At 48000 Hz for 3.0 s this is 144000 frames, so 288000 interleaved values.
    const auto frames = static_cast<std::size_t>(rate * seconds);
    const auto left = aubrevane::test::pinkNoise(frames, rate, 7);
    const auto right = aubrevane::test::pinkNoise(frames, rate, 11);
    std::vector<double> interleaved(2 * frames);
    for (std::size_t i = 0; i < frames; ++i)
    {
        // Even indexes hold left and odd indexes right, the interleaved frame order libsndfile
        // reads and writes.
        interleaved[2 * i] = 0.25 * left[i];
        interleaved[2 * i + 1] = 0.25 * right[i];
    }
    return interleaved;
}

std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::string line;
    // Same splitting as the editor's: no empty line for a trailing newline.
    for (std::istringstream in(text); std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

class HostRender : public testing::Test
{
protected:
    void SetUp() override
    {
        // Runs before each test, so every test starts with a fresh folder and input; tests may
        // overwrite the input with their own sound.
        folder = aubrevane::test::testFolder();
        input = folder / "in.wav";
        output = folder / "out.wav";
        // 144000 stereo float frames come to over a megabyte of samples, which later tests rely on
        // for length and size.
        ASSERT_TRUE(writeSound(input, colouredStereo(48000, 3.0), 2, 48000, SF_FORMAT_WAV | SF_FORMAT_FLOAT));
    }

    HostRun host(const std::vector<std::string>& args) const
    {
        return aubrevane::test::runProgram(AUBREVANE_HOST_EXE, args, folder);
    }

    /** Every name in the test's folder, with the bytes of each file (empty for anything else). */
    std::map<fs::path, std::string> folderContents() const
    {
        std::map<fs::path, std::string> contents;
        // Non-regular entries map to an empty string, so comparing two snapshots catches any file
        // created, removed or changed and any folder created or removed.
        for (const auto& entry : fs::recursive_directory_iterator(folder))
            contents[entry.path()] = entry.is_regular_file() ? readText(entry.path()) : "";
        return contents;
    }

    bool leftoverPartials() const
    {
        // Only the top level is searched, and any name containing .partial counts.
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.path().string().find(".partial") != std::string::npos)
                return true;
        return false;
    }

    /** Starts `render` with `args` from a copy of the host and its bundle that every user may run, as nobody when the
     *  tests run as root (whom no permission check stops); the test's folder, the input and `errors`, where the host
     *  says what it says, are opened to every user. */
    ChildProcess renderAsNobody(std::vector<std::string> args, const fs::path& errors) const
    {
        // Opening the folder and input to all users lets a process running as nobody enter the
        // folder and read the input.
        fs::permissions(folder, fs::perms(0755));
        fs::permissions(input, fs::perms(0644));
        aubrevane::test::writeFileBytes(errors, "");
        // Created here and made writable by all, because the child writes it after giving up root.
        fs::permissions(errors, fs::perms(0666));
        // The copy lives in the test folder, which nobody can reach even when the build folder is
        // closed to it.
        const auto copy = aubrevane::test::hostCopyForEveryUser(AUBREVANE_HOST_EXE, folder / "program");
        args.insert(args.begin(), {copy.program.string(), "render"});
        // The final arguments are the copied program, render, the caller's arguments, then
        // --plugin naming the copied bundle.
        args.insert(args.end(), {"--plugin", copy.bundle.string()});
        return ChildProcess(args, errors, aubrevane::test::runAsNobodyUnderRoot);
    }

    /** Renders `bytes` read from a named pipe, `pipe`, which another thread fills, into `out`. */
    HostRun renderFromPipe(const std::string& bytes, const fs::path& pipe, const fs::path& out) const
    {
        // If the pipe cannot be made, an empty run is returned for the caller's status checks to
        // catch.
        if (mkfifo(pipe.c_str(), 0644) != 0)
            return {};
        // The writer gets its own thread because opening a named pipe for writing blocks until a
        // reader opens it.
        std::thread writer(
            [&]
            {
                sigset_t pipeSignal;
                sigemptyset(&pipeSignal);
                sigaddset(&pipeSignal, SIGPIPE);
                pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr); // a host that stops reading fails the write
                // A blocking open that returns once the host, or the release below, opens the pipe
                // for reading.
                const int end = ::open(pipe.c_str(), O_WRONLY);
                // Repeats on short writes until every byte is sent, and stops at the first failed
                // or empty write, as when the reader has gone.
                for (std::size_t done = 0; end >= 0 && done < bytes.size();)
                {
                    const ssize_t wrote = ::write(end, bytes.data() + done, bytes.size() - done);
                    if (wrote <= 0)
                        break;
                    done += static_cast<std::size_t>(wrote);
                }
                ::close(end);
            });
        // The host runs on this thread while the writer feeds it; it sees end of file only once
        // the writer closes.
        const HostRun run = host({"render", pipe, out});
        ::close(::open(pipe.c_str(), O_RDONLY | O_NONBLOCK)); // releases a writer the host never met
        // Joined only after the release above, so a writer still blocked in open cannot hang the
        // test.
        writer.join();
        // Removed so the folder holds no fifo afterwards and the next call can make the pipe
        // again.
        fs::remove(pipe);
        return run;
    }

    fs::path folder, input, output;
};

/** An ID3v2 tag holding a title. */
const std::string kTag = std::string("ID3\x03\0\0\0\0\0\x0f", 10) + std::string("TIT2\0\0\0\x05\0\0\0Song", 15);

TEST_F(HostRender, FullAmountChangesTheSignalAndWritesTheInputFormat)
{
    // Amount=100 applies the full correction.
    const HostRun run = host({"render", input, output, "--set", "Amount=100"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    Sound in, out;
    ASSERT_TRUE(readSound(input, in));
    ASSERT_TRUE(readSound(output, out));
    // The output must keep the input's format, channel count, rate and frame count.
    EXPECT_EQ(out.info.format, in.info.format);
    EXPECT_EQ(out.info.channels, 2);
    EXPECT_EQ(out.info.samplerate, 48000);
    ASSERT_EQ(out.info.frames, in.info.frames);

    // Accumulates the difference's power relative to the input's: a difference one hundredth of
    // the input in amplitude is 1e-4 in power, exactly -40 dB, and would fail.
    double difference = 0.0, level = 0.0;
    for (std::size_t i = in.samples.size() / 2; i < in.samples.size(); ++i) // the settled second half
    {
        ASSERT_TRUE(std::isfinite(out.samples[i]));
        difference += (out.samples[i] - in.samples[i]) * (out.samples[i] - in.samples[i]);
        level += in.samples[i] * in.samples[i];
    }
    EXPECT_GT(10.0 * std::log10(difference / level), -40.0); // the correction is audible, not rounding noise
    // A successful render leaves no .partial file.
    EXPECT_FALSE(leftoverPartials());
}

TEST_F(HostRender, ACopyOfTheBundleRendersTheSameAndEndsCleanly)
{
    // The host links the bundle it was built with, so a copy elsewhere is a second library of the same symbols.
    const fs::path copy = folder / "plug" / "Aubrevane.so";
    fs::create_directories(copy.parent_path());
    // The bundle copied is the one beside the host program.
    fs::copy_file(fs::path(AUBREVANE_HOST_EXE).parent_path() / "Aubrevane.so", copy);
    const HostRun own = host({"render", input, output});
    ASSERT_EQ(own.exitCode, 0) << own.err;
    const fs::path other = folder / "other.wav";
    // --plugin loads the copy; a clean exit and equal samples show it works alongside the library
    // already linked.
    const HostRun copied = host({"render", input, other, "--plugin", copy});
    EXPECT_EQ(copied.exitCode, 0) << copied.err;
    Sound a, b;
    ASSERT_TRUE(readSound(output, a) && readSound(other, b));
    EXPECT_EQ(a.samples, b.samples);
}

TEST_F(HostRender, BypassPassesMonoSixteenBitThroughUnchanged)
{
    const fs::path mono = folder / "mono.wav";
    // One second of a 440 Hz tone at half scale.
    std::vector<double> samples = aubrevane::test::sine(440.0, 44100.0, 44100, 0.5);
    for (double& s : samples)
        s = std::round(s * 32767.0) / 32768.0; // exactly representable in 16 bits
    ASSERT_TRUE(writeSound(mono, samples, 1, 44100, SF_FORMAT_WAV | SF_FORMAT_PCM_16));
    // Bypassed with 100-frame blocks, the 16-bit samples must come back bit for bit in the same
    // format.
    const HostRun run = host({"render", mono, output, "--set", "Bypass=on", "--block", "100"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    Sound in, out;
    ASSERT_TRUE(readSound(mono, in));
    ASSERT_TRUE(readSound(output, out));
    EXPECT_EQ(out.info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    EXPECT_EQ(out.samples, in.samples);
}

TEST_F(HostRender, SavedStateRestoresIntoAFreshInstanceAndRendersTheSame)
{
    const fs::path first = folder / "first.wav", second = folder / "second.wav";
    const fs::path state = folder / "a.state", again = folder / "b.state";
    // The first render sets two parameters and saves the state; the second loads it into a fresh
    // process and saves it again.
    ASSERT_EQ(
        host({"render", input, first, "--set", "Amount=80", "--set", "Tilt=-1.5", "--save-state", state}).exitCode, 0);
    const HostRun run = host({"render", input, second, "--state", state, "--save-state", again});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // A saved state starts with a fixed four-byte marker.
    EXPECT_EQ(readText(state).substr(0, 4), "1SVA");
    // Saving a state that was just loaded must give the same bytes.
    EXPECT_EQ(readText(again), readText(state));
    Sound a, b;
    ASSERT_TRUE(readSound(first, a));
    ASSERT_TRUE(readSound(second, b));
    EXPECT_EQ(a.samples, b.samples);
}

TEST_F(HostRender, ParamsListsEveryParameterWithItsRange)
{
    const HostRun run = host({"params"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto lines = linesOf(run.out);
    ASSERT_EQ(lines.size(), 47u); // a heading and 46 parameters
    EXPECT_NE(lines[1].find("Amount"), std::string::npos);
    EXPECT_NE(lines[19].find("HP On"), std::string::npos);
    EXPECT_NE(lines[20].find("LP Freq"), std::string::npos);
    EXPECT_NE(lines[20].find("20000"), std::string::npos);
    EXPECT_NE(lines[46].find("Pre-EQ Respect"), std::string::npos);
}

TEST_F(HostRender, TargetsListsTheFactoryTargets)
{
    const HostRun run = host({"targets"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto names = linesOf(run.out);
    // Only presence is checked, not order or count.
    EXPECT_NE(std::find(names.begin(), names.end(), "Male speech"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "Female vocals pop"), names.end());
}

TEST_F(HostRender, AFactoryTargetLoadsByNameAndEveryRenderEndsWithTheStatusLine)
{
    const std::string head = "Aubrevane 0.9.14 \xC2\xB7 0 samples latency \xC2\xB7 target: ";
    EXPECT_EQ(linesOf(host({"status"}).out), std::vector<std::string>{head + "balanced"});
    const auto lastLine = [](const HostRun& run)
    { return linesOf(run.out).empty() ? std::string("<nothing printed>") : linesOf(run.out).back(); };

    const fs::path plain = folder / "plain.wav", toward = folder / "toward.wav";
    const HostRun first = host({"render", input, plain, "--set", "Amount=100"});
    ASSERT_EQ(first.exitCode, 0) << first.err;
    EXPECT_EQ(lastLine(first), "status: " + head + "balanced");

    const HostRun second = host({"render", input, toward, "--set", "Amount=100", "--target", "Male speech"});
    ASSERT_EQ(second.exitCode, 0) << second.err;
    EXPECT_EQ(lastLine(second), "status: " + head + "learned from Male speech");
    Sound a, b;
    ASSERT_TRUE(readSound(plain, a));
    ASSERT_TRUE(readSound(toward, b));
    EXPECT_NE(a.samples, b.samples); // the loaded target steers the correction

    const fs::path none = folder / "none.wav";
    // An unknown target fails before any output file is made.
    const HostRun unknown = host({"render", input, none, "--target", "No such target"});
    EXPECT_NE(unknown.exitCode, 0);
    EXPECT_EQ(unknown.err, "aubrevane-host: no target named \"No such target\" (aubrevane-host targets lists them)\n");
    EXPECT_FALSE(fs::exists(none));
}

TEST_F(HostRender, LearnedTargetAndPresetAreSavedAndComeBack)
{
    const fs::path reference = folder / "reference.wav", first = folder / "first.wav", second = folder / "second.wav";
    // A 24-bit 44.1 kHz reference, differing in rate and depth from the 48 kHz float input.
    ASSERT_TRUE(writeSound(reference, colouredStereo(44100, 4.0), 2, 44100, SF_FORMAT_WAV | SF_FORMAT_PCM_24));
    const HostRun learned =
        host({"render", input, first, "--reference", reference, "--save-target", "Ref", "--save-preset", "Bright"});
    ASSERT_EQ(learned.exitCode, 0) << learned.err;
    const auto targets = linesOf(host({"targets"}).out);
    EXPECT_NE(std::find(targets.begin(), targets.end(), "Ref"), targets.end());
    // Bright is the only preset in this test's data.
    EXPECT_EQ(linesOf(host({"presets"}).out), std::vector<std::string>{"Bright"});

    const HostRun restored = host({"render", input, second, "--preset", "Bright"});
    ASSERT_EQ(restored.exitCode, 0) << restored.err;
    Sound a, b;
    ASSERT_TRUE(readSound(first, a));
    ASSERT_TRUE(readSound(second, b));
    EXPECT_EQ(a.samples, b.samples); // the preset carries the learned target
}

TEST_F(HostRender, ReplacingAPresetNeedsYes)
{
    // The first save of Mine holds Amount=10.
    ASSERT_EQ(host({"render", input, output, "--set", "Amount=10", "--save-preset", "Mine"}).exitCode, 0);
    // A second save under the same name without --yes is refused, its question answered No.
    const HostRun refused = host({"render", input, output, "--set", "Amount=90", "--save-preset", "Mine"});
    EXPECT_NE(refused.exitCode, 0);
    EXPECT_NE(refused.err.find("answered No"), std::string::npos) << refused.err;

    const fs::path state = folder / "mine.state";
    // The preset's content is captured as a state so it can be compared byte for byte.
    ASSERT_EQ(host({"render", input, output, "--preset", "Mine", "--save-state", state}).exitCode, 0);
    const std::string kept = readText(state);
    ASSERT_EQ(host({"render", input, output, "--set", "Amount=90", "--save-preset", "Mine", "--yes"}).exitCode, 0);
    ASSERT_EQ(host({"render", input, output, "--preset", "Mine", "--save-state", state}).exitCode, 0);
    EXPECT_NE(readText(state), kept); // replaced only once the question was answered Yes
}

TEST_F(HostRender, PresetLoadedBackSavesTheSameStateBytes)
{
    // values at the ends of exponential ranges are the ones a lossy normalised round trip would move
    const fs::path saved = folder / "saved.state", loaded = folder / "loaded.state";
    const HostRun save =
        host({"render", input, output, "--set", "Pre-EQ 1 Freq=20000", "--set", "Range Low=20", "--set",
              "Pre-EQ 2 Q=10", "--set", "Tilt=0.3", "--save-preset", "Edges", "--save-state", saved});
    ASSERT_EQ(save.exitCode, 0) << save.err;
    const HostRun load = host({"render", input, output, "--preset", "Edges", "--save-state", loaded});
    ASSERT_EQ(load.exitCode, 0) << load.err;
    // Loading the preset and saving the state must give the bytes saved right after the values
    // were set.
    EXPECT_EQ(readText(loaded), readText(saved));
}

/** The preset-modified flag a saved state ends with. */
bool savedAsModified(const fs::path& state)
{
    const std::string bytes = readText(state);
    return bytes.size() >= 4 && bytes.compare(bytes.size() - 4, 4, std::string(4, '\0')) != 0;
}

TEST_F(HostRender, ChangesAfterALoadedPresetOrStateMarkItModified)
{
    const fs::path clean = folder / "clean.state", saved = folder / "saved.state";
    // A state saved in the same run as the preset is the unmodified baseline.
    ASSERT_EQ(host({"render", input, output, "--save-preset", "Mine", "--save-state", clean}).exitCode, 0);
    ASSERT_FALSE(savedAsModified(clean));
    // Each case adds options to a render that saves a state: loading the preset alone stays
    // unmodified; a --set after the preset or after a state, or a --target after the preset, marks
    // it modified.
    const std::vector<std::pair<std::vector<std::string>, bool>> cases = {
        {{"--preset", "Mine"}, false},
        {{"--preset", "Mine", "--set", "Amount=10"}, true},
        {{"--state", clean, "--set", "Amount=10"}, true},
        {{"--preset", "Mine", "--target", "Male speech"}, true},
    };
    for (const auto& [extra, modified] : cases)
    {
        std::vector<std::string> args = {"render", input, output, "--save-state", saved};
        args.insert(args.end(), extra.begin(), extra.end());
        const HostRun run = host(args);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        // A failing case is labelled by its last option.
        EXPECT_EQ(savedAsModified(saved), modified) << extra.back();
    }
}

TEST_F(HostRender, RefusesToWriteOverItsOwnInputByAnyName)
{
    const std::string original = readText(input);
    fs::create_hard_link(input, folder / "hard.wav");
    fs::create_symlink(input, folder / "soft.wav");
    // Four names for one file: the path itself, a hard link, a symbolic link and a path through
    // '.'.
    for (const fs::path& same : {input, folder / "hard.wav", folder / "soft.wav", folder / "." / "in.wav"})
    {
        const HostRun run = host({"render", input, same, "--set", "Amount=100"});
        EXPECT_EQ(run.exitCode, 1) << same;
        EXPECT_NE(run.err.find("OUT and IN name the same file"), std::string::npos) << run.err;
        // Exactly one newline: the refusal is all that stderr holds.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
    EXPECT_EQ(readText(input), original);
    // The input's bytes are unchanged and no .partial was left by a write that began.
    EXPECT_FALSE(leftoverPartials());
}

TEST_F(HostRender, AWrittenNameThroughAMissingFolderIsRefusedAndReplacesNothing)
{
    // "typo" is missing, so none of these names a file, though each reads as the victim once ".." is taken as text
    const std::string shapes[] = {"typo/../V", "typo/deeper/../../V", "sub/typo/../../V", "./typo/.././V", "link-V"};
    const aubrevane::test::FreshWorkingFolder working; // where the host resolves these names
    // The input is copied under a relative name; sub exists so sub/typo/../../V passes through a
    // real folder before the missing one.
    fs::copy_file(input, "in.wav");
    fs::create_directory("sub");
    // A first run makes s.state, the second victim.
    const HostRun saved = host({"render", "in.wav", "out.wav", "--save-state", "s.state"});
    ASSERT_EQ(saved.exitCode, 0) << saved.err;
    // out.wav is removed so the snapshot holds only the victims and the links.
    fs::remove("out.wav");
    for (const std::string victim : {"in.wav", "s.state"})
        fs::create_symlink("typo/../" + victim, "link-" + victim);
    const auto before = folderContents();
    for (const std::string& shape : shapes)
    {
        // Replaces the first V in the shape with the victim: typo/../V becomes typo/../in.wav and
        // link-V becomes link-in.wav.
        const auto as = [&shape](const std::string& victim)
        { return std::string(shape).replace(shape.find('V'), 1, victim); };
        const std::string overInput = as("in.wav"), overState = as("s.state");
        // Each shape is tried as render's OUT, render's --save-state, the editor's --png and the
        // editor's --save-state; the second element is the name the error must quote.
        const std::pair<std::vector<std::string>, std::string> cases[] = {
            {{"render", "in.wav", overInput}, overInput},
            {{"render", "in.wav", "out.wav", "--save-state", overInput}, overInput},
            {{"editor", "--png", overState, "--state", "s.state"}, overState},
            {{"editor", "--png", "p.png", "--save-state", overState, "--state", "s.state"}, overState},
        };
        for (const auto& [args, written] : cases)
        {
            const HostRun run = host(args);
            EXPECT_EQ(run.exitCode, 1) << args[0] << " " << written;
            // The system walks into typo before applying .., so every shape ends in no such file
            // or directory.
            EXPECT_EQ(run.err, "aubrevane-host: could not write " + written + ": no such file or directory\n");
            EXPECT_EQ(folderContents(), before) << args[0] << " " << written; // the victim as it was, nothing new
        }
    }
}

TEST_F(HostRender, RefusesToWriteOverItsOwnProgram)
{
    // a copy with its bundle, so a failure here cannot spoil the program the other tests run
    const fs::path program = aubrevane::test::hostCopyForEveryUser(AUBREVANE_HOST_EXE, folder / "program").program;
    // The copy's bytes are kept to show that the refused writes left it alone.
    const std::string bytes = readText(program);
    // Render's OUT and the editor's --png each name the running program; the second element is the
    // option the message must name.
    for (const auto& [args, option] : {std::pair{std::vector<std::string>{"render", input, program}, "OUT"},
                                       {std::vector<std::string>{"editor", "--png", program}, "--png"}})
    {
        // The copy itself is run, so it is the host program the message refers to.
        const HostRun run = aubrevane::test::runProgram(program, args, folder);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err, "aubrevane-host: " + std::string(option) + " and the host program name the same file (" +
                               program.string() + "); nothing was written\n");
    }
    EXPECT_EQ(readText(program), bytes);
}

TEST_F(HostRender, ADeviceIsWrittenInPlaceAndAPipeIsRefusedBothKeptAsTheyAre)
{
    if (access("/dev/null", W_OK) != 0)
        GTEST_SKIP() << "/dev/null is not writable here";
    const HostRun devNull = host({"render", input, "/dev/null"});
    EXPECT_EQ(devNull.exitCode, 0) << devNull.err;
    // Rendering into the device succeeds and leaves it a character device.
    EXPECT_TRUE(fs::is_character_file("/dev/null"));

    const fs::path pipe = folder / "pipe.wav";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
    // a reader held open, so a host that opened the pipe would not block on it
    const int reader = open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    // A named pipe as OUT is refused rather than written into.
    const HostRun piped = host({"render", input, pipe});
    close(reader);
    EXPECT_EQ(piped.exitCode, 1);
    EXPECT_NE(piped.err.find("could not write " + pipe.string() + ": it is a named pipe"), std::string::npos)
        << piped.err;
    // The fifo survives; it is neither removed nor replaced by a file.
    EXPECT_TRUE(fs::is_fifo(pipe));

    // a pipe without a name, reached through /proc as /dev/stdout would be
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    // The write end of an unnamed pipe in this process, named through /proc, must be refused the
    // same way.
    const HostRun unnamed =
        host({"render", input, "/proc/" + std::to_string(getpid()) + "/fd/" + std::to_string(ends[1])});
    close(ends[0]);
    close(ends[1]);
    EXPECT_EQ(unnamed.exitCode, 1);
    EXPECT_NE(unnamed.err.find(": it is a named pipe"), std::string::npos) << unnamed.err;
}

TEST_F(HostRender, AReplacedOutputKeepsItsLinkAndItsPermissionBits)
{
    const fs::path real = folder / "real.wav", link = folder / "link.wav";
    aubrevane::test::writeFileBytes(real, "old output");
    // The old output is mode 0640 behind a link; the render must replace what the link points to
    // and keep those bits.
    fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    fs::create_symlink(real, link);
    const HostRun run = host({"render", input, link});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(fs::is_symlink(link));
    Sound sound;
    ASSERT_TRUE(readSound(real, sound));
    // 3 s at 48 kHz: the real file now holds the new 144000 frames.
    EXPECT_EQ(sound.info.frames, 3 * 48000);
    EXPECT_EQ(fs::status(real).permissions() & fs::perms::mask, fs::perms(0640));
    EXPECT_FALSE(leftoverPartials());
}

TEST_F(HostRender, AReplacedOutputKeepsItsOwnerAndGroup)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only root may give a file to another owner";
    aubrevane::test::writeFileBytes(output, "old output");
    // Ids that need not belong to any user; giving a file to them requires root.
    ASSERT_EQ(chown(output.c_str(), 1234, 5678), 0);
    const HostRun run = host({"render", input, output});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    struct stat status
    {
    };
    ASSERT_EQ(stat(output.c_str(), &status), 0);
    // The replaced file keeps the uid and gid of the file it replaced.
    EXPECT_EQ(status.st_uid, 1234u);
    EXPECT_EQ(status.st_gid, 5678u);
}

TEST_F(HostRender, AFullDeviceIsNamedWithTheSystemsReason)
{
    if (access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "no writable /dev/full here";
    // a device has no extension, so it is written in the input's format: Vorbis as well as WAV
    const fs::path vorbis = folder / "in.ogg";
    ASSERT_TRUE(writeSound(vorbis, colouredStereo(48000, 1.0), 2, 48000, SF_FORMAT_OGG | SF_FORMAT_VORBIS));
    for (const fs::path& in : {input, vorbis})
    {
        // On Linux /dev/full opens but fails every write with ENOSPC.
        const HostRun run = host({"render", in, "/dev/full"});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err, "aubrevane-host: could not write /dev/full: no space left on device\n");
        // Nothing reaches stdout, not even the status line.
        EXPECT_EQ(run.out, "");
    }
}

struct NamedFormat
{
    int input;              // the input's libsndfile format
    const char* outputName; // in the test folder
    int written;            // the format the output must be read back in
    bool samplesMayChange;  // the host says so in one line
};

TEST_F(HostRender, AnOutputsNameChoosesItsFormatAndTheNearestSampleFormat)
{
    // Each row gives the input format, output name, format read back and whether a note is due: a
    // float WAV into FLAC comes back as 24-bit FLAC with a note, while 16-bit WAV into FLAC keeps
    // 16 bits silently; OUT.AIF shows the extension matches regardless of case and out, with none,
    // keeps the input's format.
    const NamedFormat cases[] = {
        {SF_FORMAT_WAV | SF_FORMAT_PCM_16, "out.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, false},
        {SF_FORMAT_WAV | SF_FORMAT_FLOAT, "out.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, true},
        {SF_FORMAT_FLAC | SF_FORMAT_PCM_24, "OUT.AIF", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, false},
        {SF_FORMAT_WAV | SF_FORMAT_PCM_16, "out.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, true},
        {SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, "out.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, false},
        {SF_FORMAT_WAV | SF_FORMAT_FLOAT, "out", SF_FORMAT_WAV | SF_FORMAT_FLOAT, false},
    };
    for (const auto& [inputFormat, outputName, written, samplesMayChange] : cases)
    {
        SCOPED_TRACE(outputName);
        // in.sound has no known extension, so the input's format must come from its bytes.
        const fs::path in = folder / "in.sound", out = folder / outputName;
        if (!writeSound(in, colouredStereo(44100, 1.0), 2, 44100, inputFormat))
        {
            EXPECT_EQ(inputFormat & SF_FORMAT_TYPEMASK, SF_FORMAT_MPEG); // only MP3 is optional in libsndfile
            continue;
        }
        const HostRun run = host({"render", in, out});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        Sound sound;
        ASSERT_TRUE(readSound(out, sound));
        EXPECT_EQ(sound.info.format, written);
        if (samplesMayChange)
            EXPECT_TRUE(run.err.starts_with("aubrevane-host: " + out.string() + " holds ") &&
                        run.err.ends_with("; samples may change\n") && linesOf(run.err).size() == 1)
                << run.err;
        else
            EXPECT_EQ(run.err, "");
        // Removed so a later row using the same name cannot read this row's file.
        fs::remove(out);
    }
}

TEST_F(HostRender, AFlacOrMp3DamagedInTheMiddleSaysWhereDecodingStopped)
{
    const struct
    {
        const char* name;
        int format;
        bool lengthStored;
        bool inWav; // libsndfile's own MPEG decoding, whose libmpg123 notes stay off the terminal too
    } cases[] = {{"damaged.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, true, false},
                 {"unmeasured.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, false, false},
                 {"damaged.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, true, false},
                 {"mp3-inside.wav", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, true, true}};
    for (const auto& [name, format, lengthStored, inWav] : cases)
    {
        const fs::path damaged = folder / name;
        if (!writeSound(damaged, colouredStereo(44100, 6.0), 2, 44100, format))
        {
            EXPECT_EQ(format & SF_FORMAT_TYPEMASK, SF_FORMAT_MPEG); // only MP3 is optional in libsndfile
            continue;
        }
        // In the WAV case the encoded MP3 is wrapped in a WAV declaring six seconds of frames,
        // replacing the file.
        if (inWav)
            aubrevane::test::writeFileBytes(damaged, mp3InWav(readText(damaged), 6 * 44100));
        {
            // Opened for reading and writing together, so the file is changed in place rather than
            // truncated.
            std::fstream bytes(damaged, std::ios::in | std::ios::out | std::ios::binary);
            if (!lengthStored)
            {
                // the 36-bit total sample count of STREAMINFO, 0 as an encoder writing to a pipe may leave it
                char field[5];
                // Byte 21 is the four-byte marker, the four-byte block header and 13 bytes into
                // STREAMINFO; its low four bits and the next four bytes hold the 36-bit count.
                bytes.seekg(21);
                bytes.read(field, 5);
                field[0] = static_cast<char>(field[0] & 0xF0);
                std::fill(field + 1, field + 5, '\0');
                bytes.seekp(21);
                bytes.write(field, 5);
            }
            // 4000 bytes of Z two fifths into the file; across six seconds that lands near 2.4 s,
            // which the expected 2.x s in the message matches.
            bytes.seekp(static_cast<std::streamoff>(fs::file_size(damaged) * 2 / 5));
            bytes << std::string(4000, 'Z');
        }
        // read directly, and through a pipe, which has no length to tell the damage from the end
        const fs::path pipe = folder / "pipe";
        // Both runs are made while the list is built, the direct one first; each writes output,
        // and only their status and stderr are checked.
        for (const auto& [named, run] : {std::pair{damaged, host({"render", damaged, output})},
                                         std::pair{pipe, renderFromPipe(readText(damaged), pipe, output)}})
        {
            ASSERT_EQ(run.exitCode, 0) << run.err;
            // The pipe run is named by the pipe's path; the total of 6.0 s appears only when the
            // stream stores its length.
            EXPECT_TRUE(std::regex_match(
                run.err,
                std::regex("aubrevane-host: " + named.string() + " is damaged: decoding stopped at 2\\.[0-9] s" +
                           (lengthStored ? " of 6\\.0 s" : "") + "; the rest was not rendered\n")))
                << run.err;
        }
    }
}

TEST_F(HostRender, ASaveFailingAfterTheAudioGivesTheReasonAndSaysTheOutputWasWritten)
{
    // A file where the data folder should be lets the audio render while saving a preset or target
    // then fails with not a directory.
    aubrevane::test::writeFileBytes(folder / "data" / "Aubrevane", "a file where the data folder should be");
    const struct
    {
        std::vector<std::string> extra;
        std::string what, reason; // the line ends with the reason
    } cases[] = {
        {{"--save-preset", "Mine"}, "preset", ": not a directory"},
        {{"--reference", input, "--save-target", "Mine"}, "target", ": not a directory"},
    };
    for (const auto& [extra, what, reason] : cases)
    {
        // Removed first, so its existence afterwards shows this run wrote it.
        fs::remove(output);
        std::vector<std::string> args = {"render", input, output};
        args.insert(args.end(), extra.begin(), extra.end());
        const HostRun run = host(args);
        EXPECT_EQ(run.exitCode, 1) << what;
        // The line must start with the prefix naming what was not saved and end with the system's
        // reason.
        EXPECT_EQ(run.err.rfind("aubrevane-host: the output was written, but the " + what + " was not saved: ", 0), 0u)
            << run.err;
        EXPECT_TRUE(run.err.ends_with(reason + "\n")) << run.err;
        EXPECT_TRUE(fs::exists(output)) << what;
    }
}

TEST_F(HostRender, IntegerOutputsReportTheirClippedSamplesWithAdviceThatWorksAndFloatOutputsKeepTheOvers)
{
    // One second of a 440 Hz tone peaking at 0.99; Output=12 raises it about fourfold, far past
    // full scale.
    const std::vector<double> tone = aubrevane::test::sine(440.0, 48000.0, 48000, 0.99);
    for (const int format : {SF_FORMAT_WAV | SF_FORMAT_PCM_16, SF_FORMAT_WAV | SF_FORMAT_FLOAT})
    {
        ASSERT_TRUE(writeSound(input, tone, 1, 48000, format));
        const std::vector<std::string> args = {"render",    input.string(), output.string(), "--set",
                                               "Output=12", "--set",        "Bypass=off"};
        const HostRun run = host(args);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        Sound out;
        ASSERT_TRUE(readSound(output, out));
        // The largest magnitude, so negative peaks count as well.
        const double peak = std::abs(*std::max_element(out.samples.begin(), out.samples.end(),
                                                       [](double a, double b) { return std::abs(a) < std::abs(b); }));
        if ((format & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_16)
        {
            EXPECT_NE(run.err.find("samples clipped"), std::string::npos) << run.err;
            EXPECT_NE(run.err.find("dBFS"), std::string::npos) << run.err;
            EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
            // the advice, followed as written, renders the same input into the same format without clipping
            const std::string option = "--set Output=";
            const std::size_t at = run.err.find(option);
            ASSERT_NE(at, std::string::npos) << run.err;
            // Skips the six characters of --set and stops at the first space after the value:
            // advice reading --set Output=7.5 then ... gives Output=7.5.
            const std::string setting = run.err.substr(at + 6, run.err.find(' ', at + option.size()) - at - 6);
            std::vector<std::string> followed = args;
            // Appended after the Output=12 already given, so the later --set must win for the
            // advice to work.
            followed.insert(followed.end(), {"--set", setting});
            const HostRun again = host(followed);
            ASSERT_EQ(again.exitCode, 0) << again.err;
            EXPECT_EQ(again.err, "");
            Sound lowered;
            ASSERT_TRUE(readSound(output, lowered));
            // A peak above -0.5 dBFS means above about 0.944 of full scale, while the empty stderr
            // above shows nothing clipped.
            const double loweredPeak = *std::max_element(lowered.samples.begin(), lowered.samples.end());
            EXPECT_GT(20.0 * std::log10(loweredPeak), -0.5); // lowered no further than it needs
        }
        else
        {
            EXPECT_EQ(run.err, "");
            // A float output keeps its overs: the peak stays above 1.5, near 0.99 times four.
            EXPECT_GT(peak, 1.5);
        }
    }

    // bypassed, the overs of a float input are the input's own, and Output cannot take them away
    ASSERT_TRUE(writeSound(input, aubrevane::test::sine(440.0, 48000.0, 48000, 1.5), 1, 48000,
                           SF_FORMAT_WAV | SF_FORMAT_FLOAT));
    const fs::path integer = folder / "out.flac";
    // With Bypass on, a float input peaking at 1.5 clips in FLAC, and the advice must point at the
    // input rather than Output.
    const HostRun bypassed = host({"render", input, integer, "--set", "Bypass=on"});
    ASSERT_EQ(bypassed.exitCode, 0) << bypassed.err;
    EXPECT_TRUE(bypassed.err.ends_with(" dBFS); Bypass is on, so Output changes nothing: lower the level of the "
                                       "input\n"))
        << bypassed.err;
}

TEST_F(HostRender, AnInputCutShortIsRenderedAsFarAsItGoesWithANote)
{
    for (const auto& [format, name] : {std::pair{SF_FORMAT_WAV | SF_FORMAT_PCM_16, "cut.wav"},
                                       std::pair{SF_FORMAT_FLAC | SF_FORMAT_PCM_16, "cut.flac"},
                                       std::pair{SF_FORMAT_AIFF | SF_FORMAT_PCM_16, "cut.aiff"}})
    {
        const fs::path cut = folder / name, pipe = folder / "pipe";
        ASSERT_TRUE(writeSound(cut, colouredStereo(48000, 2.0), 2, 48000, format));
        // Halving the file cuts its audio while the header still declares 96000 frames.
        fs::resize_file(cut, fs::file_size(cut) / 2);
        // The output ends in the input's extension after .out, such as cut.wav.out.wav, so it is
        // written in the same container.
        const fs::path out = cut.string() + ".out" + cut.extension().string();
        const HostRun run = host({"render", cut, out});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_NE(run.err.find("holds less audio than its header says"), std::string::npos) << run.err;
        Sound rendered;
        ASSERT_TRUE(readSound(out, rendered));
        // Half of a 96000-frame file holds about 48000 frames; a count between 24000 and 96000
        // shows the render followed the data, not the header.
        EXPECT_GT(rendered.info.frames, 48000 / 2);
        EXPECT_LT(rendered.info.frames, 2 * 48000);

        // a stream has no length to hold the header to, yet says the same
        const HostRun piped = renderFromPipe(readText(cut), pipe, out);
        ASSERT_EQ(piped.exitCode, 0) << piped.err;
        // The piped run must report the frame count the direct run wrote.
        EXPECT_EQ(piped.err, "aubrevane-host: " + pipe.string() +
                                 " holds less audio than its header says; rendered the " +
                                 std::to_string(rendered.info.frames) + " frames it holds\n");
    }
}

TEST_F(HostRender, ACutMp3IsNotedOnceAndTheDecoderKeepsQuietOnEveryPath)
{
    const fs::path mp3 = folder / "cut.mp3";
    if (!writeSound(mp3, colouredStereo(44100, 8.0), 2, 44100, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III))
        GTEST_SKIP() << "this libsndfile cannot write MP3";
    // Halving the MP3 leaves a file shorter than its own stated length.
    fs::resize_file(mp3, fs::file_size(mp3) / 2);

    // Learning from the cut file prints nothing on stderr, not even the short-file note.
    const HostRun learned = host({"render", input, output, "--reference", mp3});
    EXPECT_EQ(learned.exitCode, 0);
    EXPECT_EQ(learned.err, "");

    const HostRun render = host({"render", mp3, output});
    ASSERT_EQ(render.exitCode, 0) << render.err;
    const auto lines = linesOf(render.err);
    // Rendering it gives exactly one line, the short-file note, with no decoder messages.
    ASSERT_EQ(lines.size(), 1u) << render.err;
    EXPECT_EQ(lines[0].rfind("aubrevane-host: " + mp3.string() + " holds less audio than its header says", 0), 0u);
}

TEST_F(HostRender, AnMp3IsReadFromItsFirstFrameAfterPaddingOrStrayBytes)
{
    const fs::path clean = folder / "clean.mp3";
    if (!aubrevane::test::writeConstantBitrateMp3(clean, colouredStereo(44100, 3.0), 2, 44100))
        GTEST_SKIP() << "this libsndfile cannot write MP3";
    // The same stream in free format, made by the helper; an empty result fails the test.
    const std::string bytes = readText(clean), freeFormat = aubrevane::test::asFreeFormat(bytes);
    ASSERT_FALSE(freeFormat.empty());
    const fs::path cleanOut = folder / "clean.wav";
    ASSERT_EQ(host({"render", clean, cleanOut}).exitCode, 0);
    Sound expected;
    ASSERT_TRUE(readSound(cleanOut, expected));
    // The clean decode sets the reference: close to 3 s at 44.1 kHz, within 2304 frames.
    EXPECT_NEAR(static_cast<double>(expected.info.frames), 3.0 * 44100, 2304.0);

    // Each variant puts something before the first frame, an ID3 tag plus 1000 zero bytes or four
    // stray bytes, or is the free-format stream; each must decode to the clean file's exact frames
    // and samples.
    for (const auto& [name, padded] : {std::pair{"padded.mp3", kTag + std::string(1000, '\0') + bytes},
                                       std::pair{"stray.mp3", "\r\nab" + bytes}, std::pair{"free.mp3", freeFormat}})
    {
        const fs::path in = folder / name;
        aubrevane::test::writeFileBytes(in, padded);
        const HostRun run = host({"render", in, output});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        Sound rendered;
        ASSERT_TRUE(readSound(output, rendered));
        EXPECT_EQ(rendered.info.frames, expected.info.frames) << name;
        EXPECT_EQ(rendered.samples, expected.samples) << name;
        // The same file must also serve as a learning reference.
        const HostRun learned = host({"render", input, output, "--reference", in});
        EXPECT_EQ(learned.exitCode, 0) << learned.err;
    }
}

TEST_F(HostRender, AWavAiffOrFlacBehindAnId3TagRendersAndTeachesAsTheUntaggedFile)
{
    for (const int format :
         {SF_FORMAT_WAV | SF_FORMAT_PCM_16, SF_FORMAT_AIFF | SF_FORMAT_PCM_24, SF_FORMAT_FLAC | SF_FORMAT_PCM_16})
    {
        const fs::path clean = folder / "clean.sound", tagged = folder / "tagged.sound";
        ASSERT_TRUE(writeSound(clean, colouredStereo(44100, 3.0), 2, 44100, format));
        // The ID3 tag is prepended to an otherwise valid file.
        aubrevane::test::writeFileBytes(tagged, kTag + readText(clean));
        Sound expected, rendered;
        ASSERT_EQ(host({"render", clean, output}).exitCode, 0);
        ASSERT_TRUE(readSound(output, expected));
        const HostRun run = host({"render", tagged, output});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        ASSERT_TRUE(readSound(output, rendered));
        // The tagged render must match the untagged one in format and samples.
        EXPECT_EQ(rendered.info.format, expected.info.format) << format;
        EXPECT_EQ(rendered.samples, expected.samples) << format;

        // the reference decoder takes the container from the name
        const fs::path reference =
            folder / ((format & SF_FORMAT_TYPEMASK) == SF_FORMAT_FLAC ? "tagged.flac" : "tagged.wav");
        // Renamed so the reference decoder, which goes by the name, sees a FLAC or a WAV.
        fs::rename(tagged, reference);
        const HostRun learned = host({"render", input, output, "--reference", reference});
        EXPECT_EQ(learned.exitCode, 0) << learned.err;
        EXPECT_EQ(learned.err, "");
    }
}

TEST_F(HostRender, ANamedPipeRendersAsTheFileItCarries)
{
    // the decoders go back over what the pipe gave while they recognise and open it; a W64 header holds no length
    const fs::path flac = folder / "in.flac", w64 = folder / "in.w64", mp3 = folder / "in.mp3", pipe = folder / "pipe";
    ASSERT_TRUE(writeSound(flac, colouredStereo(44100, 2.0), 2, 44100, SF_FORMAT_FLAC | SF_FORMAT_PCM_16));
    ASSERT_TRUE(writeSound(w64, colouredStereo(44100, 2.0), 2, 44100, SF_FORMAT_W64 | SF_FORMAT_PCM_16));
    // Pairs each file with the exact bytes the pipe will carry; the tagged FLAC and the MP3 with
    // stray bytes exist only as those bytes.
    std::vector<std::pair<fs::path, std::string>> inputs = {{input, readText(input)},
                                                            {flac, readText(flac)},
                                                            {folder / "tagged.flac", kTag + readText(flac)},
                                                            {w64, readText(w64)}};
    // The MP3 inputs are added only when this libsndfile can write MP3.
    if (writeSound(mp3, colouredStereo(44100, 2.0), 2, 44100, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III))
        inputs.emplace_back(mp3, "\r\nab" + readText(mp3));
    if (aubrevane::test::writeConstantBitrateMp3(folder / "free.mp3", colouredStereo(44100, 2.0), 2, 44100))
        inputs.emplace_back(folder / "free.mp3", aubrevane::test::asFreeFormat(readText(folder / "free.mp3")));
    for (const auto& [file, bytes] : inputs)
    {
        // The file is rewritten from the bytes, so the direct and piped runs read the same
        // content.
        aubrevane::test::writeFileBytes(file, bytes);
        ASSERT_EQ(host({"render", file, output}).exitCode, 0) << file;
        Sound expected, piped;
        ASSERT_TRUE(readSound(output, expected));

        // The piped run must print nothing extra and match the direct run frame for frame.
        const HostRun run = renderFromPipe(bytes, pipe, output);
        ASSERT_EQ(run.exitCode, 0) << file << ": " << run.err;
        EXPECT_EQ(run.err, "") << file;
        ASSERT_TRUE(readSound(output, piped));
        EXPECT_EQ(piped.info.frames, expected.info.frames) << file;
        EXPECT_EQ(piped.samples, expected.samples) << file;
    }
}

TEST_F(HostRender, ReadingOpensNothingButTheInput)
{
    const fs::path mp3 = folder / "m.mp3", junk = folder / "junk.wav", errors = folder / "errors.txt";
    if (!writeSound(mp3, colouredStereo(44100, 3.0), 2, 44100, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III))
        GTEST_SKIP() << "this libsndfile cannot write MP3";
    aubrevane::test::writeFileBytes(junk, std::string(5000, 'j'));
    // where libsndfile looks for a Macintosh resource fork: in the current folder for what it reads through a
    // descriptor, beside the file for what it opens by name
    for (const char* other : {"._", "._m.mp3", "._junk.wav", "._in.wav"})
        aubrevane::test::writeFileBytes(folder / other, "not a resource fork");
    const auto inFolder = [&](const std::vector<std::string>& args)
    {
        std::vector<std::string> argv = {AUBREVANE_HOST_EXE};
        argv.insert(argv.end(), args.begin(), args.end());
        // The child changes into the test folder before the program starts, so a look for ._ in
        // the current folder would meet a decoy; status 126 reports a failed chdir.
        ChildProcess run(argv, errors,
                         [&]
                         {
                             if (chdir(folder.c_str()) != 0)
                                 _exit(126);
                         });
        const int code = run.wait();
        // Status and stderr text come back together for one comparison.
        return std::pair{code, readText(errors)};
    };

    // Each read must succeed with nothing on stderr.
    EXPECT_EQ(inFolder({"render", mp3, output}), std::pair(0, std::string()));
    EXPECT_EQ(inFolder({"render", input, output, "--reference", mp3}), std::pair(0, std::string()));
    EXPECT_EQ(inFolder({"render", input, output}), std::pair(0, std::string()));
    // Junk fails with one line naming the file and the reason.
    EXPECT_EQ(inFolder({"render", junk, output}),
              std::pair(1, "aubrevane-host: could not decode " + junk.string() + ": format not recognised\n"));
}

TEST_F(HostRender, AnUndecodableFileIsNamedInOneLineWhetherRenderedOrLearnedFrom)
{
    // A fixed seed makes the 20000 random bytes the same on every run.
    std::mt19937 random(5);
    std::string junk(20000, '\0');
    for (char& c : junk)
        c = static_cast<char>(random());
    // Four undecodable kinds: random bytes, the host program itself, an ID3 tag before random
    // bytes, and text.
    const std::pair<const char*, std::string> files[] = {
        {"junk.wav", junk},
        {"program.mp3", readText(AUBREVANE_HOST_EXE)},
        {"tagged.mp3", std::string("ID3\x03\0\0\0\0\0\x08", 10) + junk},
        {"text.flac", "these are words, not sound\n"},
    };
    for (const auto& [name, bytes] : files)
    {
        const fs::path file = folder / name;
        aubrevane::test::writeFileBytes(file, bytes);
        const HostRun render = host({"render", file, output});
        EXPECT_EQ(render.exitCode, 1) << name;
        EXPECT_EQ(linesOf(render.err).size(), 1u) << render.err;
        EXPECT_EQ(render.err.rfind("aubrevane-host: could not decode " + file.string() + ": ", 0), 0u) << render.err;

        const HostRun learned = host({"render", input, output, "--reference", file});
        EXPECT_EQ(learned.exitCode, 1) << name;
        // As a reference the file fails too, and the inner reason names it without its folder.
        EXPECT_EQ(learned.err,
                  "aubrevane-host: could not learn from " + file.string() + ": could not read " + name + "\n");
    }
}

TEST_F(HostRender, LearningThatNeverFinishesSaysSoAndKeepsTheTarget)
{
    const fs::path quiet = folder / "quiet.wav", loud = folder / "loud.wav";
    // Five seconds at an amplitude of 1e-5, too quiet to pass the threshold long enough to learn.
    ASSERT_TRUE(writeSound(quiet, aubrevane::test::sine(440.0, 48000.0, 5 * 48000, 1e-5), 1, 48000,
                           SF_FORMAT_WAV | SF_FORMAT_FLOAT));
    ASSERT_TRUE(writeSound(loud, colouredStereo(48000, 5.0), 2, 48000, SF_FORMAT_WAV | SF_FORMAT_FLOAT));

    // --learn takes the target from the input being rendered.
    const HostRun unfinished = host({"render", quiet, output, "--learn"});
    ASSERT_EQ(unfinished.exitCode, 0) << unfinished.err;
    EXPECT_EQ(unfinished.err, "aubrevane-host: learning from " + quiet.string() +
                                  " did not finish: the input was above the Analysis Threshold for less than 3 "
                                  "seconds; the target is unchanged\n");
    EXPECT_NE(unfinished.out.find("target: balanced"), std::string::npos) << unfinished.out;

    const HostRun bypassed = host({"render", loud, output, "--learn", "--set", "Bypass=on"});
    ASSERT_EQ(bypassed.exitCode, 0) << bypassed.err;
    EXPECT_EQ(bypassed.err, "aubrevane-host: learning from " + loud.string() +
                                " did not start: Bypass is on; the target is unchanged\n");

    // Five seconds of noise is enough, and the status then names the input as the source.
    const HostRun finished = host({"render", loud, output, "--learn"});
    ASSERT_EQ(finished.exitCode, 0) << finished.err;
    EXPECT_EQ(finished.err, "");
    EXPECT_NE(finished.out.find("target: learned from input"), std::string::npos) << finished.out;
}

TEST_F(HostRender, EveryFormOfHelpPrintsTheUsageOnStdoutAndACommandsHelpOnlyItsOwn)
{
    for (const std::string form :
         {"--help", "-h", "help", "render --help", "params -h", "targets --help", "presets --help", "status --help",
          "check-updates --help", "editor --help", "editor -h"})
    {
        std::istringstream words(form);
        // Splits the form at spaces into separate arguments, so render --help becomes two.
        const HostRun run = host({std::istream_iterator<std::string>(words), std::istream_iterator<std::string>()});
        EXPECT_EQ(run.exitCode, 0) << form;
        EXPECT_EQ(run.out.rfind("usage:", 0), 0u) << form << ": " << run.out;
        EXPECT_EQ(run.err, "") << form;
        // A bare help form prints the full usage, which has both the render and the editor lines.
        if (form.find(' ') == std::string::npos)
        {
            EXPECT_NE(run.out.find("render IN OUT"), std::string::npos) << run.out;
            EXPECT_NE(run.out.find("editor --window"), std::string::npos) << run.out;
            continue;
        }
        // For render --help this is the program name followed by render and a space, which must
        // appear in the output.
        const std::string command = "aubrevane-host " + form.substr(0, form.find(' ')) + " ";
        EXPECT_NE(run.out.find(command), std::string::npos) << form << ": " << run.out;
        for (const std::string& line : linesOf(run.out)) // every usage line is the command's own
        {
            if (line.find("aubrevane-host ") == std::string::npos)
                continue;
            EXPECT_NE(line.find(command), std::string::npos) << form << ": " << line;
        }
    }
}

TEST_F(HostRender, ProgressWithoutATerminalIsAFewPlainLines)
{
    // 30 s of a constant level at 8 kHz mono, long enough for progress reports.
    ASSERT_TRUE(writeSound(input, std::vector<double>(8000 * 30, 0.1), 1, 8000, SF_FORMAT_WAV | SF_FORMAT_PCM_16));
    const HostRun run = host({"render", input, output});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find("rendering"), std::string::npos);
    // No carriage returns: without a terminal, progress is not redrawn in place.
    EXPECT_EQ(run.err.find('\r'), std::string::npos);
    // At most five lines on stderr for the whole render.
    EXPECT_LE(std::count(run.err.begin(), run.err.end(), '\n'), 5) << run.err;
}

/** A test run as a background job, or under nohup, would otherwise hand down an ignored SIGINT or SIGHUP. */
void defaultStopSignals()
{
    // Both are reset so SIGINT and SIGHUP end the child with the statuses the tests expect.
    signal(SIGINT, SIG_DFL);
    signal(SIGHUP, SIG_DFL);
}

TEST_F(HostRender, AnInterruptedRenderLeavesNoPartialOutputAndSavesNothing)
{
    // ten minutes in blocks of one frame, so the render is still running when the signal arrives
    ASSERT_TRUE(writeSound(input, std::vector<double>(8000 * 600, 0.1), 1, 8000, SF_FORMAT_WAV | SF_FORMAT_PCM_16));
    const fs::path state = folder / "saved.state", errors = folder / "errors.txt";
    // Each expected status is 128 plus the signal number: SIGINT 2 gives 130, SIGTERM 15 gives
    // 143, SIGHUP 1 gives 129.
    for (const auto& [sent, status] : {std::pair{SIGINT, 130}, std::pair{SIGTERM, 143}, std::pair{SIGHUP, 129}})
    {
        // Blocks of one frame keep the render busy; a preset and a state are also asked for, to
        // show neither is saved.
        ChildProcess render({AUBREVANE_HOST_EXE, "render", input, output, "--block", "1", "--save-preset", "Mine",
                             "--save-state", state},
                            errors, defaultStopSignals);
        // The signal is sent only after awaitUnnamedFileIn returns for the folder, while the
        // render is still under way.
        EXPECT_TRUE(render.awaitUnnamedFileIn(folder));
        render.sendSignal(sent);
        EXPECT_EQ(render.wait(), status) << "signal " << sent;
        EXPECT_NE(readText(errors).find("aubrevane-host: interrupted; nothing was written\n"), std::string::npos);
        EXPECT_FALSE(leftoverPartials());
        EXPECT_FALSE(fs::exists(output));
        EXPECT_FALSE(fs::exists(state));
        // No preset was saved by the interrupted run.
        EXPECT_TRUE(linesOf(host({"presets"}).out).empty());
    }
}

TEST_F(HostRender, AStopWhileASaveIsPutInPlaceLetsItCompleteAndSaysSo)
{
    const fs::path state = folder / "saved.state", errors = folder / "errors.txt";
    // The data folder lies under XDG_DATA_HOME; removing it each round starts every case with no
    // saved targets or presets.
    const fs::path data = fs::path(std::getenv("XDG_DATA_HOME")) / "Aubrevane";
    const std::string targetSaved = "the target \"Voice\" was saved", presetSaved = "the preset \"Mine\" was saved";
    struct Stop
    {
        int signal, status;
        const char* during;
        std::string saved;
    };
    const std::string stateSaved = "the state was saved to " + state.string();
    // Each stop gives the path fragment where the signal falls and the saves completed before it;
    // a later stop lists more completed saves.
    for (const Stop& stop :
         {Stop{SIGINT, 130, "/Targets/", " and " + targetSaved},
          Stop{SIGTERM, 143, "/Presets/", ", " + targetSaved + " and " + presetSaved},
          Stop{SIGHUP, 129, "/Presets/", ", " + targetSaved + " and " + presetSaved},
          Stop{SIGTERM, 143, "saved.state", ", " + targetSaved + ", " + presetSaved + " and " + stateSaved}})
    {
        fs::remove_all(data);
        fs::remove(state);
        // A case is the state case when its list of completed saves ends with the state sentence.
        const bool stopsInTheStateSave = stop.saved.ends_with(stateSaved);
        if (stopsInTheStateSave)
            aubrevane::test::writeFileBytes(state, "old state"); // replaced through a rename, where the stop comes
        // Runs in the child before the program starts: it restores default signals and sets the
        // environment for the preloaded library, naming where to stop and with which signal.
        const auto stopInTheSave = [&]
        {
            defaultStopSignals();
            setenv("LD_LIBRARY_PATH", AUBREVANE_STOP_DURING_SAVE_DIR, 1);
            setenv("LD_PRELOAD", AUBREVANE_STOP_DURING_SAVE_NAME, 1);
            setenv("AUBREVANE_STOP_IN", stop.during, 1);
            setenv("AUBREVANE_STOP_SIGNAL", std::to_string(stop.signal).c_str(), 1);
            const char* sanitizer = std::getenv("ASAN_OPTIONS");
            // A library preloaded ahead of the address sanitizer's runtime makes the sanitizer
            // refuse to start, so its check is turned off while existing options are kept.
            setenv("ASAN_OPTIONS", (std::string(sanitizer ? sanitizer : "") + ":verify_asan_link_order=0").c_str(), 1);
        };
        ChildProcess render({AUBREVANE_HOST_EXE, "render", input, output, "--target", "Male speech", "--save-target",
                             "Voice", "--save-preset", "Mine", "--save-state", state},
                            errors, stopInTheSave);
        EXPECT_EQ(render.wait(), stop.status) << "signal " << stop.signal;
        // The message names the output and every save completed before the stop, in order.
        EXPECT_EQ(readText(errors), "aubrevane-host: interrupted after " + output.string() + " was written" +
                                        stop.saved + "; nothing more was saved\n");
        const auto targets = linesOf(host({"targets"}).out);
        // Every case lists the target save, so Voice is always present.
        EXPECT_NE(std::find(targets.begin(), targets.end(), "Voice"), targets.end());
        // Mine is listed only where the preset save is reported.
        EXPECT_EQ(linesOf(host({"presets"}).out), stop.saved.find(presetSaved) != std::string::npos
                                                      ? std::vector<std::string>{"Mine"}
                                                      : std::vector<std::string>{});
        // The interrupted state save completes and replaces the old bytes with a saved state; in
        // the other cases no state file exists.
        if (stopsInTheStateSave)
            EXPECT_TRUE(readText(state).starts_with("1SVA"));
        else
            EXPECT_FALSE(fs::exists(state));
    }
}

TEST_F(HostRender, NamesHoldingControlCharactersPrintEscaped)
{
    // The name mixes an escape sequence, a bell and a two-byte character; shown is how listings
    // must print it, every control character escaped.
    const std::string name = "Red\x1b[31m\a\xC2\x9B", shown = "Red\\x1b[31m\\x07\\u009b";
    const HostRun saved =
        host({"render", input, output, "--target", "Male speech", "--save-target", name, "--save-preset", name});
    ASSERT_EQ(saved.exitCode, 0) << saved.err;
    EXPECT_EQ(host({"presets"}).out, shown + "\n");
    const auto targets = linesOf(host({"targets"}).out);
    EXPECT_NE(std::find(targets.begin(), targets.end(), shown), targets.end());
    // Adding a DEL byte gives a name that does not exist, and the error echoes it escaped as well.
    EXPECT_EQ(host({"render", input, output, "--preset", name + "\x7f"}).err,
              "aubrevane-host: no preset named \"" + shown + "\\x7f\" (aubrevane-host presets lists them)\n");
    // the editor's name entry for a target offers the loaded one's name
    const fs::path state = folder / "s.state", png = folder / "e.png";
    // A state holding the odd-named target is saved, so the editor's save-target entry starts with
    // that name.
    ASSERT_EQ(host({"render", input, output, "--target", name, "--save-state", state}).exitCode, 0);
    const HostRun entry =
        host({"editor", "--png", png, "--state", state, "--click", "526,64", "--choose", "Save target"});
    EXPECT_NE(entry.out.find("\ntext entry: " + shown + "\n"), std::string::npos) << entry.out;
}

TEST_F(HostRender, AStopSignalEndsARenderWaitingOnANamedPipeWhoseWriterStalls)
{
    const fs::path pipe = folder / "pipe.wav", errors = folder / "errors.txt";
    ASSERT_TRUE(writeSound(input, std::vector<double>(8000 * 10, 0.1), 1, 8000, SF_FORMAT_WAV | SF_FORMAT_PCM_16));
    const std::string sound = readText(input);
    ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
    // nobody writes; a writer stalls within the header; a writer stalls within the audio
    const std::optional<std::string> sent[] = {std::nullopt, sound.substr(0, 20), sound.substr(0, 4096)};
    for (const auto& bytes : sent)
    {
        for (const auto& [signal, status] : {std::pair{SIGINT, 130}, std::pair{SIGTERM, 143}, std::pair{SIGHUP, 129}})
        {
            // the test holds the pipe open for writing and never reads it
            const int writer = bytes ? open(pipe.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC) : -1;
            if (bytes)
            {
                ASSERT_EQ(write(writer, bytes->data(), bytes->size()), static_cast<ssize_t>(bytes->size()));
            }
            ChildProcess render({AUBREVANE_HOST_EXE, "render", pipe, output}, errors, defaultStopSignals);
            // the output is prepared just before the input opens; then the host takes what was sent
            render.awaitUnnamedFileIn(folder);
            int queued = 0;
            // Polls up to 2000 times 5 ms, about 10 s, until the host has taken every queued byte,
            // so the signal comes while it waits for more.
            for (int polls = 0; writer >= 0 && polls < 2000 && ioctl(writer, FIONREAD, &queued) == 0 && queued > 0;
                 ++polls)
                usleep(5000);
            // one signal, also one that comes just before a wait starts
            render.sendSignal(signal);
            const std::optional<int> code = render.waitUpTo(10000);
            // A host that has not stopped is killed so the test can go on, and the empty result
            // then fails the status check.
            if (!code)
                render.sendSignal(SIGKILL);
            EXPECT_EQ(code, status) << "signal " << signal << " after " << (bytes ? bytes->size() : 0) << " bytes";
            // The same single line however far the input got.
            EXPECT_EQ(readText(errors), "aubrevane-host: interrupted; nothing was written\n");
            EXPECT_FALSE(leftoverPartials());
            EXPECT_FALSE(fs::exists(output));
            if (writer >= 0)
                close(writer);
        }
    }
}

TEST_F(HostRender, AFileSizeLimitFailsTheWriteWithOneLineAndLeavesNoPartial)
{
    const fs::path state = folder / "saved.state", errors = folder / "errors.txt";
    ChildProcess render({AUBREVANE_HOST_EXE, "render", input, output, "--save-state", state}, errors,
                        aubrevane::test::limitFileSize(64 * 1024)); // the 3 s input is over a megabyte
    // One line, no partial left, and neither the output nor the state created.
    EXPECT_EQ(render.wait(), 1);
    const std::string message = readText(errors);
    EXPECT_EQ(message.rfind("aubrevane-host: could not write " + output.string() + ": ", 0), 0u) << message;
    EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
    EXPECT_FALSE(leftoverPartials());
    EXPECT_FALSE(fs::exists(output));
    EXPECT_FALSE(fs::exists(state));
}

TEST_F(HostRender, AFolderTurnedReadOnlyMidRenderFailsTheWriteAndKeepsNothing)
{
    // root passes every permission check, so the host runs as nobody there, from a copy in this test's folder:
    // nobody may be unable to reach the build folder
    const fs::path outputs = folder / "outputs", written = outputs / "out.wav";
    fs::create_directory(outputs);
    // Fully open, so nobody can write in it when the render starts.
    fs::permissions(outputs, fs::perms::all);
    ASSERT_TRUE(writeSound(input, std::vector<double>(8000 * 600, 0.1), 1, 8000, SF_FORMAT_WAV | SF_FORMAT_PCM_16));
    const fs::path errors = folder / "errors.txt";
    // Blocks of four frames over ten minutes keep the render running while the folder's
    // permissions change.
    ChildProcess render = renderAsNobody({input, written, "--block", "4"}, errors);
    render.awaitUnnamedFileIn(outputs);
    // Once the render has started in outputs, the folder becomes read-only, so putting the output
    // in place fails.
    fs::permissions(outputs, fs::perms(0555));
    EXPECT_EQ(render.wait(), 1);
    const std::string message = readText(errors); // after the progress lines
    EXPECT_TRUE(message.ends_with("\naubrevane-host: could not write " + written.string() + ": permission denied\n"))
        << message;
    // Nothing is left in outputs, neither partial nor output.
    EXPECT_TRUE(fs::is_empty(outputs));
}

TEST_F(HostRender, AnotherUsersFileInAStickyFolderIsRefusedBeforeTheAudio)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can leave another user's file here";
    // as in /tmp: anyone may write the file, only its owner may replace it; the host runs as nobody
    const fs::path shared = folder / "shared", theirs = shared / "out.wav", errors = folder / "errors.txt";
    fs::create_directory(shared);
    // 01777 sets the sticky bit with full access for everyone, as on /tmp.
    fs::permissions(shared, fs::perms(01777));
    aubrevane::test::writeFileBytes(theirs, "their file");
    // Mode 0666 lets nobody write the file, while the sticky folder still forbids replacing it.
    fs::permissions(theirs, fs::perms(0666));
    // long enough for progress lines, which would show that audio was rendered
    ASSERT_TRUE(writeSound(input, std::vector<double>(8000 * 30, 0.1), 1, 8000, SF_FORMAT_WAV | SF_FORMAT_PCM_16));
    // The file belongs to root, since this test only runs as root, while the host runs as nobody.
    ChildProcess render = renderAsNobody({input, theirs}, errors);
    EXPECT_EQ(render.wait(), 1);
    EXPECT_EQ(readText(errors), "aubrevane-host: could not write " + theirs.string() +
                                    ": operation not permitted: it belongs to another user, and only its owner may "
                                    "replace it in this sticky folder\n");
    EXPECT_EQ(readText(theirs), "their file");
    // Only the original file remains in the shared folder; no partial was left.
    EXPECT_EQ(std::distance(fs::directory_iterator(shared), fs::directory_iterator()), 1);
}

TEST_F(HostRender, AReferenceTheUserMayNotReadGivesTheSystemsReason)
{
    // root passes every permission check, so the host runs as nobody there
    const fs::path outputs = folder / "outputs", secret = folder / "secret.wav";
    fs::create_directory(outputs);
    fs::permissions(outputs, fs::perms::all);
    ASSERT_TRUE(writeSound(secret, colouredStereo(48000, 3.0), 2, 48000, SF_FORMAT_WAV | SF_FORMAT_PCM_16));
    // With no permission bits, nobody cannot read the reference.
    fs::permissions(secret, fs::perms::none);
    const fs::path errors = folder / "errors.txt";
    ChildProcess render = renderAsNobody({input, outputs / "out.wav", "--reference", secret}, errors);
    EXPECT_EQ(render.wait(), 1);
    EXPECT_EQ(readText(errors), "aubrevane-host: could not learn from " + secret.string() +
                                    ": could not read secret.wav: permission denied\n");
}

TEST_F(HostRender, OutputNamesAtTheFoldersLimitRenderAndSave)
{
    // both partial names are shortened to the same stem, and still apart
    const std::string stem(240, 'a');
    // 240 characters plus -output.wav is 251, near the common 255-byte name limit; adding a
    // process number and .partial would pass it, so partial names must be shortened.
    const fs::path longOutput = folder / (stem + "-output.wav"), longState = folder / (stem + "-saved.state");
    const HostRun run = host({"render", input, longOutput, "--save-state", longState});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    Sound sound;
    ASSERT_TRUE(readSound(longOutput, sound));
    EXPECT_EQ(sound.info.frames, 3 * 48000);
    EXPECT_EQ(readText(longState).substr(0, 4), "1SVA");
    EXPECT_FALSE(leftoverPartials());
}

TEST_F(HostRender, TheNextWriteOfAnOutputRemovesThePartialsOfWritersThatAreGone)
{
    // as a kill in the instant before the rename leaves them: no process holds them any more
    const fs::path state = folder / "s.state";
    // Partials of out.wav and s.state under process number 4000001, one with a -3 suffix; none is
    // locked.
    const fs::path abandoned[] = {folder / "out.wav.4000001.partial", folder / "out.wav.4000001-3.partial",
                                  folder / "s.state.4000002.partial"};
    // a writer still at work holds its partial locked; the others belong to other files
    const fs::path held = folder / ("out.wav." + std::to_string(getpid()) + ".partial");
    // The other kept names are a partial of a different file, one without a process number and one
    // with an extra extension; none may be removed.
    const fs::path kept[] = {held, folder / "other.wav.4000001.partial", folder / "out.wav.notes.partial",
                             folder / "out.wav.4000001.partial.txt"};
    for (const fs::path& path : abandoned)
        aubrevane::test::writeFileBytes(path, "left over");
    for (const fs::path& path : kept)
        aubrevane::test::writeFileBytes(path, "kept");
    aubrevane::test::writeFileBytes(output, "old output");
    const int holder = open(held.c_str(), O_RDONLY | O_CLOEXEC);
    // An exclusive flock taken on a read-only descriptor and held across the run, released after
    // it.
    ASSERT_EQ(flock(holder, LOCK_EX), 0);
    const HostRun run = host({"render", input, output, "--save-state", state});
    close(holder);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    for (const fs::path& path : abandoned)
        EXPECT_FALSE(fs::exists(path)) << path;
    for (const fs::path& path : kept)
        EXPECT_EQ(readText(path), "kept") << path;
    Sound sound;
    ASSERT_TRUE(readSound(output, sound));
    EXPECT_EQ(sound.info.frames, 3 * 48000);
    EXPECT_EQ(readText(state).substr(0, 4), "1SVA");
}

TEST_F(HostRender, AStateThatCouldNotBeReadBackIsNotSavedAndOneOverTheLimitIsTooLarge)
{
    // 16 MiB, the size the over-limit message names.
    constexpr std::size_t kLimitBytes = std::size_t{1} << 24;
    const fs::path saved = folder / "saved.state", atLimit = folder / "limit.state", overLimit = folder / "over.state";
    const fs::path again = folder / "again.state";
    ASSERT_EQ(host({"render", input, output, "--target", "Male speech", "--save-state", saved}).exitCode, 0);
    const std::string state = readText(saved);
    // Reads the little-endian 32-bit word of the saved state at byte offset at.
    const auto field = [&state](std::size_t at)
    {
        std::uint32_t value = 0;
        for (int i = 3; i >= 0; --i)
            value = (value << 8) | static_cast<unsigned char>(state[at + i]);
        return value;
    };
    // Writes a 32-bit value as four little-endian bytes.
    const auto little = [](std::uint32_t value)
    {
        std::string bytes;
        for (int i = 0; i < 4; ++i)
            bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
        return bytes;
    };
    ASSERT_EQ(field(20), 1u); // a target is held, so the reference name is kept
    // the older layout without the preset fields, its reference name filling it to the limit exactly
    constexpr std::size_t kOlderTailBytes = 24 * 8 + 12 * 8 + 4 + 4 + 22 * 8;
    // 124 bytes come before the name, its length word ending at 124, so the name takes 16777216 -
    // 124 - 472 = 16776620 bytes.
    const std::size_t nameBytes = kLimitBytes - 124 - kOlderTailBytes;
    // Keeps the marker, sets the version word at offset 4 to 4, keeps bytes 8 to 119, writes the
    // new name length and name, then copies the 472 bytes that follow the saved state's own name,
    // whose length sits at offset 120.
    const std::string older = state.substr(0, 4) + little(4) + state.substr(8, 112) +
                              little(static_cast<std::uint32_t>(nameBytes)) + std::string(nameBytes, 'n') +
                              state.substr(124 + field(120), kOlderTailBytes);
    ASSERT_EQ(older.size(), kLimitBytes);
    aubrevane::test::writeFileBytes(atLimit, older);
    // One more zero byte puts the second file just over the limit.
    aubrevane::test::writeFileBytes(overLimit, older + '\0');

    // The at-limit state loads, but saving it in the current layout would pass the limit, so the
    // output is written and the state is not.
    const HostRun grown = host({"render", input, output, "--state", atLimit, "--save-state", again});
    EXPECT_EQ(grown.exitCode, 1);
    EXPECT_EQ(grown.err, "aubrevane-host: the output was written, but the state was not saved: could not write " +
                             again.string() + ": the file would be too large to read back\n");
    EXPECT_FALSE(fs::exists(again));
    // The over-limit file is refused when read, before anything is rendered.
    const HostRun over = host({"render", input, output, "--state", overLimit});
    EXPECT_EQ(over.exitCode, 1);
    EXPECT_EQ(over.err, "aubrevane-host: could not read " + overLimit.string() +
                            ": the file is too large for a state (over 16 MiB)\n");
}

TEST_F(HostRender, AMissingOrUnknownCommandListsEveryCommand)
{
    // No arguments and an unknown command both fail with the list of commands.
    for (const std::vector<std::string>& args : {std::vector<std::string>{}, std::vector<std::string>{"mix"}})
    {
        const HostRun run = host(args);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.err.find("(use render, editor, params, targets, presets, status or check-updates)"),
                  std::string::npos)
            << run.err;
    }
}

/** A render whose output outgrows the file size limit of its process. */
class HostWriteFailure : public HostRender, public testing::WithParamInterface<std::pair<const char*, int>>
{
};

TEST_P(HostWriteFailure, GivesTheReasonInOneLineAndKeepsTheOldFile)
{
    const auto& [name, format] = GetParam();
    SF_INFO info{};
    info.channels = 2;
    info.samplerate = 48000;
    info.format = format;
    // sf_format_check tells whether this libsndfile can write the format; MP3 support is optional.
    if (!sf_format_check(&info))
        GTEST_SKIP() << "this libsndfile cannot write " << name;
    const fs::path old = folder / name, errors = folder / "errors.txt";
    const std::string oldBytes(20000, 'o');
    aubrevane::test::writeFileBytes(old, oldBytes);
    constexpr rlim_t kLimitBytes = 16384; // above the old file, far below three seconds in any of the formats
    ChildProcess render({AUBREVANE_HOST_EXE, "render", input, old}, errors,
                        aubrevane::test::limitFileSize(kLimitBytes));
    EXPECT_EQ(render.wait(), 1);
    EXPECT_EQ(readText(errors), "aubrevane-host: could not write " + old.string() + ": file too large\n");
    // The old bytes are untouched and no partial is left.
    EXPECT_EQ(readText(old), oldBytes);
    EXPECT_FALSE(leftoverPartials());
}

INSTANTIATE_TEST_SUITE_P(Formats, HostWriteFailure,
                         testing::Values(std::pair{"old.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT},
                                         std::pair{"old.aiff", SF_FORMAT_AIFF | SF_FORMAT_FLOAT},
                                         std::pair{"old.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24},
                                         std::pair{"old.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS},
                                         std::pair{"old.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III}),
                         [](const auto& info) { return std::string(info.param.first).substr(4); });

struct BadInput
{
    const char* what;
    std::vector<std::string> extra; // after "render IN OUT"; a leading '@' names a file in the test folder
    const char* message;            // part of the one-line error
    // Names relative to the test folder; '.' makes the input the folder itself, and names with a
    // folder part test a missing parent or a parent that is a file.
    const char* inputName = "in.wav";
    const char* outputName = "out.wav";
    // Prints a case by its description in test output.
    friend void PrintTo(const BadInput& c, std::ostream* os) { *os << c.what; }
};

class HostBadInput : public HostRender, public testing::WithParamInterface<BadInput>
{
};

TEST_P(HostBadInput, FailsWithOneLineAndLeavesTheOldOutputAlone)
{
    {
        std::ofstream old(output);
        old << "old output";
    }
    std::ofstream(folder / "text.wav") << "this is not audio";
    std::string newer = "1SVA";
    // The marker, version 7 as a little-endian word and 120 zero bytes: a state from a newer
    // version.
    newer += std::string{7, 0, 0, 0} + std::string(120, '\0');
    aubrevane::test::writeFileBytes(folder / "newer.state", newer);
    // A preset Q and a target T in the data folder, so cases can load them and aim outputs at
    // their files.
    aubrevane::test::writeFileBytes(folder / "data/Aubrevane/Presets/Q.avpreset",
                                    "Aubrevane preset 1\nname=Q\nstate=MVNWQQ==\n");
    aubrevane::test::writeFileBytes(folder / "data/Aubrevane/Targets/T.avtarget",
                                    "Aubrevane target 1\nname=T\nbalance=0 0 0 0 0 0 0 0 0 0 0 0\n");
    // Three channels, which the host refuses.
    ASSERT_TRUE(writeSound(folder / "three.wav", std::vector<double>(3 * 480, 0.1), 3, 48000,
                           SF_FORMAT_WAV | SF_FORMAT_PCM_16));

    // Taken after all setup, so the final check covers every file a case might touch.
    const auto before = folderContents();

    std::vector<std::string> args = {"render", (folder / GetParam().inputName).string(),
                                     (folder / GetParam().outputName).string()};
    for (const std::string& arg : GetParam().extra)
        args.push_back(arg.starts_with('@') ? (folder / arg.substr(1)).string() : arg);
    const HostRun run = host(args);
    EXPECT_NE(run.exitCode, 0);
    EXPECT_EQ(run.err.rfind("aubrevane-host: ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find(GetParam().message), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_EQ(readText(output), "old output");
    EXPECT_EQ(folderContents(), before); // nothing written: no input, state or reference touched, no file left behind
}

// Each case changes one thing in an otherwise valid render of in.wav to out.wav; the fragment may
// appear anywhere in the one stderr line.
INSTANTIATE_TEST_SUITE_P(
    Cases, HostBadInput,
    testing::Values(
        BadInput{"missing", {}, "no such file", "missing.wav"},
        BadInput{"undecodable", {}, "could not decode", "text.wav"},
        BadInput{"three channels", {}, "only mono and stereo", "three.wav"},
        BadInput{"input folder", {}, ": it is a folder", "."},
        BadInput{"unknown option", {"--loud"}, "unknown option --loud"},
        BadInput{"unknown parameter", {"--set", "Volume=3"}, "valid names: Amount, Speed"},
        BadInput{"out of range", {"--set", "Amount=150"}, "out of range; valid values run from 0 to 100"},
        BadInput{"not a number", {"--set", "Amount=lots"}, "takes a number"},
        BadInput{"bad block", {"--block", "0"}, "--block takes a whole number"},
        BadInput{"damaged state", {"--state", "@text.wav"}, "does not hold an Aubrevane state"},
        BadInput{"state folder", {"--state", "@"}, "it is a folder"},
        BadInput{"empty preset name", {"--save-preset", ""}, "--save-preset is empty"},
        BadInput{"empty state name",
                 {"--save-state", ""},
                 "nothing was rendered or saved: the name given to --save-state is empty"},
        BadInput{"missing state", {"--state", "@absent.state"}, "absent.state: no such file or directory"},
        BadInput{"target and learn", {"--target", "Male speech", "--learn"}, "give only one of them"},
        BadInput{
            "reference and target", {"--reference", "@in.wav", "--target", "Male speech"}, "give only one of them"},
        BadInput{"missing folder", {}, "no such file or directory", "in.wav", "absent/out.wav"},
        BadInput{"state over the input", {"--save-state", "@in.wav"}, "--save-state and IN name the same file"},
        BadInput{"output over the reference", {"--reference", "@out.wav"}, "OUT and --reference name the same file"},
        BadInput{"state over the state read",
                 {"--state", "@text.wav", "--save-state", "@text.wav"},
                 "--save-state and --state name the same file"},
        BadInput{"state over the output", {"--save-state", "@./out.wav"}, "OUT and --save-state name the same file"},
        BadInput{"state into a missing folder",
                 {"--save-state", "@absent/s.state"},
                 "absent/s.state: no such file or directory"},
        BadInput{"folder is a file", {}, "not a directory", "in.wav", "text.wav/out.wav"},
        BadInput{"state where no file can be made", {"--save-state", "/proc/x.state"}, "could not write /proc/x.state"},
        BadInput{"output over the bundle", {"--plugin", "@out.wav"}, "OUT and --plugin name the same file"},
        BadInput{"output over the preset",
                 {"--preset", "Q"},
                 "OUT and --preset name the same file",
                 "in.wav",
                 "data/Aubrevane/Presets/Q.avpreset"},
        BadInput{"state over the target",
                 {"--target", "T", "--save-state", "@data/Aubrevane/Targets/T.avtarget"},
                 "--save-state and --target name the same file"},
        BadInput{"empty target name", {"--save-target", "  "}, "--save-target is empty"},
        BadInput{"empty plugin name", {"--plugin", ""}, "the name given to --plugin is empty"},
        BadInput{"output over the saved preset",
                 {"--save-preset", "Q", "--yes"},
                 "OUT and --save-preset name the same file",
                 "in.wav",
                 "data/Aubrevane/Presets/Q.avpreset"},
        BadInput{"state over a new preset",
                 {"--save-preset", " Other ", "--save-state", "@data/Aubrevane/Presets/Other.avpreset"},
                 "--save-state and --save-preset name the same file"},
        BadInput{"output over the saved target",
                 {"--learn", "--save-target", "T"},
                 "OUT and --save-target name the same file",
                 "in.wav",
                 "data/Aubrevane/Targets/T.avtarget"},
        BadInput{"missing reference", {"--reference", "@absent.wav"}, "absent.wav: no such file or directory"},
        BadInput{"reference folder", {"--reference", "@data"}, "data: could not read data: it is a folder"},
        BadInput{"newer state",
                 {"--state", "@newer.state"},
                 "newer.state: the state was saved by a newer version (state version 7); this one reads up to "
                 "version 5"}),
    [](const auto& info)
    {
        // Spaces become underscores, since test names may hold only letters, digits and
        // underscores.
        std::string name = info.param.what;
        for (char& c : name)
            if (c == ' ')
                c = '_';
        return name;
    });

TEST_F(HostRender, AnEmptyInputOrOutputNameIsRefusedBeforeAnythingRuns)
{
    const std::string in = (folder / "in.wav").string();
    // A short 480-sample input, so the empty name is the only possible failure.
    ASSERT_TRUE(writeSound(in, std::vector<double>(480, 0.1), 1, 48000, SF_FORMAT_WAV | SF_FORMAT_PCM_16));
    for (const auto& [args, named] : {std::pair{std::vector<std::string>{"render", in, ""}, "OUT"},
                                      {std::vector<std::string>{"render", "", in}, "IN"}})
    {
        const HostRun run = host(args);
        EXPECT_EQ(run.exitCode, 1);
        // The empty argument is named as OUT or IN, and is refused before any render starts.
        EXPECT_EQ(run.err, std::string("aubrevane-host: nothing was rendered or saved: the name given to ") + named +
                               " is empty\n");
    }
}

} // namespace
