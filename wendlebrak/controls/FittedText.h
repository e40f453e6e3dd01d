#pragma once

#include "framework/igraphics/IGraphics.h"

#include <string>

namespace wendlebrak::controls
{

/** `text` as it fits in `width` units in `style`: whole, or its longest prefix that ends where a UTF-8 character
 *  starts, with "…" appended. */
std::string fitText(iplug::igraphics::IGraphics& g, const iplug::igraphics::IText& style, const std::string& text,
                    float width);

} // namespace wendlebrak::controls
