/*
 * Provides two dialogs that add or change one row, either a year's fee amount or a global
 * parameter. The caller sets EditMode and the table name before showing the dialog, because each
 * show fills the boxes from the dataset's current row (mode 1) or empties them (other modes). OK
 * checks the typed texts first and saves them second. The dialog closes only when both steps
 * return an empty message and no exception is thrown.
 */
#include "app/TfSkladkaEdit.h"

#include "app/AdminPanelLogic.h"
#include "platform/Dataset.h"
#include "platform/DbError.h"
#include "platform/UiService.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <functional>

using namespace Qt::StringLiterals;

namespace app {

namespace {

// OK and Anuluj under a form.
void layOut(QDialog& dialog, QFormLayout* form, QPushButton*& ok, QPushButton*& cancel)
{
    ok = new QPushButton(u"OK"_s, &dialog);
    ok->setObjectName(u"BitBtn1"_s);
    ok->setDefault(true);
    cancel = new QPushButton(u"Anuluj"_s, &dialog);
    cancel->setObjectName(u"BitBtn2"_s);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addLayout(form);
    layout->addLayout(buttons);
    // Only Anuluj is wired here; each dialog connects OK itself, since the save differs.
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
}

// Runs the save; a refusal or a database error is shown and the dialog stays open.
void saveAndClose(QDialog& dialog, const std::function<QString()>& save)
{
    try {
        // An empty text means success. Exceptions other than DbError are not caught here and pass
        // on to the caller.
        if (const QString message = save(); !message.isEmpty()) {
            platform::ui().plain(message);
            return;
        }
    } catch (const platform::DbError& e) {
        platform::ui().error(e.message());
        return;
    }
    dialog.accept();
}

} // namespace

TfSkladkaEdit::TfSkladkaEdit(AdminBackend& backend, QWidget* parent) : QDialog(parent), m_backend(backend)
{
    setObjectName(u"fSkladkaEdit"_s);
    setWindowTitle(u"Edycja składek"_s);
    SkladkaYear = new QComboBox(this);
    SkladkaYear->setObjectName(u"SkladkaYear"_s);
    SkladkaYear->setEditable(true);
    SkladkaYear->addItems({u"2005"_s, u"2006"_s, u"2007"_s, u"2008"_s, u"2009"_s, u"2010"_s});
    SkladkaVal = new QLineEdit(this);
    SkladkaVal->setObjectName(u"SkladkaVal"_s);
    auto* form = new QFormLayout;
    form->addRow(u"Rok:"_s, SkladkaYear);
    form->addRow(u"Wysokość [zł]:"_s, SkladkaVal);
    layOut(*this, form, BitBtn1, BitBtn2);
    connect(BitBtn1, &QPushButton::clicked, this, &TfSkladkaEdit::BitBtn1Click);
}

void TfSkladkaEdit::showEvent(QShowEvent* event)
{
    // Filling at each show, not in the constructor, lets one dialog object serve many edits
    // without keeping the previous texts.
    QDialog::showEvent(event);
    FormShow();
}

void TfSkladkaEdit::FormShow()
{
    if (EditMode == 1) {
        platform::Dataset& fees = m_backend.dataset(FeeTable);
        SkladkaYear->setEditText(fees.text(u"ROK"_s));
        // The year tells which row is meant, so changing a row leaves it fixed; adding unlocks it
        // again.
        SkladkaYear->setEnabled(false);
        // Whole złoty, as the amounts are entered; an amount with grosze stored otherwise shows them,
        // so that OK refuses it instead of cutting them off unseen.
        const platform::Money val = fees.money(u"VAL"_s);
        if (val.units() % platform::Money::Scale == 0) {
            SkladkaVal->setText(QString::number(val.units() / platform::Money::Scale));
        } else {
            QString text = val.toExactString();
            // The fraction is not zero in this branch, so the trimming stops at one of its digits:
            // a text of 120.5000 would become 120.5.
            while (text.endsWith(u'0'))
                text.chop(1);
            SkladkaVal->setText(text);
        }
    } else {
        SkladkaYear->setEditText(QString());
        SkladkaYear->setEnabled(true);
        SkladkaVal->clear();
    }
}

void TfSkladkaEdit::BitBtn1Click()
{
    const QString year = SkladkaYear->currentText().trimmed();
    const QString amount = SkladkaVal->text().trimmed();
    saveAndClose(*this, [&] {
        // The input check returns early, so SaveFee is not called with a text that was refused.
        if (QString m = FeeInputMessage(year, amount); !m.isEmpty())
            return m;
        return SaveFee(m_backend, FeeTable, EditMode, year, amount);
    });
}

TfParamEdit::TfParamEdit(AdminBackend& backend, QWidget* parent) : QDialog(parent), m_backend(backend)
{
    setObjectName(u"fParamEdit"_s);
    setWindowTitle(u"Edycja parametru"_s);
    Param = new QLineEdit(this);
    Param->setObjectName(u"Param"_s);
    Val = new QLineEdit(this);
    // PARAM and VAL of GLOBAL_PARAMS in both databases.
    Param->setMaxLength(50);
    Val->setMaxLength(255);
    Val->setObjectName(u"Val"_s);
    auto* form = new QFormLayout;
    form->addRow(u"Parametr:"_s, Param);
    form->addRow(u"Wartość::"_s, Val);
    layOut(*this, form, BitBtn1, BitBtn2);
    connect(BitBtn1, &QPushButton::clicked, this, &TfParamEdit::BitBtn1Click);
}

void TfParamEdit::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TfParamEdit::FormShow()
{
    if (EditMode == 1) {
        platform::Dataset& params = m_backend.dataset(ParamTable);
        Param->setText(params.text(u"PARAM"_s));
        // The same dialog may have been locked by an earlier change, which is why the other branch
        // enables the box again.
        Param->setEnabled(false);
        Val->setText(params.text(u"VAL"_s));
    } else {
        Param->clear();
        Param->setEnabled(true);
        Val->clear();
    }
}

void TfParamEdit::BitBtn1Click()
{
    // Unlike the fee dialog, name and value are passed on untrimmed, with the blanks the user
    // typed.
    const QString name = Param->text();
    const QString value = Val->text();
    saveAndClose(*this, [&] {
        if (QString m = ParamInputMessage(name, value); !m.isEmpty())
            return m;
        return SaveParam(m_backend, ParamTable, EditMode, name, value);
    });
}

} // namespace app
