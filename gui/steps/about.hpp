#pragma once
// The first page: what Seqloom does, and how to cite it and the methods it runs.

#include "gui/step_state.hpp"

namespace seqloom {

class StepAbout : public StepState {
    Q_OBJECT

public:
    explicit StepAbout(StepStateMachine* machine) : StepState(machine) {}
    QWidget* draw() override;
};

}  // namespace seqloom
