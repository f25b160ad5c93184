/*
 * Builds the wizard's window and ties it to the state machine that walks the steps. The
 * constructor runs skin, draw and cog in that order, since cog hands the machine the header, bar,
 * body and footer that draw created. The steps come from a table of entries, so the same window
 * can run over another list. When the window is asked to close, filterReject defers to the machine
 * unless the Done page is showing, and onReject stops the machine's work.
 */
#include "gui/main_window.hpp"

#include <time.h>

#include <cstdio>
#include <functional>

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QMetaObject>
#include <QTimer>

#include "common/resource_path.hpp"
#include "common/widgets/vector_pixmap.hpp"
#include "core/licence.hpp"
#include "gui/steps/about.hpp"
#include "gui/steps/align.hpp"
#include "gui/steps/codons.hpp"
#include "gui/steps/done.hpp"
#include "gui/steps/export.hpp"
#include "gui/steps/markers.hpp"
#include "gui/steps/files.hpp"

namespace seqloom {

const std::vector<Main::StepEntry>& Main::wizardSteps() {
    // cog and filterReject look up "about", "input" and "done" by key, so a changed key here still
    // compiles but loses the start page, the import of given files or the plain close on the last
    // page.
    static const std::vector<StepEntry> entries{
        {"about", "About", 1, false, add<StepAbout>},
        {"input", "Files", 1, true, add<StepFiles>},
        {"filter", "Markers", 1, true, add<StepMarkers>},
        {"align_options", "Align", 1, true, add<StepAlignOptions>},
        {"align_sets", "", 1, false, add<StepAlignSets>},
        {"codons", "Codons", 1, true, add<StepCodons>},
        {"export", "Export", 1, true, add<StepExport>},
        {"done", "Done", 1, false, add<StepDone>},
    };
    return entries;
}

Main::Main(const QStringList& files, QWidget* parent) : Main(files, wizardSteps(), parent) {}

Main::Main(const QStringList& files, const std::vector<StepEntry>& steps, QWidget* parent) : ToolDialog(parent) {
    const QString icon = resource_path(QStringLiteral("gui"), QStringLiteral("logos/seqloom.ico"));
    setWindowIcon(QIcon(icon));  // a missing icon leaves the window without one
    setWindowTitle(title);
    resize(860, 600);
    skin();
    draw();
    cog(files, steps);
}

void Main::skin() { QApplication::setPalette(theme::palette(QApplication::palette())); }

void Main::draw() {
    header = new Header;
    try {
        header->setLogoTool(VectorPixmap(resource_path(QStringLiteral("gui"), QStringLiteral("logos/seqloom.svg")),
                                         QSize(44, 44), colormap));
    } catch (const FileNotFoundError& e) {
        qWarning("%s", e.what());
    }
    const QPixmap project(resource_path(QStringLiteral("logos/orvanta-logo-64px.png")));
    // Without the project logo the header simply ends with the progress bar.
    if (!project.isNull()) header->setLogoProject(project);
    header->setMinimumHeight(66);
    header->setTool(title, QStringLiteral("v" SEQLOOM_VERSION " \u00b7 free software, ") + QLatin1String(kLicenceId),
                    QStringLiteral("Sequence alignment file manipulation"));

    bar = new StepProgressBar;
    QFont font = QApplication::font();
    font.setPixelSize(12);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    font.setBold(true);
    bar->setFont(font);
    auto* area = new QHBoxLayout(header->widget());
    area->setContentsMargins(0, 6, 0, 4);
    // The stretch and the bar share the free width one to one, so the bar gets about half of it.
    area->addStretch(1);
    area->addWidget(bar, 1);

    body = new QStackedLayout;
    footer = new NavigationFooter;

    auto* grid = new QGridLayout(this);
    // With no spacing or margins the minimum columns set the insets: the page starts 8 + 32 = 40
    // pixels from either side, the footer, spanning columns 1 to 3, only 8. Row 2 alone stretches,
    // so extra height goes to the page.
    grid->addWidget(header, 0, 0, 1, 5);
    grid->addLayout(body, 2, 2);
    grid->addWidget(footer, 4, 1, 1, 3);
    grid->setRowStretch(2, 1);
    grid->setColumnStretch(2, 1);
    grid->setColumnMinimumWidth(0, 8);
    grid->setColumnMinimumWidth(4, 8);
    grid->setColumnMinimumWidth(1, 32);
    grid->setColumnMinimumWidth(3, 32);
    grid->setRowMinimumHeight(1, 24);
    grid->setRowMinimumHeight(3, 24);
    grid->setSpacing(0);
    grid->setContentsMargins(0, 0, 0, 0);
}

void Main::cog(const QStringList& files, const std::vector<StepEntry>& steps) {
    machine = new StepStateMachine(this, bar, header, footer, body);
    for (const StepEntry& entry : steps) {
        if (entry.add)
            entry.add(*machine, entry);
        else
            bar->addStep(entry.key, entry.text, entry.weight, entry.visible);
    }
    // When files are given, the Files step replaces this initial state below.
    if (QAbstractState* about = machine->state(QStringLiteral("about"))) machine->setInitialState(about);
    connect(machine, &QStateMachine::finished, this, [this] { reject(true); });

    if (!files.isEmpty()) {
        if (QAbstractState* input = machine->state(QStringLiteral("input"))) {
            machine->setInitialState(input);
            // The import waits for started, when the initial state has been entered, and runs once
            // even if the machine starts again. handleAdd is found by name at run time, so
            // renaming it or changing its parameter gives no compile error.
            connect(
                machine, &QStateMachine::started, input,
                [input, files] { QMetaObject::invokeMethod(input, "handleAdd", Q_ARG(QStringList, files)); },
                Qt::SingleShotConnection);
        } else {
            qWarning("This build has no Files step; the files given are not opened.");
        }
    }
    machine->start();
}

std::optional<bool> Main::filterReject() {
    if (QAbstractState* done = machine->state(QStringLiteral("done")); done && machine->configuration().contains(done))
        return std::nullopt;
    return machine->cancel();
}

void Main::onReject() { machine->stopWork(); }

bool Main::event(QEvent* event) {
    // The base class handles the event first, so the probe below sees a paint that is already
    // done.
    const bool handled = ToolDialog::event(event);
    // For the start-up benchmark (bench/startup_bench.sh): the wall-clock time
    // once the first frame of the window has been painted and handed to the
    // display, comparable with the time the benchmark started the program.
    static const bool probe = qEnvironmentVariableIsSet("SEQLOOM_STARTUP_PROBE");
    static bool reported = false;
    if (probe && !reported && event->type() == QEvent::Paint) {
        reported = true;
        QTimer::singleShot(0, this, [] {
            timespec now{};
            clock_gettime(CLOCK_REALTIME, &now);
            // Nanoseconds since the epoch: 2 s and 5 ns print as 2000000005. The flush sends the
            // line out at once even when stdout is a pipe.
            std::printf("first-paint %lld\n", static_cast<long long>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec);
            std::fflush(stdout);
        });
    }
    return handled;
}

}  // namespace seqloom
