#pragma once

// Helpers the register's test programs share.
#include "register/AdvancedSearch.h"
#include "tests/register/QtPrinters.h"
#include "tests/support/TestSupport.h"

#include <QSqlDatabase>

#include <gtest/gtest.h>

namespace regtest {

// The catalogue index of the field with this caption; a failure when there is none.
inline int fieldIndex(const reg::SearchCatalogue& catalogue, const QString& caption)
{
    for (int i = 0; i < catalogue.Catalogue.size(); ++i)
        if (catalogue.Catalogue.at(i).Caption == caption)
            return i;
    ADD_FAILURE() << "no field " << caption.toStdString();
    return -1;
}

// One criteria row by the texts the window shows; no operator when op is null.
inline reg::CriteriaRow criteriaRow(const reg::SearchCatalogue& catalogue, const char* field, const char* op,
                                    const char* value = "", int valueIndex = -1)
{
    reg::CriteriaRow r;
    r.field = fieldIndex(catalogue, QString::fromUtf8(field));
    r.op = op ? int(reg::operatorItems().indexOf(QString::fromUtf8(op))) : -1;
    r.value = QString::fromUtf8(value);
    r.valueIndex = valueIndex;
    return r;
}

// A connection to a local database file through the embedded engine, as the program makes it
// (not opened).
inline QSqlDatabase addLocalConnection(const QString& connection, const QString& path)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), connection);
    db.setDatabaseName(path);
    db.setUserName(QStringLiteral("SYSDBA"));
    db.setConnectOptions(QStringLiteral("ISC_DPB_LC_CTYPE=WIN1250"));
    return db;
}

// A connection to a database of the test PostgreSQL server (not opened).
inline QSqlDatabase addCentralConnection(const QString& connection, const testsupport::PostgresServer& server,
                                         const QString& database)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connection);
    db.setHostName(server.host);
    db.setPort(server.port);
    db.setUserName(server.user);
    db.setPassword(server.password);
    db.setDatabaseName(database);
    return db;
}

} // namespace regtest
