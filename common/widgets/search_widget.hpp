#pragma once
// The search field of the item views.

#include <QAction>
#include <QLineEdit>

namespace seqloom {

class SearchWidget : public QLineEdit {
    Q_OBJECT

public:
    explicit SearchWidget(QWidget* parent = nullptr);

    // Return triggers the action, which is also shown as a button at the end of
    // the field.
    void setSearchAction(QAction* action);

protected:
    void focusInEvent(QFocusEvent* event) override;

private:
    QAction* action_ = nullptr;
};

}  // namespace seqloom
