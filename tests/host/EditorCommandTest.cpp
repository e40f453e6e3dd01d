/*
 * Drives the host program's editor subcommand end to end and checks what it prints and the PNG it
 * draws. Each test builds a list of script steps such as --click, --choose, --type, --file and
 * --drag, runs it through the EditorCommand fixture, which prepends the subcommand and splits
 * stdout into lines, and then checks lines, exit status and stderr. Pictures are read back through
 * cairo as 32-bit pixels, then either sampled at fixed coordinates or compared with stored goldens
 * under a small tolerance. Runs that must fail go through expectFails, which checks for status 1
 * and a message fragment.
 */
#include "ChildProcess.h"
#include "support/FileBytes.h"
#include "support/OfflineUpdateCheck.h"
#include "support/RunProgram.h"
#include "support/Signals.h"
#include "support/SoundFiles.h"
#include "support/TestFolder.h"

#include <cairo.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// aubrevane-host editor, run as a user runs it: the whole editor scripted from the command line.

namespace
{

namespace fs = std::filesystem;

// The start of the status line a successful run prints first; tests append the target description,
// such as balanced or learned from a file name.
const std::string kStatusPrefix = "Aubrevane 0.9.14 \xC2\xB7 0 samples latency \xC2\xB7 target: ";

// One editor run: the exit status, stdout split into lines without their newlines, and the whole
// of stderr unsplit.
struct EditorRun
{
    // Stays -1 only while no run has filled it; editor() copies the program's status into it.
    int exitCode = -1;
    std::vector<std::string> lines; // stdout
    std::string err;
};

/** An image read back from a PNG as 32-bit pixels; empty when it could not be read. */
struct Picture
{
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;
};

// Loads the PNG through cairo; when loading fails the surface status is not success, nothing is
// copied, and the Picture comes back 0 by 0 with no pixels, which callers treat as unreadable.
Picture readPicture(const fs::path& path)
{
    Picture picture;
    cairo_surface_t* surface = cairo_image_surface_create_from_png(path.c_str());
    if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS)
    {
        // cairo requires a flush before its pixel memory is read directly.
        cairo_surface_flush(surface);
        const cairo_format_t format = cairo_image_surface_get_format(surface);
        picture.width = cairo_image_surface_get_width(surface);
        picture.height = cairo_image_surface_get_height(surface);
        // Rows may be padded, so each row starts at y * stride bytes, not y * width * 4.
        const int stride = cairo_image_surface_get_stride(surface);
        const unsigned char* data = cairo_image_surface_get_data(surface);
        for (int y = 0; y < picture.height; ++y)
            for (int x = 0; x < picture.width; ++x)
            {
                // Each pixel is one native 32-bit word with alpha in the top byte and red, green
                // and blue below it, which is why the tests pick channels with shifts of 16, 8 and
                // 0.
                std::uint32_t pixel = reinterpret_cast<const std::uint32_t*>(data + y * stride)[x];
                // RGB24 leaves the top byte undefined, so it is forced to 0xFF; an opaque picture
                // then compares equal whichever of the two formats it was stored in.
                picture.pixels.push_back(format == CAIRO_FORMAT_RGB24 ? pixel | 0xFF000000u : pixel);
            }
    }
    // Destroyed on both paths, because cairo returns an error surface rather than null when
    // loading fails.
    cairo_surface_destroy(surface);
    return picture;
}

/** How far two pictures of the same size differ: the share of pixels whose largest channel step is above 24. */
double differingShare(const Picture& a, const Picture& b)
{
    // A pixel counts when any one of its four 8-bit channels moves by more than 24. For example
    // 0xFF102030 against 0xFF102050 differs by 0x20 = 32 in blue and counts, while a step of 20 in
    // every channel does not.
    std::size_t differing = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i)
    {
        int largest = 0;
        for (int shift = 0; shift < 32; shift += 8)
            largest = std::max(largest, std::abs(static_cast<int>((a.pixels[i] >> shift) & 0xFF) -
                                                 static_cast<int>((b.pixels[i] >> shift) & 0xFF)));
        differing += largest > 24 ? 1 : 0;
    }
    // The share is taken over a's pixel count and indexes b with the same positions, so both must
    // have the same, non-zero size; expectGolden asserts this before calling.
    return static_cast<double>(differing) / static_cast<double>(a.pixels.size());
}

/** A command line that must fail, and what its one error line says. */
struct FailingRun
{
    // The arguments after the editor subcommand, which editor() prepends.
    std::vector<std::string> args;
    // A fragment that must appear somewhere in stderr; it need not be the whole line.
    std::string message;
};

class EditorCommand : public ::testing::Test
{
protected:
    /** Runs `c`, expecting exit status 1 and its message; the run, for what a test checks beyond that. */
    EditorRun expectFails(const FailingRun& c) const
    {
        // Only status 1 and the fragment are checked here; tests that need the exact stderr
        // compare the returned run themselves.
        EditorRun run = editor(c.args);
        EXPECT_EQ(run.exitCode, 1) << c.message;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        return run;
    }

    EditorRun editor(std::vector<std::string> args) const
    {
        // The vector is taken by value so the subcommand can be put in front without changing the
        // caller's list.
        args.insert(args.begin(), "editor");
        const auto run = aubrevane::test::runProgram(AUBREVANE_HOST_EXE, args, folder);
        EditorRun result{run.exitCode, {}, run.err};
        // Splitting with getline means a trailing newline adds no empty last line, while an empty
        // line in the middle is kept.
        std::istringstream lines(run.out);
        for (std::string line; std::getline(lines, line);)
            result.lines.push_back(line);
        return result;
    }

    /** Three seconds of mono pink noise at 44.1 kHz. */
    std::string reference(const std::string& name) const
    {
        const fs::path path = folder / name;
        // EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a
        // value; a failed write is reported and the path is still returned.
        EXPECT_TRUE(aubrevane::test::writeMonoWav(path, aubrevane::test::pinkNoise(3 * 44100, 44100.0, 3), 44100));
        return path.string();
    }

    // Only builds a name inside the folder and creates nothing, so tests can also pass names the
    // editor must refuse to write.
    std::string in(const std::string& name) const { return (folder / name).string(); }

    // Initialised for each fixture instance, so every test starts with its own folder from
    // testFolder().
    fs::path folder = aubrevane::test::testFolder();
};

/** Compares the editor's picture with its golden, or rewrites the golden when AUBREVANE_UPDATE_GOLDENS is set. */
void expectGolden(const fs::path& rendered, const std::string& goldenName)
{
    const fs::path golden = fs::path(AUBREVANE_GOLDEN_DIR) / goldenName;
    // With the variable set, the fresh picture replaces the golden first; the comparison below
    // then passes and also proves the new golden reads back.
    if (std::getenv("AUBREVANE_UPDATE_GOLDENS") != nullptr)
        fs::copy_file(rendered, golden, fs::copy_options::overwrite_existing);
    const Picture expected = readPicture(golden), actual = readPicture(rendered);
    // An empty golden means cairo could not read it, so the test stops before comparing sizes.
    ASSERT_FALSE(expected.pixels.empty()) << "no golden " << golden;
    ASSERT_EQ(actual.width, expected.width);
    ASSERT_EQ(actual.height, expected.height);
    // Fewer than 0.05 percent of pixels may differ beyond the channel step; in a picture of 360000
    // pixels that is fewer than 180.
    EXPECT_LT(differingShare(actual, expected), 0.0005) << goldenName << " changed; look at " << rendered;
}

} // namespace

TEST_F(EditorCommand, TheWholeEditorMatchesItsGoldenAtOneAndOneAndAHalf)
{
    const EditorRun plain = editor({"--png", in("editor-1x.png")});
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    // Exactly one stdout line, the status with the balanced target, because no step opened
    // anything to list.
    ASSERT_EQ(plain.lines, std::vector<std::string>{kStatusPrefix + "balanced"});
    expectGolden(folder / "editor-1x.png", "editor-1x.png");

    // The 1.5x golden records what these steps leave: the menu opened by the click at 690,16, Red
    // chosen from it by prefix, then a second click.
    const EditorRun larger = editor({"--png", in("editor-1.5x.png"), "--scale", "1.5", "--click", "690,16", "--choose",
                                     "Red", "--click", "45,481"});
    ASSERT_EQ(larger.exitCode, 0) << larger.err;
    expectGolden(folder / "editor-1.5x.png", "editor-1.5x.png");
}

TEST_F(EditorCommand, PlayingAFileFillsBothMetersWithTheAccent)
{
    // The two runs differ only by --play, so a change in the sampled pixels comes from the played
    // file.
    const EditorRun silent = editor({"--png", in("silent.png")});
    const EditorRun played = editor({"--png", in("played.png"), "--play", reference("mix.wav")});
    ASSERT_EQ(silent.exitCode, 0) << silent.err;
    ASSERT_EQ(played.exitCode, 0) << played.err;
    const Picture quiet = readPicture(folder / "silent.png"), loud = readPicture(folder / "played.png");
    // Equal sizes are required before both pictures are indexed with the same row arithmetic.
    ASSERT_EQ(loud.pixels.size(), quiet.pixels.size());
    // Just above the foot of each meter's track: (58..72) on the left meter, (654..668) on the right one.
    for (const int x : {65, 661})
    {
        // Index is row 430 times the width plus the column; at() makes a smaller picture fail the
        // test instead of reading past the end.
        const std::uint32_t was = quiet.pixels.at(430 * quiet.width + x), is = loud.pixels.at(430 * loud.width + x);
        const int red = (is >> 16) & 0xFF, green = (is >> 8) & 0xFF;
        EXPECT_EQ((was >> 8) & 0xFF, (was >> 16) & 0xFF) << x; // grey track while nothing plays
        EXPECT_GT(green, red + 100) << x;                      // the default accent, green
    }
}

TEST_F(EditorCommand, APendingMenuIsListedWithItsMarks)
{
    // The click at 690,16 leaves a menu open; the run prints it after the status, each item
    // indented two spaces with [ticked] and [disabled] marks and ---- for separators.
    const EditorRun run = editor({"--png", in("menu.png"), "--click", "690,16"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::vector<std::string> expected = {
        kStatusPrefix + "balanced",
        "menu:",
        "  Green",
        "  Red",
        "  Orange",
        "  Blue",
        "  Purple",
        "  DAW color [ticked]",
        "  ----",
        "  Window 0.75x",
        "  Window 1x [ticked]",
        "  Window 1.5x",
        "  Window 2x",
        "  ----",
        "  Clear learned target (use the balanced target) [disabled]",
        "  ----",
        "  Check for updates [ticked]",
        "  ----",
        "  Aubrevane 0.9.14 [disabled]",
    };
    EXPECT_EQ(run.lines, expected);

    // --choose matches an item by its start, so Factory selects the submenu entry, whose items are
    // then listed one level deeper at four spaces.
    const EditorRun learn = editor({"--png", in("menu.png"), "--click", "526,64", "--choose", "Factory"});
    ASSERT_EQ(learn.exitCode, 0) << learn.err;
    ASSERT_GE(learn.lines.size(), 6u);
    EXPECT_EQ(learn.lines[5], "  Factory targets >");
    EXPECT_EQ(learn.lines[6], "    Female speech");
}

TEST_F(EditorCommand, LearnsFromAChosenFileAndTheStateCarriesTheTargetToTheNextRun)
{
    // The reference's name holds a space, and the status line must report it by that name.
    const std::string ref = reference("warm mix.wav"), state = in("learned.state");
    // --file comes before the --choose that opens the file dialog, which takes that name; the
    // state saved at the end carries the learned target into the next run.
    const EditorRun learned = editor({"--png", in("a.png"), "--click", "526,64", "--file", ref, "--choose",
                                      "Learn from reference", "--save-state", state});
    ASSERT_EQ(learned.exitCode, 0) << learned.err;
    EXPECT_EQ(learned.lines.at(0), kStatusPrefix + "learned from warm mix.wav");

    // The second run loads that state, so Clear learned, disabled when nothing is learned, can be
    // chosen and returns the status to balanced.
    const EditorRun cleared =
        editor({"--png", in("b.png"), "--state", state, "--click", "690,16", "--choose", "Clear learned"});
    ASSERT_EQ(cleared.exitCode, 0) << cleared.err;
    EXPECT_EQ(cleared.lines.at(0), kStatusPrefix + "balanced");
}

TEST_F(EditorCommand, AReferenceThatCannotBeLearnedFromIsReportedWithItsReason)
{
    const std::string junk = in("junk.wav");
    aubrevane::test::writeFileBytes(junk, "not a sound file");
    // One file exists but holds text, the other does not exist; each reason follows learning
    // failed: on stdout.
    for (const auto& [file, reason] : {std::pair{junk, "could not read junk.wav"},
                                       {in("none.wav"), "could not read none.wav: no such file or directory"}})
    {
        const EditorRun run = editor(
            {"--png", in("failed.png"), "--click", "526,64", "--file", file, "--choose", "Learn from reference"});
        // A failed learn is not a script error: the status stays 0 and stderr stays empty.
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.lines,
                  (std::vector<std::string>{kStatusPrefix + "balanced", "learning failed: " + std::string(reason)}));
        EXPECT_EQ(run.err, "");
    }
}

TEST_F(EditorCommand, QuestionsAreAnsweredYesOnlyWhenAsked)
{
    // Clicking 391,16 opens a name entry that --type answers, so this saves two presets, Warm and
    // then Bright.
    const std::vector<std::string> twoPresets = {"--click", "391,16", "--type", "Warm",
                                                 "--click", "391,16", "--type", "Bright"};
    auto replaceWarm = twoPresets;
    // A third save under Warm, while Bright is current, raises a replace question; without --yes
    // it is answered No.
    replaceWarm.insert(replaceWarm.end(), {"--click", "391,16", "--type", "Warm", "--png", in("q.png")});

    const EditorRun no = editor(replaceWarm);
    ASSERT_EQ(no.exitCode, 0) << no.err;
    // Exactly two lines: the status, then the question as a message: line carrying its answer.
    ASSERT_EQ(no.lines.size(), 2u);
    EXPECT_EQ(no.lines[1].rfind("message: ", 0), 0u);
    EXPECT_NE(no.lines[1].find("[answered No]"), std::string::npos);

    // a new run has no current preset, so saving under the existing name asks
    const EditorRun yes = editor({"--click", "391,16", "--type", "Warm", "--png", in("q.png"), "--yes"});
    ASSERT_EQ(yes.lines.size(), 2u);
    EXPECT_NE(yes.lines[1].find("[answered Yes]"), std::string::npos);
}

TEST_F(EditorCommand, AnOpenCaptionEntryShowsItsTextOnTheEntryBox)
{
    // The last stdout line shows the opened entry's text, 0.0.
    const EditorRun run = editor({"--png", in("entry.png"), "--click", "618,430"}); // the Output knob's value
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.lines.back(), "text entry: 0.0");
    const Picture picture = readPicture(folder / "entry.png");
    ASSERT_EQ(picture.width, 720);
    // The caption's box, (563, 423) to (673, 437): a light box with dark text on it.
    int light = 0, dark = 0, inside = 0;
    for (int y = 424; y < 436; ++y)
        for (int x = 564; x < 672; ++x, ++inside)
        {
            const std::uint32_t pixel = picture.pixels.at(static_cast<std::size_t>(y * picture.width + x));
            const int red = (pixel >> 16) & 0xFF, green = (pixel >> 8) & 0xFF, blue = pixel & 0xFF;
            // A pixel is light when its smallest channel exceeds 230 and dark when its largest is
            // under 100; each bool adds 0 or 1.
            light += std::min({red, green, blue}) > 230;
            dark += std::max({red, green, blue}) < 100;
        }
    EXPECT_GT(light, inside / 2);
    EXPECT_GT(dark, 15);
}

TEST_F(EditorCommand, TheUpdatePillsLinkIsPrintedAfterTheStatusLine)
{
    // The feed names a newer version and a page; the link printed after the click ends with that
    // page.
    const std::string feed = R"({"aubrevane":{"version":"0.10.0","page":"/aubrevane/download"}})";
    ASSERT_TRUE(aubrevane::test::offlineUpdateCheck()->writeRecord({1'800'000'000LL, feed})); // the plug-in's record
    const EditorRun run = editor({"--png", in("pill.png"), "--click", "455,64"});             // the pill's right end
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Exactly two lines: the status, then the link the click produced.
    ASSERT_EQ(run.lines.size(), 2u);
    EXPECT_EQ(run.lines[0].rfind(kStatusPrefix, 0), 0u);
    EXPECT_EQ(run.lines[1], "link: https://updates.wendlebrak.com/aubrevane/download");
}

TEST_F(EditorCommand, StepsWithNothingToActOnFailWithOneLineNamingThem)
{
    // Each step needs a file dialog, text entry or menu already open; the run stops at the first
    // step with nothing to act on.
    const FailingRun cases[] = {
        {{"--png", in("x.png"), "--file", "mix.wav", "--click", "690,16"}, "no file dialog opened for --file mix.wav"},
        {{"--png", in("x.png"), "--click", "690,16", "--type", "Name"}, "no text entry is open for --type Name"},
        {{"--png", in("x.png"), "--choose", "Red"}, "no menu is open for --choose Red"},
    };
    for (const FailingRun& c : cases)
    {
        const EditorRun run = expectFails(c);
        // stderr is exactly one line: the program's name, a colon and the message.
        EXPECT_EQ(run.err, "aubrevane-host: " + c.message + "\n");
        // A failed step leaves no picture behind.
        EXPECT_FALSE(fs::exists(folder / "x.png")) << c.message;
    }
}

TEST_F(EditorCommand, TheSizeACornerDragLeavesIsStoredAndReopens)
{
    // Drags whose scale lands between whole pixels, larger and smaller.
    for (const auto& [scale, drag] : {std::pair{"1", "712,524,120,0"}, std::pair{"1", "712,524,31,17"},
                                      std::pair{"1.5", "712,524,-13,-9"}, std::pair{"1.5", "712,524,7,3"}})
    {
        // Every case reuses the same state and picture names, each run overwriting the last.
        const std::string state = in("dragged.state"), label = std::string(scale) + "x, " + drag;
        const EditorRun dragged =
            editor({"--png", in("dragged.png"), "--scale", scale, "--drag", drag, "--save-state", state});
        ASSERT_EQ(dragged.exitCode, 0) << dragged.err;
        const EditorRun reopened = editor({"--png", in("reopened.png"), "--state", state});
        ASSERT_EQ(reopened.exitCode, 0) << reopened.err;
        const Picture first = readPicture(folder / "dragged.png"), second = readPicture(folder / "reopened.png");
        // The drag must move the width off the scale's default, 720 at 1x and 1080 at 1.5x, so the
        // reopen check compares a size that was truly changed and stored.
        EXPECT_NE(first.width, std::string(scale) == "1" ? 720 : 1080) << label;
        // Reopening from the state alone, without --scale, must give the dragged width and height
        // exactly.
        EXPECT_EQ(second.width, first.width) << label;
        EXPECT_EQ(second.height, first.height) << label;
    }
}

TEST_F(EditorCommand, AnOutputNamingAnInputOrAnotherOutputIsRefusedAndNothingIsWritten)
{
    const std::string state = in("s.state"), sound = reference("play.wav");
    // A real state is saved first, so the refusals below are checked against files that exist and
    // can be compared byte for byte.
    ASSERT_EQ(editor({"--png", in("first.png"), "--save-state", state}).exitCode, 0);
    const std::string stateBytes = aubrevane::test::readText(state), soundBytes = aubrevane::test::readText(sound);
    // Each case names one file as both an output and an input, or as two outputs; the sound file
    // and x.png play both roles.
    const FailingRun cases[] = {
        {{"--png", sound, "--play", sound}, "--png and --play name the same file"},
        {{"--png", in("x.png"), "--state", state, "--save-state", state},
         "--save-state and --state name the same file"},
        {{"--png", in("x.png"), "--save-state", in("x.png")}, "--png and --save-state name the same file"},
        {{"--png", in("x.png"), "--click", "526,64", "--file", in("x.png")}, "--png and --file name the same file"},
        {{"--png", in("x.png"), "--save-state", sound, "--plugin", sound},
         "--save-state and --plugin name the same file"},
    };
    for (const FailingRun& c : cases)
        expectFails(c);
    // After every refusal, the state and the sound file hold their earlier bytes and x.png was
    // never made.
    EXPECT_EQ(aubrevane::test::readText(state), stateBytes);
    EXPECT_EQ(aubrevane::test::readText(sound), soundBytes);
    EXPECT_FALSE(fs::exists(in("x.png")));
}

TEST_F(EditorCommand, APictureThatCannotBeWrittenSaysWhyAndThatTheStateWasNotWritten)
{
    const fs::path errors = folder / "errors.txt";
    // Started directly as a child process with a 4096-byte file size limit and stderr sent to
    // errors.txt.
    aubrevane::test::ChildProcess run(
        {AUBREVANE_HOST_EXE, "editor", "--png", in("x.png"), "--save-state", in("s.state")}, errors,
        aubrevane::test::limitFileSize(4096)); // the state fits, the picture does not
    EXPECT_EQ(run.wait(), 1);
    // The one line names the picture's failure with the system's reason and says the state was not
    // written.
    EXPECT_EQ(aubrevane::test::readText(errors), "aubrevane-host: could not write " + in("x.png") +
                                                     ": file too large; --save-state " + in("s.state") +
                                                     " was not written\n");
    EXPECT_FALSE(fs::exists(in("s.state")));
    // No .partial file may be left in the folder by the failed write.
    for (const auto& entry : fs::directory_iterator(folder))
        EXPECT_EQ(entry.path().string().find(".partial"), std::string::npos) << entry.path();
}

TEST_F(EditorCommand, ThePictureGoesThroughALinkOrIntoADevice)
{
    // The link points at a file not made yet; the picture must go through it, leaving the link a
    // link and creating real.png at 720 pixels wide.
    fs::create_symlink(in("real.png"), in("link.png"));
    ASSERT_EQ(editor({"--png", in("link.png")}).exitCode, 0);
    EXPECT_TRUE(fs::is_symlink(in("link.png")));
    EXPECT_EQ(readPicture(in("real.png")).width, 720);
    // /dev/null may not be writable in some sandboxes, so that half is skipped there.
    if (access("/dev/null", W_OK) != 0)
        GTEST_SKIP() << "/dev/null is not writable here";
    const EditorRun devNull = editor({"--png", "/dev/null"});
    EXPECT_EQ(devNull.exitCode, 0) << devNull.err;
    // Writing to the device must leave it a character device rather than replace it with a regular
    // file.
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

TEST_F(EditorCommand, ScriptMistakesFailWithAMessage)
{
    // Covers a choice matching no menu item, malformed values, a missing state, a sound file given
    // as a state, empty names and an unknown option; the empty list fails because --png is
    // required unless --window is given.
    const FailingRun cases[] = {
        {{"--png", in("x.png"), "--click", "690,16", "--choose", "Teal"}, "no item of the open menu starts with"},
        {{"--png", in("x.png"), "--click", "690"}, "--click takes X,Y, not 690"},
        {{"--png", in("x.png"), "--scale", "-1"}, "--scale takes a number above 0"},
        {{"--png", in("x.png"), "--state", in("none.state")}, in("none.state") + ": no such file or directory"},
        {{"--png", in("x.png"), "--plugin", ""}, "the name given to --plugin is empty"},
        {{"--png", ""}, "the name given to --png is empty"},
        {{"--png", in("x.png"), "--save-state", ""}, "the name given to --save-state is empty"},
        {{"--window", "--state", reference("mix.wav")}, "mix.wav does not hold an Aubrevane state"},
        {{"--frobnicate"}, "unknown option --frobnicate"},
        {{}, "editor needs --png"},
    };
    for (const FailingRun& c : cases)
        expectFails(c);
}
