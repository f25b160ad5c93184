/*
 * Presents a tree of groups and fields to Qt views as an item model. An index carries a raw
 * pointer to its node, and the root group is the invalid index, so rows and parents are found by
 * looking into the tree itself. An edit runs through convert and then the field's set_value; what
 * they throw becomes a stored message and a false result, while success is announced with
 * dataChanged. Resets write to the fields directly and announce whole groups. No signals for
 * inserted or removed rows are sent, so the tree must keep its shape while views use it.
 */
#include "common/widgets/param_model.hpp"

#include <cmath>

#include "core/error.hpp"

namespace seqloom::params {

namespace {

// Compares addresses, not keys, and searches from the front, so the cost grows with the size of
// the group; -1 means the node is not a direct child.
int rowOf(const ParamNode* node, const Group& parent) {
    const auto& children = parent.children();
    for (std::size_t i = 0; i < children.size(); ++i)
        if (children[i].get() == node) return static_cast<int>(i);
    return -1;
}

QString listText(const Field& field) {
    QStringList parts;
    for (const auto& choice : field.list()) parts << QString::fromStdString(choice.text);
    return parts.join(QStringLiteral(", "));
}

}  // namespace

QString valueText(const Value& value) { return QString::fromStdString(value.str()); }

Value convert(const Field& field, const QVariant& value) {
    // A ready Value, such as the choice sent by a list editor, passes unchanged and before the
    // type check, so it also reaches a field without a type.
    if (value.metaType() == QMetaType::fromType<Value>()) return value.value<Value>();
    if (!field.type()) throw TypeError("Field '" + field.key() + "' has no type and cannot be edited");
    const ValueType type = *field.type();
    switch (value.metaType().id()) {
    case QMetaType::Bool:
        return Value(value.toBool());
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        // An integer 3 meant for a Float field becomes 3.0 here; for other types it stays an
        // integer, and set_value decides about it.
        if (type == ValueType::Float) return Value(value.toDouble());
        return Value(static_cast<long long>(value.toLongLong()));
    case QMetaType::Double:
        return Value(value.toDouble());
    default:
        break;
    }
    const QString text = value.toString();
    bool ok = false;
    switch (type) {
    case ValueType::Int: {
        // The whole trimmed text must be a number in range: " 12 " gives 12, while "", "-" and
        // "1.5" are refused.
        const qlonglong n = text.trimmed().toLongLong(&ok);
        if (!ok) throw ValueError("'" + text.toStdString() + "' is not a whole number");
        return Value(static_cast<long long>(n));
    }
    case ValueType::Float: {
        const double d = text.trimmed().toDouble(&ok);
        if (!ok || !std::isfinite(d)) throw ValueError("'" + text.toStdString() + "' is not a number");
        return Value(d);
    }
    case ValueType::Text:
        return Value(text.toStdString());
    default:
        // Flags and enumerations by their spellings.
        return value_from_text(field, text.toStdString());
    }
}

Model::Model(std::shared_ptr<Group> root, QObject* parent) : QAbstractItemModel(parent), root_(std::move(root)) {
    // Must stay in the order of the Column enum, which is used to index this list.
    headers_ = {QStringLiteral("key"),  QStringLiteral("label"), QStringLiteral("value"), QStringLiteral("doc"),
                QStringLiteral("list"), QStringLiteral("range"), QStringLiteral("type"),  QStringLiteral("default")};
}

ParamNode* Model::node(const QModelIndex& index) {
    return index.isValid() ? static_cast<ParamNode*>(index.internalPointer()) : nullptr;
}

// Resolves a parent index to the group whose children are its rows. Null, for a field or for a
// column other than 0, means no rows, so the tree branches in its first column.
const Group* Model::groupOf(const QModelIndex& parent) const {
    if (!parent.isValid()) return root_.get();
    if (parent.column() != 0) return nullptr;
    auto* n = node(parent);
    return n && n->is_group() ? static_cast<const Group*>(n) : nullptr;
}

QModelIndex Model::index(int row, int column, const QModelIndex& parent) const {
    const Group* group = groupOf(parent);
    if (!group || row < 0 || column < 0 || column >= ColumnCount ||
        row >= static_cast<int>(group->children().size()))
        return {};
    return createIndex(row, column, group->children()[static_cast<std::size_t>(row)].get());
}

// A direct child of the root gets an invalid parent, since the root is not a row. Otherwise the
// group's own row is searched in its parent: for a field inside a group that is row 2 of the root,
// the result is row 2, column 0, pointing to that group.
QModelIndex Model::parent(const QModelIndex& index) const {
    auto* n = node(index);
    if (!n) return {};
    auto group = n->parent();
    if (!group || group.get() == root_.get()) return {};
    auto grand = group->parent();
    if (!grand) return {};
    const int row = rowOf(group.get(), *grand);
    return row < 0 ? QModelIndex() : createIndex(row, 0, group.get());
}

int Model::rowCount(const QModelIndex& parent) const {
    const Group* group = groupOf(parent);
    return group ? static_cast<int>(group->children().size()) : 0;
}

int Model::columnCount(const QModelIndex&) const { return ColumnCount; }

QVariant Model::data(const QModelIndex& index, int role) const {
    auto* n = node(index);
    if (!n) return {};
    if (role == DataRole) return QVariant::fromValue(n);
    if (role == Qt::ToolTipRole || role == Qt::WhatsThisRole)
        return n->doc() ? QVariant(QString::fromStdString(*n->doc())) : QVariant();
    if (role != Qt::DisplayRole) return {};
    // Stays null for a group, which leaves its value, list, range, type and default cells empty.
    const auto* field = n->is_group() ? nullptr : static_cast<const Field*>(n);
    switch (index.column()) {
    case Key:
        return QString::fromStdString(n->key());
    case Label:
        return QString::fromStdString(n->label());
    case Doc:
        return n->doc() ? QVariant(QString::fromStdString(*n->doc())) : QVariant();
    case ValueColumn:
        return field ? QVariant(valueText(field->value())) : QVariant();
    case List:
        return field ? QVariant(listText(*field)) : QVariant();
    case Range:
        if (!field) return {};
        // A bound that is not set is shown as the text of an empty Value.
        return QStringLiteral("(%1, %2)").arg(valueText(field->lower().value_or(Value())),
                                              valueText(field->upper().value_or(Value())));
    case Type:
        if (!field) return {};
        return field->type() ? QVariant(QString::fromLatin1(type_name(*field->type()).data())) : QVariant();
    case Default:
        return field && field->default_value() ? QVariant(valueText(*field->default_value())) : QVariant();
    default:
        return {};
    }
}

Qt::ItemFlags Model::flags(const QModelIndex& index) const {
    Qt::ItemFlags base = QAbstractItemModel::flags(index);
    auto* n = node(index);
    if (n && !n->is_group() && index.column() == ValueColumn) base |= Qt::ItemIsEditable;
    return base;
}

QVariant Model::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < headers_.size())
        return headers_[section];
    // Vertical headers and sections out of range get Qt's default, the section number counted from
    // 1.
    return QAbstractItemModel::headerData(section, orientation, role);
}

// The role has to be DisplayRole, the one headerData reads.
bool Model::setHeaderData(int section, Qt::Orientation orientation, const QVariant& value, int role) {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= headers_.size())
        return false;
    headers_[section] = value.toString();
    emit headerDataChanged(orientation, section, section);
    return true;
}

// An invalid index or another role is refused without a new message, and success does not clear
// the old one, so setDataError describes the last refused edit, not the last call.
bool Model::setData(const QModelIndex& index, const QVariant& value, int role) {
    auto* n = node(index);
    if (role != Qt::EditRole || !n) return false;
    if (n->is_group()) {
        setDataError_ = QStringLiteral("Group '%1' has no value").arg(QString::fromStdString(n->key()));
        return false;
    }
    auto& field = static_cast<Field&>(*n);
    try {
        // Both the conversion and the field's own check can throw here; in either case no
        // dataChanged is sent.
        field.set_value(convert(field, value));
    } catch (const TypeError& e) {
        setDataError_ = QString::fromUtf8(e.what());
        return false;
    } catch (const ValueError& e) {
        setDataError_ = QString::fromUtf8(e.what());
        return false;
    }
    emit dataChanged(index, index, {Qt::DisplayRole, DataRole});
    return true;
}

// Reverse lookup from a node to its index. The walk up to the root keeps out nodes of another
// tree, whose pointers must not get into this model's indexes.
QModelIndex Model::paramIndex(const ParamNode* target) const {
    if (!target || target == root_.get()) return {};
    auto group = target->parent();
    if (!group) return {};
    const int row = rowOf(target, *group);
    if (row < 0) return {};
    // Only nodes that hang below our root belong to this model.
    for (auto up = group; up; up = up->parent())
        if (up.get() == root_.get()) return createIndex(row, 0, const_cast<ParamNode*>(target));
    return {};
}

// Works depth first: subgroups are reset and announced before the group itself. The fields change
// silently, then one signal covers rows 0 to the last. That range stays under a single parent, as
// FormCore::onModelDataChanged demands. Fields without a default keep their value.
void Model::resetGroup(const Group& group, const QModelIndex& groupIndex) {
    const int rows = static_cast<int>(group.children().size());
    for (int row = 0; row < rows; ++row) {
        auto& child = *group.children()[static_cast<std::size_t>(row)];
        if (child.is_group()) {
            // The child index has to be in column 0, since groupOf finds no children under other
            // columns.
            resetGroup(static_cast<const Group&>(child), index(row, 0, groupIndex));
        } else {
            auto& field = static_cast<Field&>(child);
            if (field.default_value()) field.set_value(*field.default_value());
        }
    }
    if (rows > 0) emit dataChanged(index(0, 0, groupIndex), index(rows - 1, 0, groupIndex), {Qt::DisplayRole, DataRole});
}

// Accepts an index in any column; an invalid one stands for the root and so resets the whole tree.
// A single field is announced even when it has no default and did not change.
void Model::resetParams(const QModelIndex& start) {
    auto* n = start.isValid() ? node(start) : root_.get();
    if (!n) return;
    if (n->is_group()) {
        resetGroup(static_cast<const Group&>(*n), start.isValid() ? start.siblingAtColumn(0) : QModelIndex());
    } else {
        auto& field = static_cast<Field&>(*n);
        if (field.default_value()) field.set_value(*field.default_value());
        const QModelIndex i = start.siblingAtColumn(0);
        emit dataChanged(i, i, {Qt::DisplayRole, DataRole});
    }
}

}  // namespace seqloom::params
