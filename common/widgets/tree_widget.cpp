/*
 * Shows rows whose cells come from named fields, sorts them by value and counts tags across the
 * tree. A changed field goes through setValue() and updateField() into shown_, from which data()
 * makes the cell text and operator<() the order. ModelItem puts an ItemObject in front of the
 * item's own values and reports its tag changes to the TreeWidget's counters. TreeWidget also
 * walks its items depth-first, and clear() hands the old items to a timer that deletes them in
 * portions.
 */
#include "common/widgets/tree_widget.hpp"

#include <QPainter>
#include <QShowEvent>

#include "core/error.hpp"

namespace seqloom {

namespace {

// Inserting from the right leaves the positions still to come valid: 1234567 becomes "1234,567"
// and then "1,234,567".
QString grouped(qlonglong n) {
    QString digits = QString::number(n < 0 ? -n : n);
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3) digits.insert(i, QLatin1Char(','));
    return n < 0 ? QLatin1Char('-') + digits : digits;
}

bool isWhole(const QVariant& v) {
    switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

bool isFraction(const QVariant& v) {
    return v.metaType().id() == QMetaType::Double || v.metaType().id() == QMetaType::Float;
}

bool isSet(const QVariant& v) { return v.metaType() == QMetaType::fromType<ItemSet>(); }

bool isDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

}  // namespace

// Negative, zero or positive as a sorts before, with or after b. Digit runs are compared in place
// and not converted, so their length is not limited by a number type: "file9" against "file10" has
// runs of 1 and 2 digits, and "file9" comes first.
int naturalCompare(QStringView a, QStringView b) {
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            // Runs of digits compare as numbers: without leading zeros the
            // longer run is the larger number, else the first digit that differs.
            qsizetype si = i, sj = j;
            while (si < a.size() && a[si] == QLatin1Char('0')) ++si;
            while (sj < b.size() && b[sj] == QLatin1Char('0')) ++sj;
            qsizetype ei = si, ej = sj;
            while (ei < a.size() && isDigit(a[ei])) ++ei;
            while (ej < b.size() && isDigit(b[ej])) ++ej;
            if (ei - si != ej - sj) return ei - si < ej - sj ? -1 : 1;
            for (qsizetype k = 0; k < ei - si; ++k)
                if (a[si + k] != b[sj + k]) return a[si + k] < b[sj + k] ? -1 : 1;
            // Equal numbers: fewer leading zeros first ("7" before "007").
            if (si - i != sj - j) return si - i < sj - j ? -1 : 1;
            i = ei;
            j = ej;
            continue;
        }
        char16_t ca = a[i].unicode(), cb = b[j].unicode();
        if (ca < 0x80 && cb < 0x80) {
            // Most names are ASCII: their letters fold by one bit.
            if (ca >= u'A' && ca <= u'Z') ca |= 0x20;
            if (cb >= u'A' && cb <= u'Z') cb |= 0x20;
        } else {
            ca = a[i].toCaseFolded().unicode();
            cb = b[j].toCaseFolded().unicode();
        }
        if (ca != cb) return ca < cb ? -1 : 1;
        ++i;
        ++j;
    }
    // The text that ran out matches the start of the other and sorts first: "ab" before "ABC".
    if (i < a.size() || j < b.size()) return i < a.size() ? 1 : -1;
    // Equal but for case: a fixed order all the same.
    return a.compare(b, Qt::CaseSensitive);
}

namespace {

}  // namespace

// --- WidgetItem -------------------------------------------------------------

WidgetItem::WidgetItem(QTreeWidget* tree, QStringList fields, int type)
    : QTreeWidgetItem(tree, type), fields_(std::move(fields)), shown_(static_cast<std::size_t>(fields_.size())) {}

WidgetItem::WidgetItem(QTreeWidgetItem* parent, QStringList fields, int type)
    : QTreeWidgetItem(parent, type), fields_(std::move(fields)), shown_(static_cast<std::size_t>(fields_.size())) {}

QVariant WidgetItem::value(const QString& field) const { return own_.value(field); }

void WidgetItem::setValue(const QString& field, const QVariant& value) {
    own_.insert(field, value);
    updateField(field);
}

// Copies a field's value into shown_, from which the cell is drawn and sorted. A field without a
// column is ignored, and an invalid value leaves the cell as it was.
void WidgetItem::updateField(const QString& field) {
    const int column = fieldColumn(field);
    if (column < 0) return;
    const QVariant v = value(field);
    if (!v.isValid()) return;
    shown_[static_cast<std::size_t>(column)] = v;
    // The cell's text is made from the value when asked for (data()); a tree
    // showing the item redraws as many of its cells as the item has columns
    // of its own. Cells made on demand store nothing, so the first change
    // in a tree marks the last field's column, which gives the item all of
    // them: every cell of a changed row shows its new value at once.
    if (treeWidget() && columnCount() < fields_.size())
        QTreeWidgetItem::setData(static_cast<int>(fields_.size()) - 1, kSpanRole, true);
    emitDataChanged();
}

void WidgetItem::updateFields() {
    for (const auto& field : fields_) updateField(field);
}

QVariant WidgetItem::data(int column, int role) const {
    // Cells are made when asked for, not stored in every item, so that a long
    // list is built without formatting a cell: a field's cell shows its value
    // as format() writes it (the first column's tooltip too), and a cell
    // without an alignment of its own aligns like the header.
    if (role == Qt::DisplayRole || role == Qt::EditRole || (role == Qt::ToolTipRole && column == 0))
        if (column >= 0 && static_cast<std::size_t>(column) < shown_.size())
            if (const QVariant& shown = shown_[static_cast<std::size_t>(column)]; shown.isValid()) return format(shown);
    QVariant value = QTreeWidgetItem::data(column, role);
    if (role == Qt::TextAlignmentRole && !value.isValid())
        if (const QTreeWidget* tree = treeWidget()) return tree->headerItem()->data(column, role);
    return value;
}

void WidgetItem::setData(int column, int role, const QVariant& value) {
    QTreeWidgetItem::setData(column, role, value);
    // An edit in the view arrives with EditRole and is passed on to the field. updateField() calls
    // the base's setData(), so it does not come back here.
    if (role == Qt::EditRole && column >= 0 && column < fields_.size()) {
        setValue(fields_[column], value);
        // The new value can move the row in a sorted tree, so the scroll comes after it is set.
        if (auto* tree = treeWidget()) tree->scrollToItem(this);
    }
}

// Compares the values in shown_, so that numbers sort by size and not by their text. A foreign
// item or a tree without a sort column falls back to Qt's comparison.
bool WidgetItem::operator<(const QTreeWidgetItem& other) const {
    const auto* tree = treeWidget();
    const int column = tree ? tree->sortColumn() : 0;
    const auto* item = dynamic_cast<const WidgetItem*>(&other);
    if (!item || column < 0) return QTreeWidgetItem::operator<(other);
    const std::size_t c = static_cast<std::size_t>(column);
    static const QVariant none;  // a temporary here would copy both values on every comparison
    const QVariant& a = c < shown_.size() ? shown_[c] : none;
    const QVariant& b = c < item->shown_.size() ? item->shown_[c] : none;
    const auto ta = a.metaType().id(), tb = b.metaType().id();
    if (ta == QMetaType::QString && tb == QMetaType::QString)  // compared in place, not copied
        return naturalCompare(*static_cast<const QString*>(a.constData()), *static_cast<const QString*>(b.constData())) < 0;
    if (isSet(a) && isSet(b)) return a.value<ItemSet>().size() < b.value<ItemSet>().size();
    if ((isWhole(a) || isFraction(a)) && (isWhole(b) || isFraction(b))) {
        // Two whole numbers stay integers, since a double loses exactness above 2^53; 3 against
        // 2.5 goes through double.
        if (isWhole(a) && isWhole(b)) return a.toLongLong() < b.toLongLong();
        return a.toDouble() < b.toDouble();
    }
    // Mixed or missing values: items without a value first, then by text.
    if (!a.isValid() || !b.isValid()) return !a.isValid() && b.isValid();
    return naturalCompare(text(column), other.text(column)) < 0;
}

// Fractions are shown as percentages: 0.1234 gives "12.34%" and 1.0 gives "100.00%". The whole
// number 12345 gives "12,345", and a set gives its size.
QString WidgetItem::format(const QVariant& value) {
    if (isWhole(value)) return grouped(value.toLongLong());
    if (isFraction(value)) return QString::number(value.toDouble() * 100.0, 'f', 2) + QLatin1Char('%');
    if (isSet(value)) return QString::number(value.value<ItemSet>().size());
    return value.toString();
}

// --- ModelItem --------------------------------------------------------------

ModelItem::ModelItem(QTreeWidget* tree, std::shared_ptr<ItemObject> object, QStringList fields)
    : WidgetItem(tree, std::move(fields), Type), object_(std::move(object)) {
    // object_ is set after the WidgetItem part is built, so the first reading of the fields has to
    // wait until here.
    updateFields();
}

ModelItem::ModelItem(QTreeWidgetItem* parent, std::shared_ptr<ItemObject> object, QStringList fields)
    : WidgetItem(parent, std::move(fields), Type), object_(std::move(object)) {
    updateFields();
}

// Takes this item's true tags out of the counters. Items removed by TreeWidget::clear() have no
// tree any more, so they leave the counters of the refilled tree alone.
ModelItem::~ModelItem() {
    if (auto* t = tree())
        for (auto it = tags_.cbegin(); it != tags_.cend(); ++it)
            if (it.value()) t->tag_update(it.key(), false);
}

// Null when the item is in no tree or in one that is not a TreeWidget; the tag methods then skip
// the counters.
TreeWidget* ModelItem::tree() const { return qobject_cast<TreeWidget*>(treeWidget()); }

QVariant ModelItem::value(const QString& field) const {
    if (object_ && object_->has(field)) return object_->get(field);
    return WidgetItem::value(field);
}

// The object is written first, because the base call ends with refreshing the cell from the
// field's value.
void ModelItem::setValue(const QString& field, const QVariant& value) {
    if (object_ && object_->has(field)) object_->set(field, value);
    WidgetItem::setValue(field, value);
}

void ModelItem::tag_new(const QString& tag) {
    // A tag started again while true leaves the count as well.
    if (tags_.value(tag, false))
        if (auto* t = tree()) t->tag_update(tag, false);
    tags_.insert(tag, false);
}

void ModelItem::tag_set(const QString& tag, bool value) {
    // A tag never set counts as false, so that the counters always equal the
    // number of items whose tag is true.
    if (tags_.value(tag, false) == value) {
        // No change of value means no change of count, so setting true twice counts the item once.
        // The insert records a tag first set to false.
        tags_.insert(tag, value);
        return;
    }
    if (auto* t = tree()) t->tag_update(tag, value);
    tags_.insert(tag, value);
}

// --- HeaderView -------------------------------------------------------------

HeaderView::HeaderView(Qt::Orientation orientation, QWidget* parent) : QHeaderView(orientation, parent) {}

// Draws the whole section without calling the base: background and edges, then the title, then the
// sort arrow over them.
void HeaderView::paintSection(QPainter* painter, const QRect& r, int logicalIndex) const {
    if (!r.isValid()) return;
    painter->save();
    const QPalette& pal = palette();
    const QPointF c = QRectF(r).center();
    QLinearGradient gradient(QPointF(c.x(), c.y() - 2.0 * r.height()), QPointF(c.x(), c.y() + r.height()));
    gradient.setColorAt(0, pal.color(QPalette::Light));
    gradient.setColorAt(1, pal.color(QPalette::Window));
    painter->fillRect(r, gradient);
    painter->setPen(pal.color(QPalette::Midlight));
    painter->drawLine(r.topRight(), r.bottomRight());
    painter->setPen(pal.color(QPalette::Mid));
    painter->drawLine(r.bottomLeft(), r.bottomRight());

    const QVariant alignValue = model() ? model()->headerData(logicalIndex, orientation(), Qt::TextAlignmentRole) : QVariant();
    const Qt::Alignment align =
        alignValue.isValid() ? Qt::Alignment(alignValue.toInt()) : Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter);
    const bool right = align & Qt::AlignRight;
    // The side with the arrow gets 20 pixels and the other 8; right-aligned titles have the arrow
    // on the left.
    const QRect textRect = right ? r.adjusted(20, 0, -8, 0) : r.adjusted(8, 0, -20, 0);
    const QString text = model() ? model()->headerData(logicalIndex, orientation(), Qt::DisplayRole).toString() : QString();
    painter->setPen(pal.color(QPalette::Text));
    painter->setFont(font());
    painter->drawText(textRect, static_cast<int>(align), fontMetrics().elidedText(text, Qt::ElideRight, textRect.width()));

    if (isSortIndicatorShown() && sortIndicatorSection() == logicalIndex) {
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setBrush(Qt::NoBrush);
        painter->setPen(QPen(pal.color(QPalette::Dark), 1.4));
        // QRect::right() is left + width - 1, so the 1 is added back: a section 100 wide at 0 puts
        // the arrow at 10 or 90.
        const double x = right ? r.left() + 10 : r.right() + 1 - 10;
        const double y = c.y();
        // Qt shows an ascending order with the SortDown indicator.
        const double flip = sortIndicatorOrder() == Qt::AscendingOrder ? -1.0 : 1.0;
        // y grows downwards. Ascending has flip -1, which puts the middle point at y - 3 and the
        // ends at y + 1, an upward peak.
        const QPointF points[] = {{x - 4, y - 1 * flip}, {x, y + 3 * flip}, {x + 4, y - 1 * flip}};
        painter->drawPolyline(points, 3);
    }
    painter->restore();
}

QSize HeaderView::sectionSizeFromContents(int logicalIndex) const {
    QSize size = QHeaderView::sectionSizeFromContents(logicalIndex);
    const QString text = model() ? model()->headerData(logicalIndex, orientation(), Qt::DisplayRole).toString() : QString();
    // paintSection() takes 8 + 20 = 28 pixels for margins, so 30 leaves the title room to be drawn
    // without an ellipsis.
    size.setWidth(fontMetrics().horizontalAdvance(text) + 30);
    return size;
}

// --- TreeWidget -------------------------------------------------------------

TreeWidget::TreeWidget(QWidget* parent) : QTreeWidget(parent), header_(new HeaderView(Qt::Horizontal, this)) {
    setHeader(header_);
    setUniformRowHeights(true);
    header_->setSectionsMovable(true);
    header_->setStretchLastSection(false);
    header_->setCascadingSectionResizes(false);
    header_->setMinimumSectionSize(20);
    // The call for all sections comes first, because it would overwrite the stretch mode of column
    // 0.
    header_->setSectionResizeMode(QHeaderView::Fixed);
    header_->setSectionResizeMode(0, QHeaderView::Stretch);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setAllColumnsShowFocus(true);
    setAlternatingRowColors(true);
    setSortingEnabled(true);
    reaper_.setInterval(0);
    connect(&reaper_, &QTimer::timeout, this, [this] {
        // Deletes from the end so that resize() drops exactly the pointers just deleted: 2500
        // items go as 1000, 1000 and 500, and the timer stops. An item's children go with it and
        // are not counted.
        const qsizetype n = std::min<qsizetype>(dying_.size(), 1000);
        for (qsizetype i = 0; i < n; ++i) delete dying_[dying_.size() - 1 - i];
        dying_.resize(dying_.size() - n);
        if (dying_.isEmpty()) reaper_.stop();
    });
    // A style sheet writes the :: of a namespace as --, hence seqloom--TreeWidget.
    setStyleSheet(QStringLiteral("TreeWidget, seqloom--TreeWidget { border: 1px solid palette(mid); }"
                                 "QHeaderView::section { padding: 2px; }"
                                 "QTreeView::item { border: 0px; padding: 2px 6px; }"
                                 "QTreeView::item:selected { background: palette(highlight); color: palette(light); }"));
}

// With 4 columns and left_align 1, column 0 is aligned left and columns 1 to 3 right. The sorting
// returns to column 0.
void TreeWidget::setColumnCount(int columns, int left_align) {
    QTreeWidget::setColumnCount(columns);
    for (int column = 0; column < columns; ++column)
        headerItem()->setTextAlignment(
            column, column < left_align ? Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter) : Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
    header_->setSectionResizeMode(QHeaderView::Fixed);
    if (columns > 0) header_->setSectionResizeMode(0, QHeaderView::Stretch);
    sortByColumn(0, Qt::AscendingOrder);
}

// Gives the first child, else the next sibling, else the next sibling of the nearest ancestor that
// has one. After the last item it wraps to the first instead of returning null, so a caller has to
// find its own end.
QTreeWidgetItem* TreeWidget::get_next_item(QTreeWidgetItem* item) const {
    if (!item) throw ValueError("Invalid item type.");
    if (item->treeWidget() != this) throw ValueError("Item does not belong to tree.");
    if (item->childCount() > 0) return item->child(0);
    for (QTreeWidgetItem* at = item; at; at = at->parent()) {
        QTreeWidgetItem* parent = at->parent();
        // The model's index remembers the row, where indexOfChild would search.
        const int row = indexFromItem(at).row();
        const int count = parent ? parent->childCount() : topLevelItemCount();
        if (row + 1 < count) return parent ? parent->child(row + 1) : topLevelItem(row + 1);
    }
    return topLevelItem(0);
}

// The successor is fetched before the item is handed out, so the caller must not delete that
// successor while the walk goes on.
QTreeWidgetItem* TreeWidget::Walk::next() {
    if (done_) return nullptr;
    QTreeWidgetItem* out = current_;
    current_ = tree_->get_next_item(out);
    // A whole walk ends when the successor is the start again; a range ends once end itself has
    // been returned.
    done_ = whole_ ? current_ == end_ : out == end_;
    return out;
}

TreeWidget::Walk TreeWidget::iterate(QTreeWidgetItem* start, QTreeWidgetItem* end) const {
    Walk walk;
    walk.tree_ = this;
    if (!start) start = topLevelItem(0);
    if (!start) return walk;
    // Leaving out end, or passing start for it, walks the whole tree once round. An end that lies
    // before start is reached by wrapping past the last item.
    if (!end) end = start;
    if (start->treeWidget() != this || end->treeWidget() != this) throw ValueError("Item does not belong to tree.");
    walk.current_ = start;
    walk.end_ = end;
    walk.whole_ = start == end;
    walk.done_ = false;
    return walk;
}

void TreeWidget::resizeColumnToContents(int column) {
    if (column < 0 || column >= columnCount()) return;
    int width = sizeHintForColumn(column);
    if (!header_->isHidden()) width = std::max(width, header_->sectionSizeHint(column));
    header_->resizeSection(column, width);
}

void TreeWidget::resizeColumnsToContents() {
    // Column 0 is left out because it stretches over the remaining width.
    for (int column = 1; column < columnCount(); ++column) resizeColumnToContents(column);
}

void TreeWidget::addItems(const QList<QTreeWidgetItem*>& items) {
    const bool sorting = isSortingEnabled();
    setSortingEnabled(false);
    addTopLevelItems(items);
    if (sorting) {
        setSortingEnabled(true);  // sorts once, by the header's indicator
    }
}

void TreeWidget::tag_update(const QString& tag, bool up) { tags_[tag] += up ? 1 : -1; }

void TreeWidget::tag_reset(const std::optional<QString>& tag) {
    if (tag)
        tags_[*tag] = 0;
    else
        tags_.clear();
}

// The items leave the tree at once and are deleted later, so clearing a long list does not block
// the window. The += keeps items of an earlier clear() that are still waiting.
void TreeWidget::clear() {
    dying_ += invisibleRootItem()->takeChildren();
    tags_.clear();
    if (!dying_.isEmpty()) reaper_.start();
}

// Items still waiting belong to no tree, so Qt would not delete them.
TreeWidget::~TreeWidget() { qDeleteAll(dying_); }

void TreeWidget::showEvent(QShowEvent* event) {
    QTreeWidget::showEvent(event);
    if (QTreeWidgetItem* first = topLevelItem(0)) {
        setCurrentItem(first);
        scrollToItem(first);
    }
}

}  // namespace seqloom
