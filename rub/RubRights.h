#pragma once

#include "app/Role.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

// The rights of the building-qualifications register: which privilege shows or enables which
// control of its main window.
namespace rub {

using app::NoRightsText;

struct RightRule {
    QString control;   // the object name of a tab page, button or menu item
    bool visibility;   // true: shown or hidden; false: enabled or disabled
    QStringList allOf; // every one of these is needed
    QStringList anyOf; // and at least one of these, when given
};

// The whole table, in the order it is applied.
const std::vector<RightRule>& RubRightsTable();

// Whether the rule passes for a user with the privileges `has` answers for.
bool rulePasses(const RightRule& rule, const std::function<bool(const QString&)>& has);

// The privileges the tool-bar add and edit need on a search tab (empty for a tab without them).
QStringList tabCommandRights(const QString& tab);

} // namespace rub
