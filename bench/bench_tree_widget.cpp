// The item tree with 10,000 marker rows, shown on an offscreen window: filling
// it, sorting by each column (in alternating order) and one keystroke of the
// search (a pattern that matches only the last row walks the whole tree).

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QString>

#include "common/widgets/tree_widget.hpp"
#include "common/widgets/view_search_widget.hpp"

namespace {

using seqloom::ItemSet;
using seqloom::ModelItem;
using seqloom::TreeWidget;

constexpr int kRows = 10'000;
const QStringList kFields = {"name", "samples", "length", "missing", "frames"};

// One marker of the run's model, with the values the steps show.
class Marker : public seqloom::ItemObject {
public:
    explicit Marker(int i)
        : name_(QStringLiteral("%1locus_%2").arg(i % 3 ? "uce-" : "BUSCO-").arg((i * 7919) % kRows, 5, 10, QLatin1Char('0'))),
          samples_((i * 31) % 500),
          length_((i * 104729) % 20000),
          missing_(((i * 37) % 1000) / 1000.0) {
        for (int f = 0; f < i % 4; ++f) frames_.insert(QString::number(f));
    }
    bool has(const QString& f) const override { return kFields.contains(f); }
    QVariant get(const QString& f) const override {
        if (f == "name") return name_;
        if (f == "samples") return samples_;
        if (f == "length") return length_;
        if (f == "missing") return missing_;
        return QVariant::fromValue(frames_);
    }
    void set(const QString&, const QVariant&) override {}

private:
    QString name_;
    int samples_;
    int length_;
    double missing_;
    ItemSet frames_;
};

struct Shown {
    TreeWidget tree;
    seqloom::ViewSearchWidget search{&tree};
    std::vector<std::shared_ptr<Marker>> markers;
    Shown() {
        tree.setColumnCount(5);
        tree.setHeaderLabels(kFields);
        tree.resize(800, 600);
        tree.show();
        for (int i = 0; i < kRows; ++i) markers.push_back(std::make_shared<Marker>(i));
    }
    // Items made in the tree one by one, or made apart and added at once.
    void fill(bool batch = true) {
        tree.clear();
        if (batch) {
            QList<QTreeWidgetItem*> items;
            items.reserve(kRows);
            for (const auto& m : markers) items << new ModelItem(static_cast<QTreeWidget*>(nullptr), m, kFields);
            tree.addItems(items);
        } else {
            for (const auto& m : markers) new ModelItem(&tree, m, kFields);
        }
        QApplication::processEvents();
    }
};

Shown& shown() {
    static Shown s;
    return s;
}

void BM_Fill(benchmark::State& state) {
    for (auto _ : state) {
        shown().fill(state.range(0) != 0);
        // The cleared rows are deleted on the following turns of the event
        // loop, a batch a turn; those turns are not the fill's.
        state.PauseTiming();
        for (int turn = 0; turn < 12; ++turn) QApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Fill)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_SortByColumn(benchmark::State& state) {
    auto& s = shown();
    if (s.tree.topLevelItemCount() != kRows) s.fill();
    Qt::SortOrder order = Qt::DescendingOrder;
    for (auto _ : state) {
        s.tree.sortByColumn(static_cast<int>(state.range(0)), order);
        QApplication::processEvents();
        order = order == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    }
}
BENCHMARK(BM_SortByColumn)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

void BM_SearchKeystroke(benchmark::State& state) {
    auto& s = shown();
    if (s.tree.topLevelItemCount() != kRows) s.fill();
    s.tree.sortByColumn(0, Qt::AscendingOrder);
    const QString last = s.tree.topLevelItem(0)->text(0);
    for (auto _ : state) {
        // From the first row, the only match is the first row itself: every
        // other row is tried once.
        s.tree.setCurrentItem(s.tree.topLevelItem(0));
        s.search.setText(QLatin1Char('^') + last + QLatin1Char('$'));
        s.search.findNextAction()->trigger();
        QApplication::processEvents();
    }
}
BENCHMARK(BM_SearchKeystroke)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
