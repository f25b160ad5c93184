/*
 * Lists the records of a log as clickable titles. setLog puts a sorted snapshot of the log into a
 * new model, and the delegate reads each Record back through Qt::UserRole to measure and paint it.
 * The delegate also filters the viewport's events: titleAt turns a mouse position into a row,
 * hovered_ keeps that row for paint to underline, and a left-button release on a title makes the
 * view emit link_clicked with the record.
 */
#include "gui/validation/record_log_view.hpp"

#include <QMouseEvent>
#include <QPainter>

namespace seqloom {

namespace {
// The glyph gets the 16 pixels between these two offsets, and the title starts at the second.
constexpr int kGlyphX = 8;
constexpr int kTitleX = 24;

QString titleOf(const QModelIndex& index) {
    return QString::fromStdString(index.data(Qt::UserRole).value<Record>().title);
}
}  // namespace

// The model holds its own records, so later changes to the log show only after another setLog.
RecordLogModel::RecordLogModel(const RecordLog& log, QObject* parent)
    : QAbstractListModel(parent), records_(log.sorted()) {}

int RecordLogModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(records_.size());
}

QVariant RecordLogModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.column() != 0 || index.row() < 0 || index.row() >= rowCount()) return {};
    const Record& record = records_[static_cast<std::size_t>(index.row())];
    if (role == Qt::DisplayRole) return QString::fromStdString(record.text());
    if (role == Qt::UserRole) return QVariant::fromValue(record);
    return {};
}

RecordLogDelegate::RecordLogDelegate(RecordLogView* view) : QStyledItemDelegate(view), view_(view) {
    // An item view receives mouse events on its viewport, so the filter goes there. The view is
    // still running its initialiser list here, and only its QListView part may be used.
    view->viewport()->installEventFilter(this);
}

QSize RecordLogDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const QFontMetrics fm(option.font);
    // The 28 covers the title offset of 24 and 4 pixels on the right: a title 100 pixels wide asks
    // for 128.
    return {fm.horizontalAdvance(titleOf(index)) + 28, fm.lineSpacing() + 12};
}

void RecordLogDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const Record record = index.data(Qt::UserRole).value<Record>();
    painter->save();
    QFont font = option.font;
    painter->setFont(font);
    painter->setPen(option.palette.color(QPalette::Text));
    const QRect r = option.rect;
    painter->drawText(QRect(r.left() + kGlyphX, r.top(), kTitleX - kGlyphX, r.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      QString::fromUtf8(glyph(record.type).data(), static_cast<qsizetype>(glyph(record.type).size())));
    // Set after the glyph is drawn, so the line runs under the title alone. With no hover,
    // hovered_ is -1 and matches no row.
    font.setUnderline(index.row() == hovered_);
    painter->setFont(font);
    painter->drawText(QRect(r.left() + kTitleX, r.top(), r.width() - kTitleX, r.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      QString::fromStdString(record.title));
    painter->restore();
}

int RecordLogDelegate::titleAt(const QPoint& pos) const {
    const QModelIndex index = view_->indexAt(pos);
    if (!index.isValid()) return -1;
    QStyleOptionViewItem option;
    option.initFrom(view_);
    const int width = sizeHint(option, index).width();
    // Narrows the hit from the row to its title. For a title 100 pixels wide, x from 24 to 128
    // counts, while the glyph on the left does not.
    if (pos.x() >= kTitleX && pos.x() <= width && pos.y() <= view_->sizeHint().height()) return index.row();
    return -1;
}

bool RecordLogDelegate::eventFilter(QObject* watched, QEvent* event) {
    if (watched != view_->viewport()) return QStyledItemDelegate::eventFilter(watched, event);
    if (event->type() == QEvent::MouseMove) {
        const int row = titleAt(static_cast<QMouseEvent*>(event)->position().toPoint());
        if (row != hovered_) {
            hovered_ = row;
            if (row >= 0)
                view_->setCursor(Qt::PointingHandCursor);
            else
                view_->unsetCursor();
            // Repaints all rows, since the row left behind must lose its underline as well.
            view_->viewport()->update();
        }
    } else if (event->type() == QEvent::Leave && hovered_ >= 0) {
        hovered_ = -1;
        view_->unsetCursor();
        view_->viewport()->update();
    } else if (event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            // Worked out afresh from the release position instead of trusting hovered_.
            const int row = titleAt(mouse->position().toPoint());
            if (row >= 0) emit view_->link_clicked(view_->model()->index(row, 0).data(Qt::UserRole).value<Record>());
        }
    }
    return false;
}

RecordLogView::RecordLogView(QWidget* parent) : QListView(parent), delegate_(new RecordLogDelegate(this)) {
    // Without tracking, move events arrive only while a button is held down, and hovering would go
    // unnoticed.
    setMouseTracking(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    // sizeHint adds up bare row heights, so spacing would push the last rows out of view with no
    // scroll bar to reach them.
    setSpacing(0);
    setStyleSheet(QStringLiteral("QListView { background: transparent; border: none; outline: none; padding: 0px; }"));
    setItemDelegate(delegate_);
}

void RecordLogView::setLog(const RecordLog& log) {
    QAbstractItemModel* old = model();
    setModel(new RecordLogModel(log, this));
    // setModel does not delete the model it replaces. One owned by this view is deleted here; on
    // the first call there is none.
    if (old && old->parent() == this) old->deleteLater();
    // The size hint depends on the rows, so the surrounding layout has to ask for it again.
    updateGeometry();
}

QSize RecordLogView::sizeHint() const {
    if (!model()) return {0, 0};
    const int rows = model()->rowCount();
    if (rows == 0) return {0, 0};
    // The first row's height stands for all rows. With a line spacing of 15 a row is 15 + 12 = 27
    // pixels, so four rows ask for 108.
    return {sizeHintForColumn(0), sizeHintForRow(0) * rows};
}

}  // namespace seqloom
