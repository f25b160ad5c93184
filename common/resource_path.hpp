#pragma once
// Where the program's resource files (logos, icons, pages) are found. Each
// component has a folder under the shared data folder (see core/resource.hpp:
// $SEQLOOM_SHARE_DIR, else beside the program, else the build tree).

#include <QString>

namespace seqloom {

// A file of the common folder, shared by every component ("logos/...", "icons/...").
QString resource_path(const QString& relative);

// A file of a component's folder; the component name is dotted, each dot a
// folder level ("gui" -> gui/, "gui.steps" -> gui/steps/). The file need not exist.
QString resource_path(const QString& component, const QString& relative);

}  // namespace seqloom
