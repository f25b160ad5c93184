/*
 * Supplies the theme's palette and recolours text by literal key replacement. The two map
 * functions build their tables once from the theme colours, and recolor() applies whichever map it
 * is given; palette() is independent of them and overlays colour roles on a base palette.
 */
#include "common/widgets/theme.hpp"

namespace seqloom::theme {

const ColorMap& colormap_icon() {
    static const ColorMap map{{"#000", black.name()}, {"#f00", red.name()}, {"#f88", pink.name()}};
    return map;
}

const ColorMap& colormap_icon_light() {
    static const ColorMap map{{"#000", gray.name()}, {"#ff0000", red.name()}, {"#ffa500", pink.name()}};
    return map;
}

QString recolor(const QString& text, const ColorMap& map) {
    if (map.empty()) return text;
    QString out;
    out.reserve(text.size() + text.size() / 8);
    qsizetype pos = 0;
    // The end of the input already in out, so that unmatched text goes over in one slice. With
    // colormap_icon(), "a#000b" gives "a" and "#454241" at pos 1, copied becomes 5, and the "b"
    // follows after the loop.
    qsizetype copied = 0;
    while (pos < text.size()) {
        bool replaced = false;
        // A key that begins with another key has to stand before it in the map, or the shorter one
        // matches first.
        for (const auto& [key, value] : map) {
            // An empty key would match everywhere without moving pos, and the loop would not end.
            if (!key.isEmpty() && QStringView(text).sliced(pos).startsWith(key)) {
                out += QStringView(text).sliced(copied, pos - copied);
                out += value;
                pos += key.size();
                copied = pos;
                replaced = true;
                break;
            }
        }
        if (!replaced) ++pos;
    }
    out += QStringView(text).sliced(copied);
    return out;
}

QPalette palette(const QPalette& base) {
    QPalette p(base);
    struct Role {
        QPalette::ColorRole role;
        QColor active;
        QColor disabled;
    };
    const Role roles[] = {
        {QPalette::Window, light, light},
        {QPalette::WindowText, black, iron},
        {QPalette::Base, white, white},
        {QPalette::AlternateBase, light, light},
        {QPalette::PlaceholderText, gray, beige},
        {QPalette::Text, black, iron},
        {QPalette::Button, light, light},
        {QPalette::ButtonText, black, gray},
        {QPalette::Light, white, white},
        {QPalette::Midlight, beige, beige},
        {QPalette::Mid, gray, gray},
        {QPalette::Dark, iron, iron},
        {QPalette::Shadow, brown, brown},
        {QPalette::Highlight, red, pink},
        {QPalette::HighlightedText, white, white},
        {QPalette::ToolTipBase, beige, green},
        {QPalette::ToolTipText, brown, green},
        {QPalette::BrightText, green, green},
        {QPalette::Link, red2, green},
        {QPalette::LinkVisited, pink, green},
    };
    for (const Role& r : roles) {
        p.setColor(QPalette::Active, r.role, r.active);
        // Without this line a window that loses the focus would show base's colours for these
        // roles.
        p.setColor(QPalette::Inactive, r.role, r.active);
        p.setColor(QPalette::Disabled, r.role, r.disabled);
    }
    return p;
}

}  // namespace seqloom::theme
