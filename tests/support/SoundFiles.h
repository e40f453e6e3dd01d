#pragma once

#include <sndfile.h>

#include <filesystem>
#include <string>
#include <vector>

namespace aubrevane::test
{

/** A sound file as libsndfile reads it back. */
struct Sound
{
    SF_INFO info{};
    std::vector<double> samples; // interleaved, every frame the file gives
    std::vector<int> channelMap; // the speaker positions, where the file names them
};

/** Reads every frame the file gives; false when it cannot be opened or gives other than the frames it counts. */
inline bool readSound(const std::filesystem::path& path, Sound& sound)
{
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &sound.info);
    if (file == nullptr)
        return false;
    const auto channels = static_cast<std::size_t>(sound.info.channels);
    std::vector<double> block(4096 * channels);
    for (sf_count_t got; (got = sf_readf_double(file, block.data(), 4096)) > 0;)
        sound.samples.insert(sound.samples.end(), block.begin(), block.begin() + got * sound.info.channels);
    sound.channelMap.resize(channels);
    if (sf_command(file, SFC_GET_CHANNEL_MAP_INFO, sound.channelMap.data(),
                   static_cast<int>(sound.channelMap.size() * sizeof(int))) != SF_TRUE)
        sound.channelMap.clear();
    sf_close(file);
    return sound.samples.size() == static_cast<std::size_t>(sound.info.frames) * channels;
}

/** Writes interleaved samples in libsndfile's `format`, with the speaker positions `channelMap` where it is not
 *  empty; false when the file could not be written whole. */
inline bool writeSound(const std::filesystem::path& path, const std::vector<double>& interleaved, int channels,
                       int sampleRate, int format, const std::vector<int>& channelMap = {})
{
    SF_INFO info{};
    info.format = format;
    info.channels = channels;
    info.samplerate = sampleRate;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr)
        return false;
    if (!channelMap.empty())
        sf_command(file, SFC_SET_CHANNEL_MAP_INFO, const_cast<int*>(channelMap.data()),
                   static_cast<int>(channelMap.size() * sizeof(int)));
    const auto frames = static_cast<sf_count_t>(interleaved.size()) / channels;
    const bool written = sf_writef_double(file, interleaved.data(), frames) == frames;
    return sf_close(file) == 0 && written;
}

/** Writes `samples` as a mono 32-bit float WAV file; false when the file could not be written whole. */
inline bool writeMonoWav(const std::filesystem::path& path, const std::vector<double>& samples, int sampleRate)
{
    return writeSound(path, samples, 1, sampleRate, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
}

/** Writes MPEG-1 Layer III at a constant 320 kbit/s; false when this libsndfile cannot write MP3. */
inline bool writeConstantBitrateMp3(const std::filesystem::path& path, const std::vector<double>& interleaved,
                                    int channels, int sampleRate)
{
    SF_INFO info{};
    info.format = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
    info.channels = channels;
    info.samplerate = sampleRate;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr)
        return false;
    // asFreeFormat() finds out whether the bitrate stayed constant
    int mode = SF_BITRATE_MODE_CONSTANT;
    double level = 0.0; // the highest bitrate
    sf_command(file, SFC_SET_BITRATE_MODE, &mode, sizeof mode);
    sf_command(file, SFC_SET_COMPRESSION_LEVEL, &level, sizeof level);
    const auto frames = static_cast<sf_count_t>(interleaved.size()) / channels;
    const bool written = sf_writef_double(file, interleaved.data(), frames) == frames;
    return sf_close(file) == 0 && written;
}

/** The constant-bitrate MPEG-1 Layer III stream `mp3` in free format: every frame header loses its bitrate, every
 *  frame keeps its bytes. Empty when a frame header is missing where the last frame ends, or the bitrate changes. */
inline std::string asFreeFormat(std::string mp3)
{
    static constexpr int kKilobits[15] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
    static constexpr int kHertz[3] = {44100, 48000, 32000};
    const int bitrateIndex = mp3.size() > 2 ? static_cast<unsigned char>(mp3[2]) >> 4 : 0;
    for (std::size_t at = 0; at + 4 <= mp3.size();)
    {
        const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(mp3[at + i]); };
        if (byte(0) != 0xFF || (byte(1) & 0xFE) != 0xFA || bitrateIndex == 0 || bitrateIndex == 15 ||
            (byte(2) >> 4) != bitrateIndex || ((byte(2) >> 2) & 3) == 3)
            return {};
        const std::size_t bytes =
            static_cast<std::size_t>(144 * 1000 * kKilobits[bitrateIndex] / kHertz[(byte(2) >> 2) & 3]) +
            ((byte(2) >> 1) & 1);
        mp3[at + 2] = static_cast<char>(byte(2) & 0x0F);
        at += bytes;
    }
    return mp3;
}

} // namespace aubrevane::test
