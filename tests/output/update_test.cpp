// The program update against the fake HTTP server serving tests/fixtures/update/: one folder per
// server state (a newer version with its checksum, the same version, no version key, a wrong
// checksum, a cut installer, a lower version).
#include "output/ProgramUpdate.h"
#include "platform/ScriptedUiService.h"
#include "tests/support/HttpFake.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using output::IsNewerVersion;
using output::ProgramUpdate;
using output::UpdateOutcome;
using output::UpdateSettings;

namespace {

const QString ConnectionError = QStringLiteral("Błąd połączenia z serwerem aktualizacji:\n");
const QString NoNewer = QStringLiteral("Brak nowszej wersji programu!");

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(UpdateVersion, ComparesTheTextsByteByByte)
{
    const struct {
        const char* offered;
        bool newer;
    } cases[] = {{"2.101", true}, {"2.2", true},  {"2.99", true}, {"3", true},  {"2.100a", true},
                 {"2.100", false}, {"10.0", false}, {"0", false},  {"", false}, {"2.1", false}};
    for (const auto& c : cases)
        EXPECT_EQ(IsNewerVersion(QString::fromLatin1(c.offered), QStringLiteral("2.100")), c.newer) << c.offered;
}

class ProgramUpdateTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_fake = new testsupport::HttpFake(testsupport::fixturePath(QStringLiteral("update"))); }
    static void TearDownTestSuite()
    {
        delete s_fake;
        s_fake = nullptr;
    }

    void SetUp() override
    {
        static int run = 0;
        m_folder = testsupport::tempDir() + QStringLiteral("/update%1").arg(++run);
        ASSERT_TRUE(QDir().mkpath(m_folder));
    }

    // An update from the fake's folder `server` (empty: a dead first base), falling back to the
    // fake's folder `fallback` (empty: a closed port).
    UpdateOutcome run(const QString& server, bool silent, const QString& fallback = {})
    {
        const QString dead = QStringLiteral("http://127.0.0.1:%1/").arg(testsupport::closedLoopbackPort());
        UpdateSettings settings;
        settings.base = server.isEmpty() ? dead : s_fake->url(QLatin1Char('/') + server + QLatin1Char('/'));
        settings.fallbackBase = fallback.isEmpty() ? dead : s_fake->url(QLatin1Char('/') + fallback + QLatin1Char('/'));
        settings.programVersion = QStringLiteral("2.100");
        settings.folder = m_folder;
        platform::HttpOptions http;
        http.connectTimeoutMs = 3000;
        http.totalTimeoutMs = 5000;
        ProgramUpdate update([settings] { return settings; },
                             [this](const QString& path) {
                                 m_started.append(path);
                                 return true;
                             },
                             [this] { ++m_closed; }, http);
        return update.Run(silent);
    }

    QString file(const QString& name) const { return m_folder + QLatin1Char('/') + name; }

    static inline testsupport::HttpFake* s_fake = nullptr;
    platform::ScriptedUiService m_ui;
    platform::ScopedUiService m_uiGuard{m_ui};
    QString m_folder;
    QStringList m_started;
    int m_closed = 0;
};

TEST_F(ProgramUpdateTest, ANewerVersionIsDownloadedCheckedStartedAndClosesTheProgram)
{
    EXPECT_EQ(run(QStringLiteral("newer"), true), UpdateOutcome::Installed);
    const QString installer = file(QStringLiteral("setup.exe"));
    EXPECT_EQ(readFile(installer), readFile(testsupport::fixturePath(QStringLiteral("update/newer/setup.dat"))));
    EXPECT_TRUE(QFileInfo(installer).isExecutable());
    EXPECT_EQ(m_started, QStringList{installer});
    EXPECT_EQ(m_closed, 1);
    EXPECT_EQ(m_ui.messageTexts(),
              (QStringList{QStringLiteral("Znaleziono w sieci nową wersję oprogramowania (2.101>2.100).\n"
                                          "Za chwilę nastąpi aktualizacja!"),
                           QStringLiteral("Po kliknięciu OK nastąpi restart programu.")}));
    EXPECT_EQ(QDir(m_folder).entryList(QDir::Files),
              (QStringList{QStringLiteral("setup.exe"), QStringLiteral("webupdate.ini")}));
    EXPECT_EQ(m_ui.waitCursorDepth(), 0);
}

// No newer version: only a start from the menu says so; a descriptor without the key counts as "0".
TEST_F(ProgramUpdateTest, NoNewerVersionIsReportedOnlyWhenNotSilent)
{
    for (const QString& server : {QStringLiteral("same"), QStringLiteral("nokey"), QStringLiteral("older")}) {
        m_ui.clearRecords();
        EXPECT_EQ(run(server, true), UpdateOutcome::NoNewerVersion) << server.toStdString();
        EXPECT_TRUE(m_ui.messageTexts().isEmpty()) << server.toStdString();
        EXPECT_EQ(run(server, false), UpdateOutcome::NoNewerVersion) << server.toStdString();
        EXPECT_EQ(m_ui.messageTexts(), QStringList{NoNewer}) << server.toStdString();
    }
    EXPECT_FALSE(QFile::exists(file(QStringLiteral("setup.exe"))));
    EXPECT_TRUE(m_started.isEmpty());
    EXPECT_EQ(m_closed, 0);
}

// A wrong checksum or a cut installer: the old installer stays, nothing starts, the message names
// the base in use.
TEST_F(ProgramUpdateTest, ABadInstallerReplacesNothingAndStartsNothing)
{
    QFile old(file(QStringLiteral("setup.exe")));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old installer");
    old.close();
    for (const QString& server : {QStringLiteral("badsum"), QStringLiteral("cut")}) {
        m_ui.clearRecords();
        EXPECT_EQ(run(server, true), UpdateOutcome::ConnectionFailed) << server.toStdString();
        EXPECT_EQ(m_ui.lastMessage(), ConnectionError + s_fake->url(QLatin1Char('/') + server + QLatin1Char('/')));
        EXPECT_EQ(readFile(file(QStringLiteral("setup.exe"))), "old installer") << server.toStdString();
    }
    EXPECT_EQ(QDir(m_folder).entryList(QDir::Files),
              (QStringList{QStringLiteral("setup.exe"), QStringLiteral("webupdate.ini")}));
    EXPECT_TRUE(m_started.isEmpty());
    EXPECT_EQ(m_closed, 0);
}

// A dead base (or a 404 for the descriptor) falls back once; when the fallback fails too, the
// message names the fallback, and even a silent check says so.
TEST_F(ProgramUpdateTest, ADeadBaseFallsBackOnceThenNamesTheLastBase)
{
    EXPECT_EQ(run({}, false, QStringLiteral("same")), UpdateOutcome::NoNewerVersion);
    EXPECT_EQ(m_ui.messageTexts(), QStringList{NoNewer});

    EXPECT_EQ(run(QStringLiteral("missing"), true, QStringLiteral("newer")), UpdateOutcome::Installed);
    EXPECT_EQ(m_started.size(), 1);

    m_ui.clearRecords();
    EXPECT_EQ(run(QStringLiteral("missing"), true, QStringLiteral("missing")), UpdateOutcome::ConnectionFailed);
    EXPECT_EQ(m_ui.messageTexts(), QStringList{ConnectionError + s_fake->url(QStringLiteral("/missing/"))});
    // The descriptor of the earlier check stays as it was.
    EXPECT_TRUE(readFile(file(QStringLiteral("webupdate.ini"))).contains("2.101"));
}

// A tick of the timer while a check's message is open does nothing.
TEST_F(ProgramUpdateTest, ACheckWhileAnotherRunsDoesNothing)
{
    UpdateSettings settings;
    settings.base = s_fake->url(QStringLiteral("/same/"));
    settings.programVersion = QStringLiteral("2.100");
    settings.folder = m_folder;
    ProgramUpdate* self = nullptr;
    UpdateOutcome inner = UpdateOutcome::Installed;
    ProgramUpdate update(
        [&] {
            inner = self->Run(true);
            return settings;
        },
        [](const QString&) { return true; }, [] {});
    self = &update;
    EXPECT_EQ(update.Run(false), UpdateOutcome::NoNewerVersion);
    EXPECT_EQ(inner, UpdateOutcome::Busy);
}
