// The wizard's Export step on a large folder, with validation on (the wizard
// always validates): how long the interface thread's event loop stalls while
// the export runs (the largest gap between ticks of a 10 ms timer, from the
// press of Export until the last page is entered), and the export's time
// against `seqloom-cli export` with the same scheme and validation (its
// reports written to a folder), in one run, rounds in turn.
//
// Usage: bench_export_step FOLDER [ROUNDS=3]   (bench/export_step_bench.sh
// makes the 2,000-marker folder and runs it)

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QSignalSpy>
#include <QState>
#include <QTemporaryDir>
#include <QTimer>

#include "bench_support.hpp"
#include "common/child_mode.hpp"
#include "gui/main_window.hpp"
#include "gui/steps/export.hpp"
#include "gui/steps/files.hpp"

namespace bench = seqloom::bench;

namespace {

bool active(const seqloom::Main& window, const char* name) {
    return window.machine->configuration().contains(window.machine->state(QString::fromLatin1(name)));
}

}  // namespace

int main(int argc, char** argv) {
    if (auto status = seqloom::child_main(argc, argv)) return *status;
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_export_step FOLDER [ROUNDS]\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    QTemporaryDir out;

    // The folder is loaded once; every round exports it again.
    seqloom::Main window;
    window.show();
    if (!window.machine->isRunning()) QSignalSpy(window.machine, &QStateMachine::started).wait(5000);
    window.machine->navigate(seqloom::NavigateAction::Next);
    auto* input = qobject_cast<seqloom::StepFiles*>(window.machine->state(QStringLiteral("input")));
    QSignalSpy loaded(input, &seqloom::StepFiles::signalDone);
    input->handleAdd({folder});
    if (!loaded.wait(600000)) return 1;
    for (int i = 0; i < 10 && !active(window, "export"); ++i) {
        window.machine->navigate(seqloom::NavigateAction::Next);
        QApplication::processEvents();
    }
    if (!active(window, "export")) {
        std::fprintf(stderr, "the Export step was not reached\n");
        return 1;
    }
    auto* exporter = qobject_cast<seqloom::StepExport*>(window.machine->state(QStringLiteral("export")));
    // The last page's warning box, if the records bring one, is closed.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) box->accept();
    });
    closer.start(100);

    ::sync();
    std::vector<double> exports, stalls, clis;
    for (int r = 0; r < rounds; ++r) {
        const QString cli_target = out.filePath(QStringLiteral("cli_%1.nex").arg(r));
        const QString wizard_target = out.filePath(QStringLiteral("wizard_%1.nex").arg(r));
        // Each side starts with the other's outputs gone and on disk, and
        // the two take turns going first.
        const auto settle = [&] {
            QDir(wizard_target).removeRecursively();
            QFile::remove(wizard_target);
            QFile::remove(cli_target);
            QDir(out.filePath(QStringLiteral("reports_%1").arg(r))).removeRecursively();
            ::sync();
        };
        const auto run_cli = [&] {
            settle();
            QElapsedTimer clock;
            clock.start();
            QProcess cli;
            cli.start(QStringLiteral(SEQLOOM_CLI),
                      {QStringLiteral("export"), QStringLiteral("-o"), cli_target, QStringLiteral("--scheme"),
                       QStringLiteral("InterNexus"), QStringLiteral("--quiet"), QStringLiteral("--report"),
                       out.filePath(QStringLiteral("reports_%1").arg(r)), folder});
            cli.waitForFinished(-1);
            if (cli.exitCode() != 0) {
                std::fprintf(stderr, "seqloom-cli export failed: %s\n", cli.readAllStandardError().constData());
                return false;
            }
            clis.push_back(clock.elapsed() / 1000.0);
            return true;
        };
        if (r % 2 == 0 && !run_cli()) return 1;
        settle();

        exporter->getSaveFileName = [&](QWidget*, const QString&, const QString&, const QString&) {
            return wizard_target;
        };
        qint64 last = 0, worst = 0;
        QElapsedTimer ticks;
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&] {
            const qint64 now = ticks.elapsed();
            // Each long gap with its place in the run, to tell which part stalls.
            if (now - last > 40)
                std::printf("  gap of %lld ms ending %lld ms after Export\n", static_cast<long long>(now - last),
                            static_cast<long long>(now));
            worst = std::max(worst, now - last);
            last = now;
        });
        QSignalSpy finished(window.machine->state(QStringLiteral("done")), &QState::entered);
        QSignalSpy failed(exporter->states.at("fail"), &QState::entered);
        ticks.start();
        timer.start(10);
        const double ui_before = bench::thread_cpu_seconds();
        QElapsedTimer clock;
        clock.start();
        window.machine->navigate(seqloom::NavigateAction::Next);
        while (finished.isEmpty() && failed.isEmpty()) finished.wait(1000);
        exports.push_back(clock.elapsed() / 1000.0);
        const double ui_busy = bench::thread_cpu_seconds() - ui_before;
        timer.stop();
        if (!failed.isEmpty()) {
            std::fprintf(stderr, "the wizard's export failed\n");
            return 1;
        }
        stalls.push_back(static_cast<double>(worst));
        // What the wizard wrote, to show it is the whole export.
        qint64 written = QFileInfo(wizard_target).isFile() ? QFileInfo(wizard_target).size() : 0;
        for (QDirIterator it(wizard_target, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
            written += it.nextFileInfo().size();
        if (r % 2 == 1 && !run_cli()) return 1;
        std::printf(
            "round %d: wizard export %.2f s (%lld MB written, interface thread busy %.2f s), "
            "seqloom-cli export %.2f s, longest stall %lld ms\n",
            r + 1, exports.back(), static_cast<long long>(written / 1000000), ui_busy, clis.back(),
            static_cast<long long>(worst));
        // The outputs go, and their pages reach the disk, before the next
        // round: otherwise every round writes behind the last one's pages.
        settle();
        // Back to the options for the next round.
        window.machine->navigate(seqloom::NavigateAction::Back);
        QApplication::processEvents();
        if (!active(window, "export")) {
            std::fprintf(stderr, "Back did not return to the Export step\n");
            return 1;
        }
    }
    std::printf("median of %d: wizard %.2f s, command line %.2f s (%.2fx), longest stall %.0f ms\n", rounds,
                bench::median(exports), bench::median(clis), bench::median(exports) / bench::median(clis),
                bench::median(stalls));
    std::printf("goals: stall <= 50 ms, export <= 1.1x the command line\n");
    return 0;
}
