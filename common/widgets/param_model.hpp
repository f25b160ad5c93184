#pragma once
// An item model over a parameter tree: one row per field or group, eight
// columns of their attributes. Edits of a field's value go through the field,
// so its own checks decide; the text of a refused edit is kept in setDataError.

#include <memory>
#include <optional>

#include <QAbstractItemModel>
#include <QMetaType>
#include <QStringList>

#include "core/field.hpp"

Q_DECLARE_METATYPE(seqloom::Value)

namespace seqloom::params {

class Model : public QAbstractItemModel {
    Q_OBJECT

public:
    // The data of an index in this role is the ParamNode* of the row.
    static constexpr int DataRole = Qt::UserRole;
    enum Column { Key, Label, ValueColumn, Doc, List, Range, Type, Default, ColumnCount };

    explicit Model(std::shared_ptr<Group> root, QObject* parent = nullptr);

    const std::shared_ptr<Group>& root() const { return root_; }
    static ParamNode* node(const QModelIndex& index);

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant& value,
                       int role = Qt::EditRole) override;
    // Converts `value` (a Value, a bool, a number or a text) to the field's
    // type and assigns it; false with setDataError set when refused.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    // The text of the error of the last refused edit.
    const QString& setDataError() const { return setDataError_; }

    // Column 0 of a node of the tree; invalid for the root or a stranger.
    QModelIndex paramIndex(const ParamNode* node) const;
    // Every field below `index` (the whole tree by default) back to its default.
    void resetParams(const QModelIndex& index = {});

private:
    const Group* groupOf(const QModelIndex& parent) const;
    void resetGroup(const Group& group, const QModelIndex& groupIndex);

    std::shared_ptr<Group> root_;
    QStringList headers_;
    QString setDataError_;
};

// The field's value converted from an edited value; ValueError or TypeError
// when it does not convert.
Value convert(const Field& field, const QVariant& value);

// The text a form shows for a value.
QString valueText(const Value& value);

}  // namespace seqloom::params
