/*
 * Loads a plug-in shared library, gets its component record from an exported factory, opens it,
 * and wraps each host call as a lookup by selector on that record. Impl owns the library handle,
 * the record, the stored dialog answers and a background runner. Its destructor ends background
 * work, joins the runner, closes the record and only then unloads the library. The plug-in's
 * message boxes and file dialogs are answered from stored answers instead of being shown, and the
 * boxes are recorded for the caller to take. bundlePath and bundleSource choose the library from
 * an option, an environment variable or the executable's folder.
 */
#include "host/HostedPlugin.h"

#include "framework/AUTypes.h"
#include "wendlebrak/files/Files.h"
#include "wendlebrak/updates/BackgroundRunner.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace aubrevane::host
{

using namespace iplug;

namespace
{

const char* const kFactoryName = "Aubrevane_Factory";

/** $AUBREVANE_PLUGIN when it is set and not empty, else null. */
const char* bundleVariable()
{
    const char* named = std::getenv("AUBREVANE_PLUGIN");
    // An empty value counts as unset, so AUBREVANE_PLUGIN set to an empty string falls back to the
    // default path.
    return named != nullptr && named[0] != '\0' ? named : nullptr;
}

using FactoryProc = AudioComponentPlugInInterface* (*)(const AudioComponentDescription*);

// Known status codes become readable phrases. Any other code is printed as a number, so an
// unlisted 5 gives "status 5".
std::string statusText(OSStatus status)
{
    switch (status)
    {
    case kAUErrInvalidParameter:
        return "invalid parameter";
    case kAUErrNotConstructed:
        return "the instance was not constructed";
    case kAUErrUninitialized:
        return "not initialised";
    case kAUErrFormatNotSupported:
        return "format not supported";
    case kAUErrInvalidState:
        return "the state could not be read";
    case kAUErrOutOfMemory:
        return "out of memory";
    case kAUErrFailure:
        return "the plug-in failed";
    case kAUErrBusy:
        return "the plug-in is busy";
    default:
        return "status " + std::to_string(status);
    }
}

} // namespace

struct HostedPlugin::Impl
{
    void* library = nullptr;
    AudioComponentPlugInInterface* record = nullptr;
    bool opened = false;
    // Answer given to every Yes/No or OK/Cancel question the plug-in asks; it starts as No/Cancel.
    bool answerYes = false;
    std::vector<ShownMessageBox> shownBoxes;
    std::function<bool(std::string& path)> fileAnswer;
    AUHostCallbacks callbacks{};
    wendlebrak::updates::BackgroundRunner background; // the plug-in's slow work, away from the main thread

    // Looks the selector up on every call and does not check for null. load checks only the
    // selectors from kAUInitializeSelect to kAUGetInterfaceSelect.
    template <typename Proc> Proc find(EAUSelector selector) const
    {
        return reinterpret_cast<Proc>(record->Lookup(selector));
    }

    /** Background thread. */
    OSStatus runBackgroundWork() const { return find<AURunBackgroundWorkProc>(kAURunBackgroundWorkSelect)(record); }

    ~Impl()
    {
        if (record != nullptr)
        {
            // Work under way ends its transfer early; the thread is joined while the record and the code still exist.
            if (opened)
                find<AUEndBackgroundWorkProc>(kAUEndBackgroundWorkSelect)(record);
            // The runner is joined before Close, so no background call can still be running on a
            // freed record.
            background.stop();
            record->Close(record); // destroys the instance when Open made one, and frees the record
        }
        // Unloaded last, because Close and any background work run code that lives in the library.
        if (library != nullptr)
            dlclose(library);
    }
};

namespace
{

// Records each box. type 2 or higher marks a question, and only a question is recorded as answered
// yes. Example: type 3 with answerYes false records no and returns 4, No.
int answerMessageBox(void* context, const char* text, const char* title, int type)
{
    auto* impl = static_cast<HostedPlugin::Impl*>(context);
    impl->shownBoxes.push_back({title, text, type >= 2, type >= 2 && impl->answerYes});
    // the editor's box types: 0 OK, 1 OK/Cancel, 2 Yes/No, 3 Yes/No/Cancel; results: 1 OK, 2 Cancel, 3 Yes, 4 No
    if (type == 0)
        return 1;
    if (type == 1)
        return impl->answerYes ? 1 : 2;
    return impl->answerYes ? 3 : 4;
}

// Copies the answer only when the callback gives a non-empty path that fits with its terminator.
// With capacity 10, at most 9 characters are accepted; anything else returns 0.
int answerFileDialog(void* context, int, const char*, char* path, int capacity)
{
    auto* impl = static_cast<HostedPlugin::Impl*>(context);
    std::string chosen;
    if (!impl->fileAnswer || !impl->fileAnswer(chosen) || chosen.empty() || capacity <= 0 ||
        chosen.size() >= static_cast<std::size_t>(capacity))
        return 0;
    std::memcpy(path, chosen.c_str(), chosen.size() + 1);
    return 1;
}

} // namespace

HostedPlugin::HostedPlugin(std::unique_ptr<Impl> impl) : impl(std::move(impl)) {}

HostedPlugin::~HostedPlugin() = default;

std::unique_ptr<HostedPlugin> HostedPlugin::load(const std::filesystem::path& bundle, std::string& error)
{
    auto impl = std::make_unique<Impl>();
    // RTLD_NOW resolves every symbol at load, so a missing one fails here rather than during
    // rendering. RTLD_LOCAL keeps the bundle's symbols out of later lookups.
    impl->library = dlopen(bundle.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (impl->library == nullptr)
    {
        const char* reason = dlerror();
        error = "could not load the plug-in " + bundle.string() + ": " + (reason ? reason : "unknown reason");
        return nullptr;
    }
    auto factory = reinterpret_cast<FactoryProc>(dlsym(impl->library, kFactoryName));
    if (factory == nullptr)
    {
        error = bundle.string() + " is not an Aubrevane bundle: it has no " + kFactoryName;
        return nullptr;
    }
    const AudioComponentDescription description{FourCC("aufx"), FourCC("Avbn"), FourCC("Wdlk"), 0, 0};
    impl->record = factory(&description);
    if (impl->record == nullptr)
    {
        error = "the plug-in's factory could not make an instance";
        return nullptr;
    }
    // Every early return after the factory succeeds still closes the record and the library
    // through Impl's destructor.
    if (const OSStatus status = impl->record->Open(impl->record, nullptr); status != kAUNoErr)
    {
        error = "the plug-in could not be opened: " + statusText(status);
        return nullptr;
    }
    // Set only after Open succeeds, so the destructor asks only an opened instance to end its
    // background work.
    impl->opened = true;
    // Treats the selectors as one contiguous range of integers. Any gap in that range would be
    // reported as a missing call.
    for (int selector = kAUInitializeSelect; selector <= kAUGetInterfaceSelect; ++selector)
        if (impl->record->Lookup(static_cast<std::int16_t>(selector)) == nullptr)
        {
            error = "the plug-in lacks host call " + std::to_string(selector);
            return nullptr;
        }
    // The context is the heap Impl. It keeps its address when the unique_ptr moves into
    // HostedPlugin, so the callbacks stay valid.
    impl->callbacks.context = impl.get();
    impl->callbacks.messageBox = &answerMessageBox;
    impl->callbacks.fileDialog = &answerFileDialog;
    impl->find<AUSetHostCallbacksProc>(kAUSetHostCallbacksSelect)(impl->record, &impl->callbacks);
    return std::unique_ptr<HostedPlugin>(new HostedPlugin(std::move(impl)));
}

int HostedPlugin::paramCount() const
{
    int count = 0;
    // A failed count reads as zero parameters.
    if (impl->find<AUGetParameterCountProc>(kAUGetParameterCountSelect)(impl->record, &count) != kAUNoErr)
        return 0;
    return count;
}

ParamInfo HostedPlugin::paramInfo(int index) const
{
    AUParameterInfo info;
    ParamInfo result;
    // On failure the default-constructed ParamInfo is returned.
    if (impl->find<AUGetParameterInfoProc>(kAUGetParameterInfoSelect)(impl->record, index, &info) != kAUNoErr)
        return result;
    result.name = info.name;
    result.unit = info.unit;
    result.defaultValue = info.defaultValue;
    result.minimum = info.minValue;
    result.maximum = info.maxValue;
    result.step = info.step;
    // Only a stepped parameter ranging exactly from 0 to 1 is a switch. A stepped 0 to 2 parameter
    // is not one.
    result.isSwitch = (info.flags & kAUParameterFlagStepped) != 0 && info.minValue == 0.0 && info.maxValue == 1.0;
    return result;
}

int HostedPlugin::findParam(const std::string& name) const
{
    // Queries the count and each parameter's info afresh. The first matching name wins, and -1
    // means none matched.
    for (int i = 0; i < paramCount(); ++i)
        if (paramInfo(i).name == name)
            return i;
    return -1;
}

double HostedPlugin::paramValue(int index) const
{
    double value = 0.0;
    // The status is ignored, so a failed read returns 0.0.
    impl->find<AUGetParameterProc>(kAUGetParameterSelect)(impl->record, index, &value);
    return value;
}

bool HostedPlugin::setParamValue(int index, double value)
{
    return impl->find<AUSetParameterProc>(kAUSetParameterSelect)(impl->record, index, value) == kAUNoErr;
}

bool HostedPlugin::initialise(double sampleRate, int maxBlockFrames, int inputChannels, int outputChannels,
                              std::string& error)
{
    const OSStatus status = impl->find<AUInitializeProc>(kAUInitializeSelect)(impl->record, sampleRate, maxBlockFrames,
                                                                              inputChannels, outputChannels);
    if (status == kAUNoErr)
        return true;
    // The rate is truncated for the message, so 44100.9 is shown as 44100 Hz.
    error = "the plug-in cannot run " + std::to_string(inputChannels) + " in, " + std::to_string(outputChannels) +
            " out at " + std::to_string(static_cast<long>(sampleRate)) + " Hz: " + statusText(status);
    return false;
}

bool HostedPlugin::render(double** inputs, double** outputs, int frames)
{
    return impl->find<AURenderProc>(kAURenderSelect)(impl->record, inputs, outputs, frames) == kAUNoErr;
}

void HostedPlugin::setBypass(bool bypassed)
{
    impl->find<AUSetBypassProc>(kAUSetBypassSelect)(impl->record, bypassed ? 1 : 0);
}

bool HostedPlugin::saveState(std::vector<std::uint8_t>& bytes) const
{
    bytes.clear();
    // The lambda captures nothing so that it converts to a plain function pointer. assign replaces
    // the contents, so if it is called more than once only the last data remains.
    auto receive = [](void* context, const unsigned char* data, int size)
    { static_cast<std::vector<std::uint8_t>*>(context)->assign(data, data + size); };
    // Cleared first, so a call that fails without delivering data leaves the vector empty.
    return impl->find<AUGetStateProc>(kAUGetStateSelect)(impl->record, &bytes, receive) == kAUNoErr;
}

bool HostedPlugin::restoreState(const std::vector<std::uint8_t>& bytes)
{
    return impl->find<AUSetStateProc>(kAUSetStateSelect)(impl->record, bytes.data(), static_cast<int>(bytes.size())) ==
           kAUNoErr;
}

void HostedPlugin::idle()
{
    impl->find<AUIdleProc>(kAUIdleSelect)(impl->record);
}

bool HostedPlugin::openEditor()
{
    return impl->find<AUOpenEditorProc>(kAUOpenEditorSelect)(impl->record, nullptr) == kAUNoErr;
}

void HostedPlugin::closeEditor()
{
    impl->find<AUCloseEditorProc>(kAUCloseEditorSelect)(impl->record);
}

void HostedPlugin::answerQuestionsYes(bool yes)
{
    impl->answerYes = yes;
}

std::vector<ShownMessageBox> HostedPlugin::takeMessageBoxes()
{
    // Returns the recorded boxes and leaves the list empty, so each box is taken once.
    return std::exchange(impl->shownBoxes, {});
}

void HostedPlugin::printMessageBoxes()
{
    for (const ShownMessageBox& box : takeMessageBoxes())
        std::fprintf(stderr, "%s: %s\n", wendlebrak::files::printable(box.title).c_str(),
                     wendlebrak::files::printable(box.text).c_str());
}

bool HostedPlugin::runBackgroundWork()
{
    OSStatus status = kAUErrFailure;
    // status starts as a failure, so a job that never runs reports false.
    const bool ran = impl->background.runAndWait([this, &status] { status = impl->runBackgroundWork(); });
    return ran && status == kAUNoErr;
}

bool HostedPlugin::startBackgroundWork()
{
    // Captures the raw Impl pointer. The destructor joins the runner before the record closes,
    // which keeps the pointer usable while the job runs.
    return impl->background.post([work = impl.get()] { work->runBackgroundWork(); });
}

void HostedPlugin::answerFileDialogs(std::function<bool(std::string& path)> answer)
{
    impl->fileAnswer = std::move(answer);
}

void* HostedPlugin::hostInterface(std::uint32_t interfaceId) const
{
    void* object = nullptr;
    if (impl->find<AUGetInterfaceProc>(kAUGetInterfaceSelect)(impl->record, interfaceId, &object) != kAUNoErr)
        return nullptr;
    return object;
}

// Precedence is the given option, then $AUBREVANE_PLUGIN, then Aubrevane.so beside the executable.
std::filesystem::path bundlePath(const std::optional<std::string>& chosen, const char* argv0)
{
    // dlopen searches the library path for a name without a slash; the user means the file in this folder
    const auto asFile = [](const std::string& name)
    { return name.find('/') == std::string::npos ? std::filesystem::path(".") / name : std::filesystem::path(name); };
    if (chosen)
        return asFile(*chosen);
    if (const char* named = bundleVariable())
        return asFile(named);
    std::error_code ignored;
    // If the link cannot be read, the result is empty and argv0's folder is used. For example,
    // "bin/host" gives "bin/Aubrevane.so".
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ignored);
    return (self.empty() ? std::filesystem::path(argv0) : self).parent_path() / "Aubrevane.so";
}

// Names where the path came from, in the same precedence as bundlePath, for use in messages.
std::string bundleSource(const std::optional<std::string>& chosen)
{
    if (chosen)
        return "--plugin";
    if (bundleVariable() != nullptr)
        return "$AUBREVANE_PLUGIN";
    return "the plug-in bundle";
}

} // namespace aubrevane::host
