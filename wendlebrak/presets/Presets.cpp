/*
 * Reads, lists and writes preset files for any Format. A preset file is the header line followed
 * by "key=value" lines: readPresetText parses such text, and readPreset and listPresets first load
 * the bytes through files::readSmallFile. writePreset builds the text with presetText and hands it
 * to files::writeNumberedFile. baseFile picks the file name, and holdsPreset reads a candidate
 * back to see whether it already holds the name, so writePreset and presetPathForName settle on
 * the same file.
 */
#include "wendlebrak/presets/Presets.h"

#include "wendlebrak/files/Files.h"

#include <algorithm>
#include <tuple>

namespace wendlebrak::presets
{
namespace
{

std::string notAPreset(const Format& format, const std::filesystem::path& file)
{
    return std::string("not an ") + format.product + " preset: " + file.filename().string();
}

/** Splits text into lines as reading a line at a time does: a last line without "\n" still counts. */
class LineReader
{
public:
    explicit LineReader(std::string_view text) : text(text) {}

    // Gives the text from the current position up to the next "\n", without it and without one
    // trailing "\r", so "a\r\nb" yields "a" and then "b". When no "\n" is left, find returns npos
    // and min ends the line at the text's end; position then passes the size and the next call
    // returns false. A text ending in "\n" gives no empty last line.
    bool next(std::string_view& line)
    {
        if (position >= text.size())
            return false;
        const std::size_t end = std::min(text.find('\n', position), text.size());
        line = text.substr(position, end - position);
        position = end + 1;
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        return true;
    }

private:
    std::string_view text;
    std::size_t position = 0;
};

std::filesystem::path baseFile(const Format& format, const std::filesystem::path& folder, const std::string& name)
{
    return files::pathForName(folder, name, format.extension, "Preset");
}

/** Whether a file holds a preset of exactly this name; the stored name is the one written, line breaks as spaces. */
files::HoldsName holdsPreset(const Format& format, const std::string& name)
{
    // Format is captured by reference, so it must outlive the returned function; the name is
    // converted once, the way presetText stores it.
    return [&format, stored = files::withoutLineBreaks(name)](const std::filesystem::path& file)
    {
        SavedPreset existing;
        std::string ignored;
        return readPreset(format, file, existing, ignored) && existing.name == stored;
    };
}

} // namespace

std::filesystem::path userPresetDirectory(const Format& format, const std::string& base)
{
    const std::filesystem::path basePath(base);
    if (!basePath.is_absolute())
        return {};
    return basePath / format.folder / "Presets";
}

std::vector<SavedPreset> listPresets(const Format& format, const std::filesystem::path& folder)
{
    std::vector<SavedPreset> presets;
    for (const auto& file : files::filesWithExtension(folder, format.extension))
    {
        SavedPreset preset;
        std::string ignored;
        if (readPreset(format, file, preset, ignored))
            presets.push_back(std::move(preset));
    }
    // Equal names are ordered by file, so that each stays reachable at a stable place in menus.
    std::sort(presets.begin(), presets.end(),
              [](const SavedPreset& a, const SavedPreset& b)
              { return std::tie(a.name, a.file) < std::tie(b.name, b.file); });
    return presets;
}

bool readPreset(const Format& format, const std::filesystem::path& file, SavedPreset& preset, std::string& message)
{
    std::string text;
    if (!files::readSmallFile(file, kMaxPresetBytes, text))
    {
        message = notAPreset(format, file);
        return false;
    }
    return readPresetText(format, text, file, preset, message);
}

bool readPresetText(const Format& format, std::string_view text, const std::filesystem::path& file, SavedPreset& preset,
                    std::string& message)
{
    LineReader lines(text);
    std::string_view line;
    // Text passed in directly is held to the same size limit readPreset applies, and the first
    // line must equal the header exactly.
    if (text.size() > kMaxPresetBytes || !lines.next(line) || line != format.header)
    {
        message = notAPreset(format, file);
        return false;
    }
    // The fields are cleared so that a reused SavedPreset keeps nothing from an earlier read;
    // after a failure it may still be partly filled.
    preset.name.clear();
    preset.state.clear();
    preset.file.clear();
    bool stateReadable = false;
    while (lines.next(line))
    {
        // Lines without "=" are skipped, and a value keeps everything after the first "=", so
        // "name=a=b" gives "a=b". Unknown keys are ignored, and a later "name" or "state" line
        // overrides an earlier one.
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos)
            continue;
        const std::string_view key = line.substr(0, equals);
        const std::string_view value = line.substr(equals + 1);
        if (key == "name")
            preset.name = value;
        else if (key == "state")
            stateReadable = fromBase64(std::string(value), preset.state) && !preset.state.empty();
    }
    if (!stateReadable)
    {
        message = "the preset has no readable state: " + file.filename().string();
        return false;
    }
    // A missing or empty name falls back to the stem: "Rock-2.avpreset" gives "Rock-2".
    if (preset.name.empty())
        preset.name = file.stem().string();
    preset.file = file;
    return true;
}

std::string presetText(const Format& format, const std::string& name, const std::vector<uint8_t>& state)
{
    return std::string(format.header) + "\nname=" + files::withoutLineBreaks(name) + "\nstate=" + toBase64(state) +
           "\n";
}

bool writePreset(const Format& format, const std::filesystem::path& folder, const std::string& name,
                 const std::vector<uint8_t>& state, std::string& message)
{
    return files::writeNumberedFile(baseFile(format, folder, name), holdsPreset(format, name),
                                    presetText(format, name, state), kMaxPresetBytes, message);
}

std::filesystem::path presetPathForName(const Format& format, const std::filesystem::path& folder,
                                        const std::string& name)
{
    const std::filesystem::path base = baseFile(format, folder, name);
    const auto file = files::findNumberedFile(base, holdsPreset(format, name));
    // With no file found, because every numbered file holds another name, the base is returned.
    return file ? file->path : base;
}

} // namespace wendlebrak::presets
