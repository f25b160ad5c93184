/*
 * Turns a parameter tree into a form of editor widgets and carries values both ways. A view walks
 * the model's rows and lets FormCore make an editor per field; the editor emits what the user
 * entered, and FormCore::edit hands it to the model. The model's dataChanged comes back through
 * FormCore as one signal per row, and the editor with that index reloads from its field. A refused
 * value leads to a warning and the old value on show. Changing the model, the root index or a
 * custom editor rebuilds the whole form, so pointers to editors do not outlive such a call.
 */
#include "common/widgets/param_view.hpp"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFocusEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QValidator>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "common/widgets/tool_dialog.hpp"
#include "core/error.hpp"

namespace seqloom::params {

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

QString docOf(const ParamNode& node) { return node.doc() ? qs(*node.doc()) : QString(); }

// Number validators that also let an empty text (or a lone sign) through, so
// that the model, not the entry, refuses what does not convert.
class NumberValidator : public QValidator {
public:
    NumberValidator(bool decimal, QObject* parent)
        : QValidator(parent),
          pattern_(decimal ? QStringLiteral(R"(^[+-]?\d*(\.\d*)?([eE][+-]?\d*)?$)") : QStringLiteral(R"(^[+-]?\d*$)")) {}
    State validate(QString& input, int&) const override {
        // Unfinished input such as "-" or "2e" counts as Acceptable, not Intermediate, because
        // QLineEdit emits editingFinished only for acceptable text; otherwise the model would not
        // get to refuse it. Other characters, as in "1,5", are blocked while typing.
        return pattern_.match(input).hasMatch() ? Acceptable : Invalid;
    }

private:
    QRegularExpression pattern_;
};

QLabel* fieldLabel(const Field& field, QWidget* parent) {
    auto* label = new QLabel(qs(field.label()) + QStringLiteral(": "), parent);
    label->setToolTip(docOf(field));
    return label;
}

}  // namespace

// --- FormCore ---------------------------------------------------------------

FormCore::FormCore(QWidget* form) : QObject(form), form_(form) {}

void FormCore::setModel(Model* model) {
    // Without this, changes in the previous model would still reach the form. Registered custom
    // editors stay in place across models.
    if (connection_) disconnect(connection_);
    model_ = model;
    if (model_) connection_ = connect(model_, &QAbstractItemModel::dataChanged, this, &FormCore::onModelDataChanged);
}

// Picks the first match: a registered factory, then a list for a field with choices, even a Bool
// one, then a check box, then a text entry. Returns null for a group or an invalid index. The
// built-in editors have no parent yet; the caller's layout has to adopt the result.
FieldWidget* FormCore::makeEditor(const QModelIndex& index, int depth) const {
    auto* node = Model::node(index);
    if (!node || node->is_group()) return nullptr;
    auto& field = static_cast<Field&>(*node);
    auto* self = const_cast<FormCore*>(this);
    FieldWidget* editor = nullptr;
    if (auto it = custom_.find(&field); it != custom_.end())
        editor = it->second(index, field, self);
    else if (!field.list().empty())
        editor = new ListWidget(index, field, self);
    else if (field.type() == ValueType::Bool)
        editor = new BoolWidget(index, field, self);
    else
        editor = new EntryWidget(index, field, self);
    // Replaces the 1 set by the base constructor, and does so before View applies the style sheet
    // that selects on this property.
    editor->setProperty("depth", depth);
    connect(editor, &FieldWidget::dataChanged, self,
            [self, editor](const QModelIndex& i, const QVariant& v) { self->edit(editor, i, v); });
    return editor;
}

void FormCore::edit(FieldWidget* editor, const QModelIndex& index, const QVariant& value) {
    // A dropped edit leaves refused_ as it was, so lastEditRefused still tells about the edit that
    // opened the warning.
    if (!model_ || warning_) return;
    refused_ = false;
    if (model_->setData(index, value, Qt::EditRole)) return;
    refused_ = true;
    // The warning takes the focus from the entry, which then finishes its edit
    // once more; that second edit is not asked again.
    warning_ = true;
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Warning"), model_->setDataError(),
                                QMessageBox::Ok, form_->window());
    box->setAttribute(Qt::WA_DeleteOnClose);
    if (auto* tool = qobject_cast<ToolDialog*>(form_->window()))
        tool->msgShow(box);
    else
        box->exec();
    warning_ = false;
    // A refused edit sends no dataChanged, so the editor has to be told to reload the field's
    // value.
    editor->refreshData();
    editor->setFocus();
}

// Splits a changed range into one signal per row, moved to column 0 because editors compare
// against that column. A change of rows 0 to 2 gives three signals. Row numbers mean something
// only under one parent, hence the check.
void FormCore::onModelDataChanged(const QModelIndex& first, const QModelIndex& last) {
    if (first.parent() != last.parent())
        throw PreconditionError("View: Model dataChanged items have different parents");
    for (int row = first.row(); row <= last.row(); ++row) emit dataChanged(first.siblingAtRow(row).siblingAtColumn(0));
}

// --- FieldWidget ------------------------------------------------------------

FieldWidget::FieldWidget(const QModelIndex& index, Field& field, FormCore* form)
    : index_(index.siblingAtColumn(0)), field_(field), form_(form) {
    setProperty("depth", 1);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    connect(form, &FormCore::dataChanged, this, [this](const QModelIndex& changed) {
        // The form's signal reaches every editor; the persistent index picks out the one whose row
        // changed.
        if (changed == QModelIndex(index_)) refreshData();
    });
}

// --- FieldLayout ------------------------------------------------------------

FieldLayout::FieldLayout(QWidget* label, QWidget* input, QWidget* parent)
    : QLayout(parent), label_(new QWidgetItem(label)), input_(new QWidgetItem(input)) {
    setContentsMargins(0, 0, 0, 0);
    // QWidgetItem does not reparent its widget, so the layout must do it to have label and input
    // appear inside the parent.
    if (parent) {
        addChildWidget(label);
        addChildWidget(input);
    }
}

// Deletes the layout items, not the widgets in them, which belong to their parent widget. An item
// handed out by takeAt is null here and is left to its taker.
FieldLayout::~FieldLayout() {
    delete label_;
    delete input_;
}

void FieldLayout::addItem(QLayoutItem* item) { delete item; }  // the two items are fixed
int FieldLayout::count() const { return (label_ ? 1 : 0) + (input_ ? 1 : 0); }

// Counts only items still present, so once the label is taken, index 0 is the input. Qt walks a
// layout until it gets null and relies on there being no gaps.
QLayoutItem* FieldLayout::itemAt(int index) const {
    QLayoutItem* items[] = {label_, input_};
    int n = 0;
    for (auto* item : items)
        if (item && n++ == index) return item;
    return nullptr;
}

QLayoutItem* FieldLayout::takeAt(int index) {
    QLayoutItem* item = itemAt(index);
    if (item == label_) label_ = nullptr;
    if (item == input_) input_ = nullptr;
    return item;
}

QSize FieldLayout::sizeHint() const {
    const QSize l = label_ ? label_->sizeHint() : QSize();
    const QSize i = input_ ? input_->sizeHint() : QSize();
    // A label 80 px wide asks for 80 + 6 + 120 + 10 = 216 px.
    return {l.width() + Gap + InputWidth + 10, std::max(l.height(), i.height())};
}

// Leaves the label out, so a narrow form may squeeze it.
QSize FieldLayout::minimumSize() const { return input_ ? input_->sizeHint() : QSize(); }

// Works from the right edge. For a rect at 0 with width 300, right() is 299, so the divider is
// 180: the input gets 180 to 299 and the label 174 px, which leaves the gap of 6. Below 120 px the
// children stay where they were.
void FieldLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    if (rect.width() < InputWidth) return;
    const int divider = rect.right() + 1 - InputWidth;
    if (input_) input_->setGeometry(QRect(divider, rect.top(), InputWidth, rect.height()));
    if (label_) label_->setGeometry(QRect(rect.left(), rect.top(), std::max(0, divider - Gap - rect.left()), rect.height()));
}

// --- editors ----------------------------------------------------------------

BoolWidget::BoolWidget(const QModelIndex& index, Field& field, FormCore* form)
    : FieldWidget(index, field, form), check_(new QCheckBox(qs(field.label()), this)) {
    check_->setToolTip(docOf(field));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(check_);
    // Lets setFocus on the editor, as FormCore::edit calls it after a refusal, land in the check
    // box.
    setFocusProxy(check_);
    refreshData();
    connect(check_, &QCheckBox::toggled, this, [this](bool checked) { emitValue(checked); });
}

void BoolWidget::refreshData() {
    // Without the blocker, setChecked would emit toggled and send the shown value back as a new
    // edit. The other editors block their input for the same reason.
    const QSignalBlocker block(check_);
    const Value& v = field().value();
    // A value that is not a bool, such as none, shows as unchecked.
    check_->setChecked(v.type() == ValueType::Bool && v.as_bool());
}

QSize BoolWidget::sizeHint() const {
    return {check_->sizeHint().width() + 5, FieldWidget::sizeHint().height()};
}

EntryWidget::EntryWidget(const QModelIndex& index, Field& field, FormCore* form)
    : FieldWidget(index, field, form), entry_(new QLineEdit(this)) {
    auto* label = fieldLabel(field, this);
    entry_->setToolTip(docOf(field));
    if (field.type() == ValueType::Int)
        entry_->setValidator(new NumberValidator(false, entry_));
    else if (field.type() == ValueType::Float)
        entry_->setValidator(new NumberValidator(true, entry_));
    // Given a parent, the layout installs itself on this widget, which then owns it.
    new FieldLayout(label, entry_, this);
    setFocusProxy(entry_);
    refreshData();
    // Fires on Return and when the entry loses the focus, so leaving the entry also writes the
    // value.
    connect(entry_, &QLineEdit::editingFinished, this, [this] { emitValue(entry_->text()); });
    entry_->installEventFilter(this);
}

// Sees Return before the entry does. A refused value ends the key here; a taken one lets it
// through, and the entry's editingFinished then writes the same value once more.
bool EntryWidget::eventFilter(QObject* watched, QEvent* event) {
    if (watched == entry_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // The value is written first; only a value that was taken lets
            // the key go on to the entry (and from it to the dialog).
            emitValue(entry_->text());
            if (form()->lastEditRefused()) {
                event->accept();
                return true;
            }
        }
    }
    return FieldWidget::eventFilter(watched, event);
}

void EntryWidget::refreshData() {
    const QSignalBlocker block(entry_);
    // A none value shows as an empty entry, not as its text.
    entry_->setText(field().value().is_none() ? QString() : valueText(field().value()));
}

// An ignored wheel event travels on to the parent widget, so the form scrolls and the choice
// stays.
void NoWheelComboBox::wheelEvent(QWheelEvent* event) { event->ignore(); }

ListWidget::ListWidget(const QModelIndex& index, Field& field, FormCore* form)
    : FieldWidget(index, field, form), combo_(new NoWheelComboBox(this)) {
    auto* label = fieldLabel(field, this);
    combo_->setToolTip(docOf(field));
    // Only the user's choices are edits: clicks make a wheel-free list grab the
    // focus, which keeps the wheel for the form.
    combo_->setFocusPolicy(Qt::StrongFocus);
    new FieldLayout(label, combo_, this);
    setFocusProxy(combo_);
    fill(field.list());
    connect(combo_, &QComboBox::currentIndexChanged, this, [this](int i) {
        // Index -1 means that nothing is chosen and is not an edit. The item data is a complete
        // Value, which convert passes on unchanged.
        if (combo_->count() > 0 && i >= 0) emitValue(combo_->itemData(i));
    });
}

void ListWidget::fill(const std::vector<Choice>& entries) {
    {
        // clear and the first addItem both move the current index, which would otherwise be
        // reported as edits.
        const QSignalBlocker block(combo_);
        combo_->clear();
        for (const auto& choice : entries) combo_->addItem(qs(choice.text), QVariant::fromValue(choice.value));
    }
    refreshData();
}

// Compares values, not texts, and takes the first match. A value outside the list leaves the box
// with no selection.
void ListWidget::refreshData() {
    const QSignalBlocker block(combo_);
    for (int i = 0; i < combo_->count(); ++i)
        if (combo_->itemData(i).value<Value>() == field().value()) {
            combo_->setCurrentIndex(i);
            return;
        }
    combo_->setCurrentIndex(-1);
}

RadioWidget::RadioWidget(const QModelIndex& index, Field& field, FormCore* form)
    : FieldWidget(index, field, form), group_(new QButtonGroup(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    int id = 0;
    for (const auto& choice : field.list()) {
        auto* button = new QRadioButton(qs(choice.text), this);
        button->setToolTip(docOf(field));
        // The button id is the position in the field's list; the toggle handler and refreshData
        // rely on that to get from button to choice and back.
        group_->addButton(button, id++);
        layout->addWidget(button);
    }
    setFocusPolicy(Qt::StrongFocus);
    refreshData();
    connect(group_, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        // Switching toggles two buttons, the old one off and the new one on; reporting just the
        // checked one makes it a single edit.
        if (checked) emitValue(QVariant::fromValue(this->field().list()[static_cast<std::size_t>(id)].value));
    });
}

// The group is exclusive, so checking the match clears the others. A value outside the list leaves
// the buttons as they are.
void RadioWidget::refreshData() {
    const QSignalBlocker block(group_);
    const auto& list = field().list();
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].value == field().value()) {
            group_->button(static_cast<int>(i))->setChecked(true);
            return;
        }
}

void RadioWidget::focusInEvent(QFocusEvent* event) {
    FieldWidget::focusInEvent(event);
    // Passes the focus on to the chosen button; with none checked it stays on this widget.
    if (auto* button = group_->checkedButton()) button->setFocus(event->reason());
}

// --- View -------------------------------------------------------------------

namespace {

// Depth 1 is an editor directly under the shown root; editors inside group boxes have a higher
// depth and miss the first rule.
const char* const kStyle = R"(
*[depth="1"] { margin-left: 1px; margin-right: 10px; }
QGroupBox[flat="true"] {
    border: 0px; border-top: 1px solid palette(mid);
    margin-top: 24px; margin-right: -20px; padding-left: 12px; padding-bottom: 0px;
}
QGroupBox::title { color: palette(text); subcontrol-origin: margin; subcontrol-position: top left;
    padding: 4px -1px; }
QGroupBox[flat="false"] { background: rgba(0, 0, 0, 2%); border: 1px solid palette(mid);
    margin-top: 28px; padding: 0px; }
)";

// Matches by the field's address, so an equal field of another tree is not found.
FieldWidget* findEditor(const QWidget* root, const Field& field) {
    if (!root) return nullptr;
    for (auto* editor : root->findChildren<FieldWidget*>())
        if (&editor->field() == &field) return editor;
    return nullptr;
}

}  // namespace

View::View(Model* model, bool reset, QWidget* parent) : QScrollArea(parent), core_(new FormCore(this)), reset_(reset) {
    // The form takes the area's width: left at its own size hint, a flat group
    // box's padding is not counted and long check box labels were cut off.
    setWidgetResizable(true);
    connect(core_, &FormCore::dataChanged, this, &View::dataChanged);
    // While the constructor runs, the virtual build resolves to View's own, so an override in a
    // subclass is not used for a model passed in here.
    if (model) setModel(model);
}

void View::setModel(Model* model) {
    core_->setModel(model);
    // An index belongs to the model that made it, so the old root is dropped before the rebuild
    // and the new model is shown from its top.
    root_ = QModelIndex();
    build();
}

void View::setRootIndex(const QModelIndex& index) {
    root_ = index;
    build();
}

void View::addCustomParamWidget(const Field& field, EditorFactory factory) {
    core_->setCustom(&field, std::move(factory));
    build();
}

FieldWidget* View::editorOf(const Field& field) const { return findEditor(widget(), field); }

// Recursive: a field becomes its editor, a group becomes a box holding its children one level
// deeper. At depth 0 the box is a plain frame that also gets the reset button; below that it is a
// titled group box. An invalid index stands for the model's root.
QWidget* View::buildIndex(const QModelIndex& index, int depth) {
    auto* node = index.isValid() ? Model::node(index) : model()->root().get();
    if (!node->is_group()) return core_->makeEditor(index, depth);
    QWidget* box;
    auto* layout = new QVBoxLayout;
    if (depth == 0) {
        box = new QFrame;
    } else {
        auto* group = new QGroupBox(qs(node->label()));
        group->setFlat(true);
        layout->setContentsMargins(0, 6, 0, 3);
        box = group;
    }
    box->setLayout(layout);
    const int rows = model()->rowCount(index);
    for (int row = 0; row < rows; ++row) layout->addWidget(buildIndex(model()->index(row, 0, index), depth + 1));
    if (depth == 0 && reset_) {
        auto* button = new QPushButton(QStringLiteral("Reset to defaults"));
        // In a dialog, push buttons are auto-default, so Return in an entry could otherwise
        // trigger the reset.
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, [this] {
            // Called without an index, this resets the whole tree, even when the view shows a
            // subgroup.
            if (this->model()) this->model()->resetParams();
        });
        layout->addWidget(button);
    }
    // A form shorter than the area keeps its rows together at the top.
    if (depth == 0) layout->addStretch(1);
    return box;
}

void View::build() {
    // takeWidget detaches the old form at once, while deleteLater keeps it alive until control is
    // back in the event loop, in case the rebuild was started from one of its own signals.
    if (QWidget* old = takeWidget()) old->deleteLater();
    if (!model()) return;
    QWidget* content = buildIndex(QModelIndex(root_), 0);
    content->setStyleSheet(QString::fromLatin1(kStyle));
    setWidget(content);
    content->adjustSize();
    // Qt does not show a widget by itself when it is added to a scroll area that is already
    // visible.
    content->show();
}

// --- PlainView --------------------------------------------------------------

PlainView::PlainView(Model* model, QWidget* parent)
    : QWidget(parent), core_(new FormCore(this)), layout_(new QVBoxLayout(this)) {
    layout_->setSpacing(8);
    layout_->setContentsMargins(0, 0, 0, 0);
    connect(core_, &FormCore::dataChanged, this, &PlainView::dataChanged);
    if (model) setModel(model);
}

void PlainView::setModel(Model* model) {
    core_->setModel(model);
    root_ = QModelIndex();
    build();
}

void PlainView::setRootIndex(const QModelIndex& index) {
    root_ = index;
    build();
}

void PlainView::addCustomParamWidget(const Field& field, EditorFactory factory) {
    core_->setCustom(&field, std::move(factory));
    build();
}

FieldWidget* PlainView::editorOf(const Field& field) const { return findEditor(this, field); }

// Empties the layout, then adds an editor per field of the root. takeAt hands over the item but
// not its widget, so the two are disposed of separately.
void PlainView::build() {
    while (QLayoutItem* item = layout_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            // Detached right away, since deletion comes later and editorOf would still find the
            // old editor among the children.
            w->setParent(nullptr);
            w->deleteLater();
        }
        delete item;
    }
    if (!model()) return;
    const QModelIndex root(root_);
    const int rows = model()->rowCount(root);
    for (int row = 0; row < rows; ++row) {
        const QModelIndex index = model()->index(row, 0, root);
        // makeEditor gives null for a group, which is how subgroups are left out of this form.
        if (FieldWidget* editor = core_->makeEditor(index, 1)) layout_->addWidget(editor);
    }
}

}  // namespace seqloom::params
