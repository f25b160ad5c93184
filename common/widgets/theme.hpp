#pragma once
// The application's look: the named theme colours, the palette built from them,
// and the colour maps with which vector images drawn in placeholder colours are
// recoloured to the theme.

#include <utility>
#include <vector>

#include <QColor>
#include <QPalette>
#include <QString>

namespace seqloom::theme {

inline const QColor white{0xff, 0xff, 0xff};
inline const QColor light{0xef, 0xf1, 0xee};
inline const QColor beige{0xe1, 0xe0, 0xde};
inline const QColor gray{0xab, 0xaa, 0xa8};
inline const QColor iron{0x8b, 0x8d, 0x8a};
inline const QColor black{0x45, 0x42, 0x41};
inline const QColor red{0xee, 0x4e, 0x5f};
inline const QColor red2{0xda, 0x10, 0x25};
inline const QColor pink{0xeb, 0x95, 0x97};
inline const QColor orange{0xeb, 0x6a, 0x4a};
inline const QColor brown{0x65, 0x5c, 0x5d};
inline const QColor green{0x00, 0xff, 0x00};

// Literal colour texts and their replacements, tried in this order.
using ColorMap = std::vector<std::pair<QString, QString>>;

const ColorMap& colormap_icon();
const ColorMap& colormap_icon_light();

// Replaces every occurrence of a key by its value in one left-to-right scan; at
// each position the keys are tried in the map's order and replaced text is not
// scanned again.
QString recolor(const QString& text, const ColorMap& map);

// The theme palette on top of `base` (roles not set keep base's values); the
// Inactive group equals the Active one.
QPalette palette(const QPalette& base);

}  // namespace seqloom::theme
