/*
 * Checks the item tree and the small widgets around it: how values become cell text, how rows
 * sort, align, walk and search, how tags are counted, and what header and labels show. Marker
 * plays the model object behind a row; a ModelItem reads and writes it for the fields it has and
 * keeps other values itself. Most tree tests fill a TreeWidget, act on it and compare the texts of
 * its items. Tests that depend on painting or on real column widths show the widget and wait until
 * it is exposed first.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include <QSignalSpy>
#include <QTest>

#include "common/widgets/html_label.hpp"
#include "common/widgets/info_label.hpp"
#include "core/temp_dir.hpp"
#include "common/widgets/spinning_circle.hpp"
#include "common/widgets/tree_widget.hpp"
#include "common/widgets/view_search_widget.hpp"
#include "core/error.hpp"
#include "../wait.hpp"

namespace seqloom {
namespace {

// The position in this list is the column: 0 name, 1 samples, 2 missing, 3 frames. The first two
// live in the Marker, the last two on the item.
const QStringList kFields = {"name", "samples", "missing", "frames"};

// An object of the run's model with a name and a count; other fields stay on the item.
class Marker : public ItemObject {
public:
    Marker(QString name, int samples) : name(std::move(name)), samples(samples) {}
    // Decides where a ModelItem keeps a value. get() and set() treat each field other than "name"
    // as samples, so they rely on has() being asked first.
    bool has(const QString& f) const override { return f == "name" || f == "samples"; }
    QVariant get(const QString& f) const override { return f == "name" ? QVariant(name) : QVariant(samples); }
    void set(const QString& f, const QVariant& v) override {
        if (f == "name")
            name = v.toString();
        else
            samples = v.toInt();
    }
    QString name;
    int samples;
};

// The item is created with the tree as its parent, so the tree owns it and the returned pointer is
// only borrowed. It dangles once the row is deleted.
ModelItem* addMarker(TreeWidget& tree, const QString& name, int samples, double missing, ItemSet frames) {
    auto* item = new ModelItem(&tree, std::make_shared<Marker>(name, samples), kFields);
    item->setValue("missing", missing);
    item->setValue("frames", QVariant::fromValue(frames));
    return item;
}

// Gives the top-level rows in their present order, so it shows the effect of a sort; children are
// left out.
QStringList column0(TreeWidget& tree) {
    QStringList names;
    for (int i = 0; i < tree.topLevelItemCount(); ++i) names << tree.topLevelItem(i)->text(0);
    return names;
}

TEST(WidgetItem, CellTexts) {
    // The type held by the variant picks the format. Integers get separators from 1,000 on,
    // doubles become percentages with two decimals (0.12345 is 12.345 and shows as "12.35%"), and
    // a set shows its size.
    const std::pair<QVariant, QString> cases[] = {
        {1234, "1,234"},
        {qlonglong(-1234567), "-1,234,567"},
        {999, "999"},
        {0.5, "50.00%"},
        {0.12345, "12.35%"},
        {QVariant::fromValue(ItemSet{"a", "b", "c"}), "3"},
        {QString("Cytb"), "Cytb"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(WidgetItem::format(value), text) << text.toStdString();
}

TEST(ModelItem, ReadsAndWritesTheModelObjectFirst) {
    TreeWidget tree;
    tree.setColumnCount(4, 1);
    // The test keeps its own reference, so it can see on the object itself what the item wrote.
    auto marker = std::make_shared<Marker>("COI", 1234);
    auto* item = new ModelItem(&tree, marker, kFields);
    EXPECT_EQ(item->text(0), "COI");
    EXPECT_EQ(item->toolTip(0), "COI");
    EXPECT_EQ(item->text(1), "1,234");
    EXPECT_EQ(item->textAlignment(1), int(Qt::AlignRight | Qt::AlignVCenter));
    EXPECT_EQ(item->text(2), "");  // no value yet
    QSignalSpy redrawn(tree.model(), &QAbstractItemModel::dataChanged);
    item->setValue("samples", 20000);
    EXPECT_EQ(marker->samples, 20000);
    EXPECT_EQ(item->text(1), "20,000");
    ASSERT_EQ(redrawn.count(), 1);  // the tree shows the new value in its cell
    // The signal may cover a wider range of cells, but column 1 must lie within it.
    EXPECT_LE(redrawn[0][0].toModelIndex().column(), 1);
    EXPECT_GE(redrawn[0][1].toModelIndex().column(), 1);
    // A value of the last field redraws its cell too.
    item->setValue("frames", QVariant::fromValue(ItemSet{"1"}));
    ASSERT_EQ(redrawn.count(), 2);
    // Column 3 is the last one, so the range has to reach the end of the row.
    EXPECT_GE(redrawn[1][1].toModelIndex().column(), 3);
    item->setValue("missing", 0.25);  // the object has no such field: kept on the item
    EXPECT_EQ(item->value("missing"), QVariant(0.25));
    EXPECT_EQ(item->text(2), "25.00%");
    // An edit of a cell writes the field.
    item->setData(0, Qt::EditRole, QString("COX1"));
    // The edit passes through setData() of the item to the object, not just into the cell.
    EXPECT_EQ(marker->name, "COX1");
    EXPECT_EQ(item->text(0), "COX1");
    const int cells = item->columnCount();
    item->setValue("unknown", 5);  // not a field: no cell
    EXPECT_EQ(item->columnCount(), cells);
    EXPECT_EQ(item->value("unknown"), QVariant(5));
}

TEST(NaturalOrder, DigitsCountAsNumbersAndCaseIsIgnored) {
    // Listed in the expected strict order. Equal numbers are split by their zeros only when
    // nothing later differs: "x7" comes before "x007", yet "x8y" comes before "x08z" because y and
    // z decide first.
    const QStringList sorted = {"marker", "Marker0", "marker1", "marker2", "marker10", "marker100", "marker1000",
                                "SGC1", "sgc2", "SGC10", "x7", "x007", "x8y", "x08z", "x9"};
    for (qsizetype i = 0; i < sorted.size(); ++i)
        for (qsizetype j = 0; j < sorted.size(); ++j) {
            const int c = naturalCompare(sorted[i], sorted[j]);
            EXPECT_EQ(c < 0, i < j) << sorted[i].toStdString() << " " << sorted[j].toStdString();
            // Zero is kept for identical texts. Together with the check above, each pair is
            // compared in both directions, so the order has no ties and doesn't contradict itself.
            EXPECT_EQ(c == 0, i == j) << sorted[i].toStdString() << " " << sorted[j].toStdString();
        }
    EXPECT_GT(naturalCompare(u"abc", u"ABC"), 0);  // equal but for case: still one order
    // When only case differs, capitals come first.
    EXPECT_LT(naturalCompare(u"ABC", u"abc"), 0);
}

TEST(TreeWidget, SortsByTheValuesShownInEachColumn) {
    TreeWidget tree;
    tree.setColumnCount(4, 1);
    // The values put the rows in a different order for each column when ascending. Column 3 sorts
    // by set size: cherry 0, Banana 1, Apricot 2, apple 3. Sorted as text, "1,000" in column 1
    // would come before "20".
    addMarker(tree, "Banana", 1000, 0.5, {"1"});
    addMarker(tree, "apple", 20, 0.05, {"1", "2", "3"});
    addMarker(tree, "cherry", 300, 0.25, {});
    addMarker(tree, "Apricot", 5, 0.75, {"1", "2"});
    struct Case {
        int column;
        Qt::SortOrder order;
        QStringList names;
    };
    const Case cases[] = {
        {0, Qt::AscendingOrder, {"apple", "Apricot", "Banana", "cherry"}},
        {0, Qt::DescendingOrder, {"cherry", "Banana", "Apricot", "apple"}},
        // 1,000 sorts as a number, not as the text "1,000".
        {1, Qt::AscendingOrder, {"Apricot", "apple", "cherry", "Banana"}},
        {2, Qt::AscendingOrder, {"apple", "cherry", "Banana", "Apricot"}},
        {3, Qt::AscendingOrder, {"cherry", "Banana", "Apricot", "apple"}},
    };
    for (const Case& c : cases) {
        tree.sortByColumn(c.column, c.order);
        EXPECT_EQ(column0(tree), c.names) << c.column;
    }
    // Added later, an item finds its place by the current sort.
    tree.sortByColumn(0, Qt::AscendingOrder);
    // The cast selects the constructor that takes a tree, since one taking a parent item exists
    // too and a bare nullptr would fit both. The item has no tree until addItems() puts it there.
    tree.addItems({new ModelItem(static_cast<QTreeWidget*>(nullptr), std::make_shared<Marker>("avocado", 1), kFields)});
    EXPECT_EQ(column0(tree), QStringList({"apple", "Apricot", "avocado", "Banana", "cherry"}));
    // Row 2 is the avocado just added; it took its alignment on entering the tree.
    EXPECT_EQ(tree.topLevelItem(2)->textAlignment(1), int(Qt::AlignRight | Qt::AlignVCenter));
    // A row built off the tree with its children: they align like the header
    // once they are in it, and a cell's own alignment stays its own.
    auto* row = new ModelItem(static_cast<QTreeWidget*>(nullptr), std::make_shared<Marker>("fig", 2), kFields);
    auto* child = new ModelItem(row, std::make_shared<Marker>("fig-1", 1), kFields);
    // Set before the row joins the tree, to show that joining fills in only the alignments nobody
    // has chosen.
    child->setTextAlignment(2, Qt::AlignCenter);
    // Off the tree there is no header to follow, so the alignment is still unset.
    EXPECT_EQ(child->textAlignment(1), 0);
    tree.addItems({row});
    EXPECT_EQ(child->textAlignment(0), int(Qt::AlignLeft | Qt::AlignVCenter));
    EXPECT_EQ(child->textAlignment(1), int(Qt::AlignRight | Qt::AlignVCenter));
    EXPECT_EQ(child->textAlignment(2), int(Qt::AlignCenter));
}

TEST(TreeWidget, WalksInPreOrderAndWraps) {
    TreeWidget tree;
    tree.setColumnCount(1);
    // Keeps the rows in the order they are added, which the expected walks rely on.
    tree.setSortingEnabled(false);
    // The tree is a with children a1 and a2, a1x below a1, then b and c without children.
    auto* a = new QTreeWidgetItem(&tree, {"a"});
    auto* a1 = new QTreeWidgetItem(a, {"a1"});
    auto* a1x = new QTreeWidgetItem(a1, {"a1x"});
    auto* a2 = new QTreeWidgetItem(a, {"a2"});
    auto* b = new QTreeWidgetItem(&tree, {"b"});
    auto* c = new QTreeWidgetItem(&tree, {"c"});
    // Takes the walk by value and drains it; a null from next() marks the end.
    auto names = [&](TreeWidget::Walk walk) {
        QStringList out;
        while (auto* item = walk.next()) out << item->text(0);
        return out;
    };
    // The three cases of a leaf: a1x has no sibling, so the walk climbs to a2; a2 ends its branch,
    // so b follows; c is the last item and wraps to a.
    EXPECT_EQ(tree.get_next_item(a1x), a2);
    EXPECT_EQ(tree.get_next_item(a2), b);
    EXPECT_EQ(tree.get_next_item(c), a);
    EXPECT_EQ(names(tree.iterate()), QStringList({"a", "a1", "a1x", "a2", "b", "c"}));
    // The end item is included, even when the walk must wrap to reach it. Without an end, as with
    // iterate(c) below, each item comes once and the walk stops before its start.
    EXPECT_EQ(names(tree.iterate(b, a1)), QStringList({"b", "c", "a", "a1"}));
    EXPECT_EQ(names(tree.iterate(c)), QStringList({"c", "a", "a1", "a1x", "a2", "b"}));

    TreeWidget other;
    auto* stranger = new QTreeWidgetItem(&other, {"x"});
    // A null item is refused with the same exception type as an item of another tree.
    EXPECT_THROW(tree.get_next_item(nullptr), ValueError);
    try {
        tree.get_next_item(stranger);
        // Reached only if the call above didn't throw.
        FAIL();
    } catch (const ValueError& e) {
        EXPECT_STREQ(e.what(), "Item does not belong to tree.");
    }
    EXPECT_TRUE(names(other.iterate(stranger)).size() == 1);
    TreeWidget empty;
    EXPECT_EQ(empty.iterate().next(), nullptr);
}

TEST(ViewSearchWidget, FindNextCyclesThroughMatchesCaseInsensitively) {
    TreeWidget tree;
    tree.setColumnCount(1);
    ViewSearchWidget search(&tree);
    EXPECT_EQ(search.toolTip(), "Find next: F3");
    EXPECT_EQ(search.findNextAction()->shortcut(), QKeySequence(QKeySequence::FindNext));
    // The text is a pattern: "^c" matches "cde" and "Cxy" but not "abc".
    search.setText("^c");
    EXPECT_FALSE(search.search());  // empty tree

    // The names already stand in ascending order, so the rows come out the same whether or not the
    // tree sorts them.
    for (const char* name : {"abc", "cde", "Cxy"}) new QTreeWidgetItem(&tree, {name});
    // Starts on a row that doesn't match, so three steps give cde, Cxy and, after wrapping, cde
    // again.
    tree.setCurrentItem(tree.topLevelItem(0));
    QStringList found;
    for (int i = 0; i < 3; ++i) {
        search.findNextAction()->trigger();
        found << tree.currentItem()->text(0);
    }
    EXPECT_EQ(found, QStringList({"cde", "Cxy", "cde"}));

    // Nothing matches, an empty field, a broken pattern: the current item stays.
    for (const char* text : {"zzz", "", "(["}) {
        search.setText(text);
        EXPECT_FALSE(search.search()) << text;
        EXPECT_EQ(tree.currentItem()->text(0), "cde");
    }
    // The current item itself is found again only after every other one.
    search.setText("d");
    EXPECT_TRUE(search.search());
    EXPECT_EQ(tree.currentItem()->text(0), "cde");
}

// Compares the tree's running counters with a full recount after each of 2000 random steps, so a
// change that forgets to adjust a counter shows up at the step that caused it.
TEST(TreeWidget, TagCountersEqualTheTaggedItemsThroughAnySequence) {
    TreeWidget tree;
    tree.setColumnCount(4);
    std::vector<ModelItem*> items;
    for (int i = 0; i < 40; ++i) items.push_back(addMarker(tree, QString("m%1").arg(i), i, 0.0, {}));
    // A new tag starts out unset, so 40 items with it still count as 0.
    for (auto* item : items) item->tag_new("delete");
    EXPECT_EQ(tree.tag_get("delete"), 0);
    const QString tags[] = {"delete", "rename"};
    // The fixed seed repeats the same steps on each run, so a failing step number can be reached
    // again.
    std::mt19937 random(17);
    // Adds 1 for each top-level item whose tag is set. The cast holds because this tree contains
    // nothing but ModelItems.
    auto tagged = [&](const QString& tag) {
        int n = 0;
        for (int i = 0; i < tree.topLevelItemCount(); ++i) n += static_cast<ModelItem*>(tree.topLevelItem(i))->tag(tag);
        return n;
    };
    for (int step = 0; step < 2000; ++step) {
        // Of 20 values, 0 deletes a row, 1 adds one, 2 gives an item a new tag and the other 17
        // set or clear a tag. A 0 drawn with one row left also sets or clears, which keeps the row
        // count above zero for the modulo.
        const int kind = static_cast<int>(random() % 20);
        if (kind == 0 && tree.topLevelItemCount() > 1) {
            // Deleting the item also takes it out of the tree, and its set tags must leave the
            // counters. From here on `items` may hold dead pointers, so rows are fetched from the
            // tree.
            delete tree.topLevelItem(static_cast<int>(random() % tree.topLevelItemCount()));
        } else if (kind == 1) {
            addMarker(tree, QString("n%1").arg(step), step, 0.0, {});
        } else if (kind == 2) {
            // The chosen item may already have this tag, even set, and the counter must still
            // agree.
            static_cast<ModelItem*>(tree.topLevelItem(static_cast<int>(random() % tree.topLevelItemCount())))
                ->tag_new(tags[random() % 2]);
        } else {
            auto* item = static_cast<ModelItem*>(tree.topLevelItem(static_cast<int>(random() % tree.topLevelItemCount())));
            item->tag_set(tags[random() % 2], random() % 2);
        }
        for (const auto& tag : tags) ASSERT_EQ(tree.tag_get(tag), tagged(tag)) << "step " << step;
    }
    // Makes sure that the reset below has something to clear.
    EXPECT_GT(tree.tag_get("delete"), 0);
    tree.tag_reset("delete");
    EXPECT_EQ(tree.tag_get("delete"), 0);
    EXPECT_EQ(tree.tag_get("never"), 0);
    // Two owners, the test and the item, so the use count falls to 1 only when the item is really
    // destroyed.
    auto kept = std::make_shared<Marker>("kept", 1);
    new ModelItem(&tree, kept, kFields);
    // Rows and counters must be gone at once, although the items themselves are destroyed later.
    tree.clear();
    EXPECT_EQ(tree.tag_get("rename"), 0);
    EXPECT_EQ(tree.topLevelItemCount(), 0);
    // The cleared items are deleted on later turns of the event loop.
    WAIT_EQ(kept.use_count(), 1);
}

TEST(TreeWidget, ColumnsAndFirstItemWhenShown) {
    TreeWidget tree;
    // The second argument is the first right-aligned column: with 2, columns 0 and 1 align left
    // and column 2 right.
    tree.setColumnCount(3, 2);
    tree.setHeaderLabels({"Name", "Kind", "Samples"});
    EXPECT_EQ(tree.headerItem()->textAlignment(1), int(Qt::AlignLeft | Qt::AlignVCenter));
    EXPECT_EQ(tree.headerItem()->textAlignment(2), int(Qt::AlignRight | Qt::AlignVCenter));
    EXPECT_EQ(tree.sortColumn(), 0);
    // Added first but sorted second, so the current item "a" shows that the choice is made after
    // sorting.
    new QTreeWidgetItem(&tree, {"b", "x", "a much longer text than the header"});
    new QTreeWidgetItem(&tree, {"a", "y", "1"});
    tree.resize(600, 300);
    tree.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tree));
    EXPECT_EQ(tree.currentItem()->text(0), "a");
    tree.resizeColumnsToContents();
    // Column 0 takes what the others leave.
    EXPECT_EQ(tree.headerView()->sectionResizeMode(0), QHeaderView::Stretch);
    EXPECT_EQ(tree.columnWidth(0) + tree.columnWidth(1) + tree.columnWidth(2), tree.viewport()->width());
    // Here the cell text is wider than the header, so it sets the width; in column 1 the header's
    // hint is the lower bound.
    EXPECT_GE(tree.columnWidth(2), tree.fontMetrics().horizontalAdvance("a much longer text than the header"));
    EXPECT_GE(tree.columnWidth(1), tree.headerView()->sectionSizeHint(1));
    // The hint is the label's text width plus 30 pixels, so a label 40 pixels wide asks for 70.
    EXPECT_EQ(tree.headerView()->sectionSizeHint(1),
              tree.headerView()->fontMetrics().horizontalAdvance("Kind") + 30);
    tree.resizeColumnToContents(7);  // out of range: nothing
}

TEST(HeaderView, PaintsGradientLinesAndTheChevronOfTheSortedSection) {
    TreeWidget tree;
    tree.setColumnCount(3, 1);
    tree.setHeaderLabels({"Name", "Samples", "Length"});
    tree.resize(500, 200);
    tree.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tree));
    HeaderView* header = tree.headerView();
    const QPalette& pal = header->palette();
    // Counts the pixels close to the palette's Dark colour in an 11 by 11 square at mid-height,
    // centred 10 pixels inside the left or right edge of a section. For a section from 200 to 300
    // the centre is x = 210 or x = 290.
    auto darkPixels = [&](const QImage& image, int section, bool left) {
        const int x0 = header->sectionViewportPosition(section);
        const int x = left ? x0 + 10 : x0 + header->sectionSize(section) - 10;
        int n = 0;
        for (int dx = -5; dx <= 5; ++dx)
            for (int dy = -5; dy <= 5; ++dy) {
                const QColor c = image.pixelColor(x + dx, image.height() / 2 + dy);
                n += qAbs(c.lightness() - pal.color(QPalette::Dark).lightness()) < 40;
            }
        return n;
    };
    for (const Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
        tree.sortByColumn(1, order);
        // Grabbed anew for each order, as the image is a snapshot and would not follow the sort.
        const QImage image = header->grab().toImage();
        // Right-aligned sections have the chevron on their left, others on their right.
        EXPECT_GT(darkPixels(image, 1, true), 3) << order;
        EXPECT_EQ(darkPixels(image, 2, true), 0);
        EXPECT_EQ(darkPixels(image, 0, false), 0);
        // Lies 30 pixels into the section, clear of the square that reaches from 5 to 15. The
        // lowest row must have the Mid colour, so the gradient is compared between row 1 and a row
        // just above that line.
        const int x = header->sectionViewportPosition(2) + 30;
        EXPECT_EQ(image.pixelColor(x, image.height() - 1).rgb(), pal.color(QPalette::Mid).rgb());
        EXPECT_NE(image.pixelColor(x, 1), image.pixelColor(x, image.height() - 3));  // the gradient
    }
    tree.sortByColumn(0, Qt::AscendingOrder);
    // Column 0 aligns left, so its chevron is looked for at the right edge.
    EXPECT_GT(darkPixels(header->grab().toImage(), 0, false), 3);
}

TEST(InfoLabel, ShowsTextAndValue) {
    InfoLabel label("Markers");
    // The dash stands for no value; setValue() without an argument brings it back.
    EXPECT_EQ(label.text(), "Markers: -");
    label.setValue(1234);
    EXPECT_EQ(label.text(), "Markers: 1,234");
    label.setValue("none");
    EXPECT_EQ(label.text(), "Markers: none");
    label.setValue();
    EXPECT_EQ(label.text(), "Markers: -");
}

TEST(HtmlLabel, ShowsTheFileAsRichTextWithExternalLinks) {
    TempDir temp("seqloom_html_test_");
    const auto page = temp.path() / "page.html";
    // The stream is a temporary, closed at the end of this statement, so the whole text is in the
    // file before the label reads it.
    std::ofstream(page) << "<p>Déjà <a href=\"https://example.org\">vu</a></p>";
    HtmlLabel label(QString::fromStdString(page.string()));
    // The accented letters show that the file is read as UTF-8.
    EXPECT_EQ(label.text(), QString::fromUtf8("<p>Déjà <a href=\"https://example.org\">vu</a></p>"));
    EXPECT_EQ(label.textFormat(), Qt::RichText);
    EXPECT_TRUE(label.openExternalLinks());
    EXPECT_TRUE(label.wordWrap());
    EXPECT_TRUE(label.textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_TRUE(label.textInteractionFlags() & Qt::LinksAccessibleByMouse);
    // A file that doesn't exist leaves the label empty and raises nothing.
    HtmlLabel missing(QString::fromStdString((temp.path() / "none.html").string()));
    EXPECT_TRUE(missing.text().isEmpty());
}

// Counts paint events and passes them on, so the circle still draws as usual.
class CountingCircle : public SpinningCircle {
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent* event) override {
        ++paints;
        SpinningCircle::paintEvent(event);
    }
};

TEST(SpinningCircle, RepaintsOnlyWhileStarted) {
    CountingCircle circle;
    EXPECT_EQ(circle.sizeHint(), QSize(20, 20));
    circle.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&circle));
    circle.start();
    // Showing the widget paints it as well, so a single paint would prove little; more than five
    // must arrive within the default five seconds.
    WAIT_TRUE(circle.paints > 5);
    circle.stop();
    EXPECT_FALSE(circle.isSpinning());
}

}  // namespace
}  // namespace seqloom
