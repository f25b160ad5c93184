#include <gtest/gtest.h>

#include <functional>

#include <QApplication>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "common/widgets/theme.hpp"
#include "gui/main_window.hpp"
#include "gui/steps/about.hpp"

namespace seqloom {
namespace {

void onNextBox(std::function<void(QMessageBox*)> action) {
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, action] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); box && box->isVisible()) {
            poll->stop();
            poll->deleteLater();
            action(box);
        }
    });
    poll->start(5);
}

void waitStarted(Main& window) {
    if (window.machine->isRunning()) return;
    QSignalSpy started(window.machine, &QStateMachine::started);
    ASSERT_TRUE(started.wait(5000));
}

TEST(Main, OpensOnTheAboutPageInItsFrame) {
    Main window;
    window.show();
    waitStarted(window);
    EXPECT_EQ(window.windowTitle(), "Seqloom");
    EXPECT_EQ(window.size(), QSize(860, 600));
    EXPECT_EQ(QApplication::palette().color(QPalette::Highlight), theme::red);
    EXPECT_FALSE(window.header->logoTool().isNull());
    EXPECT_FALSE(window.header->logoProject().isNull());
    EXPECT_FALSE(window.windowIcon().isNull());
    EXPECT_EQ(window.header->labelTool()->text(), "Seqloom");
    EXPECT_EQ(window.header->labelDescription()->text(), "Sequence alignment file manipulation");
    EXPECT_TRUE(window.header->labelTask()->isHidden());

    auto* about = qobject_cast<StepAbout*>(window.machine->state("about"));
    ASSERT_NE(about, nullptr);
    EXPECT_TRUE(window.machine->configuration().contains(about));
    EXPECT_EQ(window.body->currentWidget(), about->widget);
    // The About page shows both pages of text, read from the data folder.
    const auto labels = about->widget->findChildren<QLabel*>();
    ASSERT_EQ(labels.size(), 2);
    EXPECT_TRUE(labels[0]->text().contains("MAFFT"));
    EXPECT_TRUE(labels[1]->text().contains("doi.org/10.1093/molbev/mst010"));
    // The bar lists the whole road; on About nothing is highlighted yet.
    EXPECT_EQ(window.bar->getVisibleActiveStep(), -1);
    EXPECT_EQ(window.bar->steps[1].text, "Files");
    EXPECT_EQ(window.bar->steps[1].status, StepProgressBar::Status::Milestone);
    EXPECT_EQ(window.bar->steps[6].status, StepProgressBar::Status::Milestone);
    // The bar sits in the header's free area.
    EXPECT_TRUE(window.header->widget()->isAncestorOf(window.bar));
}

TEST(Main, ClosingAsksAndNoKeepsTheWindow) {
    Main window;
    window.show();
    waitStarted(window);
    QString asked;
    onNextBox([&](QMessageBox* box) {
        asked = box->text();
        box->button(QMessageBox::No)->click();
    });
    window.close();
    EXPECT_EQ(asked, "Are you sure you want to quit?");
    EXPECT_TRUE(window.isVisible());

    onNextBox([](QMessageBox* box) { box->button(QMessageBox::Yes)->click(); });
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_FALSE(window.isVisible());
}

TEST(Main, ExitEndsTheMachineAndClosesWithoutAsking) {
    Main window;
    window.show();
    waitStarted(window);
    ASSERT_FALSE(window.footer->exit->isHidden());  // About is the last step for now
    QSignalSpy finished(window.machine, &QStateMachine::finished);
    window.footer->exit->click();
    EXPECT_EQ(finished.count(), 1);
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(window.findChildren<QMessageBox*>().isEmpty());
}

}  // namespace
}  // namespace seqloom
