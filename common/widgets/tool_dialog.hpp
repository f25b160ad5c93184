#pragma once
// The base of the program's window: it confirms before it closes, and shows its
// message boxes one at a time.

#include <optional>

#include <QDialog>
#include <QMessageBox>

namespace seqloom {

class ToolDialog : public QDialog {
    Q_OBJECT

public:
    explicit ToolDialog(QWidget* parent = nullptr);

    // Escape and the title bar's close button come here without force.
    void reject() override { reject(false); }
    // With force the window closes at once. Otherwise filterReject() decides:
    // nothing means close, false means stay open, true means ask the user.
    void reject(bool force);

    // Closes every plain message box that is open over this window, then runs
    // `box` modally and returns the button chosen.
    int msgShow(QMessageBox* box);

protected:
    virtual std::optional<bool> filterReject() { return true; }
    // Called just before the window closes.
    virtual void onReject() {}
};

}  // namespace seqloom
