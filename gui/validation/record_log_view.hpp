#pragma once
// The record log on the last page: a column of clickable record titles, each
// behind the glyph of its kind, as tall as its rows and without scroll bars.

#include <QAbstractListModel>
#include <QListView>
#include <QStyledItemDelegate>

#include "gui/validation/summary_report_view.hpp"
#include "library/diagnostics/records.hpp"

namespace seqloom {

// Row i is the i-th record of the log's sorted list.
class RecordLogModel : public QAbstractListModel {
    Q_OBJECT

public:
    explicit RecordLogModel(const RecordLog& log, QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    std::vector<Record> records_;
};

class RecordLogView;

// Paints glyph and title, underlines the title under the mouse, turns the
// cursor into a pointing hand over a title and reports clicks on it. It
// watches the view's mouse events without consuming them.
class RecordLogDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    explicit RecordLogDelegate(RecordLogView* view);
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    // The row whose title is under the mouse, or -1.
    int hoveredRow() const { return hovered_; }

private:
    int titleAt(const QPoint& pos) const;

    RecordLogView* view_;
    int hovered_ = -1;
};

class RecordLogView : public QListView {
    Q_OBJECT

public:
    explicit RecordLogView(QWidget* parent = nullptr);

    void setLog(const RecordLog& log);
    QSize sizeHint() const override;
    RecordLogDelegate* delegate() const { return delegate_; }

signals:
    void link_clicked(const seqloom::Record& record);

private:
    RecordLogDelegate* delegate_;
};

}  // namespace seqloom
