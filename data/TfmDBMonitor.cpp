/*
 * Builds a tool window that stays above the others and is filled to its edges by one text box.
 * Lines are not wrapped, so a long one is read by scrolling sideways.
 */
#include "data/TfmDBMonitor.h"

#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace data {

TfmDBMonitor::TfmDBMonitor(QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("fmDBMonitor"));
    setWindowTitle(QStringLiteral("FIB Monitor"));
    resize(848, 568);
    Memo = new QPlainTextEdit(this);
    Memo->setObjectName(QStringLiteral("Memo"));
    Memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Memo);
}

} // namespace data
