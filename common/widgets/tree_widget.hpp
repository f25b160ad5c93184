#pragma once
// The item trees of the steps: items whose columns show named fields, items
// bound to an object of the run's model with true/false tags, and the tree
// that counts the tags, paints its own header and sorts by field values.

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QHash>
#include <QHeaderView>
#include <QSet>
#include <QStringList>
#include <QTreeWidget>
#include <QTimer>
#include <QVariant>

namespace seqloom {

// A set of things, shown as the number of its members and sorted by size.
using ItemSet = QSet<QString>;

// Texts in the order people count: runs of digits as numbers, letters
// without regard to case ("marker2" before "marker10", "SGC2" before
// "SGC10"). Negative, zero or positive, as QString::compare.
int naturalCompare(QStringView a, QStringView b);

class WidgetItem : public QTreeWidgetItem {
public:
    static constexpr int Type = QTreeWidgetItem::UserType + 1;

    // Column i shows field i. The cells start empty: classes that compute
    // fields call updateFields() when built.
    WidgetItem(QTreeWidget* tree, QStringList fields, int type = Type);
    WidgetItem(QTreeWidgetItem* parent, QStringList fields, int type = Type);

    const QStringList& fields() const { return fields_; }
    int fieldColumn(const QString& field) const { return static_cast<int>(fields_.indexOf(field)); }

    // The field's value; invalid when the item has none.
    virtual QVariant value(const QString& field) const;
    // Writes the value and refreshes its cell.
    virtual void setValue(const QString& field, const QVariant& value);

    // Shows a field's value in its cell; nothing for an unknown field or a
    // field without a value.
    void updateField(const QString& field);
    void updateFields();
    // A field's cell: its value as format() writes it (the first column's
    // tooltip too). A cell without an alignment of its own aligns its text
    // like the tree's header item.
    QVariant data(int column, int role) const override;

    // An edit of a field's cell writes the field and scrolls to the item.
    void setData(int column, int role, const QVariant& value) override;
    // By the values shown in the tree's sort column: texts in natural order
    // (naturalCompare), sets by size, numbers by value.
    bool operator<(const QTreeWidgetItem& other) const override;

    // 1,234 for whole numbers, 12.35% for fractions, the size of sets, else text.
    static QString format(const QVariant& value);

protected:
    QHash<QString, QVariant> own_;

private:
    static constexpr int kSpanRole = Qt::UserRole + 0x5e1;

    QStringList fields_;
    // The value each column shows (and is sorted by), as last written.
    std::vector<QVariant> shown_;
};

// The named values of an object of the run's model that a ModelItem shows.
class ItemObject {
public:
    virtual ~ItemObject() = default;
    virtual bool has(const QString& field) const = 0;
    virtual QVariant get(const QString& field) const = 0;
    virtual void set(const QString& field, const QVariant& value) = 0;
};

class TreeWidget;

class ModelItem : public WidgetItem {
public:
    static constexpr int Type = QTreeWidgetItem::UserType + 2;

    ModelItem(QTreeWidget* tree, std::shared_ptr<ItemObject> object, QStringList fields);
    ModelItem(QTreeWidgetItem* parent, std::shared_ptr<ItemObject> object, QStringList fields);
    // A tagged item that goes lowers its tree's counters.
    ~ModelItem() override;

    const std::shared_ptr<ItemObject>& object() const { return object_; }
    QVariant value(const QString& field) const override;
    void setValue(const QString& field, const QVariant& value) override;

    // The tag starts false; counters are not touched.
    void tag_new(const QString& tag);
    // Counts the change in the tree's counter; a value already held is nothing.
    void tag_set(const QString& tag, bool value);
    bool tag(const QString& tag) const { return tags_.value(tag, false); }

private:
    TreeWidget* tree() const;

    std::shared_ptr<ItemObject> object_;
    QHash<QString, bool> tags_;
};

// The header of the trees: gradient sections and a chevron for the sort order.
class HeaderView : public QHeaderView {
    Q_OBJECT

public:
    explicit HeaderView(Qt::Orientation orientation = Qt::Horizontal, QWidget* parent = nullptr);

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    QSize sectionSizeFromContents(int logicalIndex) const override;
};

class TreeWidget : public QTreeWidget {
    Q_OBJECT

public:
    explicit TreeWidget(QWidget* parent = nullptr);
    ~TreeWidget() override;

    // The first `left_align` header columns align left, the others right;
    // then the tree sorts by column 0, ascending.
    void setColumnCount(int columns, int left_align = 1);

    // The item after `item` in pre-order, wrapping after the last one.
    // ValueError "Invalid item type." / "Item does not belong to tree.".
    QTreeWidgetItem* get_next_item(QTreeWidgetItem* item) const;

    // Items from `start` (default: the first top-level item) up to and including
    // `end` (default: start; then every item comes once), wrapping.
    class Walk {
    public:
        QTreeWidgetItem* next();

    private:
        friend class TreeWidget;
        const TreeWidget* tree_ = nullptr;
        QTreeWidgetItem* current_ = nullptr;
        QTreeWidgetItem* end_ = nullptr;
        bool whole_ = false;  // start == end: stop before coming back to start
        bool done_ = true;
    };
    Walk iterate(QTreeWidgetItem* start = nullptr, QTreeWidgetItem* end = nullptr) const;

    // Content width, or the header's own hint when larger; out of range: nothing.
    void resizeColumnToContents(int column);
    // Every column but the first, which stretches.
    void resizeColumnsToContents();

    // Adds many top-level items at once: alignment copied, one sort at the end.
    // Items built without a tree and added here cost a fraction of items built
    // in the tree, which is told of every cell written.
    void addItems(const QList<QTreeWidgetItem*>& items);

    void tag_update(const QString& tag, bool up);
    int tag_get(const QString& tag) const { return tags_.value(tag, 0); }
    void tag_reset(const std::optional<QString>& tag = std::nullopt);
    // The items leave the tree at once; deleting them, which costs about as
    // much as making them, is spread over the next turns of the event loop so
    // that a refill stays one short turn.
    void clear();

    HeaderView* headerView() const { return header_; }

signals:
    // Item classes emit it after they change tags.
    void signalTagUpdate();

protected:
    void showEvent(QShowEvent* event) override;

private:
    HeaderView* header_;
    QHash<QString, int> tags_;
    // Items cleared away, deleted a batch at a time on later turns of the event loop.
    QList<QTreeWidgetItem*> dying_;
    QTimer reaper_;
};

}  // namespace seqloom
