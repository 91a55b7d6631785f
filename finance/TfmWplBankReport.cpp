/*
 * Builds a modal window that shows how an import went and holds the clerk there until any errors
 * have been acknowledged. SetImportResult fills the counters and the error list, and it keeps the
 * error count that the closing step later tests. "OK", Escape and a close request all go through
 * bbOkClick, so one check decides whether the window may go. Saving and copying take their text
 * from the error box itself, so they give out exactly what the last SetImportResult put there.
 */
#include "finance/TfmWplBankReport.h"

#include "platform/TextCodec.h"
#include "platform/WholeFile.h"
#include "platform/UiService.h"
#include "register/TfmMainTables.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace finance {

namespace {

// The label starts at "0", so the window reads sensibly even before the first result is set. The
// style sheet carries just the colour; the bold weight is set on the font.
QLabel* counter(QWidget* parent, const char* name, const char* colour)
{
    auto* label = new QLabel(QStringLiteral("0"), parent);
    label->setObjectName(QString::fromLatin1(name));
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
    label->setStyleSheet(QStringLiteral("color: %1").arg(QString::fromLatin1(colour)));
    return label;
}

} // namespace

TfmWplBankReport::TfmWplBankReport(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fmWplBankReport"));
    setWindowTitle(QStringLiteral("Raport wczytania wyciągu bankowego"));
    // No buttons on the caption bar: the window closes through "OK" only.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setModal(true);

    laCounterAll = counter(this, "laCounterAll", "black");
    laCounterOk = counter(this, "laCounterOk", "green");
    laCounterErr = counter(this, "laCounterErr", "red");
    laTime = counter(this, "laTime", "black");
    auto* counts = new QGridLayout;
    const struct {
        const char* caption;
        QLabel* value;
    } rows[] = {{"Liczba rekordów wpłat:", laCounterAll},
                {"Liczba poprawnie wczytanych wpłat:", laCounterOk},
                {"Liczba błednych/niewczytanych wpłat:", laCounterErr},
                {"Czas odczytu [s]:", laTime}};
    int r = 0;
    // Caption and value share a row because r is raised only in the second addWidget call. The
    // first pass puts "Liczba rekordów wpłat:" at row 0, column 0 and its counter at row 0, column
    // 1, then moves on to row 1.
    for (const auto& row : rows) {
        counts->addWidget(new QLabel(QString::fromUtf8(row.caption), this), r, 0);
        counts->addWidget(row.value, r++, 1);
    }
    // Column 2 holds nothing and takes all the spare width, which keeps the numbers next to their
    // captions when the window is widened.
    counts->setColumnStretch(2, 1);

    cbErr = new QCheckBox(QStringLiteral("Zapoznałem/zapoznałam się z listą błedów w wyciągu podaną poniżej"), this);
    cbErr->setObjectName(QStringLiteral("cbErr"));
    meErr = new QPlainTextEdit(this);
    meErr->setObjectName(QStringLiteral("meErr"));
    meErr->setReadOnly(true);
    meErr->setLineWrapMode(QPlainTextEdit::NoWrap);

    bbClipAll = new QPushButton(QIcon::fromTheme(QStringLiteral("edit-copy")), QString(), this);
    bbClipAll->setObjectName(QStringLiteral("bbClipAll"));
    bbClipAll->setToolTip(QStringLiteral("Kopiuj do pamięci schowka Windows"));
    bbSave = new QPushButton(QIcon::fromTheme(QStringLiteral("document-save")), QStringLiteral("Zapisz do pliku"), this);
    bbSave->setObjectName(QStringLiteral("bbSave"));
    bbOk = new QPushButton(QIcon::fromTheme(QStringLiteral("dialog-ok")), QStringLiteral("OK"), this);
    bbOk->setObjectName(QStringLiteral("bbOk"));
    bbOk->setDefault(true);

    dlgSaveTxt = new QFileDialog(this, QStringLiteral("Wskaż plik do eksportu"));
    dlgSaveTxt->setObjectName(QStringLiteral("dlgSaveTxt"));
    dlgSaveTxt->setAcceptMode(QFileDialog::AcceptSave);
    dlgSaveTxt->setFileMode(QFileDialog::AnyFile);
    dlgSaveTxt->setNameFilters(reg::frame::nameFilters(QStringLiteral("Pliki txt (*.txt)|*.txt")));
    dlgSaveTxt->setDefaultSuffix(QStringLiteral("csv"));

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(bbClipAll);
    buttons->addWidget(bbSave);
    buttons->addStretch();
    buttons->addWidget(bbOk);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(counts);
    layout->addWidget(cbErr);
    layout->addWidget(meErr, 1);
    layout->addLayout(buttons);
    resize(720, 480);

    connect(bbOk, &QPushButton::clicked, this, &TfmWplBankReport::bbOkClick);
    connect(bbSave, &QPushButton::clicked, this, &TfmWplBankReport::bbSaveClick);
    connect(bbClipAll, &QPushButton::clicked, this, &TfmWplBankReport::bbClipAllClick);
}

// Replaces everything left from the previous import, since the same window can serve several. The
// total is derived, not passed in: 12 good and 3 bad records show as 15. The error lines are shown
// only when errorCount is above zero, so the count, not the list, decides whether there is
// anything to confirm.
void TfmWplBankReport::SetImportResult(int okCount, int errorCount, const QStringList& errorLines, int seconds)
{
    m_okCount = okCount;
    m_errorCount = errorCount;
    laCounterOk->setText(QString::number(okCount));
    laCounterErr->setText(QString::number(errorCount));
    laCounterAll->setText(QString::number(okCount + errorCount));
    laTime->setText(QString::number(seconds));
    meErr->clear();
    const bool errors = errorCount > 0;
    if (errors)
        meErr->setPlainText(errorLines.join(u'\n'));
    // Without errors there is nothing to read, save or copy, so these four are disabled. bbOkClick
    // tests the same count and therefore never asks for a box that cannot be ticked.
    for (QWidget* w : {static_cast<QWidget*>(meErr), static_cast<QWidget*>(cbErr), static_cast<QWidget*>(bbSave),
                       static_cast<QWidget*>(bbClipAll)})
        w->setEnabled(errors);
    // A tick given for an earlier import must not count for this one.
    cbErr->setChecked(false);
}

// With errors and no tick it warns and returns, leaving the window open; with no errors the tick
// is not looked at. Closing always ends in accept, so the dialog's result does not tell Escape
// from "OK".
void TfmWplBankReport::bbOkClick()
{
    if (m_errorCount > 0 && !cbErr->isChecked()) {
        platform::ui().warning(QStringLiteral("Nie potwierdzono zapoznania się z treścią niepoprawnie wczytanych rekordów!"));
        return;
    }
    accept();
}

void TfmWplBankReport::reject()
{
    // Escape closes only as "OK" does.
    bbOkClick();
}

// The editor's text separates lines with a bare line feed, and each becomes CR LF. The last line
// gets its own ending too, so "a" and "b" are written as a, CR LF, b, CR LF. An empty list is
// written as an empty file, not as one blank line.
QString TfmWplBankReport::SaveErrors(const QString& path) const
{
    QString text = meErr->toPlainText();
    text.replace(u'\n', QStringLiteral("\r\n"));
    if (!text.isEmpty())
        text += QStringLiteral("\r\n");
    return platform::writeWholeFile(path, platform::textcodec::toWindows1250(text));
}

void TfmWplBankReport::bbSaveClick()
{
    if (platform::ui().execDialog(*dlgSaveTxt) != QDialog::Accepted || dlgSaveTxt->selectedFiles().isEmpty())
        return;
    const QString path = dlgSaveTxt->selectedFiles().constFirst();
    // An empty reason means success here, so the error branch runs when the text is not empty.
    if (const QString reason = SaveErrors(path); !reason.isEmpty()) {
        platform::ui().error(platform::fileNotSavedText(path, reason));
        return;
    }
    platform::ui().information(QStringLiteral("Zapis pliku zakończony!"));
}

void TfmWplBankReport::bbClipAllClick()
{
    // The selection just shows the clerk what was taken; the clipboard is filled from the whole
    // text and does not depend on it.
    meErr->selectAll();
    QApplication::clipboard()->setText(meErr->toPlainText());
}

} // namespace finance
