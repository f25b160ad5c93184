#pragma once
// A label showing an HTML resource file: rich text, word-wrapped, selectable,
// with links opened in the system's browser.

#include <QLabel>
#include <QString>

namespace seqloom {

class HtmlLabel : public QLabel {
    Q_OBJECT

public:
    // The file is read as UTF-8; a file that cannot be read leaves the label empty.
    explicit HtmlLabel(const QString& path, QWidget* parent = nullptr);
};

}  // namespace seqloom
