/*
 * Keeps the value as given and rebuilds the whole line on each change.
 */
#include "common/widgets/info_label.hpp"

#include "common/widgets/tree_widget.hpp"

namespace seqloom {

InfoLabel::InfoLabel(const QString& text, const QVariant& value, QWidget* parent) : QLabel(parent), prefix_(text) {
    setValue(value);
}

void InfoLabel::setValue(const QVariant& value) {
    value_ = value;
    // Decided by the stored type, not the content: a string "1234" is shown unchanged.
    const bool whole = value.metaType().id() == QMetaType::Int || value.metaType().id() == QMetaType::LongLong ||
                       value.metaType().id() == QMetaType::UInt || value.metaType().id() == QMetaType::ULongLong;
    // Both texts are filled in one pass, so a %2 inside the prefix stays as it is.
    setText(QStringLiteral("%1: %2").arg(prefix_, whole ? WidgetItem::format(value) : value.toString()));
}

}  // namespace seqloom
