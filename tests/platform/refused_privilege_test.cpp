// A write the database refuses for want of a privilege is told in the clerk's words, with what was
// refused, on both back ends.
#include "dataset_fixture.h"

#include "platform/DbError.h"

#include <QUuid>

using namespace platform;
using namespace datasettest;
using namespace Qt::StringLiterals;

namespace {

// Each row feeds privilegeRefusedText a code, the server's message and the statement that was run.
// Firebird's message names the operation itself, while PostgreSQL's "permission denied for table"
// names only the object, so there the wording follows the statement: an insert gives "dopisania
// danych do tabeli", but one that opens with WITH gives only the general "dostępu do tabeli".
TEST(RefusedPrivilege, NamesWhatWasRefusedAndKeepsTheServersWordsWhereItCannot)
{
    // The rows are filled by position, so the order of these fields matters. Code -551 is
    // Firebird's refusal and 42501 is PostgreSQL's; -803 and 23505 are duplicate keys and must
    // give no text at all.
    const struct {
        const char* code;
        const char* server;
        const char* statement;
        const char* told; // after "Brak stosownych uprawnień!\n"; empty: no refusal of a privilege
    } cases[] = {
        {"-551", "no permission for INSERT access to TABLE BUFOR_WYDRUKU\n-Effective user is CZYTELNIK",
         "INSERT INTO BUFOR_WYDRUKU (ID) VALUES (1)", "Odmówiono dopisania danych do tabeli BUFOR_WYDRUKU."},
        {"-551", "no permission for UPDATE access to TABLE WORKERS", "UPDATE WORKERS SET STAN = 1",
         "Odmówiono zmiany danych tabeli WORKERS."},
        {"-551", "no permission for DELETE access to VIEW V_LISTA", "DELETE FROM V_LISTA", "Odmówiono usunięcia danych z widoku V_LISTA."},
        {"-551", "no permission for EXECUTE access to PROCEDURE WPL_BANK_DODAJ", "EXECUTE PROCEDURE WPL_BANK_DODAJ",
         "Odmówiono wykonania procedury WPL_BANK_DODAJ."},
        {"-551", "no permission for USAGE access to GENERATOR ID_WPL", "SELECT GEN_ID(ID_WPL, 1) FROM RDB$DATABASE",
         "Odmówiono użycia generatora ID_WPL."},
        {"-551", "no permission for ALTER access to DATABASE", "ALTER DATABASE", "no permission for ALTER access to DATABASE"},
        {"42501", "permission denied for table bufor_wydruku", "insert into bufor_wydruku (id) values (1)",
         "Odmówiono dopisania danych do tabeli bufor_wydruku."},
        {"42501", "permission denied for sequence g_wpl", "SELECT nextval('g_wpl')", "Odmówiono użycia generatora g_wpl."},
        {"42501", "permission denied for function f_saldo", "SELECT f_saldo(1)", "Odmówiono wykonania funkcji f_saldo."},
        {"42501", "permission denied for table t", "WITH x AS (SELECT 1) SELECT * FROM t", "Odmówiono dostępu do tabeli t."},
        {"42501", "must be owner of table t", "ALTER TABLE t ADD c INT", "must be owner of table t"},
        {"-803", "violation of PRIMARY or UNIQUE KEY constraint", "INSERT INTO T VALUES (1)", ""},
        {"23505", "duplicate key value", "INSERT INTO t VALUES (1)", ""},
    };
    for (const auto& c : cases) {
        const QString told = QString::fromUtf8(c.told);
        // An empty expectation stands for an empty result without the heading line; otherwise the
        // heading comes first and the row's text follows on the next line.
        EXPECT_EQ(privilegeRefusedText(QString::fromUtf8(c.code), QString::fromUtf8(c.server), QString::fromUtf8(c.statement)),
                  told.isEmpty() ? QString() : u"Brak stosownych uprawnień!\n"_s + told)
            << c.server;
    }
}

// A suite name of its own lets the instantiation at the end of the file run these tests once per
// back end.
class RefusedPrivilegeTest : public DbFixture {};

// A user without rights on the table (Firebird's embedded server lets any name attach; PostgreSQL
// takes a role of no rights for the statement) is refused the insert.
TEST_P(RefusedPrivilegeTest, AnInsertRefusedIsToldInPolishOnce)
{
    // Stays unopened on PostgreSQL, where the refused insert goes through conn itself under
    // another role.
    Connection other;
    QString role;
    QString schema;
    Connection* refused = &conn;
    if (GetParam() == Backend::Firebird) {
        // The fixture's parameters are copied first, so that the second connection reaches the
        // same database; only then are the user and character set replaced, as a later copy would
        // overwrite them.
        other.params() = conn.params();
        other.params().setParams({u"lc_ctype=WIN1250"_s, u"user_name=CZYTELNIK"_s, u"password="_s});
        other.open();
        refused = &other;
    } else {
        // PostgreSQL roles belong to the whole server, not to one database, so twelve hex digits
        // of a fresh UUID keep runs from colliding. The name holds only lower-case letters, digits
        // and an underscore, and so needs no quoting in the statements below.
        role = u"czytelnik_"_s + QUuid::createUuid().toString(QUuid::Id128).left(12);
        // Looked up while conn still has its own rights, because information_schema lists only
        // tables the current role may use. The name is in lower case since PostgreSQL folds
        // unquoted names.
        schema = conn.queryValue(u"SELECT table_schema FROM information_schema.tables WHERE table_name = 't_members'"_s).toString();
        // NOLOGIN is enough: the role is only taken with SET ROLE, never used to connect.
        conn.exec(u"CREATE ROLE "_s + role + u" NOLOGIN"_s);
        // The role reaches the schema, and the search path stays on it, but it has no rights on the table.
        conn.exec(u"GRANT USAGE ON SCHEMA "_s + schema + u" TO "_s + role);
        conn.exec(u"SET search_path TO "_s + schema);
        // From here until RESET ROLE the statements on conn run with the role's rights, so the
        // grant and the search path have to be set before it.
        conn.exec(u"SET ROLE "_s + role);
    }
    errors.clear();
    try {
        refused->exec(u"INSERT INTO T_MEMBERS (WRK_ID, NAZWISKO) VALUES (1, 'Obcy')"_s);
        // Records the failure without leaving the test, so the role is still dropped below.
        ADD_FAILURE() << "the insert was not refused";
    } catch (const DbError& e) {
        // The table's name is told as the server spells it: Firebird folds the unquoted T_MEMBERS
        // to upper case, PostgreSQL to lower case.
        EXPECT_EQ(e.message(), GetParam() == Backend::Firebird
                                   ? u"Brak stosownych uprawnień!\nOdmówiono dopisania danych do tabeli T_MEMBERS."_s
                                   : u"Brak stosownych uprawnień!\nOdmówiono dopisania danych do tabeli t_members."_s)
            << e.message().toStdString() << " (" << e.info().sqlMessage.toStdString() << ")";
        EXPECT_EQ(e.info().kind, DbErrorKind::Other);
    }
    // After a failed statement PostgreSQL refuses further commands in that transaction until it is
    // rolled back, so this must come before the role is reset.
    if (conn.defaultTransaction().inTransaction())
        conn.defaultTransaction().rollbackAfterFailure();
    // The role's name is empty on Firebird, where nothing was created.
    if (!role.isEmpty()) {
        // The order matters: the connection first takes back its own rights, and the grant is
        // revoked before the drop because PostgreSQL will not drop a role that still holds
        // privileges.
        conn.exec(u"RESET ROLE"_s);
        conn.exec(u"REVOKE USAGE ON SCHEMA "_s + schema + u" FROM "_s + role);
        conn.exec(u"DROP ROLE "_s + role);
    }
    EXPECT_EQ(count(u"T_MEMBERS"_s), 0);
}

INSTANTIATE_TEST_SUITE_P(Backends, RefusedPrivilegeTest, ::testing::Values(Backend::Firebird, Backend::PostgreSql),
                         backendName);

} // namespace
