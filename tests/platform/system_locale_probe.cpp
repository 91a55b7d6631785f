// Started by the platform tests in a process of its own, since the language must be chosen before
// the application object exists: makes the application as the program's main() does, then prints,
// one "key=value" a line, what a file dialog's columns show and what the C library and the
// environment are left with.
#include "platform/PolishLanguage.h"

#include <QApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QFile>
#include <QFileSystemModel>
#include <QTemporaryDir>
#include <QTimer>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void print(const char* key, const QString& value)
{
    std::printf("%s=%s\n", key, value.toUtf8().constData());
}

QString variable(const char* name)
{
    return qEnvironmentVariableIsSet(name) ? qEnvironmentVariable(name) : QStringLiteral("(unset)");
}

} // namespace

int main(int argc, char** argv)
{
    platform::UsePolishSystemLocaleOfQt();
    QApplication app(argc, argv);
    platform::UsePolishLanguage();

    QTemporaryDir folder;
    const QDateTime modified(QDate(2026, 12, 13), QTime(6, 22));
    for (const auto& [name, size] : {std::pair{"small.txt", 207}, std::pair{"large.txt", 20695}}) {
        QFile file(folder.filePath(QString::fromLatin1(name)));
        if (!file.open(QIODevice::WriteOnly))
            return 2;
        file.write(QByteArray(size, 'x'));
        file.flush();
        file.setFileTime(modified, QFileDevice::FileModificationTime);
    }
    QFileSystemModel model;
    QEventLoop loop;
    QObject::connect(&model, &QFileSystemModel::directoryLoaded, &loop, &QEventLoop::quit);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    const QModelIndex root = model.setRootPath(folder.path());
    loop.exec();
    for (int row = 0; row < model.rowCount(root); ++row) {
        const QString name = model.index(row, 0, root).data().toString();
        print(("size " + name.toStdString()).c_str(), model.index(row, 1, root).data().toString());
        print(("date " + name.toStdString()).c_str(), model.index(row, 3, root).data().toString());
    }

    for (const char* name : {"LC_ALL", "LC_TIME", "LC_MESSAGES", "LC_NUMERIC", "LANG", "LANGUAGE"})
        print(name, variable(name));
    print("C LC_NUMERIC", QString::fromLatin1(std::setlocale(LC_NUMERIC, nullptr)));
    print("C LC_MESSAGES", QString::fromLatin1(std::setlocale(LC_MESSAGES, nullptr)));
    print("C LC_TIME", QString::fromLatin1(std::setlocale(LC_TIME, nullptr)));
    char number[32];
    std::snprintf(number, sizeof number, "%.2f", 2.5);
    print("printf", QString::fromLatin1(number));
    print("strtod", QString::number(std::strtod("2.5", nullptr)));
    print("strerror", QString::fromLocal8Bit(std::strerror(ENOENT)));
    std::fflush(stdout);
    return 0;
}
