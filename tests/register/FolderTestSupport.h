#pragma once

// Folders and files the register's window tests make in the test program's temporary folder.
#include "tests/support/TestSupport.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

namespace regtest {

// A new folder "<name>_<n>" in the program's temporary folder.
inline QString newFolder(const QString& name)
{
    static int counter = 0;
    const QString path = QDir(testsupport::tempDir()).filePath(QStringLiteral("%1_%2").arg(name).arg(++counter));
    QDir().mkpath(path);
    return path;
}

inline void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace regtest
