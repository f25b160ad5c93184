#pragma once
// The Files step: the user adds files, folders and ZIP archives by the open
// dialog, by drag and drop or on the command line; the run model scans them on
// the step's worker, and the page lists every file with its markers.

#include <QFrame>
#include <QPushButton>
#include <QState>

#include "common/widgets/info_label.hpp"
#include "common/widgets/spinning_circle.hpp"
#include "common/widgets/tree_widget.hpp"
#include "common/widgets/view_search_widget.hpp"
#include "common/worker_thread.hpp"
#include "gui/step_state.hpp"
#include "library/workflow/concatenation.hpp"

namespace seqloom {

class RunModel;

// The frame that takes drops of files and folders.
class DropFrame : public QFrame {
    Q_OBJECT

public:
    explicit DropFrame(QWidget* parent = nullptr);

signals:
    void dropped(const QStringList& paths);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};

class StepFiles : public StepState {
    Q_OBJECT

public:
    explicit StepFiles(StepStateMachine* machine);

    void setup() override;
    QWidget* draw() override;
    void cog() override;
    void clear() override;

    // Queues the paths and starts the scan; with none, asks for files first.
    Q_INVOKABLE void handleAdd(const QStringList& files = {});
    void handleRemove();

    RunModel& model() const;

    TreeWidget* tree = nullptr;
    ViewSearchWidget* search = nullptr;
    QPushButton* addButton = nullptr;
    QPushButton* removeButton = nullptr;
    DropFrame* frame = nullptr;
    QFrame* overlay = nullptr;
    SpinningCircle* spinner = nullptr;
    std::map<QString, InfoLabel*> labels;  // "files", "markers", "samples", "nucleotides"
    WorkerThread* worker = nullptr;
    QState* idle = nullptr;
    QState* busy = nullptr;

signals:
    void signalAdd();
    void signalDone();
    void signalRefresh();

private:
    void enterIdle();
    void enterBusy();
    void exitBusy();
    void onDone();
    void onFail(std::exception_ptr error);
    void refreshContents();
    void addFileRow(const workflow::FilePtr& file);
    void updateRemoveButton();
};

}  // namespace seqloom
