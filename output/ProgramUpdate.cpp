/*
 * Looks on a server for a newer program version, fetches its installer, starts it and closes the
 * program. Run admits one check at a time and passes it to check, which goes from descriptor to
 * version comparison, download and launch and stops at the first step that fails. Settings,
 * launching and closing are callables handed to the constructor. A silent check leaves out only
 * the message that nothing newer exists; errors and the announcements of an update still appear.
 */
#include "output/ProgramUpdate.h"

#include "platform/FileReplace.h"
#include "platform/IniFile.h"
#include "platform/TextCodec.h"
#include "platform/UiService.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QStandardPaths>

Q_LOGGING_CATEGORY(lcUpdate, "vostrin.update", QtWarningMsg)

namespace output {

namespace {

const QString DescriptorName = QStringLiteral("webupdate.ini");
const QString ServerInstallerName = QStringLiteral("setup.dat");
const QString InstallerName = QStringLiteral("setup.exe");

QString connectionError(const QString& base)
{
    return QStringLiteral("Błąd połączenia z serwerem aktualizacji:\n") + base;
}

// The directory test matters because a plain file can be writable too.
bool folderWritable(const QString& path)
{
    const QFileInfo info(path);
    return info.isDir() && info.isWritable();
}

// Resets the running flag however the check ends.
struct BusyGuard {
    bool& flag;
    explicit BusyGuard(bool& f) : flag(f) { flag = true; }
    ~BusyGuard() { flag = false; }
};

} // namespace

// The first differing byte decides, not the numeric value: "1.10" is above "1.09" because '1'
// follows '0'. Equal texts are not newer, and a text that merely continues the other is, as
// "1.2.1" against "1.2".
bool IsNewerVersion(const QString& offered, const QString& own)
{
    const QByteArray a = platform::textcodec::encode(offered, platform::textcodec::Encoding::Windows1250);
    const QByteArray b = platform::textcodec::encode(own, platform::textcodec::Encoding::Windows1250);
    // QByteArray compares as unsigned bytes, the way the 8-bit texts always sorted.
    return a > b;
}

QString UpdateFolder()
{
    const QString program = QCoreApplication::applicationDirPath();
    if (folderWritable(program))
        return program;
    // writableLocation only names the folder, so mkpath has to create it on first use.
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir().mkpath(data);
    return data;
}

// The three callables are invoked without a test, so each has to be set.
ProgramUpdate::ProgramUpdate(SettingsSource settings, Launcher launcher, CloseMain closeMain,
                             platform::HttpOptions http)
    : m_settings(std::move(settings))
    , m_launcher(std::move(launcher))
    , m_closeMain(std::move(closeMain))
    , m_http(std::move(http))
{
}

void ProgramUpdate::RunProgramUpdate(bool silent)
{
    Run(silent);
}

UpdateOutcome ProgramUpdate::Run(bool silent)
{
    // A tick of the timer while a check or one of its messages is open does nothing.
    if (m_busy)
        return UpdateOutcome::Busy;
    // Built only after the test: a guard in a refused call would clear the flag of the check still
    // running.
    BusyGuard guard(m_busy);
    return check(silent);
}

UpdateOutcome ProgramUpdate::check(bool silent)
{
    // Read once per check, so all its steps work with the same folder, addresses and version.
    const UpdateSettings settings = m_settings();
    const QDir folder(settings.folder);
    const QString descriptorPath = folder.filePath(DescriptorName);

    QString base = settings.base;
    bool fetched = false;
    {
        // The inner block takes the wait cursor away before a message opens.
        platform::WaitCursor cursor;
        fetched = m_http.download(base + DescriptorName, descriptorPath).ok();
        if (!fetched) {
            // Changing base itself makes the installer come from the server that gave the
            // descriptor, and an error name the address tried last.
            base = settings.fallbackBase;
            fetched = m_http.download(base + DescriptorName, descriptorPath).ok();
        }
    }
    if (!fetched) {
        platform::ui().error(connectionError(base));
        return UpdateOutcome::ConnectionFailed;
    }

    const platform::IniFile descriptor(descriptorPath);
    // A descriptor without a version counts as "0", which sorts below any version starting with 1
    // to 9.
    const QString offered = descriptor.readString(QStringLiteral("Version"), QStringLiteral("CurrentVersion"),
                                                  QStringLiteral("0"));
    if (!IsNewerVersion(offered, settings.programVersion)) {
        if (!silent)
            platform::ui().information(QStringLiteral("Brak nowszej wersji programu!"));
        return UpdateOutcome::NoNewerVersion;
    }
    // Lower case, because toHex below yields lower-case digits and the comparison is exact.
    const QByteArray expectedSum = descriptor.readString(QStringLiteral("Version"), QStringLiteral("Sha256"))
                                       .trimmed().toLower().toLatin1();

    platform::ui().information(QStringLiteral("Znaleziono w sieci nową wersję oprogramowania (") + offered
                               + QLatin1Char('>') + settings.programVersion
                               + QStringLiteral(").\nZa chwilę nastąpi aktualizacja!"));

    // The installer comes in under a name of its own and replaces setup.exe only when it is whole
    // and, with a checksum in the descriptor, the right one.
    const QString installerPath = folder.filePath(InstallerName);
    const QString downloadPath = installerPath + QStringLiteral(".download");
    bool installed = false;
    {
        platform::WaitCursor cursor;
        if (m_http.download(base + ServerInstallerName, downloadPath).ok()) {
            bool sumMatches = true;
            if (!expectedSum.isEmpty()) {
                // Closed at the end of this block, before replaceFile moves it; Windows commonly
                // refuses to move an open file.
                QFile file(downloadPath);
                QCryptographicHash hash(QCryptographicHash::Sha256);
                // A file that cannot be opened or read to its end counts as a mismatch.
                sumMatches = file.open(QIODevice::ReadOnly) && hash.addData(&file)
                    && hash.result().toHex() == expectedSum;
                if (!sumMatches)
                    qCWarning(lcUpdate).noquote() << "the installer's checksum differs from the descriptor's";
            }
            // replaceFile returns a text, and an empty one means success.
            installed = sumMatches && platform::replaceFile(downloadPath, installerPath).isEmpty();
        }
        // Clears away a partial or rejected download; if the file is already gone, remove merely
        // returns false.
        QFile::remove(downloadPath);
    }
    if (!installed) {
        platform::ui().error(connectionError(base));
        return UpdateOutcome::ConnectionFailed;
    }
    // The execute bits are added to the present ones, since a downloaded file usually has none on
    // Unix-like systems.
    QFile::setPermissions(installerPath, QFile::permissions(installerPath) | QFileDevice::ExeOwner
                                             | QFileDevice::ExeUser | QFileDevice::ExeGroup);

    platform::ui().information(QStringLiteral("Po kliknięciu OK nastąpi restart programu."));
    // Started before the main window closes, so a failed start leaves the program running.
    if (!m_launcher(installerPath)) {
        qCWarning(lcUpdate).noquote() << "cannot start" << installerPath;
        platform::ui().error(connectionError(base));
        return UpdateOutcome::ConnectionFailed;
    }
    // Installed therefore means that the installer was started, not that it has finished.
    m_closeMain();
    return UpdateOutcome::Installed;
}

} // namespace output
