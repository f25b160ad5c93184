// Renders every page of the wizard at the window's real size into PNG files,
// named after the steps' keys: seqloom-screenshots OUT_DIR [FILE...]
//
// With files, the Files page imports them before it is taken, and the Markers
// page shows a rename and a deletion, so that the pages show real data.

#include <cstdio>

#include <QAbstractState>
#include <QApplication>
#include <QDir>
#include <QSignalSpy>
#include <QTest>

#include "gui/main_window.hpp"
#include "gui/steps/filter.hpp"
#include "gui/steps/input.hpp"

namespace {

QString active_step(const seqloom::Main& window) {
    for (const auto* step : window.machine->steps)
        if (window.machine->configuration().contains(const_cast<seqloom::StepState*>(step))) return step->name;
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: seqloom-screenshots OUT_DIR [FILE...]\n");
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

    QStringList files;
    for (int i = 2; i < argc; ++i) files << QString::fromLocal8Bit(argv[i]);

    // Walks forward with Next and takes each page once; stops where Next leads
    // nowhere new.
    QStringList taken;
    for (QString key = active_step(window); !key.isEmpty() && !taken.contains(key); key = active_step(window)) {
        QApplication::processEvents();
        if (auto* input = qobject_cast<seqloom::StepInput*>(window.machine->state(key)); input && !files.isEmpty()) {
            QSignalSpy loaded(input, &seqloom::StepInput::signalDone);
            input->handleAdd(files);
            if (!loaded.wait(60000)) return 1;
            QApplication::processEvents();
            input->tree->expandToDepth(0);
            if (input->tree->topLevelItemCount() > 0) input->tree->collapseItem(input->tree->topLevelItem(0));
        }
        if (auto* filter = qobject_cast<seqloom::StepFilter*>(window.machine->state(key))) {
            // One rename and one deletion, to show how pending actions look.
            for (int i = 0; i < filter->tree->topLevelItemCount(); ++i) {
                auto* row = static_cast<seqloom::FilterItem*>(filter->tree->topLevelItem(i));
                const std::string name = row->charset()->name;
                if (name == "cytb") row->setData(0, Qt::EditRole, QStringLiteral("CYTB"));
                if (name == "junk") row->setSelected(true);
            }
            filter->handleDelete();
            QApplication::processEvents();
        }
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
