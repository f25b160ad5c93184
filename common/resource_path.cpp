/*
 * Builds the path of a resource file as plain text, without looking at the disk.
 */
#include "common/resource_path.hpp"

#include <QDir>

#include "core/resource.hpp"

namespace seqloom {

QString resource_path(const QString& relative) { return resource_path(QStringLiteral("common.resources"), relative); }

QString resource_path(const QString& component, const QString& relative) {
    QString folder = QString::fromStdString(share_dir().string());
    // Empty levels are dropped, so "a..b" gives a/b, the same as "a.b".
    for (const QString& level : component.split(u'.', Qt::SkipEmptyParts)) folder += u'/' + level;
    return QDir::cleanPath(folder + u'/' + relative);
}

}  // namespace seqloom
