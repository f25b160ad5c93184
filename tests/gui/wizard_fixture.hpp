#pragma once
// The wizard as the page tests meet it: the real main window with the real
// steps (or the first few of them, and plain stand-ins after), shown and
// started, with the look-ups and clicks that every page test makes.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>

#include "../common/wait.hpp"
#include "gui/main_window.hpp"
#include "gui/navigate.hpp"
#include "gui/step_state.hpp"
#include "gui/steps/align.hpp"
#include "gui/steps/files.hpp"
#include "pipeline/run_model.hpp"

namespace seqloom::test {

// A file of the pipeline test data, as a page takes it.
inline QString pipeline_data(const char* name) {
    return QString::fromStdString((std::filesystem::path(SEQLOOM_TEST_DATA) / "pipeline" / name).string());
}

// The wizard's steps up to `last` (included), and a plain step for each
// later one, so that the steps before it lead somewhere.
inline std::vector<Main::StepEntry> steps_up_to(const char* last) {
    std::vector<Main::StepEntry> list;
    bool past = false;
    for (const Main::StepEntry& entry : Main::wizardSteps()) {
        if (past) {
            list.push_back({entry.key, entry.text, entry.weight, entry.visible, Main::add<StepState>});
            break;
        }
        list.push_back(entry);
        past = entry.key == QLatin1String(last);
    }
    return list;
}

class WizardTest : public ::testing::Test {
protected:
    // Opens a window with `steps`; with `files`, as if they were given on the
    // command line, and returns once they are loaded. A second call replaces
    // the window.
    void open(const std::vector<Main::StepEntry>& steps = Main::wizardSteps(), const QStringList& files = {}) {
        window.reset();
        window = std::make_unique<Main>(files, steps);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        if (!window->machine->isRunning()) {
            ASSERT_TRUE(QSignalSpy(window->machine, &QStateMachine::started).wait(5000));
        }
        if (files.isEmpty()) return;
        WAIT_EQ_FOR(model().files.data.files.size(), static_cast<std::size_t>(files.size()), 20000);
        WAIT_TRUE(!window->machine->waiting);
    }

    RunModel& model() const { return *window->machine->run; }
    template <class Step>
    Step* step(const char* key) const {
        auto* found = qobject_cast<Step*>(window->machine->state(QString::fromLatin1(key)));
        EXPECT_TRUE(found) << "no step " << key;
        return found;
    }
    bool in(QAbstractState* state) const { return window->machine->configuration().contains(state); }
    bool in(const char* key) const { return in(window->machine->state(QString::fromLatin1(key))); }
    // Whether the wizard is in `step`'s sub-state `key`, or else in the step
    // of that key.
    template <class Step>
    bool in(Step* step, const char* key) const {
        const auto sub = step->states.find(key);
        return sub != step->states.end() ? in(sub->second) : in(key);
    }
    // The key of the step shown.
    QString active() const {
        for (StepState* s : window->machine->steps)
            if (in(s)) return s->name;
        return {};
    }
    void go(NavigateAction action, int times = 1) {
        for (int i = 0; i < times; ++i) window->machine->navigate(action);
        QApplication::processEvents();
    }
    // A click as the user makes it: the button must be shown and enabled.
    void click(QAbstractButton* button) {
        ASSERT_TRUE(button);
        ASSERT_TRUE(button->isVisible() && button->isEnabled()) << button->text().toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
        QApplication::processEvents();
    }
    void next() { click(window->footer->next); }
    // Adds `paths` on the Files page and waits until the scan has ended.
    void add(const QStringList& paths) {
        auto* files = step<StepFiles>("input");
        ASSERT_TRUE(files);
        QSignalSpy loaded(files, &StepFiles::signalDone);
        files->handleAdd(paths);
        ASSERT_TRUE(loaded.wait(60000));
        QApplication::processEvents();
    }

    // The button of a page, found by its text among the widgets beside `tree`.
    static QPushButton* button(QWidget* tree, const char* text) {
        for (auto* b : tree->parentWidget()->findChildren<QPushButton*>())
            if (b->text() == QLatin1String(text)) return b;
        ADD_FAILURE() << "no button " << text;
        return nullptr;
    }
    // The row of `tree` whose item `name_of` names `name`; null when none.
    template <class Item>
    static Item* row(QTreeWidget* tree, const std::string& name, const std::function<std::string(Item*)>& name_of) {
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            if (auto* item = static_cast<Item*>(tree->topLevelItem(i)); name_of(item) == name) return item;
        return nullptr;
    }
    // A double-click on a row as the window system sends it: a click first.
    static void double_click(QTreeWidget* tree, QTreeWidgetItem* item) {
        const QPoint cell = tree->visualItemRect(item).center();
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, cell);
        QTest::mouseDClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, cell);
    }

    std::unique_ptr<Main> window;
};

// The wizard up to its Align steps (a plain step stands for the ones after),
// with their two pages at hand.
class AlignPagesTest : public WizardTest {
protected:
    void open(const QStringList& files) {
        WizardTest::open(steps_up_to("align_sets"), files);
        options = step<StepAlignOptions>("align_options");
        sets = step<StepAlignSets>("align_sets");
        ASSERT_TRUE(options && sets);
    }
    // A substate of the markers page ("edit", "wait", "done", "fail") or a step.
    bool in(const char* key) const { return WizardTest::in(sets, key); }

    StepAlignOptions* options = nullptr;
    StepAlignSets* sets = nullptr;
};

}  // namespace seqloom::test
