// seqloom: the desktop wizard.

#include <exception>
#include <iostream>

#include <QApplication>
#include <QStringList>

#include "common/child_mode.hpp"
#include "core/error.hpp"
#include "core/genetic_code.hpp"
#include "gui/main_window.hpp"

int main(int argc, char** argv) {
    // Engine children of the wizard are new starts of this program: they run
    // their work and end before anything of the window exists.
    if (auto status = seqloom::child_main(argc, argv)) return *status;

    // The genetic-code tables are read before any thread starts; a broken data
    // file stops the program here rather than in the middle of a run.
    try {
        seqloom::genetic_codes();
    } catch (const seqloom::Error& e) {
        std::cerr << "seqloom: " << e.type_name() << ": " << e.what() << "\n";
        return 1;
    } catch (const std::exception& e) {
        std::cerr << "seqloom: " << e.what() << "\n";
        return 1;
    }

    QApplication app(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));
    const QStringList files = QApplication::arguments().mid(1);

    seqloom::Main window(files);
    window.setWindowFlags(Qt::Window);
    window.setModal(true);
    window.show();
    return QApplication::exec();
}
