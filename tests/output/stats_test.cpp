// The statistics: the definition files (levels, encodings, unequal files), the figures of a node's
// children, the statements on both back ends (read-only, refused DML) and the window offscreen.
#include "output/StatsDefinition.h"
#include "output/TfmStats.h"
#include "platform/DbConnection.h"
#include "platform/ScriptedUiService.h"
#include "platform/TextCodec.h"
#include "tests/platform/dataset_fixture.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace output;

namespace {

// Depth comes from the leading blanks, and a single space counts as one level just like a tab, so
// "Bez #" is a sibling of "Czynni: #". The # in a text marks where the figure goes.
const QString Texts = QStringLiteral("Członkowie\n\tCzynni: #\n\t\tw tym kobiety: #\n\tZawieszeni: #\n"
                                     " Bez #\nSkładki\n\tSuma: # zł\n");
// Queries belong to texts by line position, so both constants must keep the same seven lines in
// the same order. Here a lone # means that the line has no query and is a heading.
const QString Queries = QStringLiteral("#\n\tselect count(*) from T_MEMBERS where STAN = 1\n"
                                       "\t\tselect 7 from T_STAN\n\tselect count(*) from T_MEMBERS where STAN = 2\n"
                                       " #\n#\n\tselect sum(SALDO) from T_MEMBERS\n");

// Bytes are written without text translation, so the caller decides the encoding. A failed
// ASSERT_TRUE leaves only this function; the calling test goes on.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Puts level and text in one string, such as "1:B", so that a single comparison checks both.
QStringList texts(const QList<StatsLine>& lines)
{
    QStringList result;
    for (const StatsLine& line : lines)
        result.append(QString::number(line.level) + QLatin1Char(':') + line.text);
    return result;
}

} // namespace

TEST(StatsDefinitionTest, DecodesByByteOrderMarkThenUtf8ElseWindows1250)
{
    const QString text = QStringLiteral("Łódź: #");
    // The characters are copied in the machine's own byte order, which agrees with the FF FE mark
    // on little-endian hosts. Each UTF-16 unit takes two bytes, hence the doubled size.
    const QByteArray utf16le = QByteArray("\xFF\xFE")
        + QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {{"utf-8 bom", "\xEF\xBB\xBF" + text.toUtf8()},
                 {"utf-16le bom", utf16le},
                 {"utf-8 without a mark, as saved on Linux", text.toUtf8()},
                 {"windows-1250", platform::textcodec::encode(text, platform::textcodec::Encoding::Windows1250)}};
    // The last case reaches Windows-1250 because its first byte, A3 for Ł, cannot begin a UTF-8
    // sequence. A plain ASCII sample would decode alike either way and prove nothing.
    for (const auto& c : cases)
        EXPECT_EQ(DecodeDefinitionText(c.bytes), text) << c.name;
}

TEST(StatsDefinitionTest, LevelsGiveTheTreeAndShortQueryFilesGiveHeadings)
{
    const QList<StatsLine> lines = ParseDefinitionText(QStringLiteral("A\r\n\tB\r\n\t\tC\r\n\r\n D\nE\n"));
    EXPECT_EQ(texts(lines), (QStringList{"0:A", "1:B", "2:C", "1:D", "0:E"}));
    const StatsDefinition tree(lines, ParseDefinitionText(QStringLiteral("#\nselect 1 from X\n")));
    EXPECT_EQ(tree.children(-1), (QList<int>{0, 4}));
    EXPECT_EQ(tree.children(0), (QList<int>{1, 3}));
    EXPECT_EQ(tree.parent(2), 1);
    EXPECT_TRUE(tree.linesDiffer());
    EXPECT_FALSE(tree.isHeading(1));
    EXPECT_TRUE(tree.isHeading(3)); // beyond the end of the query file
    // A missing file is reported by an exception and not as an empty definition.
    EXPECT_THROW(LoadDefinitionFile(testsupport::tempDir() + QStringLiteral("/missing.txt")), StatsFileError);
}

TEST(StatsDefinitionTest, ComputesOnlyTheDirectChildrenAndKeepsTextsOfFailures)
{
    const StatsDefinition tree(ParseDefinitionText(Texts), ParseDefinitionText(Queries));
    QStringList ran;
    // The stub records each statement before it may throw, so a failing one still counts in ran.
    const QList<StatsFigure> figures = ComputeChildren(tree, 0, [&](const QString& sql) -> QString {
        ran.append(sql);
        if (sql.contains(QLatin1String("STAN = 2")))
            throw std::runtime_error("broken");
        return QStringLiteral("12");
    });
    EXPECT_EQ(ran.size(), 2); // the grandchild and the heading "Bez #" are not run
    ASSERT_EQ(figures.size(), 2);
    EXPECT_EQ(figures[0].text, QStringLiteral("Czynni: 12"));
    // One failure does not stop the others: its figure stays in the list, flagged and with its
    // statement, for the caller to report.
    EXPECT_TRUE(figures[1].failed);
    EXPECT_EQ(figures[1].failedStatement, QStringLiteral("select count(*) from T_MEMBERS where STAN = 2"));
}

// Runs each test once per back end, with newly created tables and the same two members.
class StatsQueryTest : public ::testing::TestWithParam<platform::Backend> {
protected:
    void SetUp() override
    {
        // The parameters must be in place before open(), and the tables must exist before the
        // inserts. Both rows have STAN 1, which is why the count below is 2.
        m_connection.params() = datasettest::freshParams(GetParam());
        m_connection.open();
        datasettest::createTables(m_connection);
        m_connection.exec(QStringLiteral("INSERT INTO T_MEMBERS (WRK_ID, NAZWISKO, SALDO, STAN) VALUES (1, 'Nowak', 10.50, 1)"));
        m_connection.exec(QStringLiteral("INSERT INTO T_MEMBERS (WRK_ID, NAZWISKO, SALDO, STAN) VALUES (2, 'Żak', 2.25, 1)"));
    }
    int members() { return m_connection.queryValue(QStringLiteral("SELECT count(*) FROM T_MEMBERS")).toInt(); }

    platform::Connection m_connection;
};

TEST_P(StatsQueryTest, GivesTheFirstValueAndChangesNothing)
{
    EXPECT_EQ(RunStatsQuery(m_connection, QStringLiteral("select count(*) from T_MEMBERS where STAN = 1")),
              QStringLiteral("2"));
    // Leading blanks and upper case must not make a SELECT be refused.
    EXPECT_EQ(RunStatsQuery(m_connection, QStringLiteral("  SELECT NAZWISKO FROM T_MEMBERS WHERE WRK_ID = 2")),
              QStringLiteral("Żak"));
    // A query without rows gives an empty text and does not throw.
    EXPECT_EQ(RunStatsQuery(m_connection, QStringLiteral("select NAZWISKO from T_MEMBERS where WRK_ID = 9")), QString());
    EXPECT_THROW(RunStatsQuery(m_connection, QStringLiteral("select nothing from NO_TABLE")), std::exception);
    // A statement that is plainly DML must raise StatsFileError itself, whereas the missing table
    // above may raise whatever the database layer throws.
    EXPECT_THROW(RunStatsQuery(m_connection, QStringLiteral("delete from T_MEMBERS")), StatsFileError);
    // A DELETE inside WITH is PostgreSQL syntax, so it is tried there alone. The statement ends in
    // a select, and the exception type is left open.
    if (GetParam() == platform::Backend::PostgreSql) {
        EXPECT_THROW(RunStatsQuery(m_connection,
                                   QStringLiteral("with d as (delete from T_MEMBERS returning 1) select count(*) from d")),
                     std::exception);
    }
    // Counts directly on the connection, without RunStatsQuery, to show that neither DELETE
    // removed a row.
    EXPECT_EQ(members(), 2);
    // The failures left the connection usable.
    EXPECT_EQ(RunStatsQuery(m_connection, QStringLiteral("select count(*) from T_MEMBERS")), QStringLiteral("2"));
}

INSTANTIATE_TEST_SUITE_P(BothBackends, StatsQueryTest,
                         ::testing::Values(platform::Backend::Firebird, platform::Backend::PostgreSql),
                         [](const auto& info) {
                             // GoogleTest builds the test names from this text, so it must be
                             // unique and free of spaces and punctuation.
                             return info.param == platform::Backend::Firebird ? "Firebird" : "PostgreSql";
                         });

// The window reads the office's files on every show; a failing figure is announced only in the
// national office, and the node keeps its text.
TEST(TfmStatsTest, ShowsTheFilesAndFillsFiguresOnExpanding)
{
    platform::ScriptedUiService ui;
    // Declared before the window, so the scripted service is in place when the window is built and
    // is released after the window is destroyed.
    platform::ScopedUiService guard(ui);
    const QString folder = testsupport::tempDir() + QStringLiteral("/stats");
    ASSERT_TRUE(QDir().mkpath(folder));
    using platform::textcodec::Encoding;
    // The two files get different encodings on purpose; each has to be decoded by its own bytes.
    writeFile(folder + QStringLiteral("/stats.txt"), platform::textcodec::encode(Texts, Encoding::Windows1250));
    writeFile(folder + QStringLiteral("/stats_query.txt"), Queries.toUtf8());

    bool national = false;
    // national is captured by reference, so changing the variable later switches the office of
    // this same window.
    TfmStats window(folder, [&] { return national; }, [](const QString& sql) -> QString {
        if (sql.contains(QLatin1String("STAN = 2")))
            throw std::runtime_error("broken");
        return QStringLiteral("5");
    });
    window.FormShow();
    QTreeWidget* tree = window.findChild<QTreeWidget*>(QStringLiteral("statsTree"));
    ASSERT_NE(tree, nullptr);
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    QTreeWidgetItem* members = tree->topLevelItem(0);
    // Expanding the node is what runs the queries of its direct children; the grandchild below
    // still shows its # because its own parent has not been expanded.
    members->setExpanded(true);
    ASSERT_EQ(members->childCount(), 3);
    EXPECT_EQ(members->child(0)->text(0), QStringLiteral("Czynni: 5"));
    EXPECT_EQ(members->child(0)->child(0)->text(0), QStringLiteral("w tym kobiety: #"));
    EXPECT_EQ(members->child(1)->text(0), QStringLiteral("Zawieszeni: #"));
    EXPECT_EQ(members->child(2)->text(0), QStringLiteral("Bez #"));
    // The STAN = 2 query has failed by now, yet nothing is announced while national is false.
    EXPECT_TRUE(ui.messageTexts().isEmpty());

    national = true; // the national office's files are missing: said on show
    window.FormShow();
    EXPECT_EQ(tree->topLevelItemCount(), 0);
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_TRUE(ui.lastMessage().contains(QStringLiteral("stats_bk.txt"))) << ui.lastMessage().toStdString();

    QFile::copy(folder + QStringLiteral("/stats.txt"), folder + QStringLiteral("/stats_bk.txt"));
    QFile::copy(folder + QStringLiteral("/stats_query.txt"), folder + QStringLiteral("/stats_query_bk.txt"));
    // Drops the message about the missing file, so that the last comparison sees only what the
    // failing figure reports.
    ui.clearRecords();
    window.FormShow();
    // The item is fetched again because the earlier show emptied the tree; the old members pointer
    // must not be used from here on.
    tree->topLevelItem(0)->setExpanded(true);
    // The whole list is compared: exactly one message, consisting of the failed statement.
    EXPECT_EQ(ui.messageTexts(), QStringList{QStringLiteral("select count(*) from T_MEMBERS where STAN = 2")});
}
