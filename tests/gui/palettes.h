#pragma once
// The colour schemes the window's texts are checked under (the default Fusion palette,
// a dark one, the two high-contrast ones desktops ship), and the ink of text found in
// a rendering.
#include "controls/contrast.h"

#include <QColor>
#include <QHash>
#include <QImage>
#include <QPalette>
#include <QRect>
#include <QStyle>
#include <QStyleFactory>
#include <memory>
#include <utility>
#include <vector>

namespace kwerda::test {

inline QPalette FusionPalette() {
    std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    return fusion->standardPalette();
}

// The dark scheme most Qt applications offer (and KDE's Breeze Dark is close to).
inline QPalette DarkPalette() {
    QPalette p;
    const QColor window(0x35, 0x35, 0x35), base(0x2a, 0x2a, 0x2a);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, Qt::white);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, window);
    p.setColor(QPalette::ToolTipBase, window);
    p.setColor(QPalette::ToolTipText, Qt::white);
    p.setColor(QPalette::Text, Qt::white);
    p.setColor(QPalette::Button, window);
    p.setColor(QPalette::ButtonText, Qt::white);
    p.setColor(QPalette::BrightText, Qt::red);
    p.setColor(QPalette::Light, window.lighter(150));
    p.setColor(QPalette::Midlight, window.lighter(125));
    p.setColor(QPalette::Mid, window.darker(120));
    p.setColor(QPalette::Dark, window.darker(150));
    p.setColor(QPalette::Shadow, Qt::black);
    p.setColor(QPalette::Highlight, QColor(0x2a, 0x82, 0xda));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, QColor(0x2a, 0x82, 0xda));
    return p;
}

// High contrast, light text on black (as Windows' "High Contrast Black" and GNOME's
// inverse high contrast colour it), and dark text on white.
inline QPalette HighContrastPalette(bool dark) {
    const QColor back = dark ? Qt::black : Qt::white, fore = dark ? Qt::white : Qt::black;
    QPalette p(fore, back, back, back, back, fore, fore, back, back);
    p.setColor(QPalette::Button, back);
    p.setColor(QPalette::ButtonText, fore);
    p.setColor(QPalette::Highlight, dark ? QColor(0x1a, 0xeb, 0xff) : QColor(0x37, 0x00, 0x6e));
    p.setColor(QPalette::HighlightedText, dark ? Qt::black : Qt::white);
    p.setColor(QPalette::ToolTipBase, back);
    p.setColor(QPalette::ToolTipText, fore);
    return p;
}

inline std::vector<std::pair<const char*, QPalette>> CheckedPalettes() {
    return {{"Fusion", FusionPalette()},
            {"dark", DarkPalette()},
            {"high contrast black", HighContrastPalette(true)},
            {"high contrast white", HighContrastPalette(false)}};
}

// The ink of text drawn over `background` in `area` of the image: the colour most of its
// pixels have (the glyphs' solid cores; anti-aliased edges and any shadow are fewer),
// and how many pixels differ from the background at all.
struct Ink {
    QColor colour;
    int pixels = 0;
};

inline Ink InkIn(const QImage& image, const QRect& area, const QColor& background) {
    QHash<QRgb, int> counts;
    Ink ink;
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QRgb c = image.pixel(x, y) | 0xff000000u;
            if (c == (background.rgb() | 0xff000000u))
                continue;
            ++ink.pixels;
            ++counts[c];
        }
    int best = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > best) {
            best = it.value();
            ink.colour = QColor::fromRgb(it.key());
        }
    return ink;
}

} // namespace kwerda::test
