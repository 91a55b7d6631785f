// The writing desk of the read-moment test: on the server database given, commits again and again
// until the stop file is there (two minutes at most), then prints how many commits it made.
//
// read_moment_desk book|move DATABASE STOPFILE
// "book" books the fee payment of member 1 with his balance rows and takes both back in turn,
// ending with them taken back; "move" moves an amount from one row of T_MOVES to another.
#include "tests/finance/ReadMoment.h"
#include "tests/support/TestSupport.h"

#include "platform/DbConnection.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>
#include <random>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4) {
        std::fprintf(stderr, "read_moment_desk book|move DATABASE STOPFILE\n");
        return 2;
    }
    const bool book = args[1] == QStringLiteral("book");
    try {
        platform::Connection desk;
        desk.params().databaseName = args[2];
        desk.params().setParams({QStringLiteral("lc_ctype=WIN1250"), QStringLiteral("user_name=SYSDBA"),
                                 QStringLiteral("password=") + testsupport::firebirdServer().sysdbaPassword});
        desk.open();
        platform::Transaction& tx = desk.defaultTransaction();
        std::mt19937 random(12345);
        std::uniform_int_distribution<int> row(1, readmoment::MoveRows);
        QElapsedTimer clock;
        clock.start();
        int commits = 0;
        while (clock.elapsed() < 120000 && (commits % 2 == 1 || !QFile::exists(args[3]))) {
            tx.start();
            if (book) {
                for (const char* sql : commits % 2 == 0 ? readmoment::Book : readmoment::TakeBack)
                    tx.exec(QString::fromLatin1(sql));
            } else {
                const int from = row(random), to = row(random);
                tx.exec(QStringLiteral("UPDATE T_MOVES SET KWOTA = KWOTA - 7 WHERE ID = :ID"), {{QStringLiteral("ID"), from}});
                tx.exec(QStringLiteral("UPDATE T_MOVES SET KWOTA = KWOTA + 7 WHERE ID = :ID"), {{QStringLiteral("ID"), to}});
            }
            tx.commit();
            ++commits;
        }
        std::printf("%d\n", commits);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
