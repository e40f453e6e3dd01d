// Preloaded into the host by the tests: the first time the host links or renames a file into a folder whose path
// holds AUBREVANE_STOP_IN, it raises the signal AUBREVANE_STOP_SIGNAL on itself and then lets the call go on, so a
// stop arrives while a save is being put in place.

#include <dlfcn.h>

#include <csignal>
#include <cstdlib>
#include <cstring>

namespace
{

void stopIfSavingInto(const char* to)
{
    static bool raised = false;
    const char* folder = std::getenv("AUBREVANE_STOP_IN");
    const char* signal = std::getenv("AUBREVANE_STOP_SIGNAL");
    if (raised || folder == nullptr || signal == nullptr || std::strstr(to, folder) == nullptr)
        return;
    raised = true;
    std::raise(std::atoi(signal));
}

template <typename Call> Call nextCall(const char* name)
{
    return reinterpret_cast<Call>(dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" __attribute__((visibility("default"))) int link(const char* from, const char* to)
{
    stopIfSavingInto(to);
    static const auto call = nextCall<int (*)(const char*, const char*)>("link");
    return call(from, to);
}

extern "C" __attribute__((visibility("default"))) int rename(const char* from, const char* to)
{
    stopIfSavingInto(to);
    static const auto call = nextCall<int (*)(const char*, const char*)>("rename");
    return call(from, to);
}
