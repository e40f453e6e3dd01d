#pragma once

#include "offline/ByteSource.h"

#include <cstdint>
#include <optional>
#include <string>

struct mpg123_handle_struct;

namespace aubrevane::offline
{

/**
 * An MPEG audio stream (MP3, also Layer I and II) decoded by libmpg123 into interleaved 32-bit floats. ID3v2 tags are
 * stepped over; libmpg123 then finds the first frame past padding or stray bytes, and a stream is taken to start
 * there only where four frames follow one another with the same MPEG version, layer and sample rate (or fewer that
 * end the data); in free format, where the header gives no bitrate, each frame is as long as the distance from the
 * first to the second. A file with padding or stray bytes before its first frame so decodes to the same samples as
 * the clean file. Its gapless information (a LAME header) is used, and it never prints.
 */
class Mp3Stream
{
public:
    Mp3Stream() = default;
    ~Mp3Stream();
    Mp3Stream(const Mp3Stream&) = delete;
    Mp3Stream& operator=(const Mp3Stream&) = delete;

    /** False when the source holds no MPEG audio stream where one may start, or libmpg123 cannot decode its first
     *  frame. The source must outlive this object; it is read from where it stands, then only by the decoder. */
    [[nodiscard]] bool open(ByteSource& source);

    int sampleRate() const { return rate; }
    int channels() const { return channelCount; }
    int layer() const { return mpegLayer; }
    /** The frames the stream holds as its header gives them (exact from a LAME or Xing header, else estimated from
     *  the size); -1 when unknown. */
    std::int64_t frames() const { return frameCount; }

    /** Reads up to `frames` interleaved frames; the number read, 0 at the end, -1 when a decoding error came before
     *  any frame of this call (frames decoded before an error are returned first). */
    std::int64_t read(float* interleaved, std::int64_t frames);
    /** libmpg123's reason for the last failure, in the host's words. */
    std::string lastError() const { return error; }

private:
    mpg123_handle_struct* handle = nullptr;
    std::optional<OffsetSource> tagless; // the source past its ID3v2 tags, all libmpg123 sees
    int rate = 0, channelCount = 0, mpegLayer = 0;
    std::int64_t frameCount = -1;
    bool failed = false;
    std::string error;
};

/** Where the ID3v2 tags that follow one another from `from` end: `from` itself when none starts there. The source is
 *  left anywhere. */
std::int64_t endOfId3v2Tags(ByteSource& source, std::int64_t from);

/** Whether the bytes begin as libsndfile's own MPEG detection takes them: an ID3v2 tag or an MPEG frame header. */
bool startsLikeMpeg(const unsigned char* bytes, std::size_t size);

} // namespace aubrevane::offline
