#pragma once
// The views of the records' data: tables for the summary and padding tables,
// a two-column table for the pairs without overlap, trees for the disjoint
// groups and the outliers, and the item models behind them.

#include <memory>

#include <QAbstractItemModel>
#include <QAbstractTableModel>
#include <QTableView>
#include <QTreeView>

#include "library/diagnostics/records.hpp"

namespace seqloom {

// Report cells as shown: fractional numbers with two decimals, others as text.
QString reportCellText(const ReportValue& value);

// A table with its column names and row keys as headers.
class DataFrameModel : public QAbstractTableModel {
    Q_OBJECT

public:
    explicit DataFrameModel(ReportTable table, QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

protected:
    ReportTable table_;
};

// The one-column totals: names as row headers, no column header shown.
class SeriesModel : public DataFrameModel {
    Q_OBJECT

public:
    using DataFrameModel::DataFrameModel;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
};

class ForeignPairsModel : public QAbstractTableModel {
    Q_OBJECT

public:
    explicit ForeignPairsModel(RecordForeign::Pairs pairs, QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    RecordForeign::Pairs pairs_;
};

// Two levels: a top-level row per entry, its lines beneath.
class TwoLevelModel : public QAbstractItemModel {
    Q_OBJECT

public:
    struct Node {
        QString text;
        QStringList children;
    };
    explicit TwoLevelModel(QList<Node> nodes, QObject* parent = nullptr);
    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    QList<Node> nodes_;
};

// "Group {n}" rows with the group's samples beneath.
class DisjointGroupsModel : public TwoLevelModel {
    Q_OBJECT

public:
    explicit DisjointGroupsModel(const RecordDisjoint::Groups& groups, QObject* parent = nullptr);
};

// A row per marker with outliers or an error, in analysis order; the samples
// or the error text beneath.
class OutliersModel : public TwoLevelModel {
    Q_OBJECT

public:
    explicit OutliersModel(const OutlierMap& outliers, QObject* parent = nullptr);
};

class TableView : public QTableView {
    Q_OBJECT

public:
    explicit TableView(QWidget* parent = nullptr);
    // Columns fit their contents plus 10 px; rows keep a fixed height.
    void setModel(QAbstractItemModel* model) override;
};

class TreeView : public QTreeView {
    Q_OBJECT

public:
    explicit TreeView(QWidget* parent = nullptr);
    // Every node expanded.
    void setModel(QAbstractItemModel* model) override;
};

// A new widget showing `data` in the view of its kind.
QWidget* recordView(const RecordData& data, QWidget* parent = nullptr);

}  // namespace seqloom
