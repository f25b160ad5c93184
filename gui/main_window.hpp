#pragma once
// The program's one window: header with the step progress bar, the page of the
// current step, the footer, and the machine that walks the steps.

#include <functional>
#include <optional>
#include <vector>

#include <QStackedLayout>
#include <QStringList>

#include "common/widgets/header.hpp"
#include "common/widgets/navigation_footer.hpp"
#include "common/widgets/theme.hpp"
#include "common/widgets/tool_dialog.hpp"
#include "gui/step_progress_bar.hpp"
#include "gui/step_state_machine.hpp"

namespace seqloom {

class Main : public ToolDialog {
    Q_OBJECT

public:
    // One of the wizard's steps, in order. A step whose page is not part of the
    // program yet has no builder: it is listed in the progress bar only, so the
    // bar shows the whole road while the machine holds the steps that exist.
    struct StepEntry {
        QString key;
        QString text;
        int weight = 1;
        bool visible = true;
        std::function<StepState*(StepStateMachine&, const StepEntry&)> add;
    };
    template <class T>
    static StepState* add(StepStateMachine& machine, const StepEntry& entry) {
        return machine.addStep<T>(entry.key, entry.text, entry.weight, entry.visible);
    }
    static const std::vector<StepEntry>& wizardSteps();

    // With file paths the wizard opens on its Files step and imports them.
    explicit Main(const QStringList& files = {}, QWidget* parent = nullptr);
    // The same window over other steps; the tests use it.
    Main(const QStringList& files, const std::vector<StepEntry>& steps, QWidget* parent = nullptr);

    const QString title = QStringLiteral("Seqloom");
    const theme::ColorMap* colormap = &theme::colormap_icon();
    const theme::ColorMap* colormap_light = &theme::colormap_icon_light();

    Header* header = nullptr;
    StepProgressBar* bar = nullptr;
    QStackedLayout* body = nullptr;
    NavigationFooter* footer = nullptr;
    StepStateMachine* machine = nullptr;

protected:
    // Closing on the Done page needs no question; while work runs the close
    // becomes a cancel request and the window stays.
    std::optional<bool> filterReject() override;
    // Running workers end before the window goes.
    void onReject() override;
    bool event(QEvent* event) override;

private:
    void skin();
    void draw();
    void cog(const QStringList& files, const std::vector<StepEntry>& steps);
};

}  // namespace seqloom
