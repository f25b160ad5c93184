/*
 * Finds the next tree item whose first column matches the typed pattern and makes it current. The
 * shortcut action and direct callers share search(), which keeps no position of its own: the
 * tree's current item is where each search resumes, so repeated calls step through the matches.
 */
#include "common/widgets/view_search_widget.hpp"

#include <QRegularExpression>

#include "common/resource_path.hpp"
#include "common/widgets/theme.hpp"
#include "common/widgets/tree_widget.hpp"
#include "common/widgets/vector_pixmap.hpp"

namespace seqloom {

ViewSearchWidget::ViewSearchWidget(TreeWidget* tree, QWidget* parent)
    : SearchWidget(parent), tree_(tree), action_(new QAction(QStringLiteral("Find next: F3"), this)) {
    setToolTip(QStringLiteral("Find next: F3"));
    action_->setStatusTip(QStringLiteral("Find next: F3"));
    action_->setShortcut(QKeySequence::FindNext);
    // F3 searches wherever the focus is in the window.
    action_->setShortcutContext(Qt::WindowShortcut);
    try {
        action_->setIcon(QIcon(VectorPixmap(resource_path(QStringLiteral("icons/svg/search.svg")), QSize(16, 16),
                                            &theme::colormap_icon_light())));
    } catch (const FileNotFoundError&) {
        // The action works without its icon.
    }
    connect(action_, &QAction::triggered, this, [this] { search(); });
    setSearchAction(action_);
}

bool ViewSearchWidget::search() {
    if (text().isEmpty() || !tree_) return false;
    const QRegularExpression pattern(text(), QRegularExpression::CaseInsensitiveOption);
    // A half-typed pattern such as "(" is invalid and leaves the selection as it was.
    if (!pattern.isValid()) return false;
    QTreeWidgetItem* current = tree_->currentItem();
    QTreeWidgetItem* start = current ? tree_->get_next_item(current) : tree_->topLevelItem(0);
    if (!start) return false;
    // The current item is tested last: with A, B, C and B current, the order is C, A, B. Without
    // one, start equals end and the walk visits every item once.
    QTreeWidgetItem* end = current ? current : start;
    auto walk = tree_->iterate(start, end);
    while (QTreeWidgetItem* item = walk.next()) {
        if (pattern.match(item->text(0)).hasMatch()) {
            tree_->setCurrentItem(item);
            tree_->scrollToItem(item);
            return true;
        }
    }
    return false;
}

}  // namespace seqloom
