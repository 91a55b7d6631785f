/*
 * Two windows page back through earlier versions of a record that an HTTP service keeps. Showing a
 * window sets the version numbers to 0 and requests a record; the Prev and Next buttons change a
 * section's number and request again. The answer goes to HistorySection::show, which fills the
 * labels through the functions stored with them and sets the step buttons. The section's version
 * is the state shared by the request and the display, so it must be set before either runs. Rows,
 * then the footer, must be added before a section is connected or shown.
 */
#include "records/TfmDataHistory.h"

#include "app/Session.h"
#include "data/TdmFib.h"
#include "platform/UiService.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace records {

using platform::Dataset;

namespace {

// The object name lets the label be found by name, and the mouse selection lets the user copy a
// value out of the window.
QLabel* newLabel(const QString& name, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// The button shows only an arrow, so the tooltip is the one place that says in words which way it
// steps.
QToolButton* stepButton(const QString& name, Qt::ArrowType arrow, const QString& tip, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setArrowType(arrow);
    button->setToolTip(tip);
    return button;
}

// "Zamknij" at the foot of a history window; Escape closes the window as well.
QPushButton* addCloseButton(QBoxLayout* layout, QWidget* parent)
{
    auto* buttons = new QHBoxLayout;
    auto* close = new QPushButton(QStringLiteral("Zamknij"), parent);
    close->setObjectName(QStringLiteral("bbCancel"));
    buttons->addStretch();
    buttons->addWidget(close);
    layout->addLayout(buttons);
    return close;
}

// The text of an element, or its first ten characters for a date.
std::function<QString(const HistoryRecord&)> element(const QString& name)
{
    // The name is captured by value because the function is kept in a section's rows and runs long
    // after the caller's string is gone.
    return [name](const HistoryRecord& r) { return r.value(name); };
}
std::function<QString(const HistoryRecord&)> dateElement(const QString& name)
{
    return [name](const HistoryRecord& r) { return historyDate(r.value(name)); };
}

// The current row's value of a local dataset as text; empty when it has no row.
QString currentText(data::TdmFib& fib, const QString& dataset, const QString& field)
{
    // The tests run from left to right: the dataset must exist, be open and hold a row before its
    // field is read.
    const Dataset* d = fib.findDataset(dataset);
    return d && d->isActive() && d->rowCount() > 0 ? d->text(field) : QString();
}

// Asks the service, with the wait cursor; a failure is told to the user. A lost connection closes
// the window (once the show that started the request is over).
std::optional<HistoryRecord> requestHistory(QDialog& window, const HistoryService& service, const QString& updateUrl,
                                            const std::function<QString(const HistoryClient&)>& url)
{
    // Declared outside the block below so that the answer outlives the wait cursor.
    HistoryAnswer answer;
    {
        // The block ends the life of the cursor object before a warning can open, so the user
        // doesn't answer a message under a wait cursor.
        platform::WaitCursor wait;
        const HistoryClient client(updateUrl, service.port, service.http);
        // The caller's function builds the address from this client, which lets both windows share
        // the request and the handling of its failures.
        answer = client.get(url(client));
    }
    // An unreadable answer returns from inside the switch and leaves the window to its caller; a
    // missing connection drops out of the switch to the code that also closes the window.
    switch (answer.outcome) {
    case HistoryOutcome::Ok:
        return answer.record;
    case HistoryOutcome::BadXml:
        platform::ui().warning(HistoryBadXmlText);
        return std::nullopt;
    case HistoryOutcome::NoConnection:
        break;
    }
    platform::ui().warning(HistoryNoConnectionText);
    // The call is queued because the request may be running inside showEvent; reject then runs
    // from the event loop, after the show has finished.
    QMetaObject::invokeMethod(&window, &QDialog::reject, Qt::QueuedConnection);
    return std::nullopt;
}

} // namespace

// ---- one section ----

HistorySection::HistorySection(QGroupBox* group, const QString& timeElement, const QString& userElement)
    : m_group(group), m_grid(new QGridLayout(group)), m_timeElement(timeElement), m_userElement(userElement)
{
    // The value column takes the spare width, so the captions stay narrow beside it.
    m_grid->setColumnStretch(1, 1);
}

// Puts the row at the grid's current row count, so rows appear in the order of the calls. The
// label is stored with its function, and show later runs the pair; nothing is filled here.
void HistorySection::addRow(const QString& caption, const QString& labelName,
                            std::function<QString(const HistoryRecord&)> fill)
{
    const int row = m_grid->rowCount();
    m_grid->addWidget(new QLabel(caption, m_group), row, 0, Qt::AlignRight | Qt::AlignTop);
    QLabel* value = newLabel(labelName, m_group);
    m_grid->addWidget(value, row, 1);
    m_rows.emplace_back(value, std::move(fill));
}

// Creates the change line, the version label and both step buttons, which are null until now. It
// must run once, after the last addRow, because it also claims the stretching row below itself,
// and before show or any connect to prev and next.
void HistorySection::addFooter(const QString& versionName, const QString& changeName, const QString& prevName,
                               const QString& nextName)
{
    // With a row count of 14, for example, the change line goes to row 14, the step buttons to row
    // 15 and the stretch to row 16.
    const int row = m_grid->rowCount();
    m_grid->addWidget(new QLabel(QStringLiteral("Ostatnia zmiana:"), m_group), row, 0, Qt::AlignRight);
    m_change = newLabel(changeName, m_group);
    m_grid->addWidget(m_change, row, 1);
    auto* steps = new QHBoxLayout;
    prev = stepButton(prevName, Qt::LeftArrow, QStringLiteral("Poprzednia wersja"), m_group);
    next = stepButton(nextName, Qt::RightArrow, QStringLiteral("Następna wersja"), m_group);
    m_version = newLabel(versionName, m_group);
    m_version->setText(QStringLiteral("0"));
    steps->addWidget(prev);
    steps->addWidget(new QLabel(QStringLiteral("wersja ("), m_group));
    steps->addWidget(m_version);
    steps->addWidget(new QLabel(QStringLiteral(")"), m_group));
    steps->addWidget(next);
    steps->addStretch();
    m_grid->addLayout(steps, row + 1, 0, 1, 2);
    // A section of few lines keeps them together at the top of its page.
    m_grid->setRowStretch(row + 2, 1);
    // A section starts at version 0, the newest, so there is nothing to step forward to. The first
    // show sets both buttons from the record.
    next->setEnabled(false);
}

// Redraws the section from one record. The version number isn't taken from the record: the caller
// must have set it to the one requested, or the display and the Next button would disagree with
// the data.
void HistorySection::show(const HistoryRecord& record)
{
    // Each label gets the text its own function makes, so a row needs no knowledge of the others.
    for (const auto& [label, fill] : m_rows)
        label->setText(fill(record));
    // The time of the change serves twice: in the change line and as the sign that a version was
    // found.
    const QString time = record.value(m_timeElement);
    m_change->setText(historyChangeLine(time, record.value(m_userElement)));
    m_version->setText(historyVersionText(version));
    // Higher numbers are older versions: at 2 the user can step forward to 1, at 0 the button is
    // off.
    next->setEnabled(version > 0);
    // A record without a change time for this section stops further steps back.
    prev->setEnabled(!time.isEmpty());
}

// ---- the member's data ----

TfmDataHistory::TfmDataHistory(data::TdmFib& fib, app::SessionState& session, QWidget* parent)
    : QDialog(parent), m_fib(fib), m_session(session)
{
    setObjectName(QStringLiteral("fmDataHistory"));
    setWindowTitle(QStringLiteral("Zmiana danych"));
    auto* layout = new QVBoxLayout(this);
    auto* pages = new QTabWidget(this);
    pages->setObjectName(QStringLiteral("PageControl1"));
    layout->addWidget(pages);

    auto* personalPage = new QWidget(pages);
    auto* personalGroup = new QGroupBox(QStringLiteral("Dane osobowe"), personalPage);
    personalGroup->setObjectName(QStringLiteral("gbDaneOsobowe"));
    (new QVBoxLayout(personalPage))->addWidget(personalGroup);
    pages->addTab(personalPage, QStringLiteral("Dane osobowe"));
    // The vector owns the sections, while m_personal and its siblings are plain pointers into
    // them. They stay valid when the vector grows, because only the unique_ptr objects move, not
    // the sections they hold.
    m_sections.push_back(std::make_unique<HistorySection>(personalGroup, QStringLiteral("W_BEGIN_TIME"),
                                                          QStringLiteral("W_UNAME")));
    m_personal = m_sections.back().get();
    // Each entry gives the caption, the label's object name, the record element and whether that
    // element is a date to be shortened.
    const std::tuple<const char*, const char*, const char*, bool> personal[] = {
        {"Nazwisko:", "lNazwiskoVal", "NAZWISKO", false},
        {"Imiona:", "lImionaVal", "IMIONA", false},
        {"Nr ident.:", "lNumerVal", "NR_IDENT", false},
        {"Data  ur.:", "lDataUrVal", "DATAURODZENIA", true},
        {"Miejsce  ur.:", "lMiejsceUrVal", "MIEJSCEURODZENIA", false},
        {"PESEL:", "lPeselVal", "PESEL", false},
        {"Obywatelstwo:", "lObywatelstwoVal", "OBYWATELSTWO", false},
        {"Konto okr.:", "lKontoOkrVal", "KONTO_OK", false},
        {"Konto kraj.", "lKontoKrajVal", "KONTO_KR", false},
        {"Zaświadczenie od:", "lZaswOdVal", "DATAWAZNOSCI_OD", true},
        {"Zaświadczenie do:", "lZaswDoVal", "DATAWAZNOSCI", true},
        {"Ubezpieczenie od:", "lUbezpOdVal", "DATAWAZNOSCI_UBEZP_OD", true},
        {"Ubezpieczenie do:", "lUbezpDoVal", "DATAWAZNOSCI_UBEZP", true},
    };
    // Captions are read as UTF-8 because some hold Polish letters; the names and elements are
    // plain ASCII.
    for (const auto& [caption, name, field, date] : personal)
        m_personal->addRow(QString::fromUtf8(caption), QString::fromLatin1(name),
                           date ? dateElement(QString::fromLatin1(field)) : element(QString::fromLatin1(field)));
    m_personal->addFooter(QStringLiteral("lDaneOsValVer"), QStringLiteral("lZmianaValOs"),
                          QStringLiteral("sbDaneOsobowePrev"), QStringLiteral("sbDaneOsoboweNext"));

    // The two short arguments build the names: "D" starts the record elements, as in DKOD, and
    // "Dom" ends the label names, as in lTelValDom.
    m_home = addressSection(pages, QStringLiteral("Adres domowy"), QStringLiteral("gpAdresDomowy"), QStringLiteral("D"),
                            QStringLiteral("Dom"), QStringLiteral("lAdrDomValVer"), QStringLiteral("sbAdresDomowyPrev"),
                            QStringLiteral("sbAdresDomowyNext"));
    m_mail = addressSection(pages, QStringLiteral("Adres korespondencyjny"), QStringLiteral("gpAdresKorespondencyjny"),
                            QStringLiteral("K"), QStringLiteral("Kor"), QStringLiteral("lAdrKorValVer"),
                            QStringLiteral("sbAdresKorespondencyjnyPrev"), QStringLiteral("sbAdresKorespondencyjnyNext"));
    m_work = addressSection(pages, QStringLiteral("Adres pracy"), QStringLiteral("gpAdresMiejscaPracy"),
                            QStringLiteral("P"), QStringLiteral("Praca"), QStringLiteral("lAdrPracaValVer"),
                            QStringLiteral("sbAdresMiejscaPracyPrev"), QStringLiteral("sbAdresMiejscaPracyNext"));

    // These connections must follow the footers, since prev and next are null before addFooter has
    // run.
    connect(m_personal->prev, &QToolButton::clicked, this, &TfmDataHistory::sbDaneOsobowePrevClick);
    connect(m_personal->next, &QToolButton::clicked, this, &TfmDataHistory::sbDaneOsoboweNextClick);
    connect(m_home->prev, &QToolButton::clicked, this, &TfmDataHistory::sbAdresDomowyPrevClick);
    connect(m_home->next, &QToolButton::clicked, this, &TfmDataHistory::sbAdresDomowyNextClick);
    connect(m_mail->prev, &QToolButton::clicked, this, &TfmDataHistory::sbAdresKorespondencyjnyPrevClick);
    connect(m_mail->next, &QToolButton::clicked, this, &TfmDataHistory::sbAdresKorespondencyjnyNextClick);
    connect(m_work->prev, &QToolButton::clicked, this, &TfmDataHistory::sbAdresMiejscaPracyPrevClick);
    connect(m_work->next, &QToolButton::clicked, this, &TfmDataHistory::sbAdresMiejscaPracyNextClick);

    bbCancel = addCloseButton(layout, this);
    connect(bbCancel, &QPushButton::clicked, this, &TfmDataHistory::bbCancelClick);
    resize(560, 520);
}

// Builds one address page and returns a pointer to the section, which m_sections keeps owning. The
// three addresses share the same rows and differ only in the prefix x and the suffix s.
HistorySection* TfmDataHistory::addressSection(QWidget* pages, const QString& title, const QString& groupName,
                                               const QString& x, const QString& s, const QString& versionName,
                                               const QString& prevName, const QString& nextName)
{
    // The cast is unchecked, so the caller must pass the tab widget itself, as the constructor
    // does.
    auto* tabs = static_cast<QTabWidget*>(pages);
    auto* page = new QWidget(tabs);
    auto* group = new QGroupBox(title, page);
    group->setObjectName(groupName);
    (new QVBoxLayout(page))->addWidget(group);
    tabs->addTab(page, title);
    // For the prefix "K" the section reads its change from K_BEGIN_TIME and K_UNAME.
    m_sections.push_back(std::make_unique<HistorySection>(group, x + QStringLiteral("_BEGIN_TIME"), x + QStringLiteral("_UNAME")));
    HistorySection* section = m_sections.back().get();
    // Makes a function that joins two elements with a space: for "D", the values of DULICAPREFIX
    // and DULICA "ul." and "Polna" give "ul. Polna". All captures are copies, as the function
    // outlives this call.
    const auto joined = [x](const char* a, const char* b) {
        return [x, a = QString::fromLatin1(a), b = QString::fromLatin1(b)](const HistoryRecord& r) {
            return r.value(x + a) + QLatin1Char(' ') + r.value(x + b);
        };
    };
    section->addRow(QStringLiteral("Adres:"), QStringLiteral("lUlicaVal") + s, joined("ULICAPREFIX", "ULICA"));
    // The empty caption makes this row and the next one read as a continuation of the address
    // above.
    section->addRow(QString(), QStringLiteral("lKodIPocztaVal") + s, joined("KOD", "MIASTO"));
    section->addRow(QString(), QStringLiteral("lMiejscowoscVal") + s, element(x + QStringLiteral("POCZTA")));
    section->addRow(QStringLiteral("Tel.:"), QStringLiteral("lTelVal") + s, element(x + QStringLiteral("TELEFON")));
    section->addRow(QStringLiteral("Tel. kom.:"), QStringLiteral("lTelKomVal") + s, element(x + QStringLiteral("TELEFONKOM")));
    section->addRow(QStringLiteral("Fax:"), QStringLiteral("lFaxVal") + s, element(x + QStringLiteral("FAX")));
    section->addRow(QStringLiteral("Email:"), QStringLiteral("lEmailVal") + s, element(x + QStringLiteral("EMAIL")));
    section->addFooter(versionName, QStringLiteral("lZmianaVal") + s, prevName, nextName);
    return section;
}

// The base class handles the event first; the request then starts while the show is still in
// progress, which is why requestHistory queues its close.
void TfmDataHistory::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

// Returns the window to the newest versions, so a window shown again doesn't keep the steps of its
// last use.
void TfmDataHistory::FormShow()
{
    for (const auto& section : m_sections)
        section->version = 0;
    // The four zeros repeat the versions just reset, which show will read from the sections.
    LoadDataHistory(0, 0, 0, 0);
}

// Moves one section by one version, positive being older, and reloads. The other sections keep
// their own versions: with personal data at 2 and the rest at 0, Prev requests 3, 0, 0, 0.
void TfmDataHistory::step(HistorySection* section, int by)
{
    // The number is stored before the request because show reads it from the section, and it can't
    // fall below 0, the newest version.
    section->version = std::max(0, section->version + by);
    LoadDataHistory(m_personal->version, m_home->version, m_work->version, m_mail->version);
}

// The arguments stand for personal data, home, work and mail, in that order. One answer carries
// all four sections, so each load must give all four versions even when a single one has changed.
void TfmDataHistory::LoadDataHistory(int w, int d, int p, int k)
{
    // The member is read again at each load, so the request follows the dataset's current row.
    const QString member = currentText(m_fib, QStringLiteral("IBTWorkers"), QStringLiteral("WRK_ID"));
    // The address function takes the versions in another order: personal, mail, home, work. With
    // home at 1 and mail at 2, this method gets 0, 1, 0, 2 and passes on 0, 2, 1, 0.
    const auto record = requestHistory(*this, service, m_session.system.WEBUPDATEURL, [&](const HistoryClient& c) {
        return c.dataHistoryUrl(member, m_session.system.RELV_ID_, w, k, d, p);
    });
    // The failure has already been told to the user; the labels keep their last texts.
    if (!record)
        return;
    for (const auto& section : m_sections)
        section->show(*record);
}

// ---- a qualification ----

TfmHistoriaUprawnien::TfmHistoriaUprawnien(data::TdmFib& fib, app::SessionState& session, QWidget* parent)
    : QDialog(parent), m_fib(fib), m_session(session)
{
    setObjectName(QStringLiteral("fmHistoriaUprawnien"));
    setWindowTitle(QStringLiteral("Historia uprawnień"));
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox(QStringLiteral("Historia uprawnień"), this);
    group->setObjectName(QStringLiteral("gbHistoriaUprawnien"));
    layout->addWidget(group);
    // There is a single section here, so the window owns it directly and its elements carry no
    // prefix.
    m_section = std::make_unique<HistorySection>(group, QStringLiteral("BEGIN_TIME"), QStringLiteral("UNAME"));
    // Laid out as in the member window: caption, label name, record element, and whether it is a
    // date.
    const std::tuple<const char*, const char*, const char*, bool> rows[] = {
        {"Numer:", "laNumerVal", "NR", false},
        {"Data wydania:", "laDataWydaniaVal", "DATAWYDANIA", true},
        {"Specjalność:", "laSpecjalnoscVal", "SPECJALNOSC", false},
        {"Rodzaj:", "laRodzajVal", "RODZAJ", false},
        {"Zakres:", "laZakresVal", "ZAKRES", false},
        {"Specjalizacja:", "laSpecjalizacjaVal", "SPECJALIZACJA", false},
        {"Wydane przez:", "laWydanePrzezVal", "WYDANEPRZEZ", false},
        {"Typ:", "laTypVal", "TYP", false},
        {"Uwagi:", "laUwagiVal", "UWAGI", false},
    };
    for (const auto& [caption, name, field, date] : rows)
        m_section->addRow(QString::fromUtf8(caption), QString::fromLatin1(name),
                          date ? dateElement(QString::fromLatin1(field)) : element(QString::fromLatin1(field)));
    m_section->addFooter(QStringLiteral("laVersion"), QStringLiteral("laZmianaValOs"),
                         QStringLiteral("sbHistoriaUprawnienPrev"), QStringLiteral("sbHistoriaUprawnienNext"));
    // As in the member window, the buttons exist only once addFooter has run.
    connect(m_section->prev, &QToolButton::clicked, this, &TfmHistoriaUprawnien::sbHistoriaUprawnienPrevClick);
    connect(m_section->next, &QToolButton::clicked, this, &TfmHistoriaUprawnien::sbHistoriaUprawnienNextClick);

    bbCancel = addCloseButton(layout, this);
    connect(bbCancel, &QPushButton::clicked, this, &TfmHistoriaUprawnien::bbCancelClick);
    resize(480, 380);
}

// Each show loads the current qualification afresh, after the base class has handled the event.
void TfmHistoriaUprawnien::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

// The section's number and the requested one are both set to 0, so the display matches the data.
void TfmHistoriaUprawnien::FormShow()
{
    m_section->version = 0;
    LoadQualificationHistory(0);
}

// Goes one version older. There is no upper limit here; show disables the button when a record has
// no change time.
void TfmHistoriaUprawnien::sbHistoriaUprawnienPrevClick()
{
    ++m_section->version;
    LoadQualificationHistory(m_section->version);
}

// Goes one version newer and stops at 0, so a call without the button's guard can't request a
// negative version.
void TfmHistoriaUprawnien::sbHistoriaUprawnienNextClick()
{
    m_section->version = std::max(0, m_section->version - 1);
    LoadQualificationHistory(m_section->version);
}

// Requests version u of the qualification in the current row. The section's version must already
// equal u, as its three callers see to, because show displays that number.
void TfmHistoriaUprawnien::LoadQualificationHistory(int u)
{
    const QString qualification = currentText(m_fib, QStringLiteral("IBTUprawnienia"), QStringLiteral("ID"));
    const auto record = requestHistory(*this, service, m_session.system.WEBUPDATEURL, [&](const HistoryClient& c) {
        return c.qualificationHistoryUrl(qualification, m_session.system.RELV_ID_, u);
    });
    // On a failure the window is closed only if it is visible; a direct call on a hidden window
    // leaves it alone.
    if (record)
        m_section->show(*record);
    else if (isVisible())
        // This window closes on an unreadable answer as well.
        QMetaObject::invokeMethod(this, &QDialog::reject, Qt::QueuedConnection);
}

} // namespace records
