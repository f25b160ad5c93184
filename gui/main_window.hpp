#pragma once
// The program's one window: header with the step progress bar, the page of the
// current step, the footer, and the machine that walks the steps.

#include <optional>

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
    // With file paths the wizard opens on its Files step and imports them.
    explicit Main(const QStringList& files = {}, QWidget* parent = nullptr);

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
    void cog(const QStringList& files);
};

}  // namespace seqloom
