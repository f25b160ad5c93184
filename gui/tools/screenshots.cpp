// Renders every page of the wizard at the window's real size into PNG files,
// named after the steps' keys: seqloom-screenshots OUT_DIR

#include <cstdio>

#include <QAbstractState>
#include <QApplication>
#include <QDir>
#include <QSignalSpy>
#include <QTest>

#include "gui/main_window.hpp"

namespace {

QString active_step(const seqloom::Main& window) {
    for (const auto* step : window.machine->steps)
        if (window.machine->configuration().contains(const_cast<seqloom::StepState*>(step))) return step->name;
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: seqloom-screenshots OUT_DIR\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));
    const QDir out(QString::fromLocal8Bit(argv[1]));
    if (!QDir().mkpath(out.path())) return 1;

    seqloom::Main window;
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) return 1;
    if (!window.machine->isRunning() && !QSignalSpy(window.machine, &QStateMachine::started).wait(5000)) return 1;

    // Walks forward with Next and takes each page once; stops where Next leads
    // nowhere new.
    QStringList taken;
    for (QString key = active_step(window); !key.isEmpty() && !taken.contains(key); key = active_step(window)) {
        QApplication::processEvents();
        const QString path = out.filePath(key + QStringLiteral(".png"));
        if (!window.grab().save(path)) {
            std::fprintf(stderr, "seqloom-screenshots: cannot write %s\n", qPrintable(path));
            return 1;
        }
        std::printf("%s\n", qPrintable(path));
        taken << key;
        window.machine->navigate(seqloom::NavigateAction::Next);
    }
    return 0;
}
