#include "tests/program/ComposedProgram.h"

#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <stdexcept>

namespace testsupport {

namespace {

// The working folder as scripts/make_demo makes it: the delivered ini file and item lists.
QString demoWorkingFolder(const QString& name)
{
    const QString folder = tempDir() + u'/' + name;
    QDir().mkpath(folder);
    const QDir files(sourceDir() + QStringLiteral("/db/local/demo/files"));
    for (const QString& file : files.entryList(QDir::Files))
        QFile::copy(files.filePath(file), QDir(folder).filePath(file));
    return folder;
}

void fillDemoRegister(const QString& database, int members)
{
    QProcess fill;
    fill.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    fill.start(QStringLiteral("/usr/bin/python3"), {sourceDir() + QStringLiteral("/db/local/demo/fill"), database,
                                                    QStringLiteral("--members"), QString::number(members)});
    if (!fill.waitForFinished(300000) || fill.exitCode() != 0)
        throw std::runtime_error("db/local/demo/fill failed");
}

} // namespace

std::unique_ptr<ComposedProgram> ComposedProgram::regional(int members)
{
    std::unique_ptr<ComposedProgram> program(new ComposedProgram);
    program->m_folder = demoWorkingFolder(QStringLiteral("regional"));
    program->m_ini = QDir(program->m_folder).filePath(QStringLiteral("vostrin_bo.ini"));
    program->m_database = QDir(program->m_folder).filePath(QStringLiteral("galmo.fdb"));
    QFile::copy(freshLocalDatabase(QStringLiteral("composed")), program->m_database);
    QFile::setPermissions(program->m_database, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    fillDemoRegister(program->m_database, members);
    program->setIni(QStringLiteral("DataBaseConfiguration/DataBase"), program->m_database);
    return program;
}

ComposedProgram::~ComposedProgram()
{
    m_composition.reset();
    m_uiGuard.reset();
}

// A line of the ini file replaced (or added to its section) as an office would edit it by hand,
// leaving the rest of the file as it is.
void ComposedProgram::setIni(const QString& key, const QString& value)
{
    const QString section = QLatin1Char('[') + key.section(u'/', 0, 0) + QLatin1Char(']');
    const QString name = key.section(u'/', 1);
    QFile file(m_ini);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("the ini file cannot be read");
    QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    file.close();
    qsizetype at = lines.indexOf(section);
    if (at < 0) {
        lines << section;
        at = lines.size() - 1;
    }
    qsizetype line = at + 1;
    for (; line < lines.size() && !lines[line].startsWith(u'['); ++line) {
        if (lines[line].section(u'=', 0, 0).trimmed() == name) {
            lines[line] = name + u'=' + value;
            break;
        }
    }
    if (line >= lines.size() || lines[line].startsWith(u'['))
        lines.insert(at + 1, name + u'=' + value);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("the ini file cannot be written");
    file.write(lines.join(u'\n').toUtf8());
}

void ComposedProgram::show()
{
    if (m_composition)
        return;
    // The program works in its working folder, and writes its settings to a configuration folder
    // of its own there.
    QDir::setCurrent(m_folder);
    qputenv("XDG_CONFIG_HOME", QDir(m_folder).filePath(QStringLiteral("config")).toLocal8Bit());
    m_uiGuard = std::make_unique<platform::ScopedUiService>(m_ui);
    m_composition = std::make_unique<program::Composition>(
        program::CompositionSetup::forFolders(m_folder, m_ini, QCoreApplication::applicationDirPath()));
    m_composition->show();
    QApplication::processEvents();
}

} // namespace testsupport
