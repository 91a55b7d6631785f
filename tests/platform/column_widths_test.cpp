// A bound box that edits a stored text is as long as its column, on both back ends: whatever length
// its window gave it, it takes every character the column holds, and the row keeps them all.
#include "dataset_fixture.h"
#include "platform/ColumnWidths.h"
#include "platform/DataBinding.h"
#include "platform/Dataset.h"

#include <QLineEdit>
#include <QTest>

using namespace platform;
using namespace datasettest;

namespace {

class ColumnWidths : public ::testing::TestWithParam<Backend> {};

} // namespace

TEST_P(ColumnWidths, ABoundBoxTakesAllItsColumnHoldsAndTheRowKeepsIt)
{
    Connection c;
    c.params() = freshParams(GetParam());
    c.open();
    createTables(c);
    c.exec(QStringLiteral("INSERT INTO T_MEMBERS (WRK_ID, NAZWISKO, IMIONA, SALDO) VALUES (1, 'Krótkie', 'Jan', 12.5)"));
    Dataset members(c, membersDecl());
    members.open();

    // Each box as its window built it, narrower or wider than its column or unlimited.
    struct Box {
        const char* field;
        int builtWith;
        bool readOnly;
        int expected; // the length the box has once bound
    } const boxes[] = {
        {"NAZWISKO", 22, false, 60},  // a text column: its width, narrower box or not
        {"IMIONA", 0, false, 60},     // a box without a limit of its own
        {"UWAGI", 500, false, 200},   // a box wider than its column
        {"SALDO", 15, false, 15},     // no text column: the box keeps its own
        {"UNAME", 10, true, 10},      // a read-only box is left as it is
        {"NIEMA", 7, false, 7},       // no column of the table at all
    };
    std::vector<std::unique_ptr<QLineEdit>> edits;
    DataBinding binding;
    for (const Box& b : boxes) {
        SCOPED_TRACE(b.field);
        auto& e = edits.emplace_back(std::make_unique<QLineEdit>());
        if (b.builtWith > 0)
            e->setMaxLength(b.builtWith);
        binding.bindEdit(e.get(), members, QString::fromLatin1(b.field), b.readOnly);
        EXPECT_EQ(e->maxLength(), b.expected);
    }
    EXPECT_EQ(textColumnWidth(members, QStringLiteral("nazwisko")), 60);

    // A surname as long as its column, typed at the end of the stored one, is stored whole.
    const QString surname = QStringLiteral("Krótkie") + QString(53, u'x');
    QLineEdit* box = edits[0].get();
    box->end(false);
    QTest::keyClicks(box, QString(54, u'x'));
    EXPECT_EQ(box->text(), surname);
    members.post();
    Connection other(QStringLiteral("otherDesk"));
    other.params() = c.params();
    other.open();
    EXPECT_EQ(other.queryValue(QStringLiteral("SELECT NAZWISKO FROM T_MEMBERS WHERE WRK_ID = 1")).toString(), surname);
}

INSTANTIATE_TEST_SUITE_P(Backends, ColumnWidths, ::testing::Values(Backend::Firebird, Backend::PostgreSql), backendName);
