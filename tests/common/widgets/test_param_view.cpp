/*
 * Checks the item model over a tree of parameter fields and the forms built on that model.
 * everyKind() supplies a tree with nested groups, Model presents it as rows and columns, and View
 * gives each field an editor. An edit travels from the editor through the model to the field,
 * which accepts or refuses it; a refusal ends in a message box and the old value returns. In the
 * other direction, changes and resets made on the model reach the editors. Tests address rows by
 * number, so the order in which everyKind() adds fields matters.
 */
#include <gtest/gtest.h>

#include <QButtonGroup>
#include <QCheckBox>
#include <QLabel>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include "common/widgets/param_view.hpp"
#include "modal.hpp"

namespace seqloom::params {
namespace {

using testing_modal::onNextModal;

std::shared_ptr<Field> make(std::string key, FieldOptions o) { return std::make_shared<Field>(std::move(key), std::move(o)); }

// A tree of every field kind the forms edit, with a nested group.
std::shared_ptr<Group> everyKind() {
    // Two levels below the root: nested holds depth in row 0 and inner in row 1, and inner holds
    // flag. The tests rely on these positions.
    auto nested = Group::create("nested", {.label = "Nested options"});
    nested->add(make("depth", {.label = "Depth", .type = ValueType::Int, .default_value = 3}));
    auto inner = Group::create("inner", {.label = "Inner"});
    inner->add(make("flag", {.label = "Inner flag", .type = ValueType::Bool, .default_value = false}));
    nested->add(inner);
    auto root = Group::create("root");
    // The root's rows follow the order of these calls: count 0, ratio 1, name 2, on 3, letter 4,
    // kind 5, case 6, loose 7, nested 8. A field put in between would shift the row numbers used
    // in the tests.
    root->add(make("count", {.label = "Count", .doc = "How many", .type = ValueType::Int, .lower = 1, .upper = 10,
                             .default_value = 5}));
    root->add(make("ratio", {.label = "Ratio", .type = ValueType::Float, .lower = 0.0, .default_value = 0.5}));
    root->add(make("name", {.label = "Name", .type = ValueType::Text, .default_value = "lorem"}));
    root->add(make("on", {.label = "Enabled", .type = ValueType::Bool, .default_value = true}));
    root->add(make("letter", {.label = "Letter", .type = ValueType::Text,
                              .list = {{"a", "a"}, {"b", "b"}, {"c", "c"}}, .default_value = "b"}));
    // Each entry pairs the stored key with the label shown, so choosing "Protein alignment" stores
    // 20. In letter above, key and label are the same.
    root->add(make("kind", {.label = "Kind", .type = ValueType::Int,
                            .list = {{4, "Nucleotide alignment"}, {20, "Protein alignment"}}, .default_value = 4}));
    root->add(make("case", {.label = "Case", .type = ValueType::TextCase, .default_value = TextCase::Upper}));
    // Has no type on purpose: the model must refuse to convert text for it.
    root->add(make("loose", {.label = "Loose", .default_value = 1}));
    root->add(nested);
    return root;
}

TEST(ParamModel, RowsColumnsRolesAndIndexes) {
    auto root = everyKind();
    Model model(root);
    // Eight fields and the nested group; inner counts as a row of nested, not of the root.
    ASSERT_EQ(model.rowCount(), 9);
    EXPECT_EQ(model.columnCount(), 8);
    const QStringList headers = {"key", "label", "value", "doc", "list", "range", "type", "default"};
    for (int c = 0; c < 8; ++c) EXPECT_EQ(model.headerData(c, Qt::Horizontal).toString(), headers[c]);
    EXPECT_TRUE(model.setHeaderData(2, Qt::Horizontal, "Value", Qt::DisplayRole));
    // Header texts can be changed for the display role but not for the tooltip role.
    EXPECT_FALSE(model.setHeaderData(2, Qt::Horizontal, "x", Qt::ToolTipRole));
    EXPECT_EQ(model.headerData(2, Qt::Horizontal).toString(), "Value");

    const QModelIndex count = model.index(0, Model::ValueColumn);
    EXPECT_EQ(model.data(count).toString(), "5");
    EXPECT_EQ(model.data(count.siblingAtColumn(Model::Range)).toString(), "(1, 10)");
    EXPECT_EQ(model.data(count.siblingAtColumn(Model::Type)).toString(), "int");
    EXPECT_EQ(model.data(count, Qt::ToolTipRole).toString(), "How many");
    // A role without data gives an invalid QVariant.
    EXPECT_EQ(model.data(count, Qt::DecorationRole), QVariant());
    EXPECT_TRUE(model.flags(count) & Qt::ItemIsEditable);
    EXPECT_FALSE(model.flags(count.siblingAtColumn(Model::Key)) & Qt::ItemIsEditable);
    EXPECT_EQ(model.data(model.index(5, Model::List)).toString(), "Nucleotide alignment, Protein alignment");

    // A group is a row with children but without a value.
    const QModelIndex nested = model.index(8, 0);
    EXPECT_EQ(model.rowCount(nested), 2);
    EXPECT_EQ(model.data(nested.siblingAtColumn(Model::ValueColumn)), QVariant());
    // Children hang below column 0 only; the same row asked through another column reports none.
    EXPECT_EQ(model.rowCount(nested.siblingAtColumn(1)), 0);
    // Read from the inside out: row 8 of the root is nested, its row 1 is inner, and row 0 of that
    // is flag.
    const QModelIndex flag = model.index(0, 0, model.index(1, 0, nested));
    EXPECT_EQ(model.data(flag).toString(), "flag");
    EXPECT_EQ(model.parent(flag).parent(), nested);
    EXPECT_FALSE(model.parent(nested).isValid());

    auto& inner = root->group("nested").group("inner");
    // The way back from a field to its index must give the same cell, in column 0.
    EXPECT_EQ(model.paramIndex(&inner.field("flag")), flag);
    EXPECT_EQ(model.data(flag, Model::DataRole).value<ParamNode*>(), &inner.field("flag"));
    // The root is what the invalid index stands for, so it has no index of its own, and neither
    // has a field from outside the tree.
    EXPECT_FALSE(model.paramIndex(root.get()).isValid());
    Field stranger("stranger");
    EXPECT_FALSE(model.paramIndex(&stranger).isValid());
}

TEST(ParamModel, SetDataConvertsAndTheFieldDecides) {
    auto root = everyKind();
    Model model(root);
    // The cases run in order on one model, so each starts from the value the last one left. The 8
    // accepted in row 0 must survive the five refused inputs after it.
    struct Case {
        int row;
        QVariant input;
        bool accepted;
        const char* shown;  // the value afterwards
        const char* error;  // part of setDataError when refused
    };
    const Case cases[] = {
        {0, "7", true, "7", ""},
        {0, 8, true, "8", ""},
        {0, "11", false, "8", "new value 11 for field 'count' is more than 10"},
        {0, "0", false, "8", "is less than 1"},
        {0, "", false, "8", "is not a whole number"},
        {0, "-", false, "8", "is not a whole number"},
        {0, "2.5", false, "8", "is not a whole number"},
        {1, "0.25", true, "0.25", ""},
        {1, "-1", false, "0.25", "is less than 0"},
        {2, "ipsum", true, "ipsum", ""},
        {3, false, true, "False", ""},
        {4, "c", true, "c", ""},
        {4, "d", false, "c", "not in list"},
        {5, QVariant::fromValue(Value(20)), true, "20", ""},
        {5, "5", false, "20", "not in list"},
        {6, "lower", true, "TextCase.Lower", ""},
        {7, "2", false, "1", "has no type"},
    };
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    int accepted = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "row " << c.row << " input " << c.input.toString().toStdString());
        const QModelIndex index = model.index(c.row, Model::ValueColumn);
        // The input may be text, a number, a bool or a wrapped Value, as editors hand over
        // different types.
        EXPECT_EQ(model.setData(index, c.input), c.accepted);
        EXPECT_EQ(model.data(index).toString().toStdString(), c.shown);
        if (c.accepted)
            ++accepted;
        else
            EXPECT_NE(model.setDataError().toStdString().find(c.error), std::string::npos) << model.setDataError().toStdString();
    }
    // One signal for each accepted input and none for a refused one, so views don't refresh for
    // nothing.
    EXPECT_EQ(changed.count(), accepted);
    // 3 lies within the range, so it is the role alone that makes this fail.
    EXPECT_FALSE(model.setData(model.index(0, Model::ValueColumn), "3", Qt::DisplayRole));
}

TEST(ParamModel, ResetParamsRestoresDefaultsGroupByGroup) {
    auto root = everyKind();
    Model model(root);
    // assign() goes straight to the fields, and the spy is set up only afterwards, so it counts
    // the signals of the reset alone.
    root->assign("count", 9);
    root->group("nested").assign("depth", 7);
    root->group("nested").group("inner").assign("flag", true);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.resetParams();
    EXPECT_EQ(root->field("count").value(), Value(5));
    EXPECT_EQ(root->group("nested").field("depth").value(), Value(3));
    EXPECT_EQ(root->group("nested").group("inner").field("flag").value(), Value(false));
    // Depth first: the innermost group, then nested, then the root.
    ASSERT_EQ(changed.count(), 3);
    // The parent of the first changed cell is the group's own row, whose column 0 holds its key.
    EXPECT_EQ(changed[0][0].value<QModelIndex>().parent().data().toString(), "inner");
    // The last signal's bottom-right cell is in row 8, the final row of the root, so one signal
    // spans the whole group.
    EXPECT_EQ(changed[2][1].value<QModelIndex>().row(), 8);

    // A subtree only.
    root->assign("count", 9);
    root->group("nested").assign("depth", 7);
    // Row 8 is nested: depth goes back to 3 while count, outside that subtree, keeps its 9.
    model.resetParams(model.index(8, 0));
    EXPECT_EQ(root->field("count").value(), Value(9));
    EXPECT_EQ(root->group("nested").field("depth").value(), Value(3));
}

// Gives each test a fresh tree, model and shown form, so values stored by one test can't reach the
// next.
class ParamViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = everyKind();
        model = std::make_unique<Model>(root);
        view = std::make_unique<View>(model.get());
        view->resize(480, 600);
        view->show();
        // The tests send keys and check focus, so the window has to be up first. When this fails,
        // GoogleTest skips the test body.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }
    // Finds the editor of one of the root's own fields and checks its class. A wrong class records
    // a failure and returns null without stopping the test. Fields of nested groups are looked up
    // through view->editorOf() instead.
    template <class T>
    T* editor(const char* key) {
        auto* e = dynamic_cast<T*>(view->editorOf(root->field(key)));
        EXPECT_NE(e, nullptr) << key;
        return e;
    }
    // Types `text` into the entry of `key`, presses Return and gives the text
    // of the warning that came up, or nothing.
    QString enter(const char* key, const QString& text) {
        QLineEdit* line = editor<EntryWidget>(key)->lineEdit();
        line->setFocus();
        // With everything selected, the typed text replaces the old one instead of joining it.
        line->selectAll();
        QString warning;
        bool shown = false;
        // Must be armed before Return is pressed, since that call doesn't come back while a box is
        // open. The action refers to locals of this function, so the timer may not outlive it: it
        // deletes itself after a box came, and is deleted below when none did.
        QTimer* poll = onNextModal<QMessageBox>([&](QMessageBox* box) {
            warning = box->windowTitle() + ": " + box->text();
            shown = true;
            // Closes the box, which lets the Return press finish.
            box->accept();
        });
        // An empty string would type nothing and leave the old text, so the selection is removed
        // with Delete.
        if (text.isEmpty())
            QTest::keyClick(line, Qt::Key_Delete);
        else
            QTest::keyClicks(line, text);
        QTest::keyClick(line, Qt::Key_Return);
        // The box, when there is one, runs modally inside the Return press.
        if (!shown) delete poll;
        return warning;
    }

    std::shared_ptr<Group> root;
    std::unique_ptr<Model> model;
    std::unique_ptr<View> view;
};

TEST_F(ParamViewTest, EditorsFollowTheFieldKind) {
    // Numbers and plain text get an entry, a bool gets a check box, and a field with a list gets a
    // list editor whatever its type: name and letter are both Text but differ here.
    EXPECT_NE(editor<EntryWidget>("count"), nullptr);
    EXPECT_NE(editor<EntryWidget>("ratio"), nullptr);
    EXPECT_NE(editor<EntryWidget>("name"), nullptr);
    EXPECT_NE(editor<BoolWidget>("on"), nullptr);
    EXPECT_NE(editor<ListWidget>("letter"), nullptr);
    EXPECT_NE(editor<ListWidget>("kind"), nullptr);
    EXPECT_NE(editor<EntryWidget>("case"), nullptr);
    auto* depth = view->editorOf(root->group("nested").field("depth"));
    ASSERT_NE(depth, nullptr);
    // The property counts group levels: 1 for the root's fields, 2 inside nested, 3 inside inner.
    EXPECT_EQ(depth->property("depth").toInt(), 2);
    EXPECT_EQ(view->editorOf(root->field("count"))->property("depth").toInt(), 1);
    EXPECT_EQ(view->editorOf(root->group("nested").group("inner").field("flag"))->property("depth").toInt(), 3);
    // Nested groups are titled boxes; the reset button comes last.
    QStringList titles;
    for (auto* box : view->widget()->findChildren<QGroupBox*>()) titles << box->title();
    EXPECT_EQ(titles, QStringList({"Nested options", "Inner"}));
    EXPECT_EQ(editor<EntryWidget>("count")->lineEdit()->text(), "5");
    EXPECT_EQ(editor<ListWidget>("letter")->comboBox()->currentText(), "b");
    EXPECT_TRUE(editor<BoolWidget>("on")->checkBox()->isChecked());
}

TEST_F(ParamViewTest, EntryStoresValidTextsAndRefusesOthersWithTheOldValueBack) {
    EXPECT_EQ(enter("count", "7"), "");
    EXPECT_EQ(root->field("count").value(), Value(7));

    // 11 can be typed although the upper limit is 10; the range is checked only when the entry is
    // stored.
    EXPECT_EQ(enter("count", "11"), "Warning: new value 11 for field 'count' is more than 10");
    auto* count = editor<EntryWidget>("count");
    EXPECT_EQ(count->lineEdit()->text(), "7");
    // Asks the window for its focus child, which works even when the window isn't the active one
    // on the desktop.
    EXPECT_EQ(view->window()->focusWidget(), count->lineEdit());
    EXPECT_EQ(root->field("count").value(), Value(7));

    // The validator lets an empty text through; the model refuses it.
    EXPECT_EQ(enter("count", ""), "Warning: '' is not a whole number");
    EXPECT_EQ(count->lineEdit()->text(), "7");
    // Letters never reach the entry of a number.
    QTest::keyClicks(count->lineEdit(), "x");
    EXPECT_EQ(count->lineEdit()->text(), "7");

    EXPECT_EQ(enter("ratio", "1.25"), "");
    EXPECT_EQ(root->field("ratio").value(), Value(1.25));
    // A lone minus can be typed, as a number might follow, so the refusal comes from the
    // conversion.
    EXPECT_EQ(enter("ratio", "-"), "Warning: '-' is not a number");
    EXPECT_EQ(editor<EntryWidget>("ratio")->lineEdit()->text(), "1.25");
}

TEST_F(ParamViewTest, ListsCheckBoxesAndResetWriteThroughTheModel) {
    QComboBox* letters = editor<ListWidget>("letter")->comboBox();
    // Changing the index is enough to store the value; no Return is needed.
    letters->setCurrentIndex(2);
    EXPECT_EQ(root->field("letter").value(), Value("c"));
    // The wheel is left to the form.
    QWheelEvent wheel(QPointF(5, 5), letters->mapToGlobal(QPointF(5, 5)), {}, QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    // A plain combo box would step to another entry here. The event must also stay unaccepted, so
    // that it can go on to the surrounding form.
    QApplication::sendEvent(letters, &wheel);
    EXPECT_EQ(letters->currentIndex(), 2);
    EXPECT_FALSE(wheel.isAccepted());

    // A map shows the labels and stores the keys.
    QComboBox* kinds = editor<ListWidget>("kind")->comboBox();
    EXPECT_EQ(kinds->itemText(1), "Protein alignment");
    // Stores the key 20, neither the index 1 nor the label.
    kinds->setCurrentIndex(1);
    EXPECT_EQ(root->field("kind").value(), Value(20));

    editor<BoolWidget>("on")->checkBox()->click();
    EXPECT_EQ(root->field("on").value(), Value(false));

    // A change made elsewhere reaches the editor.
    model->setData(model->paramIndex(&root->field("count")).siblingAtColumn(Model::ValueColumn), 9);
    EXPECT_EQ(editor<EntryWidget>("count")->lineEdit()->text(), "9");

    // Together with the edits above, this moves fields on all three levels off their defaults, so
    // the reset has to reach the root, nested and inner.
    root->group("nested").assign("depth", 8);
    root->group("nested").group("inner").assign("flag", true);
    auto* reset = view->widget()->findChild<QPushButton*>();
    ASSERT_NE(reset, nullptr);
    EXPECT_EQ(reset->text(), "Reset to defaults");
    reset->click();
    // The editors are checked, not just the fields, since the reset must come back to the form.
    EXPECT_EQ(letters->currentText(), "b");
    EXPECT_EQ(kinds->currentText(), "Nucleotide alignment");
    EXPECT_TRUE(editor<BoolWidget>("on")->checkBox()->isChecked());
    EXPECT_EQ(editor<EntryWidget>("count")->lineEdit()->text(), "5");
    auto* depth = dynamic_cast<EntryWidget*>(view->editorOf(root->group("nested").field("depth")));
    EXPECT_EQ(depth->lineEdit()->text(), "3");
    auto* flag = dynamic_cast<BoolWidget*>(view->editorOf(root->group("nested").group("inner").field("flag")));
    EXPECT_FALSE(flag->checkBox()->isChecked());
}

TEST_F(ParamViewTest, CustomEditorReplacesTheChosenOneForThatFieldOnly) {
    // The form is already shown, so the new editor has to take the place of the list editor, and
    // editorOf() must return it from then on.
    view->addCustomParamWidget<RadioWidget>(root->field("kind"));
    auto* radios = editor<RadioWidget>("kind");
    ASSERT_NE(radios, nullptr);
    ASSERT_EQ(radios->buttons()->buttons().size(), 2);
    // Button ids follow the order of the list: id 0 is key 4, the default, and id 1 is key 20.
    EXPECT_TRUE(radios->buttons()->button(0)->isChecked());
    radios->buttons()->button(1)->click();
    EXPECT_EQ(root->field("kind").value(), Value(20));
    model->resetParams();
    EXPECT_TRUE(radios->buttons()->button(0)->isChecked());
    radios->setFocus();
    // Focus given to the editor goes to the checked button, here id 0 after the reset.
    EXPECT_EQ(view->window()->focusWidget(), radios->buttons()->button(0));
    // The same key elsewhere keeps its ordinary editor.
    EXPECT_NE(editor<ListWidget>("letter"), nullptr);
}

TEST(PlainView, ShowsTheRootsOwnFieldsOnly) {
    auto root = Group::create("root");
    root->add(make("alpha", {.type = ValueType::Int, .default_value = 1}));
    // Placed between alpha and beta, to show that the group is passed over while the field after
    // it still gets an editor.
    auto group = Group::create("general");
    group->add(make("gamma", {.type = ValueType::Int, .default_value = 2}));
    root->add(group);
    root->add(make("beta", {.type = ValueType::Bool, .default_value = true}));
    Model model(root);
    PlainView view(&model);
    const auto editors = view.findChildren<FieldWidget*>();
    ASSERT_EQ(editors.size(), 2);
    EXPECT_EQ(editors[0]->field().key(), "alpha");
    EXPECT_EQ(editors[1]->field().key(), "beta");
    // The plain form has no reset button.
    EXPECT_EQ(view.findChildren<QPushButton*>().size(), 0);
}

TEST(FieldLayout, InputsLineUpInOneColumnAtTheRightEdge) {
    QWidget holder;
    auto* label = new QLabel("A long label: ");
    auto* input = new QLineEdit;
    auto* layout = new FieldLayout(label, input, &holder);
    // Called directly, so the arithmetic can be checked without showing a window.
    layout->setGeometry(QRect(0, 0, 400, 30));
    // Columns only: a line edit keeps its own height, centred.
    EXPECT_EQ(input->geometry().left(), 280);
    EXPECT_EQ(input->geometry().width(), 120);
    EXPECT_EQ(label->geometry().left(), 0);
    EXPECT_EQ(label->geometry().width(), 274);
    // The preferred width is the label's own width, the gap of 6, the 120 of the input and 10
    // more.
    EXPECT_EQ(layout->sizeHint().width(), label->sizeHint().width() + 6 + 120 + 10);
    const QRect before = input->geometry();
    // 100 pixels can't hold even the 120 of the input, which would otherwise start at -20.
    layout->setGeometry(QRect(0, 0, 100, 30));  // too narrow: left as they were
    EXPECT_EQ(input->geometry(), before);
}

}  // namespace
}  // namespace seqloom::params
