// The wizard's Files step on a large folder: how long the interface thread's
// event loop stalls while the step scans (the largest gap between ticks of a
// 10 ms timer, from the drop until the rows are listed), and the scan's time
// against `seqloom-cli read` of the same folder, in one run; each round also
// shows when the worker ran and when the rows were listed.
//
// Usage: bench_files_step FOLDER [ROUNDS=3]   (bench/files_step_bench.sh makes
// the 2,000-marker folder and runs it)

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QState>
#include <QTimer>

#include "bench_support.hpp"
#include "common/child_mode.hpp"
#include "gui/main_window.hpp"
#include "gui/steps/files.hpp"

namespace bench = seqloom::bench;

int main(int argc, char** argv) {
    if (auto status = seqloom::child_main(argc, argv)) return *status;
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_files_step FOLDER [ROUNDS]\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;

    std::vector<double> scans, stalls, reads, scan_cpu, read_cpu;
    for (int r = 0; r < rounds; ++r) {
        // The command line's read of the same folder, in turn with the wizard's.
        QElapsedTimer clock;
        const double children_before = bench::cpu_seconds(RUSAGE_CHILDREN);
        clock.start();
        QProcess cli;
        cli.start(QStringLiteral(SEQLOOM_CLI), {QStringLiteral("read"), folder});
        cli.waitForFinished(-1);
        if (cli.exitCode() != 0) {
            std::fprintf(stderr, "seqloom-cli read failed: %s\n", cli.readAllStandardError().constData());
            return 1;
        }
        reads.push_back(clock.elapsed() / 1000.0);
        read_cpu.push_back(bench::cpu_seconds(RUSAGE_CHILDREN) - children_before);

        seqloom::Main window;
        window.show();
        if (!window.machine->isRunning()) QSignalSpy(window.machine, &QStateMachine::started).wait(5000);
        window.machine->navigate(seqloom::NavigateAction::Next);
        auto* input = qobject_cast<seqloom::StepFiles*>(window.machine->state(QStringLiteral("input")));
        // The page settled first, laid out and drawn as a user sees it before
        // dropping a folder on it: the window's first layout is not the scan's.
        QElapsedTimer settle;
        settle.start();
        while (!input->idle->active() && settle.elapsed() < 5000)
            QApplication::processEvents(QEventLoop::AllEvents, 50);
        for (int i = 0; i < 3; ++i) QApplication::processEvents();

        qint64 last = 0, worst = 0;
        QElapsedTimer ticks;
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&] {
            const qint64 now = ticks.elapsed();
            worst = std::max(worst, now - last);
            last = now;
        });
        QSignalSpy done(input, &seqloom::StepFiles::signalDone);
        qint64 t_started = -1, t_finished = -1, t_done = -1, t_idle = -1;
        QObject::connect(input->worker, &QThread::started, [&] { t_started = clock.elapsed(); });
        QObject::connect(input->worker, &QThread::finished, [&] { t_finished = clock.elapsed(); });
        QObject::connect(input, &seqloom::StepFiles::signalDone, [&] { t_done = clock.elapsed(); });
        QObject::connect(input->idle, &QState::entered, [&] { t_idle = clock.elapsed(); });
        ticks.start();
        timer.start(10);
        const double ui_before = bench::thread_cpu_seconds();
        const double process_before = bench::cpu_seconds(RUSAGE_SELF);
        clock.restart();
        input->handleAdd({folder});
        done.wait(600000);
        QApplication::processEvents();  // the listing is drawn
        scans.push_back(clock.elapsed() / 1000.0);
        const double ui_busy = bench::thread_cpu_seconds() - ui_before;
        scan_cpu.push_back(bench::cpu_seconds(RUSAGE_SELF) - process_before);
        // Where the time went: the worker's run, then the interface thread
        // taking the files in and listing them.
        std::printf("  worker %lld-%lld ms, rows listed at %lld ms, idle at %lld ms\n",
                    static_cast<long long>(t_started), static_cast<long long>(t_finished),
                    static_cast<long long>(t_done), static_cast<long long>(t_idle));
        timer.stop();
        stalls.push_back(static_cast<double>(worst));
        std::printf(
            "round %d: scan %.2f s (processor %.2f s, interface thread %.2f s), seqloom-cli read "
            "%.2f s "
            "(processor %.2f s), longest stall %lld ms\n",
            r + 1, scans.back(), scan_cpu.back(), ui_busy, reads.back(), read_cpu.back(),
            static_cast<long long>(worst));
    }
    std::printf("median of %d: scan %.2f s, read %.2f s (%.2fx), longest stall %.0f ms\n", rounds, bench::median(scans),
                bench::median(reads), bench::median(scans) / bench::median(reads), bench::median(stalls));
    std::printf("processor time: scan %.3f s, read %.3f s (%.2fx)\n", bench::median(scan_cpu), bench::median(read_cpu),
                bench::median(scan_cpu) / bench::median(read_cpu));
    // Each round's scan against the read just before it, which ran on the
    // machine in the same state: steadier than the ratio of the medians.
    std::vector<double> by_round;
    for (std::size_t r = 0; r < scans.size(); ++r) by_round.push_back(scans[r] / reads[r]);
    std::printf("median of the rounds' own ratios: %.2fx\n", bench::median(by_round));
    std::printf("goals: stall <= 50 ms, scan <= 1.2x read\n");
    return 0;
}
