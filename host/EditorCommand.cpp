/*
 * Runs the "editor" host command, which loads the plug-in bundle, opens its editor and drives it
 * from the command line. parseEditorOptions turns the arguments into EditorOptions, keeping click,
 * drag, choose, type and file steps in the order given. runEditorCommand checks that no output
 * name clashes with an input, then either hands off to the window runner or runs an EditorSession.
 * The session restores state, sets up audio, opens the editor, performs each step with a settle
 * tick after it, waits for any reference analysis and plays audio through. It then writes the PNG
 * and state and prints a report. Every expected error is thrown as a Failure, and runEditorCommand
 * turns it into one stderr line and exit code 1.
 */
#include "host/EditorCommand.h"

#include "framework/IPlugAPIBase.h"
#include "host/HostedPlugin.h"
#include "host/OutputFile.h"
#include "host/ProductOperations.h"
#include "host/SoundFile.h"
#include "host/StateFile.h"
#include "plugin/ProductInterface.h"
#include "wendlebrak/files/Files.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <exception>
#include <filesystem>
#include <memory>
#include <thread>

namespace aubrevane::host
{
namespace
{

using aubrevane::plugin::ProductInterface;
using wendlebrak::files::printable;
using EditorView = iplug::igraphics::IEditorView;
using MenuItem = iplug::igraphics::IEditorView::MenuItem;

constexpr double kSilentRate = 48000.0; // the rate the editor runs at when no file is played
// Block size passed to initialise and used for every render call in playThrough.
constexpr int kBlockFrames = 512;
constexpr double kIdleSeconds = iplug::IPlugAPIBase::kIdleIntervalMs / 1000.0; // as a host's timer calls it
constexpr double kSilenceSeconds = 0.1; // lets the audio thread take what the steps asked for
constexpr int kSettleTicks = 3;         // idle ticks before the picture, so every reading has arrived
// waitForAnalysis gives up after this many seconds.
constexpr double kAnalysisTimeoutSeconds = 120.0;
constexpr int kDragMoves = 8; // a scripted drag arrives as this many mouse moves

// Thrown for every expected error; runEditorCommand prints its message as a single line and
// returns 1.
struct Failure
{
    std::string message;
};

// Printed to stdout for --help, and to stderr after a parse error.
const char* const kEditorUsage =
    "usage: aubrevane-host editor --png OUT.png [--scale S] [--state FILE] [--save-state FILE] [--play IN.wav]\n"
    "                             [--click X,Y ...] [--drag X,Y,DX,DY ...] [--choose TEXT ...] [--type TEXT]\n"
    "                             [--file PATH] [--yes] [--plugin BUNDLE]\n"
    "       aubrevane-host editor --window [--play IN.wav] [--state FILE] [--scale S] [--yes] [--plugin BUNDLE]\n"
    "Steps run in the order given; X and Y are editor units (720 x 532). --choose picks the first item of the open\n"
    "menu whose text starts with TEXT; --file answers the next file dialog; questions are answered No unless --yes.\n";

/** "X,Y" or "X,Y,DX,DY": exactly `count` finite numbers. */
bool parseNumbers(const std::string& text, std::size_t count, std::vector<float>& numbers)
{
    // strtof reads each number and skips leading whitespace. A comma is consumed only while more
    // numbers are still needed, and anything left over fails. With count 2, "10,20" passes; "10"
    // fails on the size check; "10,20,30" stops at the third comma and fails because the cursor is
    // not at the end.
    numbers.clear();
    const char* cursor = text.c_str();
    while (numbers.size() < count)
    {
        char* end = nullptr;
        const float value = std::strtof(cursor, &end);
        if (end == cursor || !std::isfinite(value))
            return false;
        numbers.push_back(value);
        cursor = end;
        if (*cursor == ',' && numbers.size() < count)
            ++cursor;
        else
            break;
    }
    return numbers.size() == count && *cursor == '\0';
}

std::unique_ptr<HostedPlugin> loadPlugin(const EditorOptions& options, const char* argv0)
{
    std::string error;
    // A failed load leaves the loader's error text in error, and it is thrown as the Failure
    // message.
    auto plugin = HostedPlugin::load(bundlePath(options.bundle, argv0), error);
    if (!plugin)
        throw Failure{error};
    // Without --yes, questions the plug-in asks are answered No.
    plugin->answerQuestionsYes(options.yes);
    return plugin;
}

/** The hosted instance with its editor open, driven as a user and a host would drive it. */
class EditorSession
{
public:
    EditorSession(const EditorOptions& options, const char* argv0) : options(options)
    {
        // the outputs are made first, so a name that cannot be written is refused before the plug-in runs
        std::string error;
        if ((options.stateOut && !stateOutput.prepare(*options.stateOut, error)) ||
            (options.png && !pictureOutput.prepare(*options.png, error)))
            throw Failure{error};
        plugin = loadPlugin(options, argv0);
        // hostInterface yields null when the loaded bundle does not offer this interface, which is
        // refused below.
        product = plugin->hostInterface<ProductInterface>();
        if (product == nullptr)
            throw Failure{"the editor needs the Aubrevane bundle the host was built with"};
    }

    // The editor is closed only if run opened it; a constructor or run failure before that skips
    // the close.
    ~EditorSession()
    {
        if (editorOpen)
            plugin->closeEditor();
    }

    EditorSession(const EditorSession&) = delete;
    EditorSession& operator=(const EditorSession&) = delete;

    // Each step runs against a frame settled after the previous one. After the steps, any pending
    // analysis finishes, audio is played, and kSettleTicks more ticks pass before the outputs are
    // written.
    void run()
    {
        restoreState();
        prepareAudio();
        if (!plugin->openEditor() || !product->editor().isOpen())
            throw Failure{"the plug-in could not open its editor"};
        editorOpen = true;
        // File dialogs take the --file answers in order; one without an answer waiting is cancelled.
        plugin->answerFileDialogs(
            [this](std::string& path)
            {
                if (fileAnswers.empty())
                    return false;
                // Relative --file answers are made absolute against the current directory before
                // being handed to the dialog.
                path = std::filesystem::absolute(fileAnswers.front()->text).string();
                fileAnswers.pop_front();
                return true;
            });
        if (options.scale)
            product->editor().setScale(*options.scale);
        settle();

        for (const EditorStep& step : options.steps)
        {
            perform(step);
            settle();
        }
        // A --file answer that no dialog took is an error, so a script cannot silently miss its
        // dialog.
        if (!fileAnswers.empty())
            throw Failure{"no file dialog opened for --file " + fileAnswers.front()->text};
        waitForAnalysis();
        playThrough();
        for (int tick = 0; tick < kSettleTicks; ++tick)
            settle();

        savePictureAndState();
        report();
    }

private:
    // Each step looks the editor up again and fails if an earlier action closed it.
    EditorView& ui() const
    {
        EditorView& view = product->editor();
        if (!view.isOpen())
            throw Failure{"the editor closed"};
        return view;
    }

    /** What the user sees between two actions: the timer has ticked and a frame was drawn. */
    void settle()
    {
        // The timer tick comes first, so the drawn frame shows whatever the tick changed.
        plugin->idle();
        product->editor().drawFrame();
    }

    void restoreState()
    {
        if (!options.stateIn)
            return;
        std::string error;
        if (!restoreStateFile(*plugin, *options.stateIn, error))
            throw Failure{error};
    }

    void prepareAudio()
    {
        // With no file to play, the plug-in runs in stereo at kSilentRate. Otherwise it takes the
        // file's rate and channel count, with the same count for input and output.
        double rate = kSilentRate;
        channels = 2;
        if (options.play)
        {
            std::string error;
            if (!sound.openRead(*options.play, error))
                throw Failure{error};
            if (sound.info().channels != 1 && sound.info().channels != 2)
                throw Failure{*options.play + " has " + std::to_string(sound.info().channels) +
                              " channels; only mono and stereo files can be played"};
            rate = sound.info().samplerate;
            channels = sound.info().channels;
        }
        sampleRate = rate;
        std::string error;
        if (!plugin->initialise(rate, kBlockFrames, channels, channels, error))
            throw Failure{error};
    }

    void perform(const EditorStep& step)
    {
        EditorView& g = ui();
        switch (step.kind)
        {
        case EditorStep::Kind::Click:
            // Any mouse action or text entry resets openMenuPath, so a later --choose starts again
            // at the top level of the menu.
            openMenuPath.clear();
            g.mouseOver(step.x, step.y);
            g.mouseDown(step.x, step.y);
            g.mouseUp(step.x, step.y);
            break;
        case EditorStep::Kind::Drag:
        {
            openMenuPath.clear();
            g.mouseOver(step.x, step.y);
            g.mouseDown(step.x, step.y);
            // The drag is split into kDragMoves equal moves. For example, dx = 40 gives moves at x
            // + 5 through x + 40, each reporting a delta of 5, and the button is released at the
            // end point.
            const float stepX = step.dx / kDragMoves, stepY = step.dy / kDragMoves;
            for (int move = 1; move <= kDragMoves; ++move)
                g.mouseDrag(step.x + stepX * move, step.y + stepY * move, stepX, stepY);
            g.mouseUp(step.x + step.dx, step.y + step.dy);
            break;
        }
        case EditorStep::Kind::Choose:
            choose(g, step.text);
            break;
        case EditorStep::Kind::Type:
            openMenuPath.clear();
            if (!g.pendingTextEntry())
                throw Failure{"no text entry is open for --type " + step.text};
            g.commitTextEntry(step.text);
            break;
        case EditorStep::Kind::File:
            // Only a pointer is stored; it points into options.steps, which outlives the session.
            fileAnswers.push_back(&step);
            break;
        }
    }

    void choose(EditorView& g, const std::string& text)
    {
        // The search walks openMenuPath into the submenus already opened, then takes the first
        // non-separator item whose text starts with the given text. For example, "Sa" picks "Save"
        // if no earlier item also starts with "Sa".
        const auto pending = g.pendingMenu();
        if (!pending)
            throw Failure{"no menu is open for --choose " + text};
        const std::vector<MenuItem>* menu = &*pending;
        for (const int index : openMenuPath)
            menu = &(*menu)[static_cast<std::size_t>(index)].submenu;
        std::string offered;
        for (std::size_t i = 0; i < menu->size(); ++i)
        {
            const MenuItem& item = (*menu)[i];
            if (item.separator)
                continue;
            const std::string& itemText = item.text;
            if (itemText.compare(0, text.size(), text) != 0)
            {
                // Items that do not match are collected so the error can list what the menu
                // offered.
                offered += (offered.empty() ? "" : ", ") + itemText;
                continue;
            }
            std::vector<int> path = openMenuPath;
            path.push_back(static_cast<int>(i));
            if (item.hasSubmenu)
                openMenuPath = path; // the submenu opens; the next --choose picks from it
            else if (!g.selectMenuItem(path))
                throw Failure{"the menu item \"" + itemText + "\" cannot be chosen now"};
            else
                openMenuPath.clear();
            return;
        }
        throw Failure{"no item of the open menu starts with \"" + text + "\" (it offers " + offered + ")"};
    }

    void waitForAnalysis()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(kAnalysisTimeoutSeconds);
        // Polls every 5 ms until learning leaves the analysing state, or fails after
        // kAnalysisTimeoutSeconds.
        while (product->learning() == ProductInterface::Learning::kAnalysing)
        {
            if (std::chrono::steady_clock::now() > deadline)
                throw Failure{"the reference analysis did not finish"};
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    /** Runs the file (or a short silence) through the plug-in, with the idle tick every 20 ms of audio. */
    void playThrough()
    {
        std::vector<double> interleaved(static_cast<std::size_t>(kBlockFrames) * channels, 0.0);
        std::vector<std::vector<double>> in(channels, std::vector<double>(kBlockFrames)), out(in);
        std::vector<double*> inPointers, outPointers;
        for (int c = 0; c < channels; ++c)
        {
            inPointers.push_back(in[c].data());
            outPointers.push_back(out[c].data());
        }
        // With no file, silence lasts kSilenceSeconds. At 48000 Hz that is 4800 frames: nine full
        // blocks and one of 192 frames.
        auto silentFrames = static_cast<std::int64_t>(kSilenceSeconds * sampleRate);
        const auto idleFrames = static_cast<std::int64_t>(kIdleSeconds * sampleRate);
        std::int64_t sinceIdle = 0;
        for (;;)
        {
            std::int64_t got = 0;
            if (options.play)
            {
                got = sound.read(interleaved.data(), kBlockFrames);
                if (got < 0)
                    throw Failure{"could not read " + *options.play + ": " + sound.lastError()};
            }
            else
            {
                got = std::min<std::int64_t>(kBlockFrames, silentFrames);
                silentFrames -= got;
            }
            // A read or silence count of 0 frames ends the loop.
            if (got == 0)
                break;
            // The interleaved block is split into one buffer per channel for render; without a
            // file, interleaved stays all zeros.
            for (std::int64_t n = 0; n < got; ++n)
                for (int c = 0; c < channels; ++c)
                    in[c][n] = interleaved[static_cast<std::size_t>(n) * channels + c];
            if (!plugin->render(inPointers.data(), outPointers.data(), static_cast<int>(got)))
                throw Failure{"the plug-in failed to render"};
            sinceIdle += got;
            // The counter is reset to 0 rather than reduced, so idle runs at most once per block,
            // on the first block that reaches idleFrames.
            if (sinceIdle >= idleFrames)
            {
                plugin->idle();
                sinceIdle = 0;
            }
        }
    }

    /** The picture is written before the state and put in place after it, so a picture that cannot be written
     *  leaves the state unsaved too. */
    void savePictureAndState()
    {
        EditorView& g = ui();
        std::string picture, error;
        if (!g.picturePNG(picture))
            throw Failure{"could not draw the picture for " + *options.png};
        // Every failure message states which of the two files was or was not written.
        const std::string stateNote =
            options.stateOut ? "; --save-state " + *options.stateOut + " was not written" : std::string();
        if (!pictureOutput.writeBytes(picture, error))
            throw Failure{error + stateNote};
        if (options.stateOut)
        {
            std::vector<std::uint8_t> state;
            if (!plugin->saveState(state))
                throw Failure{"could not take the plug-in's state; nothing was written"};
            if (!writeStateFile(stateOutput, state, *options.stateOut, error))
                throw Failure{error + "; --png " + *options.png + " was not written"};
        }
        if (!pictureOutput.commit(error))
            throw Failure{error + (options.stateOut ? "; --save-state " + *options.stateOut + " was written" : "")};
    }

    // Prints the status line, each shown message box with its answer, any learning failure, opened
    // links, a pending text entry and the pending menu tree.
    void report()
    {
        EditorView& g = ui();
        std::printf("%s\n", printable(product->statusLine()).c_str());
        for (const ShownMessageBox& box : plugin->takeMessageBoxes())
            std::printf("message: %s: %s%s\n", printable(box.title).c_str(), printable(box.text).c_str(),
                        !box.question     ? ""
                        : box.answeredYes ? " [answered Yes]"
                                          : " [answered No]");
        if (const std::string reason = learningFailure(*product); !reason.empty())
            std::printf("learning failed: %s\n", printable(reason).c_str());
        for (const std::string& link : g.openedLinks())
            std::printf("link: %s\n", link.c_str());
        if (const auto entry = g.pendingTextEntry())
            std::printf("text entry: %s\n", printable(*entry).c_str());
        if (const auto menu = g.pendingMenu())
        {
            std::printf("menu:\n");
            printMenu(*menu, 1);
        }
    }

    static void printMenu(const std::vector<MenuItem>& menu, int depth)
    {
        // Each level is indented by two blanks. Items are marked [ticked], [disabled] or " >" for
        // a submenu, and separators print as "----".
        const std::string indent(static_cast<std::size_t>(2 * depth), ' ');
        for (const MenuItem& item : menu)
        {
            if (item.separator)
            {
                std::printf("%s----\n", indent.c_str());
                continue;
            }
            std::printf("%s%s%s%s%s\n", indent.c_str(), printable(item.text).c_str(), item.checked ? " [ticked]" : "",
                        item.enabled ? "" : " [disabled]", item.hasSubmenu ? " >" : "");
            if (item.hasSubmenu)
                printMenu(item.submenu, depth + 1);
        }
    }

    // The session keeps a reference to options, and fileAnswers points into options.steps, so the
    // options must outlive the session.
    const EditorOptions& options;
    OutputFile stateOutput, pictureOutput;
    std::unique_ptr<HostedPlugin> plugin;
    ProductInterface* product = nullptr;
    bool editorOpen = false;
    SoundFile sound;
    double sampleRate = kSilentRate;
    int channels = 2;
    std::vector<int> openMenuPath;             // the submenus opened by --choose in the pending menu
    std::deque<const EditorStep*> fileAnswers; // --file steps no file dialog has taken yet
};

} // namespace

// Arguments are read in order, and the steps keep that order. For example, "--click 10,20 --drag
// 5,5,40,0" yields a Click step followed by a Drag step. The first bad argument stops parsing with
// error set.
std::optional<EditorOptions> parseEditorOptions(const std::vector<std::string>& arguments, std::string& error)
{
    EditorOptions options;
    for (std::size_t i = 0; i < arguments.size(); ++i)
    {
        const std::string& argument = arguments[i];
        const auto value = [&]() -> const std::string*
        {
            if (i + 1 >= arguments.size())
            {
                error = argument + " needs a value";
                return nullptr;
            }
            // Advancing i consumes the value, so the loop does not read it again as an option.
            return &arguments[++i];
        };
        const auto numbers = [&](std::size_t count, const char* form) -> std::optional<std::vector<float>>
        {
            const std::string* text = value();
            std::vector<float> parsed;
            if (text == nullptr)
                return std::nullopt;
            if (!parseNumbers(*text, count, parsed))
            {
                error = argument + " takes " + form + ", not " + *text;
                return std::nullopt;
            }
            return parsed;
        };
        const auto into = [&](std::optional<std::string>& field)
        {
            const std::string* text = value();
            if (text != nullptr)
                field = *text;
            return text != nullptr;
        };
        const auto textStep = [&](EditorStep::Kind kind)
        {
            const std::string* text = value();
            if (text != nullptr)
                options.steps.push_back({kind, 0.0f, 0.0f, 0.0f, 0.0f, *text});
            return text != nullptr;
        };

        // --help returns at once, skipping the later arguments and the final checks.
        if (argument == "--help" || argument == "-h")
        {
            options.help = true;
            return options;
        }
        bool ok = true;
        if (argument == "--png")
            ok = into(options.png);
        else if (argument == "--state")
            ok = into(options.stateIn);
        else if (argument == "--save-state")
            ok = into(options.stateOut);
        else if (argument == "--play")
            ok = into(options.play);
        else if (argument == "--plugin")
            ok = into(options.bundle);
        else if (argument == "--yes")
            options.yes = true;
        else if (argument == "--window")
            options.window = true;
        else if (argument == "--scale")
        {
            const auto scale = numbers(1, "a number such as 1.5");
            // The "above 0" message replaces the parse error only when the number itself parsed.
            ok = scale && (*scale)[0] > 0.0f;
            if (ok)
                options.scale = (*scale)[0];
            else if (scale)
                error = "--scale takes a number above 0";
        }
        else if (argument == "--click")
        {
            const auto point = numbers(2, "X,Y");
            ok = point.has_value();
            if (ok)
                options.steps.push_back({EditorStep::Kind::Click, (*point)[0], (*point)[1], 0.0f, 0.0f, {}});
        }
        else if (argument == "--drag")
        {
            const auto drag = numbers(4, "X,Y,DX,DY");
            ok = drag.has_value();
            if (ok)
                options.steps.push_back({EditorStep::Kind::Drag, (*drag)[0], (*drag)[1], (*drag)[2], (*drag)[3], {}});
        }
        else if (argument == "--choose")
            ok = textStep(EditorStep::Kind::Choose);
        else if (argument == "--type")
            ok = textStep(EditorStep::Kind::Type);
        else if (argument == "--file")
            ok = textStep(EditorStep::Kind::File);
        else
        {
            error = "unknown option " + argument + " for editor";
            ok = false;
        }
        if (!ok)
            return std::nullopt;
    }
    // The checks run in order: an empty --plugin name, then empty output names, then --window
    // mixed with picture, state-saving or step options, then a missing --png.
    if (options.bundle && options.bundle->empty())
        error = "the name given to --plugin is empty";
    else if ((options.png && options.png->empty()) || (options.stateOut && options.stateOut->empty()))
        error = std::string("the name given to ") + (options.png && options.png->empty() ? "--png" : "--save-state") +
                " is empty";
    else if (options.window && (options.png || options.stateOut || !options.steps.empty()))
        error = "editor --window takes only --play, --state, --scale, --yes and --plugin";
    else if (!options.window && !options.png)
        error = "editor needs --png OUT.png (or --window)";
    else
        return options;
    return std::nullopt;
}

int runEditorCommand(const std::vector<std::string>& arguments, const char* argv0)
{
    try
    {
        std::string error;
        const auto options = parseEditorOptions(arguments, error);
        if (!options)
        {
            std::fprintf(stderr, "aubrevane-host: %s\n%s", error.c_str(), kEditorUsage);
            return 1;
        }
        if (options->help)
        {
            std::fputs(kEditorUsage, stdout);
            return 0;
        }
        // The bundle and the host program are counted as read files, so neither can be named as an
        // output; checkNoClash's error is thrown as a Failure.
        std::vector<NamedFile> written,
            read = {{bundleSource(options->bundle), bundlePath(options->bundle, argv0)}, hostProgram()};
        for (const auto& [option, path] : {std::pair{"--png", options->png}, {"--save-state", options->stateOut}})
            if (path)
                written.push_back({option, *path});
        for (const auto& [option, path] : {std::pair{"--state", options->stateIn}, {"--play", options->play}})
            if (path)
                read.push_back({option, *path});
        for (const EditorStep& step : options->steps)
            if (step.kind == EditorStep::Kind::File)
                read.push_back({"--file", step.text});
        if (!checkNoClash(written, read, error))
            throw Failure{error};
        if (options->window)
            return runEditorWindow(*options, argv0);
        // A scripted session is used only when --window is absent; the session closes its editor
        // when it goes out of scope.
        EditorSession session(*options, argv0);
        session.run();
        return 0;
    }
    catch (const Failure& failure)
    {
        std::fprintf(stderr, "aubrevane-host: %s\n", printable(failure.message).c_str());
    }
    catch (const std::exception& exception)
    {
        // Other standard exceptions are reported the same way, and both catch paths fall through
        // to return 1.
        std::fprintf(stderr, "aubrevane-host: %s\n", printable(exception.what()).c_str());
    }
    return 1;
}

} // namespace aubrevane::host
