#include "platform/UiService.h"

#include "platform/WholeFile.h"

#include <QCryptographicHash>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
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

// The pages that lead to a place in a local document, for as long as the program runs (a browser
// started for one reads it within moments). Made on first use, for this process alone.
const QTemporaryDir* forwardingFolder()
{
    static QTemporaryDir folder(QDir(QStandardPaths::writableLocation(QStandardPaths::TempLocation))
                                    .filePath(QStringLiteral("vostrin_bo-XXXXXX")));
    return folder.isValid() ? &folder : nullptr;
}

// A page of our own that moves the browser on to `url` (a local document with its place, "#…"):
// the desktop's opener takes a local file by its path and drops the rest of the address. Empty when
// the page could not be written.
QString forwardingPage(const QUrl& url)
{
    const QTemporaryDir* folder = forwardingFolder();
    if (!folder)
        return QString();
    const QByteArray address = url.toEncoded(QUrl::FullyEncoded);
    // One page for each address, written anew on every use. The address fully encoded holds no quote,
    // no angle bracket and no backslash; its "&" is escaped for the attributes.
    const QString path = folder->filePath(
        QString::fromLatin1(QCryptographicHash::hash(address, QCryptographicHash::Sha1).toHex().left(16)) + QStringLiteral(".html"));
    const QByteArray inAttribute = QString::fromLatin1(address).toHtmlEscaped().toLatin1();
    const QByteArray page = "<!DOCTYPE html>\n<html lang=\"pl\"><head><meta charset=\"utf-8\">\n"
                            "<meta http-equiv=\"refresh\" content=\"0; url="
        + inAttribute + "\">\n<title>Pomoc</title>\n<script>location.replace(\"" + address
        + "\");</script>\n</head><body><p><a href=\"" + inAttribute + "\">Przejdź do strony</a></p></body></html>\n";
    return writeWholeFile(path, page).isEmpty() ? path : QString();
}

// What the opener is given: a local file as its absolute path, anything else as its address. A
// place in a local document goes through a page that leads there; where that page cannot be
// written, the document opens at its top.
QString argumentFor(const QUrl& url)
{
    if (!url.isLocalFile())
        return url.toString(QUrl::FullyEncoded);
    if ((url.hasFragment() || url.hasQuery()) && QFileInfo::exists(url.toLocalFile()))
        if (const QString page = forwardingPage(url); !page.isEmpty())
            return page;
    return url.toLocalFile();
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
