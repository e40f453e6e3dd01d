/*
 * Loads one bundle file with dlopen, makes one instance through its exported factory and opens it.
 * It then wraps the instance's selector lookup in typed calls for parameters, state, setup,
 * rendering, the product interface and the editor. Every wrapper asks record->Lookup for a
 * procedure and calls it with the record, so each call needs a non-null record; a failed load
 * leaves record null, and tests check it first. unload closes the instance before dlclose, and the
 * destructor calls unload.
 */
#pragma once

#include "framework/AUTypes.h"
#include "plugin/ProductInterface.h"

#include <dlfcn.h>

#include <cmath>
#include <filesystem>
#include <vector>

namespace aubrevane::test
{

/** One copy of the bundle, loaded on its own, with one instance made through its factory. */
struct LoadedCopy
{
    explicit LoadedCopy(const std::filesystem::path& file) : file(file)
    {
        // RTLD_NOW resolves every reference at load, so a missing symbol shows up as a null
        // library with a dlerror message. RTLD_LOCAL keeps this copy's symbols from binding
        // another copy's references.
        library = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr)
            return;
        using Factory = iplug::AudioComponentPlugInInterface* (*)(const iplug::AudioComponentDescription*);
        // A library without the factory, or a factory returning null, leaves record null.
        if (const auto factory = reinterpret_cast<Factory>(dlsym(library, "Aubrevane_Factory")))
            record = factory(nullptr);
        // An instance whose Open fails is closed and dropped, so a null record always means
        // unusable.
        if (record != nullptr && record->Open(record, nullptr) != iplug::kAUNoErr)
            close();
    }
    ~LoadedCopy() { unload(); }
    // A copy would close and unload the same library a second time.
    LoadedCopy(const LoadedCopy&) = delete;
    LoadedCopy& operator=(const LoadedCopy&) = delete;

    template <typename Proc> Proc proc(iplug::EAUSelector selector) const
    {
        // The lookup result is cast unchecked, so selector and Proc must belong together.
        return reinterpret_cast<Proc>(record->Lookup(selector));
    }
    double param(int index) const
    {
        double value = 0.0;
        // The status is ignored, and a failed read gives 0.0.
        proc<iplug::AUGetParameterProc>(iplug::kAUGetParameterSelect)(record, index, &value);
        return value;
    }
    std::vector<unsigned char> state() const
    {
        std::vector<unsigned char> bytes;
        // The capture-free lambda converts to a plain function pointer, and the vector travels as
        // the context. Each callback replaces the bytes, and no callback leaves them empty.
        proc<iplug::AUGetStateProc>(iplug::kAUGetStateSelect)(
            record, &bytes,
            [](void* context, const unsigned char* data, int size)
            { static_cast<std::vector<unsigned char>*>(context)->assign(data, data + size); });
        return bytes;
    }
    iplug::OSStatus setState(const std::vector<unsigned char>& bytes) const
    {
        return proc<iplug::AUSetStateProc>(iplug::kAUSetStateSelect)(record, bytes.data(),
                                                                     static_cast<int>(bytes.size()));
    }
    iplug::OSStatus initialize(double sampleRate, int maxFrames) const
    {
        return proc<iplug::AUInitializeProc>(iplug::kAUInitializeSelect)(record, sampleRate, maxFrames, 2, 2);
    }
    iplug::OSStatus render(double** channels, int frames) const
    {
        // The same buffers serve as input and output, so rendering overwrites the caller's samples
        // in place.
        return proc<iplug::AURenderProc>(iplug::kAURenderSelect)(record, channels, channels, frames);
    }
    /** The product's own operations, or null. */
    aubrevane::plugin::ProductInterface* product() const
    {
        // object starts null so that a lookup that writes nothing still returns null.
        void* object = nullptr;
        proc<iplug::AUGetInterfaceProc>(iplug::kAUGetInterfaceSelect)(
            record, aubrevane::plugin::ProductInterface::kInterfaceId, &object);
        return static_cast<aubrevane::plugin::ProductInterface*>(object);
    }
    /** Renders a second of a stereo square wave at 48 kHz; false when a call failed or a sample is not finite. */
    bool renders() const
    {
        std::vector<double> left(512), right(512);
        double* channels[] = {left.data(), right.data()};
        if (initialize(48000.0, 512) != iplug::kAUNoErr)
            return false;
        // 94 blocks of 512 frames are 48128 frames, just over a second at 48 kHz.
        for (int block = 0; block < 94; ++block)
        {
            for (std::size_t n = 0; n < left.size(); ++n)
                left[n] = right[n] = (n / 64) % 2 == 0 ? 0.25 : -0.25;
            if (render(channels, 512) != iplug::kAUNoErr)
                return false;
            // Only the left channel is checked.
            for (const double sample : left)
                if (!std::isfinite(sample))
                    return false;
        }
        return true;
    }
    bool opensEditor() const
    {
        // The editor goes through a whole open, idle and close cycle with no parent window; only
        // the open's status decides the result.
        const bool opened =
            proc<iplug::AUOpenEditorProc>(iplug::kAUOpenEditorSelect)(record, nullptr) == iplug::kAUNoErr;
        proc<iplug::AUIdleProc>(iplug::kAUIdleSelect)(record);
        proc<iplug::AUCloseEditorProc>(iplug::kAUCloseEditorSelect)(record);
        return opened;
    }
    void close()
    {
        if (record != nullptr)
            record->Close(record);
        // Set null even when already null, so close and unload may run more than once.
        record = nullptr;
    }
    void unload()
    {
        close();
        if (library != nullptr)
            dlclose(library);
        library = nullptr;
    }

    std::filesystem::path file;
    void* library = nullptr;
    iplug::AudioComponentPlugInInterface* record = nullptr;
};

} // namespace aubrevane::test
