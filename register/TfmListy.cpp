/*
 * Shows the lists held in one dataset, with the name, description and member count of the current
 * one, and lets the user choose, load, create, edit or delete a list. The dataset's current row is
 * the shared state: a click in the grid moves it, its signal makes showCurrent refill the details,
 * and the button handlers act on it. OpenMode has to be set before each showing, because FormShow
 * arranges the buttons by it and done resets it. A choice is handed back through SelectedListId, a
 * load through loadList.
 */
#include "register/TfmListy.h"

#include "platform/Dataset.h"
#include "platform/DatasetModel.h"
#include "platform/DbError.h"
#include "platform/UiService.h"
#include "register/ListForm.h"
#include "register/NamedLists.h"
#include "register/TfmListyAdd.h"
#include "register/TfmListyEdit.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace reg {

namespace {

// The list grid's one column, the list's name, under the title "Nazwa".
class NameTitledModel : public QIdentityProxyModel {
public:
    NameTitledModel(QAbstractItemModel* source, QObject* parent) : QIdentityProxyModel(parent) { setSourceModel(source); }

    // Replaces just the displayed title of the first column; other roles, sections and the row
    // headers still come from the source model.
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section == 0)
            return QStringLiteral("Nazwa");
        return QIdentityProxyModel::headerData(section, orientation, role);
    }
};

} // namespace

// The datasets and the transaction are kept by reference, so they must outlive the window.
TfmListy::TfmListy(platform::Dataset& lists, platform::Dataset& count, platform::Transaction& transaction,
                   QWidget* parent, const ListTables* tables)
    : QDialog(parent), m_lists(lists), m_count(count), m_transaction(transaction)
    , m_tables(tables ? *tables : MemberListTables())
{
    setObjectName(QStringLiteral("fmListy"));
    setWindowTitle(QStringLiteral("Listy członków"));
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox(QStringLiteral("Dostępne listy"), this);
    auto* groupLayout = new QHBoxLayout(group);
    dbgListy = new QTableView(group);
    dbgListy->setObjectName(QStringLiteral("dbgListy"));
    auto* model = new platform::DatasetModel(m_lists, dbgListy);
    model->setColumns({QStringLiteral("NAZWA")});
    dbgListy->setModel(new NameTitledModel(model, dbgListy));
    dbgListy->setSelectionBehavior(QAbstractItemView::SelectRows);
    dbgListy->horizontalHeader()->setStretchLastSection(true);
    groupLayout->addWidget(dbgListy);
    auto* details = new QFormLayout;
    edNazwa = new QLineEdit(group);
    edNazwa->setObjectName(QStringLiteral("edNazwa"));
    edNazwa->setReadOnly(true);
    meOpis = new QPlainTextEdit(group);
    meOpis->setObjectName(QStringLiteral("meOpis"));
    meOpis->setReadOnly(true);
    laCount = new QLabel(group);
    laCount->setObjectName(QStringLiteral("laCount"));
    details->addRow(QStringLiteral("Nazwa:"), edNazwa);
    details->addRow(QStringLiteral("Opis:"), meOpis);
    details->addRow(QStringLiteral("Liczba członków:"), laCount);
    // Captions hold Polish letters and are decoded as UTF-8; the object names are plain Latin.
    // Switching autoDefault off keeps Enter from pressing one of these buttons, which a QDialog
    // would otherwise do.
    auto button = [this](const char* name, const char* caption) {
        auto* b = new QPushButton(QString::fromUtf8(caption), this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        return b;
    };
    bbWczytaj = button("bbWczytaj", "Wczytaj");
    bbUsun = button("bbUsun", "Usuń");
    bbEdycja = button("bbEdycja", "Edycja");
    bbOk = button("bbOk", "Ok");
    auto* row = new QHBoxLayout;
    for (QPushButton* b : {bbWczytaj, bbUsun, bbEdycja, bbOk})
        row->addWidget(b);
    details->addRow(row);
    groupLayout->addLayout(details);
    layout->addWidget(group);
    bbUtworz = button("bbUtworz", "Utwórz");
    bbZamknij = button("bbZamknij", "Zamknij");
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(bbUtworz);
    bottom->addWidget(bbZamknij);
    layout->addLayout(bottom);

    connect(bbOk, &QPushButton::clicked, this, &TfmListy::bbOkClick);
    connect(bbWczytaj, &QPushButton::clicked, this, &TfmListy::bbWczytajClick);
    connect(bbUtworz, &QPushButton::clicked, this, &TfmListy::bbUtworzClick);
    connect(bbEdycja, &QPushButton::clicked, this, &TfmListy::bbEdycjaClick);
    connect(bbUsun, &QPushButton::clicked, this, &TfmListy::bbUsunClick);
    connect(bbZamknij, &QPushButton::clicked, this, &TfmListy::bbZamknijClick);
    connect(&m_lists, &platform::Dataset::currentRowChanged, this, &TfmListy::showCurrent);
    // The count can be re-read after the row has changed, so its reset refills the details as
    // well; otherwise laCount could keep the previous list's number.
    connect(&m_count, &platform::Dataset::rowsReset, this, &TfmListy::showCurrent);
    // The identity proxy keeps row numbers unchanged, so the index from the view can go to the
    // dataset without mapping.
    connect(dbgListy, &QTableView::clicked, this, [this](const QModelIndex& index) { m_lists.moveTo(index.row()); });
}

TfmListy::~TfmListy() = default;

// Virtual, as is makeEditWindow, so that a derived window can supply its own form while the
// handling of the dataset in bbUtworzClick stays the same. The caller owns the form and destroys
// it when the click handler ends.
std::unique_ptr<ListFormDialog> TfmListy::makeAddWindow()
{
    return std::make_unique<TfmListyAdd>(m_lists, this);
}

std::unique_ptr<ListFormDialog> TfmListy::makeEditWindow()
{
    return std::make_unique<TfmListyEdit>(m_lists, this);
}

void TfmListy::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

// accept, reject and closing the window pass through here, so OpenMode is back at "0" by the time
// the caller gets the result. SelectedListId is left alone for the caller to read.
void TfmListy::done(int result)
{
    OpenMode = QStringLiteral("0");
    QDialog::done(result);
}

// Mode "1" disables Wczytaj, Usuń and Edycja and shows Ok; other values do the opposite. Utwórz
// stays available in both cases. Lists that are already open are not read again, but the count is,
// since memberships may have changed between showings.
void TfmListy::FormShow()
{
    const bool choosing = OpenMode == QLatin1String("1");
    bbWczytaj->setEnabled(!choosing);
    bbUsun->setEnabled(!choosing);
    bbEdycja->setEnabled(!choosing);
    bbOk->setVisible(choosing);
    if (!m_lists.isActive())
        m_lists.open();
    if (m_count.isActive())
        m_count.refresh();
    else
        m_count.open();
    showCurrent();
}

// Without a current row the fields are emptied. The button handlers rely on that: they take an
// empty edNazwa to mean that no list is selected.
void TfmListy::showCurrent()
{
    const bool row = m_lists.isActive() && m_lists.currentRow() >= 0;
    edNazwa->setText(row ? m_lists.value(QStringLiteral("NAZWA")).toString() : QString());
    WidenToShowName(*edNazwa);
    meOpis->setPlainText(row ? m_lists.value(QStringLiteral("OPIS")).toString() : QString());
    laCount->setText(row && m_count.isActive() && m_count.currentRow() >= 0
                         ? m_count.value(QStringLiteral("COUNT")).toString()
                         : QString());
}

// Warns the user itself, so a caller just returns on false.
bool TfmListy::haveLists()
{
    if (!m_lists.isActive() || m_lists.isEmpty()) {
        platform::ui().warning(NoListsText);
        return false;
    }
    return true;
}

// Needs a current row; the handlers call haveLists first.
int TfmListy::currentId() const
{
    return m_lists.value(QStringLiteral("ID")).toInt();
}

void TfmListy::bbOkClick()
{
    if (!haveLists())
        return;
    if (edNazwa->text().isEmpty()) {
        platform::ui().warning(NoListSelectedText);
        return;
    }
    // Has to run before accept, which resets OpenMode through done. In other modes SelectedListId
    // keeps its earlier value.
    if (OpenMode == QLatin1String("1"))
        SelectedListId = QString::number(currentId());
    accept();
}

void TfmListy::bbWczytajClick()
{
    if (!haveLists())
        return;
    if (edNazwa->text().isEmpty()) {
        platform::ui().warning(NoListSelectedText);
        return;
    }
    // The window stays open after loading, so the user can go on to another list.
    SelectedListId = QString::number(currentId());
    if (loadList)
        loadList(currentId());
}

// There is no haveLists check here, because the first list is created while the dataset is still
// empty. The new row is appended before the form opens, and the form works on that row.
void TfmListy::bbUtworzClick()
{
    if (!m_lists.isActive())
        m_lists.open();
    m_lists.append();
    const std::unique_ptr<ListFormDialog> add = makeAddWindow();
    add->Login = Login;
    // The state is tested because the form may already have posted or cancelled the row itself. If
    // it was dismissed with the row still pending, the row is dropped here, so that the refresh
    // below starts from a dataset in Browse.
    if (platform::ui().execDialog(*add) != QDialog::Accepted && m_lists.state() != platform::Dataset::State::Browse)
        m_lists.cancel();
    m_lists.refresh();
    showCurrent();
}

// Follows the same pattern as bbUtworzClick on the existing row, but without re-reading the
// dataset, so the current row is kept.
void TfmListy::bbEdycjaClick()
{
    if (!haveLists())
        return;
    m_lists.edit();
    const std::unique_ptr<ListFormDialog> edit = makeEditWindow();
    edit->Login = Login;
    if (platform::ui().execDialog(*edit) != QDialog::Accepted && m_lists.state() != platform::Dataset::State::Browse)
        m_lists.cancel();
    showCurrent();
}

void TfmListy::bbUsunClick()
{
    if (!haveLists())
        return;
    try {
        deleteList(m_transaction, currentId(), m_tables);
    } catch (const platform::DbError& e) {
        platform::ui().error(e.message());
    }
    // Runs after a failed delete too, so the grid shows what the database really holds.
    m_lists.refresh();
    showCurrent();
}

void TfmListy::bbZamknijClick()
{
    reject();
}

} // namespace reg
