// Renders every page of the wizard at the window's real size into PNG files,
// named after the steps' keys: seqloom-screenshots OUT_DIR [FILE...]
//
// With files, the Files page imports them before it is taken, and the Markers
// page shows a rename and a deletion, so that the pages show real data.

#include <algorithm>
#include <cstdio>

#include <QAbstractState>
#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "common/child_mode.hpp"
#include "gui/main_window.hpp"
#include "gui/steps/align.hpp"
#include "gui/steps/codons.hpp"
#include "gui/steps/export.hpp"
#include "gui/steps/markers.hpp"
#include "gui/steps/files.hpp"

namespace {

QString active_step(const seqloom::Main& window) {
    for (const auto* step : window.machine->steps)
        if (window.machine->configuration().contains(const_cast<seqloom::StepState*>(step))) return step->name;
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    // MAFFT runs in children that are new starts of this program.
    if (auto status = seqloom::child_main(argc, argv)) return *status;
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
    QTemporaryDir exported;  // where the export page writes
    for (QString key = active_step(window); !key.isEmpty() && !taken.contains(key); key = active_step(window)) {
        QApplication::processEvents();
        if (auto* input = qobject_cast<seqloom::StepFiles*>(window.machine->state(key)); input && !files.isEmpty()) {
            QSignalSpy loaded(input, &seqloom::StepFiles::signalDone);
            input->handleAdd(files);
            if (!loaded.wait(60000)) return 1;
            QApplication::processEvents();
            input->tree->expandToDepth(0);
            if (input->tree->topLevelItemCount() > 0) input->tree->collapseItem(input->tree->topLevelItem(0));
        }
        if (auto* filter = qobject_cast<seqloom::StepMarkers*>(window.machine->state(key))) {
            // One rename and one deletion, to show how pending actions look.
            for (int i = 0; i < filter->tree->topLevelItemCount(); ++i) {
                auto* row = static_cast<seqloom::MarkerItem*>(filter->tree->topLevelItem(i));
                const std::string name = row->charset()->name;
                if (name == "cytb") row->setData(0, Qt::EditRole, QStringLiteral("CYTB"));
                if (name == "junk") row->setSelected(true);
            }
            filter->handleDelete();
            QApplication::processEvents();
        }
        if (auto* codons = qobject_cast<seqloom::StepCodons*>(window.machine->state(key))) {
            // The two protein-coding markers with their own code and frame, to show marked rows.
            for (int i = 0; i < codons->tree->topLevelItemCount(); ++i) {
                auto* row = static_cast<seqloom::CodonItem*>(codons->tree->topLevelItem(i));
                const std::string& name = row->row().charset->name;
                if (name != "coi" && name != "cytb") continue;
                codons->handleActivate(row, seqloom::CodonItem::Name);
                row->setData(seqloom::CodonItem::Code, Qt::EditRole, 5);
                row->setData(seqloom::CodonItem::Frame, Qt::EditRole, 2);
            }
            codons->tree->resizeColumnsToContents();
            QApplication::processEvents();
        }
        auto* sets = qobject_cast<seqloom::StepAlignSets*>(window.machine->state(key));
        if (sets) {
            // Two markers marked for alignment, to show how marked rows look.
            for (int i = 0; i < std::min(2, sets->tree->topLevelItemCount()); ++i)
                sets->handleToggle(sets->tree->topLevelItem(i));
            QApplication::processEvents();
        }
        const QString path = out.filePath(key + QStringLiteral(".png"));
        if (!window.grab().save(path)) {
            std::fprintf(stderr, "seqloom-screenshots: cannot write %s\n", qPrintable(path));
            return 1;
        }
        std::printf("%s\n", qPrintable(path));
        taken << key;
        if (sets && !sets->skipWait()) {
            // The marked markers are aligned; the progress page with MAFFT's
            // log is taken once the run has ended.
            QSignalSpy done(sets->states.at("done"), &QState::entered);
            QSignalSpy failed(sets->states.at("fail"), &QState::entered);
            window.machine->navigate(seqloom::NavigateAction::Next);
            for (int waited = 0; done.isEmpty() && failed.isEmpty() && waited < 120; ++waited) done.wait(500);
            QApplication::processEvents();
            const QString log = out.filePath(key + QStringLiteral("_done.png"));
            if (!window.grab().save(log)) {
                std::fprintf(stderr, "seqloom-screenshots: cannot write %s\n", qPrintable(log));
                return 1;
            }
            std::printf("%s\n", qPrintable(log));
        }
        if (auto* exporter = qobject_cast<seqloom::StepExport*>(window.machine->state(key))) {
            // A real export of the sample data into a temporary folder, so that
            // the last page shows what an export reports; its warning is closed.
            exporter->getSaveFileName = [&exported](QWidget*, const QString&, const QString&, const QString&) {
                return exported.filePath(QStringLiteral("export"));
            };
            QTimer closer;
            QObject::connect(&closer, &QTimer::timeout, [] {
                if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) box->accept();
            });
            closer.start(50);
            QSignalSpy finished(window.machine->state(QStringLiteral("done")), &QState::entered);
            QSignalSpy failed(exporter->states.at("fail"), &QState::entered);
            window.machine->navigate(seqloom::NavigateAction::Next);
            for (int waited = 0; finished.isEmpty() && failed.isEmpty() && waited < 240; ++waited) finished.wait(500);
            for (int turn = 0; turn < 10; ++turn) QTest::qWait(20);
            continue;  // the last page, or the failure, is taken next
        }
        window.machine->navigate(seqloom::NavigateAction::Next);
    }
    return 0;
}
