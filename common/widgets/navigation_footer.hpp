#pragma once
// The button row at the bottom of the wizard, with the modes that say which
// buttons a page offers.

#include <functional>
#include <map>

#include <QFrame>
#include <QString>

#include "common/widgets/push_button.hpp"

namespace seqloom {

class NavigationFooter : public QFrame {
    Q_OBJECT

public:
    enum class Mode { First, Middle, Final, Wait, Error, Frozen };
    Q_ENUM(Mode)
    enum class ButtonMode { Enabled, Disabled, Hidden };
    Q_ENUM(ButtonMode)

    explicit NavigationFooter(QWidget* parent = nullptr);

    // Keys: "back", "next", "exit", "cancel", "new".
    void setButtonActions(const std::map<QString, std::function<void()>>& actions);
    // Applies the mode, then gives every button its default text back. In Middle
    // the focus goes to Back when moving backwards, else to Next.
    // ValueError "Mode {mode} has no matching method." for a value outside the modes.
    void setMode(Mode mode, bool backwards = false);
    Mode mode() const { return mode_; }
    void setButtonMode(NavigationButton* button, ButtonMode state);

    // nullptr for any other name.
    NavigationButton* button(const QString& name) const;

    NavigationButton* const back;
    NavigationButton* const next;
    NavigationButton* const exit;
    NavigationButton* const cancel;
    NavigationButton* const new_;

private:
    Mode mode_ = Mode::Frozen;
};

}  // namespace seqloom
