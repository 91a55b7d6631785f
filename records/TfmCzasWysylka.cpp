/*
 * Builds a mailing list of a journal's subscribers, shows it, stores it, and exports it to CSV or
 * XLSX. A new search and a stored list both pass through showList, which loads the members into
 * the list dataset and keeps their statement in m_shown. An empty m_shown means that no list is
 * shown, and it disables saving and exporting. A save also needs the journal remembered in
 * SearchCzId and SearchDostep, and takes the members from the loaded rows. The CSV export writes
 * those rows too, while the XLSX export passes the statement, ordered by SortField, to its writer.
 * Closing the window closes both list datasets and empties m_shown.
 */
#include "records/TfmCzasWysylka.h"

#include "app/TfmGuage.h"
#include "data/TdmFib.h"
#include "platform/DataBinding.h"
#include "platform/UiService.h"
#include "records/JournalLogic.h"
#include "records/MailingListXlsx.h"
#include "records/TfmSubskrAdd.h"
#include "records/TrainingCatalogue.h"
#include "register/TfmMainTables.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

#include <optional>

namespace records {

using platform::Dataset;

namespace {

// The order matters beyond the display: a header section number is used as an index into the
// fields copied from here, and the column widths are matched by position. Section 2, for example,
// is NAZWISKO. Moving a column means moving its width as well.
const std::vector<platform::DataBinding::Column> ListColumns = {
    {QStringLiteral("NR_IDENT"), QStringLiteral("Nr członka")}, {QStringLiteral("IMIONA"), QStringLiteral("Imiona")},
    {QStringLiteral("NAZWISKO"), QStringLiteral("Nazwisko")},   {QStringLiteral("NAZWA"), QStringLiteral("Nazwa")},
    {QStringLiteral("KOD"), QStringLiteral("Kod")},             {QStringLiteral("POCZTA"), QStringLiteral("Poczta")},
    {QStringLiteral("ULICAPREFIX"), QStringLiteral("Ul.")},     {QStringLiteral("ULICA"), QStringLiteral("Ulica")},
    {QStringLiteral("MIEJSCOWOSC"), QStringLiteral("Miejsc.")},
};

QCheckBox* newCheck(const QString& objectName, const QString& caption, bool checked, QWidget* parent)
{
    auto* box = new QCheckBox(caption, parent);
    box->setObjectName(objectName);
    box->setChecked(checked);
    return box;
}

} // namespace

// The callbacks in `host` are optional, and each one is tested before it is called. `fib` is kept
// by reference and must outlive the window.
TfmCzasWysylka::TfmCzasWysylka(data::TdmFib& fib, Host host, QWidget* parent)
    : RecordDialog(QStringLiteral("fmCzasWysylka"), QStringLiteral("Wysyłka czasopism"), parent), m_fib(fib),
      m_host(std::move(host)), m_binding(new platform::DataBinding(this))
{
    auto* top = new QHBoxLayout;
    body()->addLayout(top, 2);

    auto* search = new QGroupBox(QStringLiteral("Szukaj członków subskrybentów"), this);
    auto* searchLayout = new QGridLayout(search);
    dbgAddCzas = newGrid(QStringLiteral("dbgAddCzas"), search);
    bindJournalGrid(*m_binding, dbgAddCzas, fib[QStringLiteral("DT_CZAS")]);
    // The grid spans six rows to stand beside the search button in row 0 and the five check boxes,
    // which the loop below puts in rows 1 to 5. Another check box needs a larger span.
    searchLayout->addWidget(dbgAddCzas, 0, 0, 6, 1);
    BitBtn7 = newButton(QStringLiteral("BitBtn7"), QStringLiteral("Szukaj"), search);
    searchLayout->addWidget(BitBtn7, 0, 1);
    // This is the only option that starts unchecked: a default search leaves out suspended, struck
    // off, transferred and candidate members, but does not look at consent.
    cbDaneOsob = newCheck(QStringLiteral("cbDaneOsob"),
                          QStringLiteral("pomiń członków, którzy nie wyrazili zgody na przetwarzanie danych osobowych"),
                          false, search);
    cbOutZawieszeni = newCheck(QStringLiteral("cbOutZawieszeni"), QStringLiteral("pomiń członków zawieszonych"), true, search);
    cbOutSkresleni = newCheck(QStringLiteral("cbOutSkresleni"), QStringLiteral("pomiń członków skreślonych"), true, search);
    cbOutKandydaci = newCheck(QStringLiteral("cbOutKandydaci"), QStringLiteral("pomiń kandydatów"), true, search);
    cbOutPrzeniesieni = newCheck(QStringLiteral("cbOutPrzeniesieni"), QStringLiteral("pomiń członków przeniesionych"), true, search);
    int row = 1;
    for (QCheckBox* box : {cbDaneOsob, cbOutZawieszeni, cbOutSkresleni, cbOutKandydaci, cbOutPrzeniesieni})
        searchLayout->addWidget(box, row++, 1);
    searchLayout->setColumnStretch(0, 1);
    top->addWidget(search, 5);

    auto* browse = new QGroupBox(QStringLiteral("Przeglądanie list"), this);
    auto* browseLayout = new QVBoxLayout(browse);
    DBGrid2 = newGrid(QStringLiteral("DBGrid2"), browse);
    m_binding->bindGrid(DBGrid2, saved(), {{QStringLiteral("DATAGEN"), QStringLiteral("Data")},
                                           {QStringLiteral("NAZWA"), QStringLiteral("Nazwa")},
                                           {QStringLiteral("NUMER"), QStringLiteral("Numer czas.")}});
    DBGrid2->setColumnWidth(0, 80);
    DBGrid2->setColumnWidth(1, 110);
    browseLayout->addWidget(DBGrid2);
    auto* browseButtons = new QHBoxLayout;
    BitBtn6 = newButton(QStringLiteral("BitBtn6"), QStringLiteral("Wczytaj"), browse);
    BitBtn1 = newButton(QStringLiteral("BitBtn1"), QStringLiteral("Usuń listę"), browse);
    bbClose = newButton(QStringLiteral("bbClose"), QStringLiteral("Zamknij"), browse);
    browseButtons->addWidget(BitBtn6);
    browseButtons->addWidget(BitBtn1);
    browseButtons->addStretch();
    browseButtons->addWidget(bbClose);
    browseLayout->addLayout(browseButtons);
    top->addWidget(browse, 2);
    dbgAddCzas->setMinimumWidth(420);

    auto* shown = new QGroupBox(QStringLiteral("Lista wysyłkowa"), this);
    auto* shownLayout = new QVBoxLayout(shown);
    auto* fields = new QGridLayout;
    ListName = newLineEdit(QStringLiteral("ListName"), 255, shown);
    ListUwagi = newLineEdit(QStringLiteral("ListUwagi"), 1500, shown);
    ListDate = newLineEdit(QStringLiteral("ListDate"), 10, shown);
    // The date is filled in by code only, as yyyy-MM-dd, which takes exactly the ten characters
    // allowed here.
    ListDate->setReadOnly(true);
    ListNumer = newLineEdit(QStringLiteral("ListNumer"), 6, shown);
    recNumber = new QLabel(QStringLiteral("0"), shown);
    recNumber->setObjectName(QStringLiteral("recNumber"));
    fields->addWidget(new QLabel(QStringLiteral("Nazwa:"), shown), 0, 0);
    fields->addWidget(ListName, 0, 1);
    fields->addWidget(new QLabel(QStringLiteral("Data:"), shown), 0, 2);
    fields->addWidget(ListDate, 0, 3);
    fields->addWidget(new QLabel(QStringLiteral("Uwagi:"), shown), 1, 0);
    fields->addWidget(ListUwagi, 1, 1);
    fields->addWidget(new QLabel(QStringLiteral("Numer czasopisma:"), shown), 1, 2);
    fields->addWidget(ListNumer, 1, 3);
    fields->addWidget(new QLabel(QStringLiteral("Liczba rekordów:"), shown), 0, 4);
    fields->addWidget(recNumber, 0, 5);
    fields->setColumnStretch(1, 1);
    shownLayout->addLayout(fields);
    dbgWysylka = newGrid(QStringLiteral("dbgWysylka"), shown);
    m_header = new BoldTitleHeader(dbgWysylka);
    m_header->setObjectName(QStringLiteral("dbgWysylkaHeader"));
    dbgWysylka->setHorizontalHeader(m_header);
    m_header->setStretchLastSection(true);
    // A header view created by hand does not report clicks until its sections are made clickable,
    // and sorting by a column title depends on those clicks.
    m_header->setSectionsClickable(true);
    m_binding->bindGrid(dbgWysylka, list(), ListColumns);
    for (const auto& column : ListColumns)
        m_listFields.push_back(column.field);
    // There are eight widths for nine columns. The last column, MIEJSCOWOSC, gets none because the
    // header stretches it over the remaining space.
    const int widths[] = {110, 120, 140, 160, 60, 120, 40, 160};
    for (int i = 0; i < int(std::size(widths)); ++i)
        dbgWysylka->setColumnWidth(i, widths[i]);
    shownLayout->addWidget(dbgWysylka, 1);
    auto* shownButtons = new QHBoxLayout;
    bbSaveList = newButton(QStringLiteral("bbSaveList"), QStringLiteral("Zapisz listę"), shown);
    BitBtn3 = newButton(QStringLiteral("BitBtn3"), QStringLiteral("Zapisz do pliku XLS"), shown);
    BitBtn4 = newButton(QStringLiteral("BitBtn4"), QStringLiteral("Zapisz do pliku CSV"), shown);
    shownButtons->addWidget(bbSaveList);
    shownButtons->addStretch();
    shownButtons->addWidget(BitBtn3);
    shownButtons->addWidget(BitBtn4);
    shownLayout->addLayout(shownButtons);
    body()->addWidget(shown, 3);
    resize(1300, 660);

    connect(BitBtn7, &QPushButton::clicked, this, &TfmCzasWysylka::BitBtn7Click);
    connect(BitBtn6, &QPushButton::clicked, this, &TfmCzasWysylka::BitBtn6Click);
    connect(BitBtn1, &QPushButton::clicked, this, &TfmCzasWysylka::BitBtn1Click);
    connect(bbSaveList, &QPushButton::clicked, this, &TfmCzasWysylka::bbSaveListClick);
    connect(BitBtn4, &QPushButton::clicked, this, &TfmCzasWysylka::BitBtn4Click);
    connect(BitBtn3, &QPushButton::clicked, this, &TfmCzasWysylka::BitBtn3Click);
    connect(m_header, &QHeaderView::sectionClicked, this, &TfmCzasWysylka::dbgWysylkaTitleClick);
    connect(bbClose, &QPushButton::clicked, this, &QDialog::reject);
    // No list has been loaded yet, so this leaves the save and export buttons disabled from the
    // start.
    updateButtons();
}

// Holds the members of the list on display, whichever statement they came from; saved() holds the
// stored lists themselves, one row for each.
Dataset& TfmCzasWysylka::list() const
{
    return m_fib[QStringLiteral("IBTListyWysDane")];
}

Dataset& TfmCzasWysylka::saved() const
{
    return m_fib[QStringLiteral("IBTListyWys")];
}

// Callers run this inside runReported, so that a failed read is reported together with the action
// that needed it.
void TfmCzasWysylka::rereadSaved()
{
    Dataset& lists = saved();
    lists.close();
    lists.open();
    lists.fetchAll();
}

void TfmCzasWysylka::showEvent(QShowEvent* event)
{
    RecordDialog::showEvent(event);
    FormShow();
}

// The journals are opened only when they are not open yet, because other windows may be using that
// dataset, while the stored lists are read anew at each show.
void TfmCzasWysylka::FormShow()
{
    runReported(QStringLiteral("Błąd odczytu list wysyłkowych!"), [this] {
        Dataset& journals = m_fib[QStringLiteral("DT_CZAS")];
        if (!journals.isActive())
            journals.open();
        journals.fetchAll();
        rereadSaved();
    });
    ListNumer->clear();
    ListName->clear();
    ListUwagi->clear();
    ListDate->clear();
    recNumber->setText(QStringLiteral("0"));
    updateButtons();
}

// Accepting, rejecting and closing a QDialog all end here, so the clean-up belongs here and not in
// a button's handler. m_shown is emptied together with the rows, which keeps the buttons disabled
// when the window is shown again. The journal dataset stays open.
void TfmCzasWysylka::done(int result)
{
    saved().close();
    list().close();
    m_shown = {};
    RecordDialog::done(result);
}

void TfmCzasWysylka::updateButtons()
{
    const bool shown = !m_shown.isEmpty();
    // Without a saveAllowed callback saving is permitted. The exports depend only on a list being
    // shown.
    bbSaveList->setEnabled(shown && (!m_host.saveAllowed || m_host.saveAllowed()));
    BitBtn3->setEnabled(shown);
    BitBtn4->setEnabled(shown);
}

// ListDate is left out because it stays read-only in both cases.
void TfmCzasWysylka::setListEditable(bool editable)
{
    for (QLineEdit* edit : {ListNumer, ListName, ListUwagi})
        edit->setReadOnly(!editable);
}

// Loads the rows of `statement` into the grid and returns true only if every step succeeded.
// Callers fill in the name, date and remembered journal after a true result, so these never
// describe a list that failed to load.
bool TfmCzasWysylka::showList(const platform::SqlStatement& statement, const QString& failureText)
{
    Dataset& ds = list();
    const PostOutcome outcome = runReported(failureText, [&] {
        platform::WaitCursor wait;
        // The previous rows go first: if the count or the new select fails, the grid does not go
        // on showing a list that m_shown no longer describes.
        ds.close();
        // The total comes from a separate counting query built around the same statement, and it
        // is put on the label only after the rows have loaded.
        const QVariant count = queryStatementValue(m_fib.ibTrans(), rowCountOf(statement));
        ds.setSelect(statement);
        ds.open();
        // The list is read whole at once: what the grid shows, and what a save stores, is the
        // list as it stood now, whatever another desk changes later.
        ds.fetchAll();
        // A column chosen earlier by a title click also orders the new list. With no column
        // chosen, the rows keep the order the statement gives them.
        if (!SortField.isEmpty()) {
            std::vector<Dataset::SortKey> keys;
            for (const QString& field : sortKeysFor(SortField))
                keys.push_back({field, true});
            ds.setSort(keys);
        }
        recNumber->setText(QString::number(count.toLongLong()));
    });
    // A failure also discards the list shown before. After a good search followed by a failed one,
    // the counter shows 0 and the save and export buttons are disabled.
    m_shown = outcome == PostOutcome::Posted ? statement : platform::SqlStatement{};
    if (outcome != PostOutcome::Posted)
        recNumber->setText(QStringLiteral("0"));
    updateButtons();
    return outcome == PostOutcome::Posted;
}

// Searches for the subscribers of the journal selected in the grid, using the check boxes as they
// stand now, and opens the result as a new list that can be named and saved.
void TfmCzasWysylka::BitBtn7Click()
{
    const Dataset& journals = m_fib[QStringLiteral("DT_CZAS")];
    if (!journals.isActive() || journals.rowCount() == 0 || journals.currentRow() < 0) {
        platform::ui().warning(NoJournalText);
        return;
    }
    SubscriberOptions options;
    options.consentOnly = cbDaneOsob->isChecked();
    options.skipSuspended = cbOutZawieszeni->isChecked();
    options.skipStruckOff = cbOutSkresleni->isChecked();
    options.skipCandidates = cbOutKandydaci->isChecked();
    options.skipTransferred = cbOutPrzeniesieni->isChecked();
    const qint64 journalId = journals.integer(QStringLiteral("ID"));
    const QString access = journals.text(QStringLiteral("DOSTEP"));
    const QString title = journals.text(QStringLiteral("TYTUL"));
    if (!showList(subscriberSearch(journalId, access, options), QStringLiteral("Błąd wyszukiwania subskrybentów czasopisma!")))
        return;
    // The journal is remembered here because the user may select another one in the grid before
    // saving; the save must go with the journal that was searched.
    SearchCzId = QString::number(journalId);
    SearchDostep = access;
    ListNumer->clear();
    ListName->setText(title);
    ListUwagi->clear();
    // The host's working date takes precedence, and the system date is used only when no such
    // callback is set.
    const QDate today = m_host.workDate ? m_host.workDate() : QDate::currentDate();
    ListDate->setText(today.toString(QStringLiteral("yyyy-MM-dd")));
    setListEditable(true);
}

// Shows a stored list again. Its members come from savedListMembers, its name, number, notes and
// date from the selected row of saved(), and the text fields become read-only.
void TfmCzasWysylka::BitBtn6Click()
{
    Dataset& lists = saved();
    if (!lists.isActive() || lists.rowCount() == 0 || lists.currentRow() < 0) {
        platform::ui().warning(NoSavedListText);
        return;
    }
    if (!showList(savedListMembers(lists.integer(QStringLiteral("ID"))), QStringLiteral("Błąd wczytywania listy wysyłkowej!")))
        return;
    // Saving a list read back without a search before it keeps the list's own journal.
    if (SearchCzId.isEmpty()) {
        SearchCzId = lists.text(QStringLiteral("ID_CZ"));
        SearchDostep = lists.text(QStringLiteral("DOSTEP"));
    }
    ListNumer->setText(lists.text(QStringLiteral("NUMER")));
    ListName->setText(lists.text(QStringLiteral("NAZWA")));
    ListUwagi->setText(lists.text(QStringLiteral("UWAGI")));
    // The format is the same as after a search, so checkMailingList receives the date in one form
    // whichever way the list was loaded.
    ListDate->setText(lists.date(QStringLiteral("DATAGEN")).toString(QStringLiteral("yyyy-MM-dd")));
    setListEditable(false);
}

// Deletes the selected stored list. The members on display are not touched, so a list that was
// read back before its deletion stays in the grid.
void TfmCzasWysylka::BitBtn1Click()
{
    Dataset& lists = saved();
    if (!lists.isActive() || lists.rowCount() == 0 || lists.currentRow() < 0) {
        platform::ui().warning(NoSavedListText);
        return;
    }
    // The id is read before the deletion, because rereadSaved closes the dataset it comes from.
    const qint64 id = lists.integer(QStringLiteral("ID"));
    runReported(QStringLiteral("Błąd usuwania listy wysyłkowej!"), [&] {
        platform::WaitCursor wait;
        deleteMailingList(m_fib.ibTransInsert(), id);
        rereadSaved();
    });
}

// Stores the list on display under the remembered journal. The members are taken from the loaded
// rows and not from a new query, so what is saved is what the user saw.
void TfmCzasWysylka::bbSaveListClick()
{
    if (m_shown.isEmpty() || SearchCzId.isEmpty())
        return;
    // The check yields either the text of a problem, which is shown and ends the save, or the
    // converted input. Nothing is written before it passes.
    const auto checked = checkMailingList({ListName->text(), ListUwagi->text(), ListDate->text(), ListNumer->text()});
    if (const auto* problem = std::get_if<QString>(&checked)) {
        platform::ui().warning(*problem);
        return;
    }
    // This refers into `checked`, which must stay alive until the save is done. The return above
    // has already ruled out the text alternative, so std::get cannot throw here.
    const MailingList& input = std::get<MailingList>(checked);
    runReported(QStringLiteral("Błąd zapisu listy wysyłkowej!"), [&] {
        platform::WaitCursor wait;
        saveMailingList(m_fib.ibTransInsert(), SearchCzId.toLongLong(), SearchDostep, input, shownMembers(list()));
        rereadSaved();
    });
}

// Returns an empty path when the user cancels or no file is selected; both exports take that as a
// reason to stop without a message.
QString TfmCzasWysylka::askExportFile(const QString& suffix, const QString& filter)
{
    QFileDialog dialog(this, QStringLiteral("Wskaż plik do eksportu"));
    // The suffix becomes part of the object name in capitals: "csv" gives dlgSaveCSV and "xlsx"
    // gives dlgSaveXLSX.
    dialog.setObjectName(QStringLiteral("dlgSave") + suffix.toUpper());
    dialog.setNameFilters(reg::frame::nameFilters(filter));
    // Qt appends this when the typed name has no extension, so "lista" becomes "lista.csv".
    dialog.setDefaultSuffix(suffix);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    if (platform::ui().execDialog(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

// Writes the rows already loaded in list(), so the file holds the members on display without
// asking the database for the list again.
void TfmCzasWysylka::BitBtn4Click()
{
    if (m_shown.isEmpty())
        return;
    const QString path = askExportFile(QStringLiteral("csv"), QStringLiteral("Pliki CSV (*.csv)|*.csv"));
    if (path.isEmpty())
        return;
    int written = 0;
    const PostOutcome outcome = runReported(QString(), [&] {
        Dataset& ds = list();
        ds.fetchAll();
        app::TfmGuage* guage = m_host.guage ? m_host.guage() : nullptr;
        // The run is created only if the host supplies a gauge. Being a local of this step, it
        // ends when the step does, also when the writer throws.
        std::optional<app::TfmGuage::Run> run;
        if (guage)
            run.emplace(*guage, QStringLiteral("Eksport danych\nProszę czekać..."), ds.rowCount());
        // The writer reports how many rows are done, which is set against the row count given to
        // the run above. Handling events here lets the gauge repaint during the export.
        written = writeMailingCsv(path, ds, [guage](int done) {
            if (guage) {
                guage->SetPosition(done);
                guage->ProcessMessages();
            }
        });
    });
    // The number of rows is announced only after a successful export; a failed one may have
    // stopped part of the way.
    if (outcome == PostOutcome::Posted)
        platform::ui().information(QStringLiteral("Ilość wyeksportowanych rekordów: %1").arg(written));
}

void TfmCzasWysylka::BitBtn3Click()
{
    if (m_shown.isEmpty())
        return;
    const QString path = askExportFile(QStringLiteral("xlsx"), QStringLiteral("Pliki MS Excel (*.xlsx)|*.xlsx"));
    if (path.isEmpty())
        return;
    // The order chosen by a title click exists only in the loaded rows, so it has to be added to
    // the statement for the file to follow it.
    const platform::SqlStatement statement = orderedBy(m_shown, SortField);
    platform::ui().information(statement.sql);
    const PostOutcome outcome = runReported(QString(), [&] {
        platform::WaitCursor wait;
        app::TfmGuage* guage = m_host.guage ? m_host.guage() : nullptr;
        std::optional<app::TfmGuage::Run> run;
        // Unlike the CSV export, this one gives no row count, and its callback ignores the number
        // it receives: it only keeps events moving.
        if (guage)
            run.emplace(*guage, QStringLiteral("Eksport danych\nProszę czekać..."), -1);
        // The writer is given the separate ibqReport dataset, so the rows and the position in the
        // grid are left alone.
        writeMailingXlsx(path, m_fib[QStringLiteral("ibqReport")], statement, [guage](int) {
            if (guage)
                guage->ProcessMessages();
        });
    });
    if (outcome == PostOutcome::Posted)
        platform::ui().information(QStringLiteral("Eksport danych zakończono!"));
}

// Sorts the list by the clicked column. Clicks are ignored in the national office, and the range
// test protects the lookup in m_listFields.
void TfmCzasWysylka::dbgWysylkaTitleClick(int section)
{
    if ((m_host.nationalOffice && m_host.nationalOffice()) || section < 0 || section >= m_listFields.size())
        return;
    m_header->setBoldSection(section);
    // The choice is stored before the test for an open list, so a click on an empty grid still
    // decides the order of the next list that showList loads.
    SortField = sortFieldFor(m_listFields.at(section));
    Dataset& ds = list();
    if (!ds.isActive())
        return;
    std::vector<Dataset::SortKey> keys;
    for (const QString& field : sortKeysFor(m_listFields.at(section)))
        keys.push_back({field, true});
    // Only the loaded rows are sorted, so the members stay the same and m_shown does not change.
    runReported(QString(), [&] { ds.setSort(keys); });
}

} // namespace records
