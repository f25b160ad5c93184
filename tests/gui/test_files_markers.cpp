// The Files and Markers pages over the run model: importing by drop, the
// failure and cancel paths, the Remove and Next rules, and the decisions on
// markers with their looks and counters.

#include <gtest/gtest.h>

#include <fstream>

#include <QApplication>
#include <QDropEvent>
#include <QMessageBox>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

#include "../common/widgets/modal.hpp"
#include "core/temp_dir.hpp"
#include "gui/main_window.hpp"
#include "gui/steps/markers.hpp"
#include "gui/steps/files.hpp"
#include "pipeline/run_model.hpp"
#include "wizard_fixture.hpp"

namespace seqloom {
namespace {

namespace fs = std::filesystem;

QString data(const char* name) {
    return QString::fromStdString((fs::path(SEQLOOM_TEST_DATA) / "workflow" / name).string());
}

// Keeps the texts of the next message box that shows, and closes it.
struct BoxWatch {
    QString text, informative;
    bool seen = false;
    BoxWatch() {
        testing_modal::onNextModal<QMessageBox>([this](QMessageBox* box) {
            text = box->text();
            informative = box->informativeText();
            seen = true;
            box->accept();
        });
    }
};

class FilesMarkers : public test::WizardTest {
protected:
    void SetUp() override {
        open();
        input = qobject_cast<StepFiles*>(window->machine->state("input"));
        filter = qobject_cast<StepMarkers*>(window->machine->state("filter"));
        ASSERT_TRUE(input && filter);
        window->machine->navigate(NavigateAction::Next);  // About -> Files
        ASSERT_TRUE(window->machine->configuration().contains(input));
    }

    // Drops the paths on the Files page's frame as a file manager would.
    void drop(const QStringList& paths) {
        QMimeData mime;
        QList<QUrl> urls;
        for (const QString& p : paths) urls << QUrl::fromLocalFile(p);
        mime.setUrls(urls);
        const QPointF at = input->frame->rect().center();
        QDragEnterEvent enter(at.toPoint(), Qt::LinkAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(input->frame, &enter);
        ASSERT_TRUE(enter.isAccepted());
        QDropEvent dropped(at, Qt::LinkAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(input->frame, &dropped);
    }
    void load(const QStringList& paths) {
        QSignalSpy done(input, &StepFiles::signalDone);
        drop(paths);
        ASSERT_TRUE(done.wait(20000));
        WAIT_TRUE(input->frame->isEnabled());
    }
    std::vector<std::string> loaded() {
        std::vector<std::string> names;
        for (const auto& [path, file] : model().files.data.files) names.push_back(path.filename().string());
        return names;
    }
    MarkerItem* row(const std::string& name) {
        for (int i = 0; i < filter->tree->topLevelItemCount(); ++i) {
            auto* item = static_cast<MarkerItem*>(filter->tree->topLevelItem(i));
            if (item->charset()->name == name) return item;
        }
        return nullptr;
    }

    StepFiles* input = nullptr;
    StepMarkers* filter = nullptr;
};

TEST_F(FilesMarkers, DroppedFilesLoadInOrderAndSharedSamplesCountOnce) {
    EXPECT_FALSE(window->footer->next->isEnabled());  // nothing loaded yet
    load({data("markers.tsv"), data("coi.fas"), data("cytb.phy")});
    EXPECT_EQ(loaded(), (std::vector<std::string>{"markers.tsv", "coi.fas", "cytb.phy"}));
    EXPECT_TRUE(window->footer->next->isEnabled());
    EXPECT_EQ(input->tree->topLevelItemCount(), 3);
    EXPECT_EQ(input->labels["files"]->value().toInt(), 3);
    EXPECT_EQ(input->labels["markers"]->value().toInt(), 4);
    // Samples shared between the files count once.
    EXPECT_EQ(input->labels["samples"]->value().toULongLong(), model().files.summary().samples);
    EXPECT_LT(model().files.summary().samples, 3u + 3u + 4u);

    // Only marker rows selected: Remove stays disabled, and Delete removes nothing.
    QTreeWidgetItem* file = input->tree->topLevelItem(0);
    file->setExpanded(true);
    file->child(0)->setSelected(true);
    EXPECT_FALSE(input->removeButton->isEnabled());
    input->handleRemove();
    EXPECT_EQ(loaded().size(), 3u);
    // Every file removed: Next is disabled again.
    input->tree->selectAll();
    EXPECT_TRUE(input->removeButton->isEnabled());
    input->handleRemove();
    WAIT_TRUE(!window->footer->next->isEnabled());
    EXPECT_TRUE(loaded().empty());
    for (const char* counter : {"files", "markers", "samples", "nucleotides"})
        EXPECT_EQ(input->labels[counter]->value().toString(), "0") << counter;
}

// Of several files, the good ones are imported and every bad one is listed
// with its reason; the same file under another spelling is already loaded.
TEST_F(FilesMarkers, TheGoodFilesOfABatchAreImportedAndEveryBadOneListed) {
    load({data("cytb.phy")});
    BoxWatch box;
    // coi.fas and more_coi.tsv both bring coi: the one given first keeps it.
    load({data("coi.fas"), data("notes.txt"), data("rag1.ali"), data("bad.phy"), data("more_coi.tsv")});
    WAIT_TRUE(box.seen);
    EXPECT_EQ(box.text, "Import failed:");
    const QStringList lines = box.informative.split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 3) << box.informative.toStdString();
    EXPECT_TRUE(lines[0].startsWith("Unknown FileFormat for " + data("notes.txt") + ": ")) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].contains(data("bad.phy"))) << lines[1].toStdString();
    EXPECT_EQ(lines[2], data("more_coi.tsv") + ": Duplicate charsets from \"" + data("coi.fas") + "\"");
    EXPECT_EQ(loaded(), (std::vector<std::string>{"cytb.phy", "coi.fas", "rag1.ali"}));
    EXPECT_EQ(input->tree->topLevelItemCount(), 3);

    // The same file through another path: said in plain words, nothing changes.
    BoxWatch again;
    const QString spelled = QString::fromStdString((std::filesystem::path(data("coi.fas").toStdString()).parent_path() /
                                                    "." / "coi.fas").string());
    load({spelled});
    WAIT_TRUE(again.seen);
    EXPECT_EQ(again.informative, "\"coi.fas\" is already loaded (as \"" + data("coi.fas") + "\")");
    EXPECT_EQ(loaded(), (std::vector<std::string>{"cytb.phy", "coi.fas", "rag1.ali"}));
}

TEST_F(FilesMarkers, ACancelledScanKeepsTheFilesLoadedBefore) {
    load({data("cytb.phy")});
    // A folder large enough that the scan is still running when Cancel comes.
    TempDir big("seqloom_many_");
    for (int i = 0; i < 3000; ++i) {
        std::string name = "m";
        name += std::to_string(i) + ".fas";
        std::ofstream(big.path() / name) << ">a\nACGT\n>b\nACGA\n";
    }
    QSignalSpy done(input, &StepFiles::signalDone);
    const QString header = window->header->labelDescription()->text();
    drop({QString::fromStdString(big.path().string())});
    ASSERT_TRUE(input->overlay->isVisible());
    window->machine->navigate(NavigateAction::Cancel);
    WAIT_TRUE(input->frame->isEnabled());
    WAIT_TRUE(!window->machine->waiting);
    EXPECT_FALSE(input->worker->isRunning());
    EXPECT_EQ(window->header->labelDescription()->text(), header);  // not "Cancelling…" any more
    EXPECT_EQ(loaded(), std::vector<std::string>{"cytb.phy"});
    EXPECT_TRUE(model().files.files_queue.empty());
    EXPECT_FALSE(input->overlay->isVisible());
}

TEST_F(FilesMarkers, MarkerDecisionsFollowTheStepsRules) {
    load({data("coi.fas"), data("cytb.phy")});
    window->machine->navigate(NavigateAction::Next);
    ASSERT_TRUE(window->machine->configuration().contains(filter));
    ASSERT_EQ(filter->tree->topLevelItemCount(), 2);

    // Renaming to "" keeps the marker as it was.
    row("coi")->setData(0, Qt::EditRole, QString());
    EXPECT_EQ(row("coi")->text(0), "coi");
    EXPECT_EQ(row("coi")->text(1), "-");
    // A rename shows bold; renaming back returns to "-".
    row("coi")->setData(0, Qt::EditRole, QStringLiteral("COI"));
    EXPECT_EQ(row("coi")->text(0), "COI");
    EXPECT_EQ(row("coi")->text(1), "Rename");
    EXPECT_TRUE(row("coi")->font(0).bold());
    EXPECT_EQ(filter->labels["renamed"]->value().toInt(), 1);
    row("coi")->setData(0, Qt::EditRole, QStringLiteral("coi"));
    EXPECT_EQ(row("coi")->text(1), "-");
    EXPECT_EQ(filter->labels["renamed"]->value().toInt(), 0);

    // Deleted, then the same text committed: still deleted; another text renames.
    row("cytb")->setSelected(true);
    filter->handleDelete();
    EXPECT_TRUE(row("cytb")->font(0).strikeOut());
    EXPECT_EQ(filter->labels["deleted"]->value().toInt(), 1);
    row("cytb")->setData(0, Qt::EditRole, QStringLiteral("cytb"));
    EXPECT_EQ(row("cytb")->text(1), "Delete");
    row("cytb")->setData(0, Qt::EditRole, QStringLiteral("CYTB"));
    EXPECT_EQ(row("cytb")->text(1), "Rename");
    EXPECT_FALSE(row("cytb")->font(0).strikeOut());
    EXPECT_EQ(filter->labels["deleted"]->value().toInt(), 0);
    EXPECT_EQ(filter->labels["renamed"]->value().toInt(), 1);

    // Every marker deleted: Next is refused with the page's message.
    filter->tree->selectAll();
    filter->handleDelete();
    BoxWatch refused;
    window->machine->navigate(NavigateAction::Next);
    WAIT_TRUE(refused.seen);
    EXPECT_EQ(refused.text, "Cannot continue because \nall markers are deleted.");
    EXPECT_TRUE(window->machine->configuration().contains(filter));
    filter->tree->selectAll();
    filter->handleClear();
    EXPECT_EQ(filter->labels["deleted"]->value().toInt(), 0);

    // Leaving collects the map; a rename back is no entry of it.
    row("cytb")->setData(0, Qt::EditRole, QStringLiteral("CYTB"));
    window->machine->navigate(NavigateAction::Back);
    const auto map = model().markers.translation;
    EXPECT_EQ(map.size(), 1u);
    EXPECT_EQ(map.at("cytb"), std::optional<std::string>("CYTB"));

    // New files keep the pending renames of the markers already loaded.
    load({data("rag1.ali")});
    window->machine->navigate(NavigateAction::Next);
    ASSERT_EQ(filter->tree->topLevelItemCount(), 3);
    EXPECT_EQ(row("cytb")->text(0), "CYTB");
    EXPECT_EQ(row("rag1")->text(1), "-");
}

}  // namespace
}  // namespace seqloom
