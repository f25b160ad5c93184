#pragma once
// The search field above an item tree: Return, the icon or F3 selects the next
// item whose first column matches the text as a case-insensitive regular
// expression, wrapping around the tree.

#include "common/widgets/search_widget.hpp"

namespace seqloom {

class TreeWidget;

class ViewSearchWidget : public SearchWidget {
    Q_OBJECT

public:
    explicit ViewSearchWidget(TreeWidget* tree, QWidget* parent = nullptr);

    QAction* findNextAction() const { return action_; }
    // Makes the next match current; false when nothing matched.
    bool search();

private:
    TreeWidget* tree_;
    QAction* action_;
};

}  // namespace seqloom
