// Build-time helper: draws one of the program's SVG resources in the theme's
// colours and writes it as PNG, ICO or recoloured SVG, so that raster icons are
// made from the same drawing as the vector ones.
//
//   seqloom-render-icon IN.svg OUT.{png,ico,svg} [SIZE]

#include <cstdio>
#include <cstdlib>

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>

#include "common/widgets/theme.hpp"
#include "common/widgets/vector_pixmap.hpp"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: seqloom-render-icon IN.svg OUT.{png,ico,svg} [SIZE]\n");
        return 2;
    }
    // Runs during the build, where there may be no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString in = QString::fromLocal8Bit(argv[1]);
    const QString out = QString::fromLocal8Bit(argv[2]);
    const QString suffix = QFileInfo(out).suffix().toLower();
    try {
        if (suffix == u"svg") {
            QFile source(in);
            if (!source.open(QIODevice::ReadOnly)) throw seqloom::FileNotFoundError("cannot read " + in.toStdString());
            const QString text = seqloom::theme::recolor(QString::fromUtf8(source.readAll()),
                                                         seqloom::theme::colormap_icon());
            QFile target(out);
            if (!target.open(QIODevice::WriteOnly) || target.write(text.toUtf8()) < 0) return 1;
            return 0;
        }
        const int size = argc > 3 ? std::atoi(argv[3]) : 64;
        const seqloom::VectorPixmap pixmap(in, QSize(size, size), &seqloom::theme::colormap_icon());
        if (!pixmap.toImage().save(out, suffix == u"ico" ? "ICO" : "PNG")) {
            std::fprintf(stderr, "seqloom-render-icon: cannot write %s\n", argv[2]);
            return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "seqloom-render-icon: %s\n", e.what());
        return 1;
    }
    return 0;
}
