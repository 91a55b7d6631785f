/*
 * Adapts the general list window to this module: it passes in the module's table set, renames the
 * controls and supplies its own add and edit windows.
 */
#include "rub/TfmRubListy.h"

#include "register/GroupCommands.h"
#include "rub/TfmRubListyAdd.h"
#include "rub/TfmRubListyEdit.h"

#include <QLabel>
#include <QWidget>

namespace rub {

// Call it after the controls exist. Names with no match are skipped, so windows holding only some
// of them can share the table. Afterwards the old names no longer find anything.
void nameListControls(QWidget& window)
{
    static const std::pair<const char*, const char*> names[] = {
        {"edNazwa", "dbListName"}, {"meOpis", "dbListDesc"},   {"rbGlobalna", "rbGlob"},
        {"rbPrywatna", "rbPrywat"}, {"bbWczytaj", "bbListRead"}, {"bbUsun", "bbListDel"},
        {"bbUtworz", "bbListCreate"}, {"bbEdycja", "bbListEdit"}, {"bbZamknij", "bbClose"},
        {"laCount", "dbListCount"},
    };
    for (const auto& [from, to] : names) {
        if (QWidget* w = window.findChild<QWidget*>(QString::fromLatin1(from)))
            w->setObjectName(QString::fromLatin1(to));
    }
}

TfmRubListy::TfmRubListy(platform::Dataset& lists, platform::Dataset& count, platform::Transaction& transaction,
                         QWidget* parent)
    : reg::TfmListy(lists, count, transaction, parent, &reg::RubListTables())
{
    setObjectName(QStringLiteral("fmRubListy"));
    setWindowTitle(QStringLiteral("Listy osób - Moduł RUB"));
    nameListControls(*this);
    // The font is a copy, so it has to be set back on the label.
    QFont bold = laCount->font();
    bold.setBold(true);
    laCount->setFont(bold);
}

std::unique_ptr<reg::ListFormDialog> TfmRubListy::makeAddWindow()
{
    return std::make_unique<TfmRubListyAdd>(m_lists, this);
}

std::unique_ptr<reg::ListFormDialog> TfmRubListy::makeEditWindow()
{
    return std::make_unique<TfmRubListyEdit>(m_lists, this);
}

} // namespace rub
