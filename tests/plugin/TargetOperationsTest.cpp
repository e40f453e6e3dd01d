/*
 * Tests the plug-in's target operations: learning a target from a reference file, the messages for
 * failed analyses, and saving, replacing, loading and deleting targets as files in a folder under
 * XDG_DATA_HOME. Each test gets a freshly prepared plug-in, and SetUp makes a music folder for the
 * reference files it writes. Requests are followed by runBlocks before their results are checked,
 * and the last two tests compare a block after each request with one block after all of them.
 * Message-box answers are queued on the editor's graphics before the call that asks, and
 * boxesShown collects the text of every box shown.
 */
#include "OperationsSupport.h"
#include "StateBuilder.h"

#include "support/Signals.h"
#include "support/SoundFiles.h"
#include "support/TestFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include <sys/stat.h>

namespace
{

namespace fs = std::filesystem;
using aubrevane::offline::SavedTarget;
using namespace aubrevane::test;
using testing::ElementsAre;

/** The tone display's reading, with the field names the plug-in fills. */
struct Reading
{
    double sampleRate = 0.0;
    double highPassHertz = 0.0;
    double lowPassHertz = 0.0;
    // Twelve entries each, the same count as the balance arrays the target tests compare band by
    // band.
    std::array<float, 12> gainDecibels{};
    std::array<float, 12> bandDecibels{};
    bool aboveThreshold = false, idle = false, bypassed = false, learning = false, targetValid = false;
    bool analysingFile = false, highPassOn = false, lowPassOn = false;
    float learnProgress = 0.0f;
    std::string targetName;
    std::string message;
};

class TargetOperations : public testing::Test
{
protected:
    // A default member initialiser, so every test starts from its own prepared plug-in before
    // SetUp runs.
    std::unique_ptr<Aubrevane> plugin = preparedPlugin();
    // The folder the plug-in is expected to use; the first test checks that targetDirectory agrees
    // with it.
    const fs::path folder = fs::path(std::getenv("XDG_DATA_HOME")) / "Aubrevane" / "Targets";
    const fs::path music = testFolder() / "music";

    // Creates the folder, with any missing parents, before the tests write reference files into
    // it.
    void SetUp() override { fs::create_directories(music); }

    // The plug-in fills a Reading of this test's own type, so a field it sets must exist here with
    // the same name.
    Reading reading() const { return plugin->toneDisplayReading<Reading>(); }

    aubrevane::plugin::TargetValues published() { return AubrevaneProbe::published(*plugin).readSettled(); }

    // Looks up a listed target by exact name. When none matches, the failure is recorded but the
    // test goes on with an empty SavedTarget, so later expectations fail instead of crashing.
    SavedTarget savedTarget(const std::string& name)
    {
        for (const auto& target : plugin->savedTargets())
            if (target.name == name)
                return target;
        ADD_FAILURE() << "no saved target " << name;
        return {};
    }
};

TEST_F(TargetOperations, TheFolderIsUnderTheUsersDataFolderAndListingCreatesNothing)
{
    EXPECT_EQ(plugin->targetDirectory(), folder);
    EXPECT_TRUE(plugin->savedTargets().empty());
    // Listing the targets when none exist must not create the folder.
    EXPECT_FALSE(fs::exists(folder));
}

// The mean absolute difference in dB over bands 1 to 10, leaving out bands 0 and 11. Example: if
// every band differs by 2 dB, the sum is 20 and the result is 2.
double distance(const std::array<double, 12>& a, const std::array<double, 12>& b)
{
    double sum = 0.0;
    for (int k = 1; k <= 10; ++k)
        sum += std::fabs(a[k] - b[k]);
    return sum / 10.0;
}

TEST_F(TargetOperations, LearningFromAReferenceFileSteersTheSoundTowardIt)
{
    const double rate = 48000.0;
    // The reference is pink noise with an 8 dB peak at 400 Hz and an 8 dB dip at 6400 Hz, six
    // seconds long at 48 kHz.
    const Colour referenceColour = [](double hertz)
    { return peakDecibels(hertz, 400.0, 8.0, 0.7) + peakDecibels(hertz, 6400.0, -8.0, 0.7); };
    const auto reference = pinkNoise(6 * 48000, rate, 3, referenceColour);
    ASSERT_TRUE(writeMonoWav(music / "song.wav", reference, 48000));
    // Measured here independently of the plug-in, so the learned target can be checked against it.
    const auto referenceBalance = measureBalance(reference.data(), reference.size(), rate);

    plugin->learnFromFile((music / "song.wav").string());
    // The analysis runs on a worker, so the test waits for it before reading any result.
    ASSERT_TRUE(workerFinished(*plugin));
    ASSERT_EQ(plugin->learningState(), Aubrevane::kLearnIdle) << reading().message;
    EXPECT_EQ(plugin->referenceName(), "song.wav");
    // The proposed name is the file name without its extension.
    EXPECT_EQ(plugin->defaultTargetName(), "song");
    // The learned balance is still pending after the worker ends; the processing below is what
    // takes it up.
    EXPECT_TRUE(AubrevaneProbe::fileBalancePending(*plugin).load());

    // Full amount and speed, with boost and cut limits wide enough for the 14 dB difference at
    // each peak, so the correction is not clipped.
    plugin->GetParam(kAmount)->Set(100.0);
    plugin->GetParam(kSpeed)->Set(100.0);
    plugin->GetParam(kMaxBoost)->Set(12.0);
    plugin->GetParam(kMaxCut)->Set(18.0);
    // The input has the opposite colour: a 6 dB dip at 400 Hz and a 6 dB peak at 6400 Hz.
    const Colour inputColour = [](double hertz)
    { return peakDecibels(hertz, 400.0, -6.0, 0.7) + peakDecibels(hertz, 6400.0, 6.0, 0.7); };
    // 24 seconds in 256-frame blocks; 1,152,000 / 256 = 4500, so every sample is processed.
    const std::size_t total = 24 * 48000, frames = 256;
    const auto input = pinkNoise(total, rate, 11, inputColour);
    std::vector<double> output(total), right(frames), outRight(frames);
    for (std::size_t start = 0; start + frames <= total; start += frames)
    {
        std::copy_n(input.begin() + static_cast<std::ptrdiff_t>(start), frames, right.begin());
        // Both channels carry the same signal; the left input points straight into the input, cast
        // to the non-const pointer ProcessBlock takes. The right output is discarded.
        double* inputs[2] = {const_cast<double*>(input.data() + start), right.data()};
        double* outputs[2] = {output.data() + start, outRight.data()};
        plugin->ProcessBlock(inputs, outputs, static_cast<int>(frames));
    }

    // The learned target is the reference's balance, as an independent measurement sees it.
    const auto learned = published();
    ASSERT_TRUE(learned.valid);
    for (int k = 1; k <= 10; ++k)
        EXPECT_NEAR(learned.balance[k], referenceBalance[k], 1.5) << "band " << k;

    // 393,216 samples (about 8.2 s at 48 kHz) from the end of the run, where the correction has
    // had time to settle.
    const std::size_t settled = 6 * 65536;
    const auto before = measureBalance(input.data() + total - settled, settled, rate);
    const auto after = measureBalance(output.data() + total - settled, settled, rate);
    // The output must be less than half as far from the reference as the input was.
    EXPECT_LT(distance(after, referenceBalance), 0.5 * distance(before, referenceBalance))
        << "input " << distance(before, referenceBalance) << " dB, output " << distance(after, referenceBalance);
}

// The state saved right after an analysis must not change when a block then runs, so a state saved
// in between already holds the learned target and its reference name.
TEST_F(TargetOperations, AStateSavedAsAnAnalysisEndsPairsTheReferenceNameWithItsTarget)
{
    ASSERT_TRUE(writeMonoWav(music / "song.wav", pinkNoise(3 * 16000, 16000.0, 5), 16000));
    plugin->GetParam(kTilt)->Set(-2.0); // the offsets depend on the parameters the worker reads
    // A block runs so the new tilt is in effect before the worker reads the parameters.
    runBlocks(*plugin);
    plugin->learnFromFile((music / "song.wav").string());
    ASSERT_TRUE(workerFinished(*plugin));
    ASSERT_EQ(plugin->learningState(), Aubrevane::kLearnIdle) << reading().message;

    const auto beforeBlock = stateBytes(*plugin);
    EXPECT_TRUE(plugin->hasLearnedTarget());
    runBlocks(*plugin);
    EXPECT_EQ(stateBytes(*plugin), beforeBlock);
}

TEST_F(TargetOperations, AFailedAnalysisShowsItsReasonUntilATargetIsLoaded)
{
    writeFileBytes(music / "notes.txt", "not audio");
    plugin->learnFromFile((music / "notes.txt").string());
    ASSERT_TRUE(workerFinished(*plugin));
    EXPECT_EQ(plugin->learningState(), Aubrevane::kLearnFailed);
    EXPECT_EQ(reading().message, "COULD NOT LEARN: unsupported file type .txt (WAV, AIFF, MP3 or FLAC)");

    // Loading a factory target clears the failure and its message, and takes the factory name as
    // the reference.
    plugin->loadTarget(factoryTarget("Female speech"));
    EXPECT_EQ(plugin->learningState(), Aubrevane::kLearnIdle);
    EXPECT_EQ(reading().message, "");
    EXPECT_EQ(plugin->referenceName(), "Female speech");
    EXPECT_EQ(plugin->defaultTargetName(), "Female speech");

    // A short file, and a FIFO that must not hold the worker.
    ASSERT_TRUE(writeMonoWav(music / "short.wav", pinkNoise(48000, 48000.0, 5), 48000));
    plugin->learnFromFile((music / "short.wav").string());
    ASSERT_TRUE(workerFinished(*plugin));
    EXPECT_EQ(reading().message, "COULD NOT LEARN: the file is too short to learn from");
    // A named pipe with a .wav name passes the file-type check; the worker must report it as
    // unreadable and not block waiting for a writer.
    ASSERT_EQ(mkfifo((music / "pipe.wav").c_str(), 0600), 0);
    plugin->learnFromFile((music / "pipe.wav").string());
    ASSERT_TRUE(workerFinished(*plugin));
    EXPECT_EQ(reading().message, "COULD NOT LEARN: could not read pipe.wav");
    // None of the failures replaced the reference name.
    EXPECT_EQ(plugin->referenceName(), "Female speech");
}

TEST_F(TargetOperations, TheFileChooserStartsAnAnalysisOnlyWithAnEditorAndAChosenFile)
{
    plugin->promptForReference(); // no editor: nothing happens
    EXPECT_EQ(plugin->learningState(), Aubrevane::kLearnIdle);

    auto& graphics = openEditor(*plugin);
    // An empty answer stands for a cancelled dialog, so no analysis starts.
    graphics.QueueFileDialogAnswer("");
    plugin->promptForReference();
    EXPECT_EQ(plugin->learningState(), Aubrevane::kLearnIdle);
    graphics.QueueFileDialogAnswer((music / "missing.flac").string());
    plugin->promptForReference();
    ASSERT_TRUE(workerFinished(*plugin));
    // The display names the file; the system's reason goes to a host's own line.
    EXPECT_EQ(reading().message, "COULD NOT LEARN: could not read missing.flac");
    EXPECT_EQ(plugin->learningFailure(), "could not read missing.flac: no such file or directory");
    // Both prompts made with the editor open opened a dialog; the first prompt, with no editor,
    // opened none.
    ASSERT_EQ(graphics.GetFileDialogs().size(), 2u);
    EXPECT_EQ(graphics.GetFileDialogs()[0].extensions, "wav wave aif aiff aifc mp3 flac");
}

TEST_F(TargetOperations, ProposedNamesComeFromTheReference)
{
    // With no reference, the name proposed is fixed text.
    EXPECT_EQ(plugin->defaultTargetName(), "Learned target");
    AubrevaneProbe::setReferenceName(*plugin, "take 2.final.AIFF");
    // Only the last extension is removed: "take 2.final.AIFF" gives "take 2.final".
    EXPECT_EQ(plugin->defaultTargetName(), "take 2.final");
    AubrevaneProbe::setReferenceName(*plugin, "Voice");
    EXPECT_EQ(plugin->defaultTargetName(), "Voice");
}

TEST_F(TargetOperations, SavingNeedsATargetAndANameAndWritesItsSource)
{
    openEditor(*plugin);
    // A name of only blanks shows nothing; the single box expected comes from "Voice", which has
    // no target yet.
    plugin->saveTarget("  \t ");
    plugin->saveTarget("Voice");
    EXPECT_THAT(boxesShown(*plugin), ElementsAre("Save target: There is no learned target to save. Learn one from the "
                                                 "input or a reference file first."));
    EXPECT_FALSE(fs::exists(folder));

    plugin->loadTarget(factoryTarget("Male speech"));
    runBlocks(*plugin);
    // Leading and trailing blanks are trimmed, so the target is saved as "Voice".
    plugin->saveTarget(" Voice\t");
    SavedTarget saved = savedTarget("Voice");
    EXPECT_EQ(saved.source, "Male speech");
    EXPECT_EQ(saved.balance, factoryTarget("Male speech").balance);
    EXPECT_EQ(saved.path, folder / "Voice.avtarget");

    // With an empty reference name, the saved source is "input".
    AubrevaneProbe::setReferenceName(*plugin, "");
    plugin->saveTarget("From input");
    EXPECT_EQ(savedTarget("From input").source, "input");
    // Still one box: the two successful saves showed none.
    EXPECT_EQ(boxesShown(*plugin).size(), 1u);

    // A source of 70 KB makes a file that could never be read back.
    AubrevaneProbe::setReferenceName(*plugin, std::string(70'000, 'r'));
    plugin->saveTarget("Wide");
    EXPECT_FALSE(fs::exists(folder / "Wide.avtarget"));
    EXPECT_EQ(boxesShown(*plugin).back(), "Save target: Could not save the target: could not write " +
                                              (folder / "Wide.avtarget").string() +
                                              ": the file would be too large to read back");
}

// Without an editor the replace question is not shown and counts as no, so the file stays; with an
// editor only a yes replaces it.
TEST_F(TargetOperations, ReplacingASavedTargetNeedsAYes)
{
    plugin->loadTarget(factoryTarget("Male speech"));
    runBlocks(*plugin);
    plugin->saveTarget("Voice");
    const auto before = readFileBytes(folder / "Voice.avtarget");
    plugin->loadTarget(factoryTarget("Female speech"));
    runBlocks(*plugin);

    plugin->saveTarget("Voice"); // no editor: counts as no
    EXPECT_EQ(readFileBytes(folder / "Voice.avtarget"), before);
    auto& graphics = openEditor(*plugin);
    graphics.QueueMessageBoxAnswer(iplug::igraphics::kNO);
    plugin->saveTarget("Voice");
    EXPECT_EQ(readFileBytes(folder / "Voice.avtarget"), before);
    graphics.QueueMessageBoxAnswer(iplug::igraphics::kYES);
    plugin->saveTarget("Voice");
    EXPECT_EQ(savedTarget("Voice").balance, factoryTarget("Female speech").balance);

    const std::string question = "Save target: A target named \"Voice\" already exists. Replace it?";
    // Two questions: one for the kNO answer and one for the kYES answer.
    EXPECT_THAT(boxesShown(*plugin), ElementsAre(question, question));
}

TEST_F(TargetOperations, AnotherNameForTheSameFileNeitherAsksNorOverwrites)
{
    plugin->loadTarget(factoryTarget("Male speech"));
    runBlocks(*plugin);
    openEditor(*plugin);
    // "/" and ":" both become "-" in the file name, so the second name gets the "-1" suffix
    // instead of replacing the first file, and no question is asked.
    plugin->saveTarget("My/voice");
    plugin->saveTarget("My:voice");
    EXPECT_TRUE(boxesShown(*plugin).empty());
    EXPECT_EQ(savedTarget("My/voice").path, folder / "My-voice.avtarget");
    EXPECT_EQ(savedTarget("My:voice").path, folder / "My-voice-1.avtarget");
}

// After "a/b" and its file "a-b" are deleted, saving "a:b" again must find its own file "a-b-1"
// and ask to replace it, not write to the now free "a-b". One target remains.
TEST_F(TargetOperations, SavingANameAgainAfterANeighbourWasDeletedReplacesItsOwnFile)
{
    auto& graphics = openEditor(*plugin);
    for (const auto& [factory, name] : {std::pair{"Male speech", "a/b"}, {"Female speech", "a:b"}})
    {
        plugin->loadTarget(factoryTarget(factory));
        runBlocks(*plugin);
        plugin->saveTarget(name);
    }
    graphics.QueueMessageBoxAnswer(iplug::igraphics::kYES);
    plugin->removeTarget(savedTarget("a/b"));
    plugin->loadTarget(factoryTarget("Male vocals pop"));
    runBlocks(*plugin);
    graphics.QueueMessageBoxAnswer(iplug::igraphics::kYES);
    plugin->saveTarget("a:b");

    EXPECT_THAT(boxesShown(*plugin), ElementsAre("Delete target: Delete the target \"a/b\"? This cannot be undone.",
                                                 "Save target: A target named \"a:b\" already exists. Replace it?"));
    const auto targets = plugin->savedTargets();
    ASSERT_EQ(targets.size(), 1u);
    EXPECT_EQ(targets[0].balance, factoryTarget("Male vocals pop").balance);
}

TEST_F(TargetOperations, LoadingRereadsTheFileAndAMissingFileKeepsTheCurrentTarget)
{
    plugin->loadTarget(factoryTarget("Male speech"));
    runBlocks(*plugin);
    plugin->saveTarget("Voice");
    SavedTarget listed = savedTarget("Voice");

    // Changed on disk after listing: the file's name and numbers count.
    writeFileBytes(listed.path, "Aubrevane target 1\nname=Voice two\nbalance=1 2 3 4 5 6 7 8 9 10 11 12\n");
    plugin->loadTarget(listed);
    runBlocks(*plugin);
    EXPECT_EQ(plugin->referenceName(), "Voice two");
    // Band 11 takes the twelfth value in the file, 12.
    EXPECT_EQ(published().balance[11], 12.0);

    fs::remove(listed.path);
    openEditor(*plugin);
    plugin->loadTarget(listed);
    runBlocks(*plugin);
    // The file is gone, so loading fails with a message and the current target and name stay in
    // place.
    EXPECT_THAT(boxesShown(*plugin),
                ElementsAre("Load target: Could not load the target: not an Aubrevane target: Voice"));
    EXPECT_EQ(plugin->referenceName(), "Voice two");
    EXPECT_EQ(published().balance[11], 12.0);
}

TEST_F(TargetOperations, DeletingAsksFirst)
{
    plugin->loadTarget(factoryTarget("Male speech"));
    runBlocks(*plugin);
    plugin->saveTarget("Voice");
    const SavedTarget listed = savedTarget("Voice");

    // No editor counts as no, so the file stays.
    plugin->removeTarget(listed); // no editor: no
    EXPECT_TRUE(fs::exists(listed.path));
    auto& graphics = openEditor(*plugin);
    graphics.QueueMessageBoxAnswer(iplug::igraphics::kNO);
    plugin->removeTarget(listed);
    EXPECT_TRUE(fs::exists(listed.path));
    graphics.QueueMessageBoxAnswer(iplug::igraphics::kYES);
    plugin->removeTarget(listed);
    EXPECT_FALSE(fs::exists(listed.path));
    graphics.QueueMessageBoxAnswer(iplug::igraphics::kYES);
    // A yes for a file that is already gone shows the question and then an error.
    plugin->removeTarget(listed);

    const std::string question = "Delete target: Delete the target \"Voice\"? This cannot be undone.";
    // Three questions: the kNO answer and both kYES answers. The no-editor call shows none.
    EXPECT_THAT(boxesShown(*plugin),
                ElementsAre(question, question, question,
                            "Delete target: Could not delete the target: could not delete Voice.avtarget"));
}

TEST_F(TargetOperations, RequestsWithNoBlockBetweenThemEndAsIfOneHadRun)
{
    // A preset's state that holds a target and its reference name; the parameters are the plug-in's defaults.
    StateSpec preset;
    // Target and balance values run from -3 dB at band 0 to 2.5 dB at band 11.
    for (int k = 0; k < 12; ++k)
        preset.headTarget[k] = preset.balance[k] = 0.5 * k - 3.0;
    for (int index = 0; index < aubrevane::plugin::kHeadParamCount; ++index)
        preset.headParams[static_cast<std::size_t>(index)] = plugin->GetParam(index)->GetDefault();
    for (int index = aubrevane::plugin::kHeadParamCount; index < kNumParams; ++index)
        preset.tailParams.push_back(plugin->GetParam(index)->GetDefault());
    const auto presetBytes = aubrevane::test::stateBytes(preset);

    using Action = std::function<void(Aubrevane&)>;
    const Action clear = [](Aubrevane& p) { p.onClearLearnedTarget(); };
    const Action factory = [](Aubrevane& p) { p.loadTarget(factoryTarget("Male speech")); };
    // restoreState must report success with a positive value.
    const Action restore = [&](Aubrevane& p) { ASSERT_GT(restoreState(p, presetBytes), 0); };
    struct Sequence
    {
        const char* name;
        std::vector<Action> actions;
    };
    const std::vector<Sequence> sequences = {
        {"clear, preset", {clear, restore}},  {"factory, preset", {factory, restore}},
        {"factory, clear", {factory, clear}}, {"preset, clear", {restore, clear}},
        {"clear, factory", {clear, factory}}, {"learn, clear", {[](Aubrevane& p) { p.onLearnFromInput(); }, clear}}};
    // Each sequence runs on two plug-ins: one gets a block after every action, the other one block
    // after all of them. Engine state, reference name and published values must match.
    for (const auto& sequence : sequences)
    {
        const auto stepwise = preparedPlugin();
        const auto together = preparedPlugin();
        for (auto* p : {stepwise.get(), together.get()})
        {
            // Both start from a valid Female speech target, so any action that replaces or clears
            // it shows.
            p->loadTarget(factoryTarget("Female speech")); // something to replace
            runBlocks(*p);
        }
        for (const auto& action : sequence.actions)
        {
            action(*stepwise);
            runBlocks(*stepwise);
            action(*together);
        }
        runBlocks(*together);

        const auto& expected = AubrevaneProbe::engine(*stepwise);
        const auto& engine = AubrevaneProbe::engine(*together);
        EXPECT_EQ(engine.targetValid, expected.targetValid) << sequence.name;
        EXPECT_EQ(engine.learning, expected.learning) << sequence.name;
        EXPECT_EQ(engine.targetBalance, expected.targetBalance) << sequence.name;
        EXPECT_EQ(together->referenceName(), stepwise->referenceName()) << sequence.name;
        const aubrevane::plugin::TargetValues shown = AubrevaneProbe::published(*together).readSettled();
        EXPECT_EQ(shown.valid, expected.targetValid) << sequence.name;
        EXPECT_EQ(shown.balance, expected.targetBalance) << sequence.name;
    }
}

// A request followed by a parameter change with no block between them must give the same audio and
// saved state as a block after the request, a restore into a new instance, and then the change.
TEST_F(TargetOperations, ASettingChangedBeforeTheFirstBlockAppliesOnTopOfEveryRequest)
{
    ASSERT_TRUE(writeMonoWav(music / "song.wav", pinkNoise(3 * 16000, 16000.0, 5), 16000));
    // The version-1 state keeps only a head target and a tilt of 1.5; the version-5 state adds a
    // balance 1 dB above each target band, plus the tail parameters.
    StateSpec oldState; // a version-1 state with its own tilt, so its balance is learned with it
    oldState.version = 1;
    for (int k = 0; k < 12; ++k)
        oldState.headTarget[k] = 0.5 * k - 3.0;
    for (int index = 0; index < aubrevane::plugin::kHeadParamCount; ++index)
        oldState.headParams[static_cast<std::size_t>(index)] = plugin->GetParam(index)->GetDefault();
    oldState.headParams[kTilt] = 1.5;
    StateSpec newState = oldState;
    newState.version = 5;
    for (int k = 0; k < 12; ++k)
        newState.balance[k] = newState.headTarget[k] + 1.0;
    for (int index = aubrevane::plugin::kHeadParamCount; index < kNumParams; ++index)
        newState.tailParams.push_back(plugin->GetParam(index)->GetDefault());

    using Action = std::function<void(Aubrevane&)>;
    const auto restore = [](const StateSpec& spec) -> Action
    { return [bytes = aubrevane::test::stateBytes(spec)](Aubrevane& p) { ASSERT_GT(restoreState(p, bytes), 0); }; };
    const std::vector<std::pair<const char*, Action>> requests = {
        {"version-1 state", restore(oldState)},
        {"version-5 state", restore(newState)},
        {"factory target", [](Aubrevane& p) { p.loadTarget(factoryTarget("Male speech")); }},
        {"reference file",
         [this](Aubrevane& p)
         {
             p.learnFromFile((music / "song.wav").string());
             ASSERT_TRUE(workerFinished(p));
         }},
        {"clear", [](Aubrevane& p)
         {
             p.loadTarget(factoryTarget("Male speech"));
             p.onClearLearnedTarget();
         }}};
    const std::vector<std::pair<const char*, Action>> changes = {
        {"tilt", [](Aubrevane& p) { p.GetParam(kTilt)->Set(6.0); }},
        {"low target", [](Aubrevane& p) { p.GetParam(aubrevane::plugin::regionTargetParam(0))->Set(12.0); }}};

    // One second at 48 kHz. 48,000 / 256 = 187.5, so the last 128 samples are never processed and
    // stay zero in both renders.
    const auto input = pinkNoise(48000, 48000.0, 9);
    const auto render = [&input](Aubrevane& p)
    {
        std::vector<double> output(input.size()), right(256), outRight(256);
        for (std::size_t start = 0; start + 256 <= input.size(); start += 256)
        {
            std::copy_n(input.begin() + static_cast<std::ptrdiff_t>(start), 256, right.begin());
            double* inputs[2] = {const_cast<double*>(input.data() + start), right.data()};
            double* outputs[2] = {output.data() + start, outRight.data()};
            p.ProcessBlock(inputs, outputs, 256);
        }
        return output;
    };

    for (const auto& [requestName, request] : requests)
        for (const auto& [changeName, change] : changes)
        {
            SCOPED_TRACE(std::string(requestName) + ", then " + changeName);
            // Two renders: the request and a block, its state saved; a new instance restores it, then the change.
            const auto first = preparedPlugin();
            request(*first);
            runBlocks(*first);
            const auto second = preparedPlugin();
            ASSERT_GT(restoreState(*second, stateBytes(*first)), 0);
            change(*second);
            const auto stepwise = render(*second);

            // One render: the request and the change with no block between them.
            const auto together = preparedPlugin();
            request(*together);
            change(*together);
            // Saving before any audio must already reflect the request and the change.
            const auto savedBeforeAudio = stateBytes(*together);
            EXPECT_EQ(render(*together), stepwise);
            // Rendering must not change the saved state, and that state must equal the stepwise
            // instance's.
            EXPECT_EQ(stateBytes(*together), savedBeforeAudio);
            EXPECT_EQ(savedBeforeAudio, stateBytes(*second));
        }
}

} // namespace
