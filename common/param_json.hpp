#pragma once
// Parameter trees as JSON, so that they can travel to a child process with the
// rest of a job: the nested map of Group::dumps, one object per group.

#include <QJsonObject>

#include "core/field.hpp"

namespace seqloom {

QJsonObject params_to_json(const Group& group);
// Assigns every value present (validated by its field); each value is read as its
// field's type. KeyError for a key without a child, TypeError for a value of the
// wrong kind.
void params_from_json(Group& group, const QJsonObject& values);

}  // namespace seqloom
