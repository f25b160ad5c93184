#pragma once
// An SVG resource drawn in the theme's colours: the file's placeholder colours
// are replaced through a colour map before the image is rendered.

#include <optional>

#include <QPixmap>
#include <QSize>
#include <QString>

#include "common/widgets/theme.hpp"
#include "core/error.hpp"

namespace seqloom {

SEQLOOM_ERROR_KIND(FileNotFoundError, IOError);

class VectorPixmap : public QPixmap {
public:
    // FileNotFoundError "Vector resource not found: {path}" when the file cannot
    // be read. Without a size the image's own default size is used.
    explicit VectorPixmap(const QString& path, std::optional<QSize> size = std::nullopt,
                          const theme::ColorMap* colormap = nullptr);
};

}  // namespace seqloom
