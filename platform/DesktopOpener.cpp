#include "platform/UiService.h"

#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include <memory>

namespace platform {

namespace {

// The cause the clerk reads under "Nie można otworzyć: …".
QString reasonOf(quint32 code)
{
    switch (code) {
    case 2: return QStringLiteral("Nie znaleziono pliku.");
    case 5: return QStringLiteral("Brak dostępu do pliku.");
    case 31: return QStringLiteral("Brak programu, który otwiera ten rodzaj plików lub adresów.");
    default: return QStringLiteral("Program otwierający zakończył się błędem.");
    }
}

// xdg-open's exit status in the shell's terms: 2 the file does not exist, 3 no program or method
// for it, 4 the program it started failed, 5 no permission to read the file.
quint32 shellCodeOfExit(int exitCode)
{
    switch (exitCode) {
    case 2: return 2;
    case 3: return 31;
    case 4: return 27;
    case 5: return 5;
    default: return 1;
    }
}

// What the opener is given: a local file as its absolute path, anything else as its address.
QString argumentFor(const QUrl& url)
{
    if (url.isLocalFile() && !url.hasFragment() && !url.hasQuery())
        return url.toLocalFile();
    return url.toString(QUrl::FullyEncoded);
}

// Calls `tell` as soon as no job is at work: a report from the event loop never lands in the middle
// of another piece of work (an open transaction, a run of the engine).
void tellWhenFree(std::function<void()> tell)
{
    if (!jobAtWork()) {
        tell();
        return;
    }
    QTimer::singleShot(100, [tell = std::move(tell)]() mutable { tellWhenFree(std::move(tell)); });
}

} // namespace

OpenFailure MakeOpenFailure(quint32 code)
{
    return OpenFailure{code, reasonOf(code)};
}

QUrl AbsoluteUrl(const QUrl& url)
{
    if (!url.isLocalFile())
        return url;
    QUrl absolute = QUrl::fromLocalFile(QFileInfo(url.toLocalFile()).absoluteFilePath());
    absolute.setFragment(url.fragment());
    absolute.setQuery(url.query());
    return absolute;
}

bool LaunchDesktopOpener(const QUrl& url, const OpenFailed& failed)
{
    const QUrl target = AbsoluteUrl(url);
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty())
        return QDesktopServices::openUrl(target);
    // Not owned by anything: an opener still running when the program ends keeps running, and so
    // does what it opened.
    auto* process = new QProcess;
    process->setProgram(opener);
    process->setArguments({argumentFor(target)});
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->start();
    if (!process->waitForStarted()) {
        delete process;
        return false;
    }
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    // An opener may take long to give up (xdg-open on a loaded machine decides after several
    // seconds): its error is told whenever it ends. One ended by a signal after its first seconds
    // was ended by someone, with the program it ran in the foreground; that is no failure to open.
    QObject::connect(process, &QProcess::finished, process,
                     [process, clock, failed](int exitCode, QProcess::ExitStatus status) {
                         process->deleteLater();
                         const bool crashed = status == QProcess::CrashExit;
                         if (!failed || (!crashed && exitCode == 0) || (crashed && clock->elapsed() > OpenerWatchMs))
                             return;
                         const OpenFailure failure
                             = MakeOpenFailure(status == QProcess::CrashExit ? 1 : shellCodeOfExit(exitCode));
                         tellWhenFree([failed, failure] { failed(failure); });
                     });
    return true;
}

bool UiService::openUrl(const QUrl& url)
{
    const QUrl target = AbsoluteUrl(url);
    const QString what = target.isLocalFile() ? QDir::toNativeSeparators(target.toLocalFile()) : target.toString();
    const OpenFailed tell = [what](const OpenFailure& failure) {
        ui().error(QStringLiteral("Nie można otworzyć: ") + what + QLatin1Char('\n') + failure.reason);
    };
    if (openWithDesktop(target, tell))
        return true;
    tell(MakeOpenFailure(31));
    return false;
}

bool UiService::openFile(const QString& path)
{
    return openUrl(QUrl::fromLocalFile(path));
}

bool QtUiService::openWithDesktop(const QUrl& url, const OpenFailed& failed)
{
    return LaunchDesktopOpener(url, failed);
}

} // namespace platform
