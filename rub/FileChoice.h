#pragma once

#include "platform/UiService.h"
#include "register/TfmMainTables.h"

#include <QFileDialog>

namespace rub {

// The existing file the user picks in an open dialog (named `name`, with the filter in the
// "Description|pattern|..." form), or empty when cancelled.
inline QString chooseFileToOpen(QWidget* parent, const QString& name, const QString& title, const QString& filter,
                                const QString& defaultSuffix)
{
    QFileDialog dialog(parent, title);
    dialog.setObjectName(name);
    dialog.setNameFilters(reg::frame::nameFilters(filter));
    dialog.setDefaultSuffix(defaultSuffix);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (platform::ui().execDialog(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

} // namespace rub
