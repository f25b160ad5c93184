/*
 * Runs the shared window widgets under a live Qt application and checks their visibility, focus,
 * sizes and answers. A modal question blocks the line that opens it, so the dialog tests arm a
 * timer beforehand, which answers the box from within its nested event loop. Tests that depend on
 * layout or keyboard focus place the widget in a shown window first, because its size and focus
 * come from there.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include <QAction>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QLineEdit>
#include <QVBoxLayout>

#include "common/widgets/header.hpp"
#include "common/widgets/navigation_footer.hpp"
#include "common/widgets/scaling_image.hpp"
#include "common/widgets/search_widget.hpp"
#include "common/widgets/tool_dialog.hpp"
#include "core/error.hpp"
#include "../wait.hpp"

namespace seqloom {
namespace {

using Mode = NavigationFooter::Mode;

// Runs `action` on the next message box that comes up modally, from inside its
// event loop, and gives the box to the caller.
void onNextBox(std::function<void(QMessageBox*)> action) {
    // Lives on the heap because it must outlast this call. Arm it before the call that blocks, and
    // only when a box will follow: it keeps polling until it finds one.
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, action] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); box && box->isVisible()) {
            // Stopping comes before the action, which may itself open a box and so run a nested
            // event loop; a further tick there would run the action twice.
            poll->stop();
            // Deletion is deferred because this lambda, with its copy of the action, belongs to a
            // connection that dies with the timer.
            poll->deleteLater();
            action(box);
        }
    });
    poll->start(5);
}

TEST(NavigationFooter, ModesSetButtonsAndFocus) {
    // State letters: E enabled, D disabled, H hidden; order back, next, exit, cancel, new.
    struct Case {
        Mode mode;
        bool backwards;
        const char* states;
        const char* focus;
    };
    // For example, "DEHDH" means back disabled, next enabled, exit hidden, cancel disabled and new
    // hidden. Middle is listed twice because the direction changes the focus but not the states.
    const Case cases[] = {
        {Mode::First, false, "DEHDH", "next"},  {Mode::Middle, false, "EEHDH", "next"},
        {Mode::Middle, true, "EEHDH", "back"},  {Mode::Final, false, "EHEHE", "exit"},
        {Mode::Wait, false, "DDHEH", "cancel"}, {Mode::Error, false, "EDHDH", "back"},
    };
    QWidget window;
    auto* footer = new NavigationFooter;
    auto* field = new QLineEdit;
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(footer);
    layout->addWidget(field);
    window.show();
    // The order must match the state letters, since one index reads both.
    const char* names[] = {"back", "next", "exit", "cancel", "new"};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.mode) << (c.backwards ? " backwards" : ""));
        footer->setMode(c.mode, c.backwards);
        EXPECT_EQ(footer->mode(), c.mode);
        for (int i = 0; i < 5; ++i) {
            NavigationButton* b = footer->button(names[i]);
            const char expected = c.states[i];
            // Hidden is tested first: a hidden button still has an enabled flag, which doesn't
            // matter here.
            const char actual = b->isHidden() ? 'H' : b->isEnabled() ? 'E' : 'D';
            EXPECT_EQ(actual, expected) << names[i];
        }
        // The window's own focusWidget() remembers the child that was given focus even while the
        // window is inactive, so no activation is awaited.
        EXPECT_EQ(window.focusWidget(), footer->button(c.focus));
    }
    // Frozen disables all and leaves the focus where it was.
    field->setFocus();
    footer->setMode(Mode::Frozen);
    for (const char* name : names) EXPECT_FALSE(footer->button(name)->isEnabled()) << name;
    // The last case was Error, which hides exit; Frozen must leave that visibility alone.
    EXPECT_TRUE(footer->exit->isHidden());
    EXPECT_EQ(window.focusWidget(), field);
}

TEST(NavigationFooter, ModeChangeRestoresDefaultTextsAndRejectsUnknownModes) {
    NavigationFooter footer;
    footer.next->setText("&Export");
    footer.setMode(Mode::Middle);
    EXPECT_EQ(footer.next->text(), "&Next >");
    EXPECT_EQ(footer.back->text(), "< &Back");
    EXPECT_EQ(footer.exit->text(), "E&xit");

    int clicks = 0;
    footer.setButtonActions({{"next", [&] { ++clicks; }}});
    // Middle mode has left next enabled; click() does nothing on a disabled button.
    footer.next->click();
    EXPECT_EQ(clicks, 1);
    try {
        footer.setMode(static_cast<Mode>(17));
        FAIL() << "no error";
    } catch (const ValueError& e) {
        EXPECT_STREQ(e.what(), "Mode 17 has no matching method.");
    }
}

// Lets a test choose the filter's result through answer and count the onReject calls through
// rejected, so one dialog can go through each outcome in turn.
class Dialog : public ToolDialog {
public:
    std::optional<bool> answer = true;
    int rejected = 0;

protected:
    std::optional<bool> filterReject() override { return answer; }
    void onReject() override { ++rejected; }
};

TEST(ToolDialog, CloseRequestFollowsTheFilterAndTheUsersAnswer) {
    Dialog dialog;
    dialog.setWindowTitle("Tool");

    // False: stays open and asks nothing.
    dialog.answer = false;
    dialog.show();
    dialog.reject();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(dialog.findChildren<QMessageBox*>().isEmpty());

    // True: the question, with the window's title; No keeps the window.
    dialog.answer = true;
    QString text, title;
    // Capturing locals by reference works because reject() does not return until the box has been
    // answered, so text and title are filled before they are compared.
    onNextBox([&](QMessageBox* box) {
        text = box->text();
        title = box->windowTitle();
        EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::Yes));
        box->button(QMessageBox::No)->click();
    });
    dialog.reject();
    EXPECT_EQ(text, "Are you sure you want to quit?");
    EXPECT_EQ(title, "Tool");
    EXPECT_TRUE(dialog.isVisible());
    // Neither the refusal by the filter nor the user's No may reach onReject.
    EXPECT_EQ(dialog.rejected, 0);

    // Yes closes, after onReject.
    onNextBox([](QMessageBox* box) { box->button(QMessageBox::Yes)->click(); });
    dialog.reject();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.rejected, 1);

    // Absent: closes without a question; force skips the filter altogether.
    dialog.answer = std::nullopt;
    dialog.show();
    dialog.reject();
    EXPECT_FALSE(dialog.isVisible());
    dialog.answer = false;
    dialog.show();
    dialog.reject(true);
    EXPECT_FALSE(dialog.isVisible());
    // Three closes have run the hook: the Yes, the absent answer and the forced one, which skips
    // the filter but not onReject.
    EXPECT_EQ(dialog.rejected, 3);
}

// A subclass with a run-time class name of its own, used to show that msgShow closes plain boxes
// and leaves derived ones open. Q_OBJECT in a source file is what requires the .moc include at the
// end.
class DerivedBox : public QMessageBox {
    Q_OBJECT

public:
    using QMessageBox::QMessageBox;
};

TEST(ToolDialog, MsgShowClosesThePlainBoxOpenBefore) {
    ToolDialog dialog;
    dialog.show();
    auto* derived = new DerivedBox(QMessageBox::Information, "t", "derived", QMessageBox::Ok, &dialog);
    derived->show();
    auto* first = new QMessageBox(QMessageBox::Information, "t", "first", QMessageBox::Ok, &dialog);
    auto* second = new QMessageBox(QMessageBox::Information, "t", "second", QMessageBox::Ok, &dialog);
    // These start with the opposite of the expected results, so a callback that doesn't run makes
    // the test fail.
    bool firstOpenWhileSecondShows = true;
    bool derivedOpenWhileSecondShows = false;
    int secondAnswer = -1;
    // While the first box runs, the second comes through msgShow.
    onNextBox([&](QMessageBox* box) {
        ASSERT_EQ(box, first);
        // Must be armed before msgShow(second) blocks. The nesting is then: first's loop, this
        // callback, second's loop, the inner callback.
        onNextBox([&](QMessageBox* inner) {
            firstOpenWhileSecondShows = first->isVisible();
            derivedOpenWhileSecondShows = derived->isVisible();
            inner->button(QMessageBox::Ok)->click();
        });
        secondAnswer = dialog.msgShow(second);
    });
    // Returns only once the callback above has finished, so secondAnswer is set by then. The first
    // box was closed from outside and not by its button, hence an answer other than Ok.
    const int firstAnswer = dialog.msgShow(first);
    EXPECT_FALSE(firstOpenWhileSecondShows);
    EXPECT_TRUE(derivedOpenWhileSecondShows);
    EXPECT_EQ(secondAnswer, QMessageBox::Ok);
    EXPECT_NE(firstAnswer, QMessageBox::Ok);
}

TEST(Header, TextAreaGrowsToTheWidestTextAndNeverShrinks) {
    Header header;
    header.setTool("Seqloom", "credit", "short");
    const int first = header.textArea()->minimumWidth();
    EXPECT_GT(first, 0);
    header.showTask("A much longer task title than the tool's", "and a long description line under it as well");
    header.updateLabelWidth();
    const int wide = header.textArea()->minimumWidth();
    EXPECT_GT(wide, first);
    header.showTask("T", "d");
    header.updateLabelWidth();
    // "T" and "d" need far less room than the texts before them, so an equal width shows that the
    // maximum is kept.
    EXPECT_EQ(header.textArea()->minimumWidth(), wide);
    // The tool view hides the task title, and absent texts keep the stored ones.
    header.showTool(std::nullopt, std::nullopt, QString("new description"));
    EXPECT_TRUE(header.labelTask()->isHidden());
    EXPECT_EQ(header.labelTool()->text(), "Seqloom");
    EXPECT_EQ(header.labelDescription()->text(), "new description");
    header.showTask("Task");
    EXPECT_TRUE(header.labelTool()->isHidden());
    EXPECT_TRUE(header.labelCitation()->isHidden());
    // showTask without a description also keeps the stored one, here the text last set by
    // showTool.
    EXPECT_EQ(header.labelDescription()->text(), "new description");
}

TEST(ScalingImage, FollowsItsHeightKeepingTheAspectRatio) {
    QPixmap wide(200, 100);
    wide.fill(Qt::red);
    QWidget window;
    auto* image = new ScalingImage;
    // Without a pixmap there is no ratio to follow, and the hint is a minimal 1x1.
    EXPECT_EQ(image->sizeHint(), QSize(1, 1));
    image->setPixmap(wide);
    auto* layout = new QVBoxLayout(&window);
    // With no margins the window's full height of 40 goes to the image.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(image);
    window.resize(300, 40);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(image->height(), 40);
    // The height decides: 200x100 is 2:1, so 40 high gives 80 wide, although the window offers
    // 300.
    EXPECT_EQ(image->sizeHint(), QSize(80, 40));
    EXPECT_EQ(image->QLabel::pixmap().size(), QSize(80, 40));
}

TEST(SearchWidget, ReturnTriggersTheActionAndFocusSelectsAll) {
    QWidget window;
    auto* other = new QLineEdit;
    auto* search = new SearchWidget;
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(other);
    layout->addWidget(search);
    QAction action("find");
    QSignalSpy triggered(&action, &QAction::triggered);
    search->setSearchAction(&action);
    EXPECT_EQ(search->placeholderText(), "Search");
    EXPECT_TRUE(search->actions().contains(&action));
    window.show();
    // Keyboard focus reaches a widget only in an active window; being exposed is not enough.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    search->setText("coi");
    // Focus is moved away first so that the next call is a real change and produces a focus-in
    // event.
    other->setFocus();
    search->setFocus();
    // Waits for the selection, which need not be in place when setFocus() returns.
    WAIT_EQ(search->selectedText(), QString("coi"));
    QTest::keyClick(search, Qt::Key_Return);
    EXPECT_EQ(triggered.count(), 1);
}

}  // namespace
}  // namespace seqloom

#include "test_window_parts.moc"
