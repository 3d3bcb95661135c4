#pragma once
// Readable colours: the contrast of two colours as WCAG 2 measures it, and a text
// colour moved just far enough in lightness to be read on a given background.
#include <QColor>
#include <QPalette>

namespace kwerda {

// Text that the window draws itself meets this ratio on what lies behind it.
inline constexpr double kReadableContrast = 4.5;

// The relative luminance of an sRGB colour (0 black .. 1 white); alpha is ignored.
double RelativeLuminance(const QColor& colour);

// (lighter + 0.05) / (darker + 0.05): 1 for equal colours, 21 for black on white.
double ContrastRatio(const QColor& a, const QColor& b);

// text itself when it reaches `ratio` on background; otherwise the colour of the same
// hue and saturation whose lightness is nearest to text's and reaches it, darker or
// lighter, whichever is closer; black or white, the better one, when none does.
QColor ReadableOn(const QColor& text, const QColor& background, double ratio = kReadableContrast);

// A colour between text and background (fraction 0 is background, 1 is text) for
// marks that are to look dim but stay visible: the mix nearest to the background that
// still reaches `ratio` on it (3:1 is what a visible mark needs).
QColor DimOn(const QColor& text, const QColor& background, double ratio = 3.0);

// The palette with every text colour readable (kReadableContrast) on the colour it is
// drawn on, in the Active and Inactive groups (disabled text is meant to recede): text,
// window text, button text, tool tips, links and placeholder text are moved in
// lightness where they fall short; the selection colour is moved instead of the
// selected text's, so that selections keep their text colour. A palette that already
// reads well comes back unchanged.
QPalette ReadablePalette(QPalette palette);

} // namespace kwerda
