// How the tone display draws itself; its model and mouse handling live in ToneDisplayControl.cpp.
#include "editor/ToneDisplayControl.h"

#include "dsp/Bands.h"
#include "dsp/FilterDesign.h"
#include "editor/LearnPillControl.h"
#include "framework/igraphics/IGraphics.h"
#include "wendlebrak/controls/FittedText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>
#include <string_view>

using iplug::igraphics::EAlign;
using iplug::igraphics::IColor;
using iplug::igraphics::IGraphics;
using iplug::igraphics::IRECT;

namespace
{
// Lower bound for the summed correction curve: updateCorrectionCache draws any point whose summed
// response falls below -23 dB at -23 dB.
constexpr double kCurveFloorDecibels = -23.0;
// The pre-EQ curve is clamped to this symmetric range, ±23 dB, before it is mapped to y.
constexpr double kPreEqLimitDecibels = 23.0;
// Q = 2.1449 gives each correction band a width of two thirds of an octave; alpha = sin(w0) / (2 Q).
constexpr double kTwiceBandQ = 4.289815435887515;
// The tone regions shape the target as Gaussians in octaves, 0.7 octave wide.
constexpr double kRegionSpreadOctaves = 0.7;
// Each frequency gets a vertical grid line; values of 1000 and above are labelled in thousands
// with a "k", so 5000 shows as "5k".
constexpr int kGridHertz[] = {50, 100, 200, 500, 1000, 2000, 5000, 10000};
// The 0 dB level is not listed because drawGrid draws it separately as a solid zero line at midY.
constexpr int kGridDecibels[] = {12, 6, -6, -12};

/** `text` as it fits in `width` units: whole, or cut short with an ellipsis and no blank left before it. */
std::string fittedText(IGraphics& g, const iplug::igraphics::IText& style, const std::string& text, float width)
{
    // fitText returns the text unchanged when it fits; otherwise it returns a shortened copy that
    // ends with the ellipsis sequence.
    std::string fitted = wendlebrak::controls::fitText(g, style, text, width);
    if (fitted == text)
        return fitted;
    // Byte index where the trailing ellipsis starts. For "TARGET " plus the ellipsis, this is 7;
    // the loop below walks kept back to 6, and the erase drops the blank, giving "TARGET" plus the
    // ellipsis.
    const std::size_t ellipsis = fitted.size() - std::string_view("\xE2\x80\xA6").size();
    std::size_t kept = ellipsis;
    while (kept > 0 && fitted[kept - 1] == ' ')
        --kept;
    return fitted.erase(kept, ellipsis - kept);
}

/** A nonsensical rate from a reading must not turn every curve into NaN; draw as if at 48 kHz then. */
double usableRate(double sampleRate)
{
    // NaN, infinite, zero and negative rates all fall back to 48000, so the angle w = 2π f / rate
    // stays finite.
    return std::isfinite(sampleRate) && sampleRate > 0.0 ? sampleRate : 48000.0;
}

/** The section of a high-pass or low-pass as the engine designs it. */
aubrevane::dsp::BiquadCoefficients frontFilter(bool high, double hertz, double sampleRate)
{
    // designHertz adjusts the requested frequency for this rate before the coefficients are
    // designed, so the drawn response uses the same limited frequency.
    const double limited = aubrevane::dsp::designHertz(hertz, sampleRate);
    return high ? aubrevane::dsp::highPass(limited, sampleRate) : aubrevane::dsp::lowPass(limited, sampleRate);
}
} // namespace

// Layers are painted back to front, so the order of the calls below is the stacking order: grid,
// spectrum, correction, target, range and handles first, then the view-dependent pre-EQ layers,
// then the chips, the switch and the popover on top.
void ToneDisplayControl::Draw(IGraphics& g)
{
    // With no provider, a default Reading is drawn; its rate then goes through usableRate like any
    // other.
    const Reading reading = provider ? provider() : Reading{};
    const double sampleRate = usableRate(reading.sampleRate);

    g.FillRect(palette.background, rect);
    g.DrawRect(palette.frame, rect, nullptr, 1.0f);
    drawGrid(g);
    drawSpectrum(g, reading);
    drawCorrection(g, reading);
    drawTargetOffset(g);
    drawRange(g);
    // In match view the pre-EQ curve is only a faint, non-editable overlay beneath the handles,
    // and it is skipped entirely when no node is active.
    if (view == kMatchView)
        drawPreEqCurve(g, sampleRate, false);
    drawHandles(g);
    if (view == kPreEqView)
    {
        // In pre-EQ view a translucent fill dims everything drawn so far, so the editable curve
        // and nodes drawn next stand out above the match layers.
        g.FillRect(palette.preEqDim, rect.GetPadded(-1.0f));
        drawPreEqCurve(g, sampleRate, true);
        drawPreEqNodes(g);
    }
    drawChips(g, reading);
    drawViewSwitch(g);
    // popoverNode is a node index while a popover is open and negative otherwise.
    if (popoverNode >= 0)
        drawPopover(g);
}

void ToneDisplayControl::drawGrid(IGraphics& g)
{
    const ToneDisplayGeometry geo = geometry();
    const auto gridText = labelText.WithFGColor(palette.gridLabel);
    char text[16];
    for (int hertz : kGridHertz)
    {
        const float x = geo.xOfHertz(hertz);
        g.DrawLine(palette.gridLine, x, rect.T, x, rect.B, nullptr, 1.0f);
        // For example, 5000 becomes "5k" and 200 stays "200"; the 16-byte buffer holds every value
        // in kGridHertz.
        if (hertz >= 1000)
            std::snprintf(text, sizeof text, "%dk", hertz / 1000);
        else
            std::snprintf(text, sizeof text, "%d", hertz);
        // Each label sits 3 units right of its line, just above the bottom edge.
        g.DrawText(gridText.WithAlign(EAlign::Near), text, IRECT(x + 3.0f, rect.B - 16.0f, x + 40.0f, rect.B - 3.0f));
    }
    for (int decibels : kGridDecibels)
    {
        const float y = geo.yOfDecibels(decibels);
        g.DrawDottedLine(palette.gridLine, rect.L, y, rect.R, y, nullptr, 1.0f, 3.0f);
        std::snprintf(text, sizeof text, "%+d", decibels);
        // Labels are right-aligned 6 units in from the right edge, with an explicit sign, such as
        // "+12" or "-6".
        g.DrawText(gridText.WithAlign(EAlign::Far), text, IRECT(rect.R - 40.0f, y - 7.0f, rect.R - 6.0f, y + 7.0f));
    }
    g.DrawLine(palette.zeroLine, rect.L, geo.midY(), rect.R, geo.midY(), nullptr, 1.0f);
}

void ToneDisplayControl::drawSpectrum(IGraphics& g, const Reading& reading)
{
    const ToneDisplayGeometry geo = geometry();
    // Maps a band level to y. For example, -45 dB gives u = 35 / 70 = 0.5, which is halfway up the
    // usable height of H - 8. std::clamp passes a NaN through unchanged, which is why the isnan
    // test puts NaN bands on the bottom edge.
    const auto levelY = [&](int band)
    {
        // -80 dB lies on the bottom edge; -10 dB and above 8 units below the top.
        const float u = std::clamp((reading.bandDecibels[band] + 80.0f) / 70.0f, 0.0f, 1.0f);
        return rect.B - (std::isnan(u) ? 0.0f : u) * (rect.H() - 8.0f);
    };
    g.PathClear();
    // The outline starts at the bottom-left, rises to band 0's level at the left edge and runs
    // flat to the first band centre. After the last band it runs flat to the right edge, so the
    // fill covers the whole width.
    g.PathMoveTo(rect.L, rect.B);
    g.PathLineTo(rect.L, levelY(0));
    for (int band = 0; band < aubrevane::dsp::kNumBands; ++band)
        g.PathLineTo(geo.xOfHertz(aubrevane::dsp::kBandHertz[band]), levelY(band));
    g.PathLineTo(rect.R, levelY(aubrevane::dsp::kNumBands - 1));
    g.PathLineTo(rect.R, rect.B);
    g.PathClose();
    g.PathFill(palette.spectrumFill);
}

// Rebuilds correction.decibels only when the gains, rate or front-filter settings differ from the
// cached ones; otherwise the cached curve is kept.
void ToneDisplayControl::updateCorrectionCache(const Reading& reading)
{
    const double sampleRate = usableRate(reading.sampleRate);
    // A switched-off filter is recorded as 0 Hz, so moving the frequency of a filter that is off
    // does not force a rebuild.
    const double highPass = reading.highPassOn ? reading.highPassHertz : 0.0;
    const double lowPass = reading.lowPassOn ? reading.lowPassHertz : 0.0;
    if (reading.gainDecibels == correction.gainDecibels && sampleRate == correction.sampleRate &&
        highPass == correction.highPassHertz && lowPass == correction.lowPassHertz)
        return;
    correction.gainDecibels = reading.gainDecibels;
    correction.sampleRate = sampleRate;
    correction.highPassHertz = highPass;
    correction.lowPassHertz = lowPass;

    // Bands at or above 0.45 of the rate are switched off in the engine, so they are left out here as well.
    std::array<aubrevane::dsp::BiquadCoefficients, aubrevane::dsp::kNumBands + 2> sections;
    int count = 0;
    for (int band = 0; band < aubrevane::dsp::kNumBands; ++band)
    {
        const double centre = aubrevane::dsp::kBandHertz[band];
        const double gain = reading.gainDecibels[band];
        // A band is skipped when its gain is zero or not finite, or when its centre is at or above
        // 0.45 of the rate; at 44100 Hz that limit is 19845 Hz.
        if (gain == 0.0 || !std::isfinite(gain) || centre >= 0.45 * sampleRate)
            continue;
        // w0 = 2π f / rate; peaking takes cos(w0) and alpha = sin(w0) / (2Q), which is why
        // kTwiceBandQ is the divisor.
        const double w0 = 2.0 * std::numbers::pi * centre / sampleRate;
        sections[count++] = aubrevane::dsp::peaking(gain, std::cos(w0), std::sin(w0) / kTwiceBandQ);
    }
    if (reading.highPassOn)
        sections[count++] = frontFilter(true, reading.highPassHertz, sampleRate);
    if (reading.lowPassOn)
        sections[count++] = frontFilter(false, reading.lowPassHertz, sampleRate);

    // Cascaded sections multiply in magnitude, so their responses add in decibels at each curve
    // point.
    for (int i = 0; i < tonecurves::kNumPoints; ++i)
    {
        const double w = tonecurves::curveAngle(tonecurves::pointHertz(i), sampleRate);
        double sum = 0.0;
        for (int s = 0; s < count; ++s)
            sum += aubrevane::dsp::decibelResponse(sections[s], w);
        // A NaN sum is drawn at 0 dB rather than breaking the path.
        correction.decibels[i] = std::isnan(sum) ? 0.0 : std::max(kCurveFloorDecibels, sum);
    }
}

void ToneDisplayControl::fillToZero(IGraphics& g, const std::array<double, tonecurves::kNumPoints>& decibels,
                                    const IColor& colour)
{
    // An all-zero curve, such as a boost half with no boost at all, draws nothing.
    if (std::all_of(decibels.begin(), decibels.end(), [](double v) { return v == 0.0; }))
        return;
    const ToneDisplayGeometry geo = geometry();
    g.PathClear();
    // The path starts and ends on the zero line at the rectangle's edges, so closing it fills the
    // area between the curve and 0 dB.
    g.PathMoveTo(rect.L, geo.midY());
    for (int i = 0; i < tonecurves::kNumPoints; ++i)
        g.PathLineTo(geo.xOfHertz(tonecurves::pointHertz(i)), geo.yOfDecibels(decibels[i]));
    g.PathLineTo(rect.R, geo.midY());
    g.PathClose();
    g.PathFill(colour);
}

void ToneDisplayControl::drawCorrection(IGraphics& g, const Reading& reading)
{
    updateCorrectionCache(reading);
    // The curve is split into its positive and negative parts so that boost and cut get different
    // fills. A point at +3 dB gives boost 3 and cut 0; a point at -2 dB gives boost 0 and cut -2.
    std::array<double, tonecurves::kNumPoints> boost, cut;
    for (int i = 0; i < tonecurves::kNumPoints; ++i)
    {
        boost[i] = std::max(correction.decibels[i], 0.0);
        cut[i] = std::min(correction.decibels[i], 0.0);
    }
    // The boost fill uses the accent colour at alpha 71 of 255.
    fillToZero(g, boost, accent.WithAlpha(71));
    fillToZero(g, cut, palette.cutFill);

    const ToneDisplayGeometry geo = geometry();
    // The whole signed curve is stroked over both fills.
    g.PathClear();
    for (int i = 0; i < tonecurves::kNumPoints; ++i)
    {
        const float x = geo.xOfHertz(tonecurves::pointHertz(i)), y = geo.yOfDecibels(correction.decibels[i]);
        if (i == 0)
            g.PathMoveTo(x, y);
        else
            g.PathLineTo(x, y);
    }
    g.PathStroke(palette.correctionLine, 1.5f);
}

void ToneDisplayControl::drawTargetOffset(IGraphics& g)
{
    const ToneDisplayGeometry geo = geometry();
    // The target offset at each point is the tilt times the octaves from 1 kHz, plus a Gaussian
    // bump for each switched-on region. For example, a tilt of 1.5 at 4000 Hz gives 1.5 × 2 = +3
    // dB.
    const double tilt = paramValue(tiltParam);
    // The Gaussian denominator is 2σ² = 0.98. One octave from a region's frequency, the bump is
    // exp(-1 / 0.98) ≈ 0.36 of that region's target.
    const double spread = 2.0 * kRegionSpreadOctaves * kRegionSpreadOctaves;
    float lastX = 0.0f, lastY = 0.0f;
    for (int i = 0; i < tonecurves::kNumPoints; ++i)
    {
        const double hertz = tonecurves::pointHertz(i);
        double decibels = tilt * std::log2(hertz / 1000.0);
        for (int region = 0; region < 4; ++region)
        {
            if (!switchOn(regionOn(region)))
                continue;
            const double octaves = std::log2(hertz / paramValue(regionFreq(region)));
            decibels += paramValue(regionTarget(region)) * std::exp(-(octaves * octaves) / spread);
        }
        const float x = geo.xOfHertz(hertz), y = geo.yOfDecibels(decibels);
        // Each segment joins this point to the previous one, so the first point only seeds lastX
        // and lastY.
        if (i > 0)
            g.DrawDottedLine(palette.targetLine, lastX, lastY, x, y, nullptr, 1.0f, 3.0f);
        lastX = x;
        lastY = y;
    }
}

void ToneDisplayControl::drawRange(IGraphics& g)
{
    const ToneDisplayGeometry geo = geometry();
    const auto untouched = labelText.WithFGColor(palette.textDim).WithAlign(EAlign::Center);
    // edgeX(0) and edgeX(1) are the low and high range edges.
    const float xLow = edgeX(0), xHigh = edgeX(1);
    // The area outside each edge is shaded only when it is at least 1 unit wide, and labelled only
    // when it is wider than 90 units.
    if (xLow - rect.L >= 1.0f)
    {
        g.FillRect(palette.outsideShade, IRECT(rect.L, rect.T + 1.0f, xLow, rect.B - 1.0f));
        if (xLow - rect.L > 90.0f)
            g.DrawText(untouched, "UNTOUCHED", IRECT(rect.L, geo.midY() + 30.0f, xLow, geo.midY() + 44.0f));
    }
    if (rect.R - xHigh >= 1.0f)
    {
        g.FillRect(palette.outsideShade, IRECT(xHigh, rect.T + 1.0f, rect.R, rect.B - 1.0f));
        if (rect.R - xHigh > 90.0f)
            g.DrawText(untouched, "UNTOUCHED", IRECT(xHigh, geo.midY() + 30.0f, rect.R, geo.midY() + 44.0f));
    }
    for (int edge = 0; edge < 2; ++edge)
    {
        const bool moved = edgeMoved(edge);
        const float x = edgeX(edge);
        // The vertical edge line appears only after the edge has moved, and it starts 24 units
        // below the top so it clears the chip row.
        if (moved)
            g.DrawLine(accent, x, rect.T + 24.0f, x, rect.B, nullptr, 1.5f);
        const IRECT chip = geo.edgeChip(x);
        g.FillRoundRect(palette.background, chip, 8.0f);
        g.DrawRoundRect(moved ? accent : palette.dimOutline, chip, 8.0f, nullptr, 1.5f);
        // The chip shows the edge parameter's value formatted by hertzLabel; it is bright when the
        // edge has moved and dim otherwise.
        g.DrawText(smallText.WithFGColor(moved ? palette.textBright : palette.dimOutline),
                   hertzLabel(paramValue(edgeParam(edge))).c_str(), chip);
    }
}

void ToneDisplayControl::drawPreEqCurve(IGraphics& g, double sampleRate, bool editable)
{
    std::array<aubrevane::dsp::BiquadCoefficients, 4> sections;
    int count = 0;
    // Only nodes that are switched on with a non-zero gain add a section; at most four are summed.
    for (int node = 0; node < 4; ++node)
        if (switchOn(nodeOn(node)) && paramValue(nodeGain(node)) != 0.0)
            sections[count++] = nodeDesign(node, sampleRate);
    // The overlay is skipped when there is nothing to show. The editable view still draws, and
    // with no sections the sum is 0, giving a flat line at 0 dB.
    if (count == 0 && !editable)
        return;

    const ToneDisplayGeometry geo = geometry();
    std::array<Point, tonecurves::kNumPoints> points;
    for (int i = 0; i < tonecurves::kNumPoints; ++i)
    {
        const double hertz = tonecurves::pointHertz(i), w = tonecurves::curveAngle(hertz, sampleRate);
        double sum = 0.0;
        for (int s = 0; s < count; ++s)
            sum += aubrevane::dsp::decibelResponse(sections[s], w);
        // Points are computed once and reused for both the fill and the stroke.
        points[i] = {geo.xOfHertz(hertz), geo.yOfDecibels(std::clamp(sum, -kPreEqLimitDecibels, kPreEqLimitDecibels))};
    }
    if (editable)
    {
        g.PathClear();
        g.PathMoveTo(rect.L, geo.midY());
        for (const Point& p : points)
            g.PathLineTo(p.x, p.y);
        g.PathLineTo(rect.R, geo.midY());
        g.PathClose();
        // The fill between the curve and 0 dB appears only in the editable view, at alpha 45.
        g.PathFill(palette.preEqColour.WithAlpha(45));
    }
    g.PathClear();
    g.PathMoveTo(points[0].x, points[0].y);
    for (int i = 1; i < tonecurves::kNumPoints; ++i)
        g.PathLineTo(points[i].x, points[i].y);
    // Editable: a full-colour 2-unit stroke. Overlay: a 1.5-unit stroke at alpha 114.
    if (editable)
        g.PathStroke(palette.preEqColour, 2.0f);
    else
        g.PathStroke(palette.preEqColour.WithAlpha(114), 1.5f);
}

void ToneDisplayControl::drawHandles(IGraphics& g)
{
    const ToneDisplayGeometry geo = geometry();
    for (int region = 0; region < 4; ++region)
    {
        const Point at = handlePosition(region);
        const bool active = regionActive(region);
        g.FillCircle(active ? accent : palette.background, at.x, at.y, 7.0f);
        g.DrawCircle(active ? palette.handleRing : palette.dimOutline, at.x, at.y, 7.0f, nullptr, 2.0f);
        // Handles are drawn in both views, but their labels appear only in match view.
        if (view != kMatchView)
            continue;
        char text[48];
        const double target = paramValue(regionTarget(region));
        // Active regions show their name and target with a sign for positive values, such as
        // "+2.5"; zero shows as "0.0". Inactive regions show "OUTSIDE" when switched on and "OFF"
        // when switched off.
        if (active)
            std::snprintf(text, sizeof text, "%s  %s%.1f", kNames[region], target > 0.0 ? "+" : "", target);
        else
            std::snprintf(text, sizeof text, "%s  %s", kNames[region], switchOn(regionOn(region)) ? "OUTSIDE" : "OFF");
        g.DrawText(smallText.WithFGColor(active ? palette.handleLabel : palette.dimOutline), text,
                   geo.labelBox(at.x, at.y, 60.0f));
    }
}

void ToneDisplayControl::drawPreEqNodes(IGraphics& g)
{
    const ToneDisplayGeometry geo = geometry();
    for (int node = 0; node < 4; ++node)
    {
        const Point at = nodePosition(node);
        const bool on = switchOn(nodeOn(node));
        // A node is filled only when it is on and selected; its digit is then drawn in the
        // background colour so it stays readable on the fill.
        const bool lit = on && node == selectedNode;
        const IColor ring = on ? palette.preEqColour : palette.dimOutline;
        g.FillCircle(lit ? palette.preEqColour : palette.background, at.x, at.y, 8.0f);
        g.DrawCircle(ring, at.x, at.y, 8.0f, nullptr, 2.0f);
        // Nodes 0 to 3 are labelled "1" to "4".
        const char number[2] = {static_cast<char>('1' + node), '\0'};
        g.DrawText(smallText.WithFGColor(lit ? palette.background : ring), number,
                   IRECT(at.x - 8.0f, at.y - 8.0f, at.x + 8.0f, at.y + 8.0f));

        std::string caption = "OFF";
        if (on)
        {
            const double gain = paramValue(nodeGain(node));
            char value[24];
            std::snprintf(value, sizeof value, "%s%.1f", gain > 0.0 ? "+" : "", gain);
            // For example, the caption reads the hertzLabel text followed by two blanks and
            // "+3.0".
            caption = hertzLabel(paramValue(nodeFreq(node))) + "  " + value;
        }
        const auto captionText = smallText.WithFGColor(on ? palette.nodeCaption : palette.dimOutline);
        IRECT measured;
        // The measured width lets the icon and caption be centred together under the node.
        const float width = g.MeasureText(captionText, caption.c_str(), measured);
        const float top = geo.captionTop(at.y, 26.0f, 12.0f);
        // The icon takes 16 units including its gap, so the block is width + 16 wide, and it
        // starts half of that to the left of the node's x.
        const float iconX = at.x - (width + 16.0f) / 2.0f;
        const int shelf = nodeShelf(node);
        // The shelf icon is used only when the node has a shelf switch (nodeShelf ≥ 0) and that
        // switch is on. Node 3 draws the shelf mirrored as a high shelf.
        drawShapeIcon(g, shelf >= 0 && switchOn(shelf), node == 3, iconX, top + 7.0f, captionText.fgColor);
        g.DrawText(captionText, caption.c_str(), IRECT(iconX + 16.0f, top, iconX + 16.0f + width + 2.0f, top + 14.0f));
    }
}

void ToneDisplayControl::drawChips(IGraphics& g, const Reading& reading)
{
    // The status is chosen in priority order: bypassed, then idle, then adapting above threshold,
    // then holding below it. The dot and text are lit only while adapting.
    const bool adapting = !reading.bypassed && !reading.idle && reading.aboveThreshold;
    const char* status = reading.bypassed         ? "BYPASSED"
                         : reading.idle           ? "IDLE"
                         : reading.aboveThreshold ? "ADAPTING"
                                                  : "HOLDING \xC2\xB7 BELOW THRESHOLD";
    g.FillCircle(adapting ? accent : palette.statusDotIdle, rect.L + 13.0f, rect.T + 13.0f, 3.0f);
    g.DrawText(labelText.WithFGColor(adapting ? palette.textBright : palette.textDim).WithAlign(EAlign::Near), status,
               IRECT(rect.L + 22.0f, rect.T + 6.0f, rect.L + 300.0f, rect.T + 20.0f));

    // The target text is also chosen by priority: learning progress, then file analysis, then a
    // message in the error colour, then the balanced default, then the named or learned target in
    // the accent colour.
    std::string target;
    IColor colour = palette.textDim;
    if (reading.learning)
        target = LearnPillControl::learningLabel(reading.learnProgress);
    else if (reading.analysingFile)
        target = "ANALYSING REFERENCE FILE\xE2\x80\xA6";
    else if (!reading.message.empty())
    {
        target = reading.message;
        colour = palette.errorText;
    }
    else if (!reading.targetValid)
        target = "TARGET \xC2\xB7 BALANCED";
    else
    {
        target =
            "TARGET \xC2\xB7 " + (reading.targetName.empty() ? std::string("LEARNED FROM INPUT") : reading.targetName);
        colour = accent;
    }
    // Right of the view switch, which is drawn over whatever reaches under it.
    const IRECT box(geometry().viewSwitch().R + 8.0f, rect.T + 6.0f, rect.R - 10.0f, rect.T + 20.0f);
    const auto style = labelText.WithFGColor(colour).WithAlign(EAlign::Far);
    // The right-aligned text is shortened to the box width by fittedText.
    g.DrawText(style, fittedText(g, style, target, box.W()).c_str(), box);
}

void ToneDisplayControl::drawViewSwitch(IGraphics& g)
{
    const IRECT box = geometry().viewSwitch();
    // The switch is split at its horizontal middle: MATCH on the left, PRE-EQ on the right.
    const IRECT halves[2] = {IRECT(box.L, box.T, box.MW(), box.B), IRECT(box.MW(), box.T, box.R, box.B)};
    const char* names[2] = {"MATCH", "PRE-EQ"};
    g.FillRoundRect(palette.background, box, 8.0f);
    g.DrawRoundRect(palette.dimOutline, box, 8.0f, nullptr, 1.0f);
    // halves and names are indexed by view, so this relies on kMatchView and kPreEqView being 0
    // and 1 in that order.
    g.FillRoundRect(view == kMatchView ? accent : palette.preEqColour, halves[view], 8.0f);
    for (int half = 0; half < 2; ++half)
        g.DrawText(labelText.WithAlign(EAlign::Center).WithFGColor(half == view ? palette.background : palette.textDim),
                   names[half], halves[half]);
}

void ToneDisplayControl::drawPopover(IGraphics& g)
{
    const PopoverLayout p = popoverLayout();
    g.FillRoundRect(palette.popoverFill, p.bounds, 6.0f);
    g.DrawRoundRect(palette.preEqColour.WithAlpha(153), p.bounds, 6.0f, nullptr, 1.0f);
    if (p.hasShapeRow)
    {
        const bool shelfOn = switchOn(nodeShelf(popoverNode));
        // The bell button is drawn first, then the shelf button. A button is chosen when its kind
        // matches the node's shelf switch.
        for (const bool shelfButton : {false, true})
        {
            const IRECT& button = shelfButton ? p.shelfButton : p.bellButton;
            const bool chosen = shelfButton == shelfOn;
            g.FillRoundRect(chosen ? palette.preEqColour : palette.background, button, 4.0f);
            g.DrawRoundRect(chosen ? palette.preEqColour : palette.dimOutline, button, 4.0f, nullptr, 1.0f);
            drawShapeIcon(g, shelfButton, popoverNode == 3, button.MW() - 6.0f, button.MH(),
                          chosen ? palette.background : palette.nodeCaption);
        }
    }
    const char* names[PopoverLayout::kNumFields] = {"Freq", "Gain", "Q"};
    const auto text = smallText.WithFGColor(palette.nodeCaption);
    for (int field = 0; field < PopoverLayout::kNumFields; ++field)
    {
        g.DrawText(text.WithAlign(EAlign::Near), names[field], p.rows[field]);
        g.DrawRoundRect(palette.dimOutline.WithAlpha(153), p.fields[field], 3.0f, nullptr, 1.0f);
        g.DrawText(text.WithAlign(EAlign::Center), popoverText(field, false).c_str(), p.fields[field]);
    }
    const IRECT& track = p.qTrack;
    // The track drawn from positionOfQ's result is treated as a fraction of its width; 0.5 puts
    // the thumb at the middle, and the filled part runs from the left end to the thumb.
    const float thumbX =
        track.L + static_cast<float>(tonecurves::positionOfQ(paramValue(nodeQ(popoverNode)))) * track.W();
    g.FillRoundRect(palette.dimOutline, track, 1.5f);
    g.FillRoundRect(palette.preEqColour, IRECT(track.L, track.T, thumbX, track.B), 1.5f);
    g.FillCircle(palette.preEqColour, thumbX, track.MH(), 5.0f);
}

// Draws a 12-unit-wide, 7-unit-tall icon centred vertically on y. The shelf icon is flat, then an
// S-curve, then flat. A low shelf starts high and ends low; with high set it starts low and ends
// high. The bell icon is flat with a single bump up to y - 3.5.
void ToneDisplayControl::drawShapeIcon(IGraphics& g, bool shelf, bool high, float x, float y, const IColor& colour)
{
    g.PathClear();
    if (shelf)
    {
        const float a = high ? y + 3.5f : y - 3.5f, b = high ? y - 3.5f : y + 3.5f;
        g.PathMoveTo(x, a);
        g.PathLineTo(x + 3.5f, a);
        g.PathCubicBezierTo(x + 6.0f, a, x + 6.0f, b, x + 8.5f, b);
        g.PathLineTo(x + 12.0f, b);
    }
    else
    {
        g.PathMoveTo(x, y + 3.5f);
        g.PathLineTo(x + 3.0f, y + 3.5f);
        g.PathCubicBezierTo(x + 5.0f, y + 3.5f, x + 4.5f, y - 3.5f, x + 6.0f, y - 3.5f);
        g.PathCubicBezierTo(x + 7.5f, y - 3.5f, x + 7.0f, y + 3.5f, x + 9.0f, y + 3.5f);
        g.PathLineTo(x + 12.0f, y + 3.5f);
    }
    g.PathStroke(colour, 1.4f);
}
