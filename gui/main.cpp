// seqloom: the desktop wizard.

#include <cstring>
#include <exception>
#include <iostream>

#include <QApplication>
#include <QStringList>

#include "common/child_mode.hpp"
#include "core/error.hpp"
#include "core/genetic_code.hpp"
#include "core/licence.hpp"
#include "gui/main_window.hpp"
#include "gui/quit_signals.hpp"

namespace {

void print_help() {
    std::cout << "Usage: seqloom [FILE]...\n"
                 "\n"
                 "Seqloom is a wizard that prepares multi-marker DNA alignments for\n"
                 "phylogenetic analysis: review, rename or delete markers, align them with\n"
                 "MAFFT, give coding markers a genetic code and a reading frame, export a\n"
                 "concatenated matrix or one file per marker with IQ-TREE and PartitionFinder\n"
                 "partitions, validate the export and build FastTree trees.\n"
                 "\n"
                 "Every FILE (a FASTA, PHYLIP, ALI, NEXUS or tab-separated file, or a folder\n"
                 "or ZIP archive of them) is imported at start, in the order given, and the\n"
                 "wizard opens on its Files page; without FILE it opens on its About page.\n"
                 "\n"
                 "Options:\n"
                 "      --help     show this help and exit\n"
                 "      --version  show the version and exit\n"
                 "These are options only as the one argument; any other argument is a FILE.\n"
                 "\n"
                 "The same work without a window: seqloom-cli export (see seqloom-cli --help).\n";
}

}  // namespace

int main(int argc, char** argv) {
    // Engine children of the wizard are new starts of this program: they run
    // their work and end before anything of the window exists.
    if (auto status = seqloom::child_main(argc, argv)) return *status;

    // Every argument is a path to import, so only a sole "--help" or
    // "--version" is an option (a file of that name can still be opened as
    // ./--help). Both are answered before Qt looks for a display.
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        print_help();
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::cout << "seqloom " << SEQLOOM_VERSION << "\n" << seqloom::kVersionNotice;
        return 0;
    }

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
    seqloom::quitOnSignals(window);
    window.show();
    return QApplication::exec();
}
