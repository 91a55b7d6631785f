/*
 * Shows the payment buffers in a grid and lets the clerk create, edit and delete them. The grid
 * and the two read-only fields are bound to one dataset of the local data module, and the selected
 * row is the one that editing and deleting act on. The writes go through the module's
 * ibTransInsert transaction, not through the dataset, so reread() closes and reopens it to show
 * their result. The same call fills the list whenever the window is shown.
 */
#include "finance/TfmBuforyWpl.h"

#include "app/Application.h"
#include "data/TdmFib.h"
#include "finance/PaymentBuffers.h"
#include "finance/TfmBuforWplAdd.h"
#include "finance/TfmBuforWplEdit.h"
#include "platform/DataBinding.h"
#include "platform/Dataset.h"
#include "platform/DbError.h"
#include "platform/UiService.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTableView>
#include <QVBoxLayout>

namespace finance {

// The local data module is held by reference and must outlive the window; the binding object is a
// child of the window and goes with it.
TfmBuforyWpl::TfmBuforyWpl(data::TdmFib& local, QWidget* parent)
    : QDialog(parent), m_local(local), m_binding(new platform::DataBinding(this))
{
    setObjectName(QStringLiteral("fmBuforyWpl"));
    setWindowTitle(QStringLiteral("Bufory wpłat - zarządzanie"));
    dbgBufory = new QTableView(this);
    dbgBufory->setObjectName(QStringLiteral("dbgBufory"));
    dbgBufory->setSelectionBehavior(QAbstractItemView::SelectRows);
    dbgBufory->setEditTriggers(QAbstractItemView::NoEditTriggers);
    dbgBufory->horizontalHeader()->setStretchLastSection(true);
    dbeNazwa = new QLineEdit(this);
    dbeNazwa->setObjectName(QStringLiteral("dbeNazwa"));
    dbeNazwa->setReadOnly(true);
    dbeKwoty = new QLineEdit(this);
    dbeKwoty->setObjectName(QStringLiteral("dbeKwoty"));
    dbeKwoty->setReadOnly(true);
    const auto button = [this](const char* name, const char* icon, const QString& text) {
        auto* b = new QPushButton(QIcon::fromTheme(QString::fromLatin1(icon)), text, this);
        b->setObjectName(QString::fromLatin1(name));
        return b;
    };
    bbListCreate = button("bbListCreate", "list-add", QStringLiteral("Utwórz"));
    bbListEdit = button("bbListEdit", "document-edit", QStringLiteral("Edycja"));
    bbListDel = button("bbListDel", "list-remove", QStringLiteral("Usuń"));
    bbClose = button("bbClose", "window-close", QStringLiteral("Zamknij"));

    auto* group = new QGroupBox(QStringLiteral("Dostępne bufory"), this);
    auto* groupLayout = new QVBoxLayout(group);
    groupLayout->addWidget(dbgBufory, 1);
    groupLayout->addWidget(new QLabel(QStringLiteral("Nazwa:"), group));
    groupLayout->addWidget(dbeNazwa);
    groupLayout->addWidget(new QLabel(QStringLiteral("Kwoty:"), group));
    groupLayout->addWidget(dbeKwoty);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(bbListCreate);
    buttons->addWidget(bbListEdit);
    buttons->addWidget(bbListDel);
    buttons->addStretch();
    buttons->addWidget(bbClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group, 1);
    layout->addLayout(buttons);
    resize(520, 420);

    connect(bbListCreate, &QPushButton::clicked, this, &TfmBuforyWpl::bbListCreateClick);
    connect(bbListEdit, &QPushButton::clicked, this, &TfmBuforyWpl::bbListEditClick);
    connect(bbListDel, &QPushButton::clicked, this, &TfmBuforyWpl::bbListDelClick);
    connect(bbClose, &QPushButton::clicked, this, &QDialog::reject);

    // Bound once, here: reread() reopens this same dataset and does not bind again.
    platform::Dataset& ds = buffers();
    m_binding->bindGrid(dbgBufory, ds, {{QStringLiteral("NAZWA"), QStringLiteral("Nazwa")}});
    m_binding->bindEdit(dbeNazwa, ds, QStringLiteral("NAZWA"));
    m_binding->bindEdit(dbeKwoty, ds, QStringLiteral("KWOTY"));
}

platform::Dataset& TfmBuforyWpl::buffers() const
{
    return m_local.dataset(QStringLiteral("IBTBuforyWplat"));
}

void TfmBuforyWpl::showEvent(QShowEvent* event)
{
    FormShow();
    QDialog::showEvent(event);
}

void TfmBuforyWpl::FormShow()
{
    reread();
}

// An id of 0 means staying on the current row. With row 7 current, reread() returns to 7, while
// reread(12) goes to 12, as after creating buffer 12.
void TfmBuforyWpl::reread(int id)
{
    platform::Dataset& ds = buffers();
    // Taken before the close below, since the current row is read from the open dataset. An
    // inactive or empty dataset gives 0, and then no row is looked for.
    const int current = id ? id : (ds.isActive() && !ds.isEmpty() ? int(ds.integer(QStringLiteral("ID"))) : 0);
    try {
        if (ds.isActive())
            ds.close();
        ds.open();
        if (current)
            ds.locate(QStringLiteral("ID"), {current});
    } catch (const platform::DbError& e) {
        // The dataset may be left closed here, which is why the edit and delete slots test
        // isActive before reading a row.
        platform::ui().error(e.message());
    }
}

void TfmBuforyWpl::bbListCreateClick()
{
    auto* add = app::instanceOf<TfmBuforWplAdd>("fmBuforWplAdd");
    if (!add)
        return;
    add->setTransaction(&m_local.ibTransInsert());
    // A cancelled form stored nothing, so the list is left alone. storedId() can still be read
    // after the form closes, because it is reset at the next showing.
    if (platform::ui().execDialog(*add) == QDialog::Accepted)
        reread(add->storedId());
}

void TfmBuforyWpl::bbListEditClick()
{
    platform::Dataset& ds = buffers();
    auto* edit = app::instanceOf<TfmBuforWplEdit>("fmBuforWplEdit");
    if (!edit || !ds.isActive() || ds.isEmpty())
        return;
    const int id = int(ds.integer(QStringLiteral("ID")));
    edit->setTransaction(&m_local.ibTransInsert());
    // Besides filling the fields, these values are kept by the form as what the buffer held when
    // read, and are passed along with the new texts when it stores them.
    edit->setBuffer(id, ds.text(QStringLiteral("NAZWA")), ds.text(QStringLiteral("KWOTY")));
    platform::ui().execDialog(*edit);
    // Done whatever the form returned: it also closes as rejected when another desk changed or
    // deleted the buffer, and the list must then show the present state.
    reread(id);
}

void TfmBuforyWpl::bbListDelClick()
{
    platform::Dataset& ds = buffers();
    if (!ds.isActive() || ds.isEmpty()) {
        platform::ui().warning(QStringLiteral("Nie ma zdefiniowanych buforów!"));
        return;
    }
    try {
        // Lives only inside the try block, so it is gone before the handler shows its message.
        platform::WaitCursor wait;
        DeletePaymentBuffer(m_local.ibTransInsert(), int(ds.integer(QStringLiteral("ID"))));
    } catch (const platform::DbError& e) {
        platform::ui().error(e.message());
    }
    // Runs after a failed delete too. After a successful one the remembered id is that of the
    // deleted row, so locate has no such row to return to.
    reread();
}

} // namespace finance
