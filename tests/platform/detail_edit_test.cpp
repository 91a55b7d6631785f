// A detail's pending edit when its master moves, on both back ends: it is posted before the master
// leaves the row, and a post the database refuses keeps the master where it was, shows the user the
// message and writes nothing.
#include "dataset_fixture.h"

#include "platform/DataBinding.h"
#include "platform/ErrorReport.h"
#include "platform/ScriptedUiService.h"

#include <QLineEdit>
#include <QTableView>
#include <QTest>

using namespace platform;
using namespace datasettest;

namespace {

class DetailEditTest : public DbFixture {
protected:
    void SetUp() override
    {
        DbFixture::SetUp();
        for (int i = 1; i <= 2; ++i) {
            addMember(i, QStringLiteral("M%1").arg(i));
            conn.exec(QStringLiteral("INSERT INTO T_PAYMENTS (ID, WRK_ID, KWOTA, OPIS) VALUES (:ID, :W, 5, 'stary')"),
                      {{QStringLiteral("ID"), i * 10}, {QStringLiteral("W"), i}});
        }
        members = std::make_unique<Dataset>(conn, membersDecl());
        payments = std::make_unique<Dataset>(conn, paymentsDecl().waitsForScrolling());
        payments->setMaster(members.get());
        members->open();
        payments->open();
        previousLog = setErrorLogWriter([this](const QString&, const QString& text) { logged << text; });
    }
    void TearDown() override { setErrorLogWriter(previousLog); }

    // The member's payment in edit with a new description and amount.
    void editPayment(const QString& opis, const QString& kwota)
    {
        ASSERT_EQ(payments->integer(QStringLiteral("WRK_ID")), members->integer(QStringLiteral("WRK_ID")));
        payments->edit();
        payments->setValue(QStringLiteral("OPIS"), opis);
        payments->setValue(QStringLiteral("KWOTA"), kwota);
    }
    QString storedOpis(int id)
    {
        return conn.queryValue(QStringLiteral("SELECT OPIS FROM T_PAYMENTS WHERE ID = :ID"), {{QStringLiteral("ID"), id}})
            .toString();
    }

    ScriptedUiService ui;
    ScopedUiService scopedUi{ui};
    std::unique_ptr<Dataset> members, payments;
    QStringList logged;
    ErrorLogWriter previousLog;
};

TEST_P(DetailEditTest, PendingEditIsPostedBeforeTheMasterMoves)
{
    editPayment(QStringLiteral("poprawiony"), QStringLiteral("6"));
    ASSERT_TRUE(members->next());
    // Posted at once, not once the waiting detail re-reads.
    EXPECT_EQ(payments->state(), Dataset::State::Browse);
    EXPECT_EQ(storedOpis(10), QStringLiteral("poprawiony"));
    payments->flushPendingReread();
    EXPECT_EQ(payments->integer(QStringLiteral("WRK_ID")), 2);
    EXPECT_TRUE(ui.messageTexts().isEmpty()) << ui.lastMessage().toStdString();
}

// The master moved from the grid, the post refused by a check constraint or by a change another
// connection made meanwhile: the message is shown, the grid and the master stay on the member, the
// detail stays in edit under it with what was typed, and the database holds what it held.
TEST_P(DetailEditTest, RefusedPostKeepsTheMasterAndTellsTheUser)
{
    QTableView grid;
    DataBinding binding;
    binding.bindGrid(&grid, *members);
    ASSERT_EQ(grid.currentIndex().row(), 0);

    Connection other(QStringLiteral("detailEditOther"));
    other.params() = conn.params();
    other.open();
    const struct {
        const char* name;
        QString kwota;
        bool changedElsewhere;
        QString message;
    } cases[] = {
        {"check constraint", QStringLiteral("-1"), false, QString()},
        {"changed by another user", QStringLiteral("7"), true, QString::fromUtf8(dbtext::conflict)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ui.clearRecords();
        logged.clear();
        payments->refresh();
        editPayment(QStringLiteral("wpisane"), c.kwota);
        if (c.changedElsewhere)
            other.exec(QStringLiteral("UPDATE T_PAYMENTS SET OPIS = 'inny' WHERE ID = 10"));
        const QString before = storedOpis(10);

        grid.setCurrentIndex(grid.model()->index(1, 0));

        ASSERT_EQ(ui.messageTexts().size(), 1);
        if (!c.message.isEmpty()) {
            EXPECT_EQ(ui.lastMessage(), c.message);
        }
        EXPECT_EQ(logged.size(), 1);
        EXPECT_EQ(members->currentRow(), 0);
        EXPECT_EQ(grid.currentIndex().row(), 0);
        EXPECT_EQ(payments->state(), Dataset::State::Edit);
        EXPECT_EQ(payments->integer(QStringLiteral("WRK_ID")), 1);
        EXPECT_EQ(payments->text(QStringLiteral("OPIS")), QStringLiteral("wpisane"));
        EXPECT_EQ(storedOpis(10), before);
        EXPECT_EQ(count(QStringLiteral("T_PAYMENTS")), 2);
        payments->cancel();
    }
    // Cancelled, the move goes through.
    grid.setCurrentIndex(grid.model()->index(1, 0));
    EXPECT_EQ(members->currentRow(), 1);
}

// An edit begun while the waiting detail still shows the previous member's rows, refused when the
// re-read comes: the user is told, and the detail follows the master without the edit.
TEST_P(DetailEditTest, EditRefusedAtTheDelayedRereadIsReportedAndDropped)
{
    ASSERT_TRUE(members->next());
    ASSERT_TRUE(payments->hasPendingReread());
    payments->edit();
    payments->setValue(QStringLiteral("KWOTA"), QStringLiteral("-1"));
    QTest::qWait(400);
    EXPECT_FALSE(payments->hasPendingReread());
    EXPECT_EQ(ui.messageTexts().size(), 1);
    EXPECT_EQ(payments->state(), Dataset::State::Browse);
    EXPECT_EQ(payments->integer(QStringLiteral("WRK_ID")), 2);
    EXPECT_EQ(count(QStringLiteral("T_PAYMENTS"), QStringLiteral("KWOTA < 0")), 0);
}

// Typing into a bound edit of a dataset that cannot be edited is reported, not thrown at Qt.
TEST_P(DetailEditTest, ARefusedTypedValueIsReported)
{
    Dataset readOnly(conn, DatasetDecl(QStringLiteral("IBTReadOnly"))
                               .select(QStringLiteral("SELECT WRK_ID, NAZWISKO FROM T_MEMBERS ORDER BY WRK_ID")));
    readOnly.open();
    readOnly.events.beforeEdit = [](Dataset&) { throw std::runtime_error("Edycja jest zablokowana."); };
    QLineEdit edit;
    DataBinding binding;
    binding.bindEdit(&edit, readOnly, QStringLiteral("NAZWISKO"), false);
    edit.show();
    edit.setFocus();
    QTest::keyClick(&edit, Qt::Key_X);
    EXPECT_EQ(ui.lastMessage(), QStringLiteral("Edycja jest zablokowana."));
    EXPECT_EQ(readOnly.state(), Dataset::State::Browse);
    EXPECT_EQ(edit.text(), QStringLiteral("M1"));
}

// A bound edit shows a row being edited as the grid shows it: a timestamp without the ISO "T", and
// a day held at midnight as the date alone.
TEST_P(DetailEditTest, AnEditedRowShowsItsTimestampAsTheGridDoes)
{
    conn.exec(QStringLiteral("UPDATE T_MEMBERS SET DATA_UR = '2003-09-30' WHERE WRK_ID = 1"));
    Dataset dated(conn, DatasetDecl(QStringLiteral("IBTDated"))
                            .select(QStringLiteral("SELECT WRK_ID, CAST(DATA_UR AS TIMESTAMP) AS DODANO FROM T_MEMBERS "
                                                   "ORDER BY WRK_ID")));
    dated.open();
    QLineEdit edit;
    DataBinding binding;
    binding.bindEdit(&edit, dated, QStringLiteral("DODANO"), true);
    const QString shown = edit.text();
    EXPECT_EQ(shown, QStringLiteral("2003-09-30"));
    dated.edit();
    binding.refreshAll();
    EXPECT_EQ(edit.text(), shown);
    dated.cancel();
}

INSTANTIATE_TEST_SUITE_P(Backends, DetailEditTest, ::testing::Values(Backend::Firebird, Backend::PostgreSql), backendName);

// The central connection refuses a database without the schema drav.
TEST(CentralConnection, ADatabaseWithoutTheCentralSchemaIsRefused)
{
    const auto s = testsupport::postgresServer();
    Connection c(QStringLiteral("notCentral"));
    c.params().backend = Backend::PostgreSql;
    c.params().databaseName = QStringLiteral("%1:%2/postgres").arg(s.host).arg(s.port);
    c.params().userName = s.user;
    c.params().password = s.password;
    std::vector<DbErrorInfo> hooked;
    c.setErrorHook([&](const DbErrorInfo& e) { hooked.push_back(e); });
    try {
        c.open();
        ADD_FAILURE() << "connected to a database without the schema drav";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.message().startsWith(QString::fromUtf8(dbtext::noCentralSchema).arg(c.params().databaseName)))
            << e.message().toStdString();
    }
    EXPECT_EQ(hooked.size(), 1u);
    EXPECT_FALSE(c.isOpen());
}

} // namespace
