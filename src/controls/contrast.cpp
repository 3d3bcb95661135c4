/*
 * Measures the contrast between two Qt colours with the sRGB relative-luminance formula, and moves
 * text colours to meet a target ratio or to stay just above it. ReadableOn keeps the hue and
 * saturation of a text colour and changes only its HSL lightness, taking the nearest lightness
 * that reaches the ratio. When no lightness does, it falls back to black or white. DimOn instead
 * blends the text towards the background as far as the ratio allows. ReadablePalette applies
 * ReadableOn to the text roles of a palette's Active and Inactive groups. Both adjustments find
 * their value by bisecting over [0, 1] 24 times.
 */
#include "controls/contrast.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace kwerda {

namespace {

// Maps an 8-bit sRGB channel to linear light: values up to 0.04045 (about 10 of 255) lie on the
// straight segment and the rest on the 2.4-power curve; for example, 255 gives 1.0.
double Linear(int channel) {
    const double c = channel / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

QColor WithLightness(const QColor& colour, double lightness) {
    const QColor hsl = colour.toHsl();
    return QColor::fromHslF(hsl.hslHueF(), hsl.hslSaturationF(), float(lightness)).toRgb();
}

// The lightness nearest to `from` between from and `to` (0 or 1) whose colour reaches
// ratio on background; none when even `to` does not. Luminance grows with HSL lightness
// at a fixed hue and saturation, so the answer is found by halving.
std::optional<double> NearestReaching(const QColor& text, double from, double to, const QColor& background,
                                      double ratio) {
    // If the extreme lightness fails, nothing between from and to can pass, since luminance rises
    // steadily with lightness.
    if (ContrastRatio(WithLightness(text, to), background) < ratio)
        return std::nullopt;
    double ok = to, bad = from;
    // ok always reaches the ratio and bad is on the failing side; 24 halvings shrink the gap to
    // under one ten-millionth of the range.
    for (int i = 0; i < 24; ++i) {
        const double mid = (ok + bad) / 2;
        (ContrastRatio(WithLightness(text, mid), background) >= ratio ? ok : bad) = mid;
    }
    return ok;
}

} // namespace

double RelativeLuminance(const QColor& colour) {
    const QColor c = colour.toRgb();
    return 0.2126 * Linear(c.red()) + 0.7152 * Linear(c.green()) + 0.0722 * Linear(c.blue());
}

double ContrastRatio(const QColor& a, const QColor& b) {
    const double la = RelativeLuminance(a), lb = RelativeLuminance(b);
    // The 0.05 offset keeps the ratio finite for black, so ratios run from 1 for equal luminance
    // to 21 for black on white (1.05 / 0.05).
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor ReadableOn(const QColor& text, const QColor& background, double ratio) {
    if (ContrastRatio(text, background) >= ratio)
        return text;
    const double l = text.toHsl().lightnessF();
    const std::optional<double> darker = NearestReaching(text, l, 0.0, background, ratio);
    const std::optional<double> lighter = NearestReaching(text, l, 1.0, background, ratio);
    // A tie goes to the darker lightness; for example, with l 0.5, darker 0.3 and lighter 0.7, the
    // result takes 0.3.
    if (darker && lighter)
        return WithLightness(text, l - *darker <= *lighter - l ? *darker : *lighter);
    if (darker)
        return WithLightness(text, *darker);
    if (lighter)
        return WithLightness(text, *lighter);
    // Reached only when no lightness at this hue and saturation meets the ratio; the better of
    // black and white is returned even if it also falls short.
    return ContrastRatio(Qt::black, background) >= ContrastRatio(Qt::white, background) ? QColor(Qt::black)
                                                                                        : QColor(Qt::white);
}

QColor DimOn(const QColor& text, const QColor& background, double ratio) {
    auto mix = [&](double f) {
        const QColor t = text.toRgb(), b = background.toRgb();
        return QColor::fromRgbF(float(b.redF() + (t.redF() - b.redF()) * f),
                                float(b.greenF() + (t.greenF() - b.greenF()) * f),
                                float(b.blueF() + (t.blueF() - b.blueF()) * f));
    };
    // Text already below the ratio is returned as it is, because blending can only bring it closer
    // to the background.
    if (ContrastRatio(text, background) < ratio)
        return text;
    // A fraction of 1 is the text itself and passes, while 0 is the background itself at ratio 1;
    // the search keeps the smallest fraction tried that still reaches the ratio.
    double ok = 1.0, bad = 0.0;
    for (int i = 0; i < 24; ++i) {
        const double mid = (ok + bad) / 2;
        (ContrastRatio(mix(mid), background) >= ratio ? ok : bad) = mid;
    }
    return mix(ok);
}

QPalette ReadablePalette(QPalette palette) {
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        auto fix = [&](QPalette::ColorRole text, QPalette::ColorRole background) {
            const QColor was = palette.color(group, text);
            const QColor now = ReadableOn(was, palette.color(group, background));
            if (now != was)
                palette.setColor(group, text, now);
        };
        fix(QPalette::Text, QPalette::Base);
        fix(QPalette::WindowText, QPalette::Window);
        fix(QPalette::ButtonText, QPalette::Button);
        fix(QPalette::ToolTipText, QPalette::ToolTipBase);
        fix(QPalette::Link, QPalette::Base);
        fix(QPalette::LinkVisited, QPalette::Base);
        // The selection moves, its text stays.
        const QColor highlight = palette.color(group, QPalette::Highlight);
        // The selection colour is judged against its own text colour, so Highlight changes while
        // HighlightedText keeps its colour.
        const QColor readable = ReadableOn(highlight, palette.color(group, QPalette::HighlightedText));
        if (readable != highlight)
            palette.setColor(group, QPalette::Highlight, readable);
        // Placeholder text is often the text colour half transparent: judged as drawn.
        const QColor placeholder = palette.color(group, QPalette::PlaceholderText);
        const QColor base = palette.color(group, QPalette::Base);
        const double a = placeholder.alphaF();
        // Composites the placeholder over Base by its alpha; for example, alpha 0.5 gives the
        // midpoint of the two colours, and the opaque result is what gets checked and adjusted.
        const QColor drawn = QColor::fromRgbF(float(placeholder.redF() * a + base.redF() * (1 - a)),
                                              float(placeholder.greenF() * a + base.greenF() * (1 - a)),
                                              float(placeholder.blueF() * a + base.blueF() * (1 - a)));
        if (ContrastRatio(drawn, base) < kReadableContrast)
            palette.setColor(group, QPalette::PlaceholderText, ReadableOn(drawn, base));
    }
    return palette;
}

} // namespace kwerda
