#include "offline/Mp3Stream.h"

#include "wendlebrak/files/Files.h"

#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include <mpg123.h>

namespace aubrevane::offline
{
namespace
{

/** The largest MPEG audio frame libmpg123 decodes, a free-format one included. */
constexpr std::size_t kMaxFrameBytes = 3456;
/** Frames that must follow one another where a stream starts, unless the data ends first. */
constexpr int kChainedFrames = 4;

struct FrameHeader
{
    int version = 0; // the header's two version bits: 0 MPEG 2.5, 2 MPEG 2, 3 MPEG 1
    int layer = 0;
    int rateIndex = 0;
    bool mono = false;
    bool freeFormat = false; // no bitrate in the header: every frame is as long as the first, bar its padding
    std::size_t paddingBytes = 0;
    std::size_t bytes = 0; // 0 in free format, where only the distance to the next frame tells

    bool continues(const FrameHeader& first) const
    {
        return version == first.version && layer == first.layer && rateIndex == first.rateIndex && mono == first.mono &&
               freeFormat == first.freeFormat;
    }
};

/** The frame header at `bytes` (four bytes), when it is one without a reserved value. */
std::optional<FrameHeader> frameHeaderAt(const unsigned char* bytes)
{
    static constexpr int kKilobits[2][3][15] = {// MPEG 2 and 2.5: Layer I, II, III
                                                {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
                                                 {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
                                                 {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}},
                                                // MPEG 1
                                                {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
                                                 {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
                                                 {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}}};
    static constexpr int kHertz[4][3] = {{11025, 12000, 8000}, {0, 0, 0}, {22050, 24000, 16000}, {44100, 48000, 32000}};

    if (bytes[0] != 0xFF || (bytes[1] & 0xE0) != 0xE0)
        return std::nullopt;
    FrameHeader header;
    header.version = (bytes[1] >> 3) & 3;
    const int layerBits = (bytes[1] >> 1) & 3, bitrateIndex = bytes[2] >> 4, padding = (bytes[2] >> 1) & 1;
    header.rateIndex = (bytes[2] >> 2) & 3;
    const int emphasis = bytes[3] & 3;
    if (header.version == 1 || layerBits == 0 || bitrateIndex == 15 || header.rateIndex == 3 || emphasis == 2)
        return std::nullopt;
    header.mono = (bytes[3] >> 6) == 3;
    header.layer = 4 - layerBits;
    header.freeFormat = bitrateIndex == 0;
    header.paddingBytes = static_cast<std::size_t>(padding * (header.layer == 1 ? 4 : 1));
    const bool mpeg1 = header.version == 3;
    const long bitsPerSecond = 1000L * kKilobits[mpeg1 ? 1 : 0][header.layer - 1][bitrateIndex];
    const long hertz = kHertz[header.version][header.rateIndex];
    if (header.layer == 1)
        header.bytes = static_cast<std::size_t>(12 * bitsPerSecond / hertz * 4);
    else if (header.layer == 3 && !mpeg1)
        header.bytes = static_cast<std::size_t>(72 * bitsPerSecond / hertz);
    else
        header.bytes = static_cast<std::size_t>(144 * bitsPerSecond / hertz);
    if (!header.freeFormat)
        header.bytes += header.paddingBytes;
    return header;
}

/** The size of the ID3v2 tag at `bytes` (ten bytes), its footer included; 0 when there is none. */
std::int64_t id3TagBytes(const unsigned char* bytes)
{
    if (std::memcmp(bytes, "ID3", 3) != 0 || bytes[3] == 0xFF || bytes[4] == 0xFF)
        return 0;
    std::int64_t size = 0;
    for (int i = 6; i < 10; ++i)
    {
        if (bytes[i] >= 0x80)
            return 0;
        size = size * 128 + bytes[i];
    }
    return 10 + size + ((bytes[5] & 0x10) != 0 ? 10 : 0);
}

/** The length of the free-format frame `first` at `offset`, bar its padding: the distance to the next header like
 *  it, as libmpg123 measures it; 0 when none lies within kMaxFrameBytes. */
std::size_t freeFrameBytes(const std::vector<unsigned char>& bytes, std::size_t offset, const FrameHeader& first)
{
    for (std::size_t next = offset + 4; next + 4 <= bytes.size() && next - offset <= kMaxFrameBytes; ++next)
    {
        const std::optional<FrameHeader> header = frameHeaderAt(bytes.data() + next);
        if (header && header->continues(first) && next - offset > first.paddingBytes)
            return next - offset - first.paddingBytes;
    }
    return 0;
}

/** Reads up to `count` bytes at `offset`; fewer at the end of the data. */
std::vector<unsigned char> bytesAt(ByteSource& source, std::int64_t offset, std::size_t count)
{
    std::vector<unsigned char> bytes(count);
    const std::int64_t got = source.seek(offset, SEEK_SET) == offset ? source.read(bytes.data(), count) : -1;
    bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return bytes;
}

/** Whether a stream starts at `offset` of the source: kChainedFrames frames alike in a row, or fewer that end the
 *  data, exactly or where an ID3v1 tag begins. After other bytes, only a Layer III stream: machine code holds chains
 *  of what reads as Layer I headers (0xFF 0xFF ...). */
bool streamStartsAt(ByteSource& source, std::int64_t offset, bool afterOtherBytes)
{
    const std::size_t wanted = kChainedFrames * kMaxFrameBytes;
    const std::vector<unsigned char> bytes = bytesAt(source, offset, wanted);
    const bool atEnd = bytes.size() < wanted;
    std::optional<FrameHeader> first;
    std::size_t at = 0, freeBytes = 0;
    for (int frames = 0; frames < kChainedFrames; ++frames)
    {
        if (atEnd && frames > 0 &&
            (at == bytes.size() || (at + 128 == bytes.size() && std::memcmp(bytes.data() + at, "TAG", 3) == 0)))
            return true;
        if (at + 4 > bytes.size())
            return false;
        const std::optional<FrameHeader> header = frameHeaderAt(bytes.data() + at);
        if (!header || (first && !header->continues(*first)) || (afterOtherBytes && header->layer != 3))
            return false;
        if (!first)
        {
            first = header;
            if (first->freeFormat && (freeBytes = freeFrameBytes(bytes, at, *first)) == 0)
                return false;
        }
        at += header->freeFormat ? freeBytes + header->paddingBytes : header->bytes;
    }
    return true;
}

bool isFloatFormat(mpg123_handle* handle, long rate, int channels)
{
    long nowRate = 0;
    int nowChannels = 0, encoding = 0;
    return mpg123_getformat(handle, &nowRate, &nowChannels, &encoding) == MPG123_OK && nowRate == rate &&
           nowChannels == channels && encoding == MPG123_ENC_FLOAT_32;
}

} // namespace

Mp3Stream::~Mp3Stream()
{
    if (handle != nullptr)
    {
        mpg123_close(handle);
        mpg123_delete(handle);
    }
}

bool Mp3Stream::open(ByteSource& bytes)
{
    // The tags are stepped over here, so that their size counts in no length libmpg123 estimates from the size of
    // the data: libmpg123 sees the data from past them.
    const std::int64_t from = bytes.seek(0, SEEK_CUR);
    const std::int64_t start = from < 0 ? -1 : endOfId3v2Tags(bytes, from);
    if (start < 0)
        return false;
    ByteSource& data = tagless.emplace(bytes, start);
    if (data.seek(0, SEEK_SET) != 0)
        return false;

    static const bool initialised = mpg123_init() == MPG123_OK; // needed before libmpg123 1.27, harmless since
    if (!initialised || (handle = mpg123_new(nullptr, nullptr)) == nullptr)
        return false;
    // The decoder's notes on a damaged stream would reach the terminal. A stream (a pipe) cannot go back, which
    // libmpg123 must to measure a free-format frame, unless it keeps what it read.
    mpg123_param2(handle, MPG123_ADD_FLAGS,
                  MPG123_QUIET | MPG123_GAPLESS | (bytes.length() < 0 ? MPG123_SEEKBUFFER : 0), 0.0);
    mpg123_format_none(handle);
    const long* rates = nullptr;
    std::size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    for (std::size_t i = 0; i < rateCount; ++i)
        mpg123_format(handle, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);

    const auto readBytes = [](void* stream, void* into, std::size_t count) -> mpg123_ssize_t
    { return static_cast<mpg123_ssize_t>(static_cast<ByteSource*>(stream)->read(into, count)); };
    const auto seekBytes = [](void* stream, off_t offset, int whence) -> off_t
    { return static_cast<off_t>(static_cast<ByteSource*>(stream)->seek(offset, whence)); };
    long sampleRate = 0;
    int encoding = 0;
    if (mpg123_replace_reader_handle(handle, readBytes, seekBytes, nullptr) != MPG123_OK ||
        mpg123_open_handle(handle, &data) != MPG123_OK ||
        mpg123_getformat(handle, &sampleRate, &channelCount, &encoding) != MPG123_OK ||
        encoding != MPG123_ENC_FLOAT_32 || channelCount < 1 || sampleRate <= 0)
        return false;
    // libmpg123 finds the first frame past padding or stray bytes itself, but it finds frames in a program or other
    // bytes just as readily: the audio frame it found must begin a stream. A stream read further than that goes on
    // from where libmpg123 got to.
    const off_t firstAudio = mpg123_framepos(handle);
    const std::int64_t reached = data.seek(0, SEEK_CUR);
    if (firstAudio < 0 || reached < 0 || !streamStartsAt(data, firstAudio, firstAudio > 0) ||
        data.seek(reached, SEEK_SET) != reached)
        return false;
    // later frames come in the first one's layout, a mono frame in a stereo stream as two channels
    mpg123_format_none(handle);
    mpg123_format(handle, sampleRate, channelCount, MPG123_ENC_FLOAT_32);
    rate = static_cast<int>(sampleRate);
    mpg123_frameinfo info{};
    mpg123_info(handle, &info);
    mpegLayer = info.layer;
    const off_t length = mpg123_length(handle);
    frameCount = length > 0 ? static_cast<std::int64_t>(length) : -1;
    return true;
}

std::int64_t Mp3Stream::read(float* interleaved, std::int64_t frames)
{
    if (failed || handle == nullptr)
        return -1;
    const std::size_t frameBytes = sizeof(float) * static_cast<std::size_t>(channelCount);
    std::int64_t done = 0;
    while (done < frames)
    {
        std::size_t got = 0;
        const int code = mpg123_read(handle, interleaved + done * channelCount,
                                     static_cast<std::size_t>(frames - done) * frameBytes, &got);
        done += static_cast<std::int64_t>(got / frameBytes);
        if (code == MPG123_DONE)
            break;
        if (code == MPG123_NEW_FORMAT && isFloatFormat(handle, rate, channelCount))
            continue;
        if (code == MPG123_NEW_FORMAT)
            error = "the stream changes its sample rate part-way";
        else if (code != MPG123_OK)
            error = wendlebrak::files::asMessageReason(mpg123_strerror(handle));
        else if (got > 0)
            continue;
        else
            error = "the decoder stopped giving audio";
        failed = true;
        break;
    }
    return done == 0 && failed ? -1 : done;
}

std::int64_t endOfId3v2Tags(ByteSource& source, std::int64_t from)
{
    std::int64_t end = from;
    for (;;)
    {
        const std::vector<unsigned char> header = bytesAt(source, end, 10);
        const std::int64_t tagBytes = header.size() == 10 ? id3TagBytes(header.data()) : 0;
        if (tagBytes == 0)
            return end;
        end += tagBytes;
    }
}

bool startsLikeMpeg(const unsigned char* bytes, std::size_t size)
{
    return (size >= 3 && std::memcmp(bytes, "ID3", 3) == 0) ||
           (size >= 2 && bytes[0] == 0xFF && (bytes[1] & 0xE0) == 0xE0);
}

} // namespace aubrevane::offline
