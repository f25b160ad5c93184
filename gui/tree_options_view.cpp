/*
 * Gives two fields of the parameter tree widgets of their own: radio buttons for ncodes and a
 * filtered list for ml_model. Both fields are looked up by key, and one that is absent simply gets
 * no custom widget. A change of ncodes reaches the list through the form's dataChanged signal,
 * which makes it refill its choices.
 */
#include "gui/tree_options_view.hpp"

#include <QComboBox>

namespace seqloom {

namespace {

// Searches depth first in child order, so the first field with the key wins. A group's own key is
// not compared. Returns null when nothing matches.
const Field* findField(const Group& group, std::string_view key) {
    for (const auto& child : group) {
        if (child->is_group()) {
            if (const Field* f = findField(static_cast<const Group&>(*child), key)) return f;
        } else if (child->key() == key) {
            return static_cast<const Field*>(child.get());
        }
    }
    return nullptr;
}

std::vector<Choice> modelsFor(const Value& ncodes) {
    if (ncodes == Value(20)) return {{"jtt", "JTT"}, {"wag", "WAG"}, {"lg", "LG"}};
    return {{"jc", "JC"}, {"gtr", "GTR"}};
}

}  // namespace

ModelListWidget::ModelListWidget(const QModelIndex& index, Field& field, params::FormCore* form)
    : ListWidget(index, field, form) {
    if (form->model()) ncodes_ = findField(*form->model()->root(), "ncodes");
    connect(form, &params::FormCore::dataChanged, this, [this](const QModelIndex& changed) {
        if (ncodes_ && this->form()->model() && changed == this->form()->model()->paramIndex(ncodes_)) refill();
    });
    refill();
}

// Without an ncodes field the list falls back to 4, which gives JC and GTR.
void ModelListWidget::refill() { fill(modelsFor(ncodes_ ? ncodes_->value() : Value(4))); }

void ModelListWidget::refreshData() {
    ListWidget::refreshData();
    QComboBox* combo = comboBox();
    if (combo->currentIndex() >= 0 || combo->count() == 0) return;
    {
        // Keeps the combo from signalling this selection; the edit call below is what passes the
        // value on.
        const QSignalBlocker block(combo);
        combo->setCurrentIndex(0);
    }
    // Through the form's edit handler, so that this works while the editor is
    // still being built and not yet connected.
    form()->edit(this, index(), combo->itemData(0));
}

// The base starts without a model, so that a given one enters through setModel below, which also
// adds the custom widgets.
CustomView::CustomView(params::Model* model, bool reset, QWidget* parent) : params::View(nullptr, reset, parent) {
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    if (model) setModel(model);
}

void CustomView::setModel(params::Model* model) {
    params::View::setModel(model);
    if (!model) return;
    if (const Field* ncodes = findField(*model->root(), "ncodes")) addCustomParamWidget<params::RadioWidget>(*ncodes);
    if (const Field* ml = findField(*model->root(), "ml_model")) addCustomParamWidget<ModelListWidget>(*ml);
}

}  // namespace seqloom
