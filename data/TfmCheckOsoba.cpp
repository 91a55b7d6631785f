/*
 * Builds the dialog in code and joins its two buttons to their slots. A check takes the typed
 * number, passes it to the web object given to the constructor and puts the returned text in the
 * memo in place of the previous answer. The web object is held by reference, so it has to outlive
 * the dialog.
 */
#include "data/TfmCheckOsoba.h"

#include "app/TextHelpers.h"
#include "data/TdbWeb.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace data {

TfmCheckOsoba::TfmCheckOsoba(TdbWeb& web, QWidget* parent)
    : QDialog(parent)
    , m_web(web)
{
    setObjectName(QStringLiteral("fmCheckOsoba"));
    setWindowTitle(QStringLiteral("Sprawdzenie"));
    resize(580, 379);

    laNumer = new QLabel(QStringLiteral("Numer:"), this);
    laNumer->setObjectName(QStringLiteral("laNumer"));
    edNumer = new QLineEdit(this);
    edNumer->setObjectName(QStringLiteral("edNumer"));
    laNumer->setBuddy(edNumer);
    bbOk = new QPushButton(QStringLiteral("Sprawdź"), this);
    bbOk->setObjectName(QStringLiteral("bbOk"));
    bbOk->setDefault(true);
    bbCancel = new QPushButton(QStringLiteral("Zamknij"), this);
    bbCancel->setObjectName(QStringLiteral("bbCancel"));
    // Push buttons in a dialog are auto-default unless told otherwise; without this, Enter pressed
    // while this button has the focus would close the window.
    bbCancel->setAutoDefault(false);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    connect(bbOk, &QPushButton::clicked, this, &TfmCheckOsoba::bbOkClick);
    connect(bbCancel, &QPushButton::clicked, this, &TfmCheckOsoba::bbCancelClick);

    auto* top = new QHBoxLayout;
    top->addWidget(laNumer);
    top->addWidget(edNumer, 1);
    top->addWidget(bbOk);
    top->addWidget(bbCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(Memo1, 1);
}

void TfmCheckOsoba::bbOkClick()
{
    // A number typed as 12/345 is sent as 12-345, while the field keeps what was typed.
    const QString number = app::ReplaceAll(edNumer->text(), QStringLiteral("/"), QStringLiteral("-"));
    Memo1->setPlainText(m_web.WebGet(QStringLiteral("getZaswiadczenia/"), number));
}

void TfmCheckOsoba::bbCancelClick()
{
    reject();
}

} // namespace data
