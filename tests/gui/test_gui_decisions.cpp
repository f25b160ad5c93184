// The table of decisions that the command line and the run model are tested
// with, made a third time through the wizard's own pages: each case is
// clicked through the Files, Markers, Align, Codons and Export pages. The
// wizard must write the file that seqloom-cli export writes, byte for byte,
// or refuse where the command line refuses.

#include <gtest/gtest.h>

#include <map>
#include <regex>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QSignalSpy>

#include "../common/widgets/modal.hpp"
#include "decision_cases.hpp"
#include "gui/steps/align.hpp"
#include "gui/steps/codon_options_dialog.hpp"
#include "gui/steps/codons.hpp"
#include "gui/steps/export.hpp"
#include "gui/steps/export_options.hpp"
#include "gui/steps/markers.hpp"
#include "pipeline_fixtures.hpp"
#include "wizard_fixture.hpp"

namespace seqloom {
namespace {

namespace fs = std::filesystem;

// The page steps below are written as the user clicks them.
class Decisions : public test::WizardTest {
public:
    using WizardTest::active;
    using WizardTest::in;
    using WizardTest::next;
    using WizardTest::row;
    using WizardTest::step;

    // Runs `action`; the message box it brings up, if any, as "text" or
    // "text\ninformative", answered with OK. Empty when none came.
    std::string boxed(const std::function<void()>& action) {
        std::string text;
        QPointer<QTimer> watch = testing_modal::onNextModal<QMessageBox>([&text](QMessageBox* box) {
            text = box->text().toStdString();
            if (!box->informativeText().isEmpty()) text.append(1, '\n').append(box->informativeText().toStdString());
            box->done(QMessageBox::Ok);
        });
        action();
        // A box that the action opened without waiting for it is answered
        // before the watch is given up.
        const auto box_open = [this] {
            for (auto* box : window->findChildren<QMessageBox*>())
                if (box->isVisible()) return true;
            return false;
        };
        EXPECT_TRUE(QTest::qWaitFor([&] { return !text.empty() || !box_open(); }, 5000));
        delete watch.data();
        return text;
    }

    StepMarkers* markers() { return step<StepMarkers>("filter"); }
    MarkerItem* marker_row(const std::string& name) {
        return row<MarkerItem>(markers()->tree, name, [](MarkerItem* item) { return item->charset()->name; });
    }
    // Renames in the row's name cell, as the editor leaves it.
    void rename(const std::string& name, const char* to) {
        MarkerItem* item = marker_row(name);
        ASSERT_TRUE(item) << name;
        item->setData(0, Qt::EditRole, QString::fromLatin1(to));
    }
    // Selects the rows and clicks Delete.
    void remove(const std::vector<std::string>& names) {
        markers()->tree->clearSelection();
        for (const auto& name : names) {
            MarkerItem* item = marker_row(name);
            ASSERT_TRUE(item) << name;
            item->setSelected(true);
        }
        click(button(markers()->tree, "Delete"));
    }
    // Next on the Markers page; the refusal's box, if one came up.
    std::string leave_markers() {
        return boxed([this] { next(); });
    }
    // From the Markers page on to the Codons page, nothing marked to align.
    void to_codons() {
        for (int i = 0; i < 4 && !in("codons"); ++i) next();
        ASSERT_TRUE(in("codons")) << active().toStdString();
    }
    CodonItem* codon_row(const std::string& name) {
        auto* codons = step<StepCodons>("codons");
        return row<CodonItem>(codons->tree, name, [](CodonItem* item) { return item->row().charset->name; });
    }
    // The marker's options dialog: coding, with the code and, when given, the frame.
    void code(const std::string& name, int code, std::optional<int> frame = std::nullopt) {
        auto* codons = step<StepCodons>("codons");
        CodonItem* item = codon_row(name);
        ASSERT_TRUE(item) << name;
        codons->tree->clearSelection();
        item->setSelected(true);
        testing_modal::onNextModal<OptionsDialog>([code, frame](OptionsDialog* dialog) {
            dialog->split->setChecked(true);
            dialog->code->setCurrentIndex(dialog->code->findData(code));
            if (frame) dialog->frame->setCurrentIndex(dialog->frame->findData(*frame));
            QTest::mouseClick(dialog->ok, Qt::LeftButton);
        });
        click(button(codons->tree, "Edit"));
        WAIT_TRUE(QApplication::activeModalWidget() == nullptr && item->row().split());
    }
    // "Detect frame" on the selected row, until the rows show what was found.
    void detect(const std::string& name) {
        auto* codons = step<StepCodons>("codons");
        codons->tree->clearSelection();
        codon_row(name)->setSelected(true);
        QSignalSpy detected(codons, &StepCodons::detected);
        click(codons->detectButton);
        ASSERT_TRUE(detected.wait(30000));
    }
    StepExportEdit* export_options() {
        auto* exporter = step<StepExport>("export");
        return qobject_cast<StepExportEdit*>(exporter->states.at("edit"));
    }
    void to_export() {
        for (int i = 0; i < 5 && !in("export"); ++i) next();
        ASSERT_TRUE(in("export")) << active().toStdString();
    }
    // The interleaved NEXUS file of the export page, saved as `target`.
    void export_to(const fs::path& target) {
        StepExportEdit* options = export_options();
        options->scheme->setCurrentIndex(options->scheme->findText(QStringLiteral("InterNexus")));
        options->timestamp->setChecked(false);
        step<StepExport>("export")->getSaveFileName = [target](QWidget*, const QString&, const QString&,
                                                               const QString&) {
            return QString::fromStdString(target.string());
        };
        QSignalSpy finished(window->machine->state(QStringLiteral("done")), &QState::entered);
        next();
        ASSERT_TRUE(finished.wait(120000));
    }
};

// What a case does on the pages, from the Markers page on; what the pages
// say when they refuse it. The export itself is the test's.
struct PageCase {
    std::function<std::optional<std::string>(Decisions&)> pages;
    // The refusal as the pages show it; null: the command line's words.
    const char* says = nullptr;
};

using D = Decisions&;
using Said = std::optional<std::string>;

Said leave(D d) {
    if (std::string box = d.leave_markers(); !box.empty()) return box;
    return std::nullopt;
}

std::map<std::string, PageCase> page_cases() {
    return {
        {"a rename", {[](D d) -> Said {
             d.rename("cytb", "CYTB");
             return leave(d);
         }}},
        {"a rename back to the name as read changes nothing", {[](D d) -> Said {
             d.rename("cytb", "cytb");
             d.remove({"junk"});
             return leave(d);
         }}},
        {"deletions", {[](D d) -> Said {
             d.remove({"junk", "18S"});
             return leave(d);
         }}},
        {"deleting everything", {[](D d) -> Said {
             d.remove({"coi", "ITS", "18S", "cytb", "16S", "junk"});
             return leave(d);
         }}},
        {"aligning a deleted marker",
         {[](D d) -> Said {
              d.remove({"coi"});
              if (auto refused = leave(d)) return refused;
              d.next();  // the strategy's page
              auto* sets = d.step<StepAlignSets>("align_sets");
              const auto name = [](AlignItem* item) { return item->charset()->name; };
              // The kept markers are listed; the deleted one cannot be marked.
              if (Decisions::row<AlignItem>(sets->tree, "ITS", name) &&
                  !Decisions::row<AlignItem>(sets->tree, "coi", name))
                  return "coi is not on the list to align";
              return std::nullopt;
          },
          "coi is not on the list to align"}},
        {"codon settings on a renamed marker", {[](D d) -> Said {
             d.rename("cytb", "CYTB");
             if (auto refused = leave(d)) return refused;
             d.to_codons();
             d.code("cytb", 2, 3);
             return std::nullopt;
         }}},
        {"a reading frame detected from the marker's stop codons", {[](D d) -> Said {
             if (auto refused = leave(d)) return refused;
             d.to_codons();
             d.code("cytb", 1);
             if (std::string box = d.boxed([&d] { d.detect("cytb"); }); !box.empty()) return box;
             return std::nullopt;
         }}},
        {"trees asked for with unaligned markers of several lengths",
         {[](D d) -> Said {
              if (auto refused = leave(d)) return refused;
              d.to_export();
              StepExportEdit* options = d.export_options();
              // Neither tree box can be checked; the note says why.
              if (!options->treeConcat->isVisible() && !options->treeAll->isVisible() &&
                  options->treeNote->isVisible())
                  return options->treeNote->text().toStdString();
              return std::nullopt;
          },
          "Only available if all sequences are aligned / of uniform length."}},
        {"a marker that two inputs bring", {[](D d) -> Said { return leave(d); }}},
    };
}

TEST_F(Decisions, ThePagesDecideAsTheCommandLine) {
    const auto pages = page_cases();
    for (const auto& c : test::decision_cases()) {
        SCOPED_TRACE(c.what);
        const auto found = pages.find(c.what);
        ASSERT_NE(found, pages.end()) << "a decision case without its page steps";
        test::PrivateTemp temp;
        const std::vector<fs::path> inputs = test::case_inputs(c, temp.work());

        open();
        next();  // the Files page
        QStringList paths;
        for (const auto& input : inputs) paths << QString::fromStdString(input.string());
        // A refused input is reported on the Files page; the others are in.
        Said said;
        if (std::string box = boxed([&] { add(paths); }); !box.empty()) said = box;
        if (!said) {
            next();
            ASSERT_TRUE(in("filter"));
            said = found->second.pages(*this);
        }
        if (::testing::Test::HasFatalFailure()) return;

        if (!c.refusal.empty()) {
            ASSERT_TRUE(said) << "the pages let it through";
            // The page breaks its lines where the command line does not.
            const std::string text = std::regex_replace(*said, std::regex(" \n"), " ");
            const std::string expected = found->second.says ? found->second.says : c.refusal;
            EXPECT_NE(text.find(expected), std::string::npos) << text;
            continue;
        }
        ASSERT_FALSE(said) << *said;
        to_export();
        const fs::path by_wizard = temp.work() / "wizard.nex", by_cli = temp.work() / "cli.nex";
        export_to(temp.work() / "wizard");
        ASSERT_TRUE(fs::exists(by_wizard));

        std::vector<std::string> args = {"export", "-o", by_cli.string(), "--scheme", "InterNexus"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        for (const auto& input : inputs) args.push_back(input.string());
        const auto cli = test::run(SEQLOOM_CLI, args);
        ASSERT_EQ(cli.status, 0) << cli.err;
        EXPECT_TRUE(test::read_file(by_wizard) == test::read_file(by_cli)) << "the files of the two faces differ";
        window.reset();
        EXPECT_EQ(temp.leftovers(), std::vector<std::string>{});
    }
}

}  // namespace
}  // namespace seqloom
