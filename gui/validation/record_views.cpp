/*
 * Turns the data of a record into a widget that displays it. recordView finds the concrete type of
 * the data, builds the matching model and sets it on a table or tree view, which is also the
 * model's parent and so deletes it. Tables and pairs are served from the model's own rows, while
 * groups and outliers are first converted to nodes for the shared two-level tree model. Both views
 * do their sizing or expanding inside setModel, so a model has to be filled before it is set.
 */
#include "gui/validation/record_views.hpp"

#include <QHeaderView>

namespace seqloom {

namespace {
QString qs(const std::string& s) { return QString::fromStdString(s); }
}  // namespace

// Formats by the type the value holds: the double 3.14159 becomes 3.14, the integer 7 stays 7 and
// text is passed through. A value of none of these types gives an empty string.
QString reportCellText(const ReportValue& value) {
    if (const auto* d = std::get_if<double>(&value)) return QString::number(*d, 'f', 2);
    if (const auto* i = std::get_if<std::int64_t>(&value)) return QString::number(*i);
    if (const auto* s = std::get_if<std::string>(&value)) return qs(*s);
    return {};
}

// --- tables -------------------------------------------------------------------

DataFrameModel::DataFrameModel(ReportTable table, QObject* parent)
    : QAbstractTableModel(parent), table_(std::move(table)) {}

// A table has no nested rows, so a valid parent, which is a cell, has no children. The same test
// serves the other table counts here.
int DataFrameModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(table_.rows.size());
}

int DataFrameModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(table_.columns.size());
}

QVariant DataFrameModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid()) return {};
    // The row is not checked here; indexes made by this model's index() lie within rowCount.
    const auto& row = table_.rows[static_cast<std::size_t>(index.row())];
    const auto column = static_cast<std::size_t>(index.column());
    // A row may hold fewer values than there are columns; its missing cells stay blank.
    return column < row.values.size() ? QVariant(reportCellText(row.values[column])) : QVariant();
}

QVariant DataFrameModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole || section < 0) return {};
    const auto s = static_cast<std::size_t>(section);
    if (orientation == Qt::Horizontal) return s < table_.columns.size() ? QVariant(qs(table_.columns[s])) : QVariant();
    // The vertical header shows each row's key, so keys take no column of their own.
    return s < table_.rows.size() ? QVariant(qs(table_.rows[s].key)) : QVariant();
}

QVariant SeriesModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Drops the column captions only; the row keys still come from the base class.
    if (orientation == Qt::Horizontal) return {};
    return DataFrameModel::headerData(section, orientation, role);
}

ForeignPairsModel::ForeignPairsModel(RecordForeign::Pairs pairs, QObject* parent)
    : QAbstractTableModel(parent), pairs_(std::move(pairs)) {}

int ForeignPairsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(pairs_.size());
}

int ForeignPairsModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 2; }

QVariant ForeignPairsModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid()) return {};
    const auto& pair = pairs_[static_cast<std::size_t>(index.row())];
    return qs(index.column() == 0 ? pair.first : pair.second);
}

QVariant ForeignPairsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return {};
    // Sections count from 0 and captions from 1, so the two columns read Sample 1 and Sample 2.
    if (orientation == Qt::Horizontal) return QStringLiteral("Sample %1").arg(section + 1);
    return QString::number(section + 1);
}

// --- trees --------------------------------------------------------------------

// Top-level indexes carry no pointer; a child's internal id is its parent's row + 1.
TwoLevelModel::TwoLevelModel(QList<Node> nodes, QObject* parent) : QAbstractItemModel(parent), nodes_(std::move(nodes)) {}

QModelIndex TwoLevelModel::index(int row, int column, const QModelIndex& parent) const {
    if (column != 0 || row < 0) return {};
    if (!parent.isValid()) return row < nodes_.size() ? createIndex(row, 0, quintptr(0)) : QModelIndex();
    // A parent with a nonzero id is itself a child, so the tree ends at the second level.
    if (parent.internalId() != 0) return {};
    // The + 1 keeps the children of row 0 apart from top-level items, whose id is 0. The third
    // child of the first node, for example, has row 2 and id 1.
    return row < nodes_[parent.row()].children.size() ? createIndex(row, 0, quintptr(parent.row() + 1)) : QModelIndex();
}

QModelIndex TwoLevelModel::parent(const QModelIndex& index) const {
    if (!index.isValid() || index.internalId() == 0) return {};
    // Undoes the + 1 of index(): a child with id 4 belongs to top-level row 3. The two methods
    // must change together, or views will attach children to the wrong parent.
    return createIndex(static_cast<int>(index.internalId() - 1), 0, quintptr(0));
}

int TwoLevelModel::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid()) return static_cast<int>(nodes_.size());
    // Children are leaves, and by Qt's convention only column 0 has rows beneath it.
    if (parent.internalId() != 0 || parent.column() != 0) return 0;
    return static_cast<int>(nodes_[parent.row()].children.size());
}

int TwoLevelModel::columnCount(const QModelIndex&) const { return 1; }

QVariant TwoLevelModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid()) return {};
    if (index.internalId() == 0) return nodes_[index.row()].text;
    // The id picks the node and the row picks the text within it: id 1, row 2 is the third child
    // of the first node.
    return nodes_[static_cast<int>(index.internalId() - 1)].children[index.row()];
}

namespace {

// Names come from the position, so the first group is Group 1 and a reordered list gets new
// numbers. An empty group still gets its node.
QList<TwoLevelModel::Node> groupNodes(const RecordDisjoint::Groups& groups) {
    QList<TwoLevelModel::Node> nodes;
    for (std::size_t n = 0; n < groups.size(); ++n) {
        TwoLevelModel::Node node{QStringLiteral("Group %1").arg(n + 1), {}};
        for (const auto& sample : groups[n]) node.children << qs(sample);
        nodes << node;
    }
    return nodes;
}

// An entry holds either sample names, which become one child each, or an error text, which becomes
// the only child. The std::get relies on there being no third alternative, as it would throw on
// one.
QList<TwoLevelModel::Node> outlierNodes(const OutlierMap& outliers) {
    QList<TwoLevelModel::Node> nodes;
    for (const auto& [marker, entry] : outliers) {
        TwoLevelModel::Node node{qs(marker), {}};
        if (const auto* samples = std::get_if<std::vector<std::string>>(&entry)) {
            for (const auto& sample : *samples) node.children << qs(sample);
        } else if (const auto& error = std::get<std::string>(entry); !error.empty()) {
            node.children << qs(error);
        }
        // Leaves out markers with neither samples nor an error text, so each marker shown has
        // something beneath it.
        if (!node.children.isEmpty()) nodes << node;
    }
    return nodes;
}

}  // namespace

DisjointGroupsModel::DisjointGroupsModel(const RecordDisjoint::Groups& groups, QObject* parent)
    : TwoLevelModel(groupNodes(groups), parent) {}

OutliersModel::OutliersModel(const OutlierMap& outliers, QObject* parent) : TwoLevelModel(outlierNodes(outliers), parent) {}

// --- views --------------------------------------------------------------------

TableView::TableView(QWidget* parent) : QTableView(parent) {
    // Makes the size hint follow the contents of the model, so the dialog opens at a size suited
    // to the data.
    setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setStyleSheet(QStringLiteral("QHeaderView::section { padding: 2px 5px 2px 5px; }"));
}

void TableView::setModel(QAbstractItemModel* model) {
    QTableView::setModel(model);
    // Widths can be measured only once the model is set. The loop then adds 10 pixels to each
    // column, and its condition also lets a null model through.
    resizeColumnsToContents();
    for (int column = 0; model && column < model->columnCount(); ++column)
        setColumnWidth(column, columnWidth(column) + 10);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 8);
    // Rows keep one height, a text line plus 8 pixels, and cannot be dragged to another.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
}

TreeView::TreeView(QWidget* parent) : QTreeView(parent) {
    setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHeaderHidden(true);
}

void TreeView::setModel(QAbstractItemModel* model) {
    QTreeView::setModel(model);
    // Expands the items present at this moment, which is why the model must already hold its
    // nodes.
    expandAll();
}

// The first matching type wins, so a type derived from another one tested here would have to come
// before it.
QWidget* recordView(const RecordData& data, QWidget* parent) {
    if (const auto* total = dynamic_cast<const RecordTotal*>(&data)) {
        auto* view = new TableView(parent);
        // setModel does not take ownership, so the view is passed as the model's parent.
        view->setModel(new SeriesModel(total->data(), view));
        // SeriesModel gives no column captions, so the header would be an empty strip.
        view->horizontalHeader()->hide();
        return view;
    }
    if (const auto* table = dynamic_cast<const RecordTable*>(&data)) {
        auto* view = new TableView(parent);
        view->setModel(new DataFrameModel(table->data(), view));
        return view;
    }
    if (const auto* foreign = dynamic_cast<const RecordForeign*>(&data)) {
        auto* view = new TableView(parent);
        view->setModel(new ForeignPairsModel(foreign->data(), view));
        return view;
    }
    if (const auto* groups = dynamic_cast<const RecordDisjoint*>(&data)) {
        auto* view = new TreeView(parent);
        view->setModel(new DisjointGroupsModel(groups->data(), view));
        return view;
    }
    if (const auto* outliers = dynamic_cast<const RecordOutliers*>(&data)) {
        auto* view = new TreeView(parent);
        view->setModel(new OutliersModel(outliers->data(), view));
        return view;
    }
    // Data of another kind yields an empty widget, so callers can place the result in a layout
    // without a null check.
    return new QWidget(parent);
}

}  // namespace seqloom
