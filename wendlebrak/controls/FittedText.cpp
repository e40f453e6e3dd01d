#include "wendlebrak/controls/FittedText.h"

#include <vector>

namespace wendlebrak::controls
{

namespace
{

constexpr const char* kEllipsis = "\u2026";

float measure(iplug::igraphics::IGraphics& g, const iplug::igraphics::IText& style, const std::string& text)
{
    iplug::igraphics::IRECT ignored;
    return g.MeasureText(style, text.c_str(), ignored);
}

} // namespace

std::string fitText(iplug::igraphics::IGraphics& g, const iplug::igraphics::IText& style, const std::string& text,
                    float width)
{
    if (width >= measure(g, style, text))
        return text;

    // Candidates end where a character starts, longest first; the width grows with the prefix, so a binary
    // search finds the longest one that fits with "…" after it, measuring only log(n) of them.
    std::vector<std::size_t> ends;
    for (std::size_t at = 1; at < text.size(); ++at)
    {
        if ((static_cast<unsigned char>(text[at]) & 0xC0) != 0x80)
            ends.push_back(at);
    }
    std::size_t fits = 0; // how many of the shortest candidates fit
    std::size_t low = 0, high = ends.size();
    while (low < high)
    {
        const std::size_t mid = low + (high - low) / 2;
        if (measure(g, style, text.substr(0, ends[mid]) + kEllipsis) <= width)
        {
            fits = mid + 1;
            low = mid + 1;
        }
        else
        {
            high = mid;
        }
    }
    return (fits == 0 ? std::string() : text.substr(0, ends[fits - 1])) + kEllipsis;
}

} // namespace wendlebrak::controls
