/*
 * Moves the program's settings between an ini file and memory, and decides which ini file that is.
 * resolveIniPath picks the path, ConstIni::LoadSettings fills the fields from it with a default
 * for each key, and StoreSettings writes a subset of them back; FormPlacement does the same for
 * the window's position. Load and store share the section names and the state colour table, so a
 * key changed there changes for both directions. Apart from the ini file, Const reads three item
 * lists from text files and throws ItemListError if one cannot be opened.
 */
#include "app/Settings.h"

#include "platform/DbConnection.h"
#include "platform/IniFile.h"
#include "platform/TextCodec.h"
#include "platform/WholeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace app {

namespace {

// One text for both the exception's what(), as UTF-8, and Message(), as a QString.
const QString ExSynchroText = QStringLiteral(
    "Trwa synchronizacja baz lub prace administratorskie!\nProszę spróbować za chwilę.");

// One item per line, with LF or CRLF endings: "a\r\nb\r\n" splits into "a\r", "b\r" and "", and
// gives "a", "b". Blank lines inside the file stay as empty items, and an empty file gives an
// empty list.
QStringList readItemList(const QString& folder, const QString& fileName)
{
    // With an empty folder the bare name is opened, so it is looked up in the process's current
    // directory.
    const QString path = folder.isEmpty() ? fileName : QDir(folder).filePath(fileName);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ItemListError(fileName);
    const QString text = platform::textcodec::decodeUtf8OrWindows1250(file.readAll());
    QStringList lines = text.split(u'\n');
    // The carriage returns must go before the last line is tested below: a final line holding just
    // "\r" becomes empty here and is then dropped too.
    for (QString& line : lines) {
        if (line.endsWith(u'\r'))
            line.chop(1);
    }
    // A final line break does not start another item.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// LoadSettings and StoreSettings both use these names. The table of integer keys in LoadSettings
// spells "Settings" and "TasksSettings" out as literals, so renaming a section means changing it
// there as well.
const QString DbSection = QStringLiteral("DataBaseConfiguration");
const QString ReportsSection = QStringLiteral("Reports");
const QString SettingsSection = QStringLiteral("Settings");
const QString TasksSection = QStringLiteral("TasksSettings");
const QString PrintSection = QStringLiteral("Print");
const QString IncomesSection = QStringLiteral("Incomes");
const QString PlacementSection = QStringLiteral("FormPlacement");

// Takes the bytes as blue, green, red: 0x8080FF is red 0xFF, green 0x80, blue 0x80.
constexpr WinColour rgb(unsigned bgr) { return static_cast<WinColour>(bgr); }

// The state colour keys in the file's order, with their defaults (0xBBGGRR).
struct StateColourKey {
    // Also the index into ConstIni::StateColours, so a new row needs an element there for its
    // state.
    int state;
    const char* key;
    WinColour defaultValue;
};
// States are not contiguous: there is no row for 10, so it has neither a key nor a colour from the
// file.
constexpr StateColourKey StateColourKeys[] = {
    {1, "KolorCzynny", rgb(0x8080FF)},
    {2, "KolorZawieszonyNaZyczenie", rgb(0xA4FFD8)},
    {3, "KolorZawieszonyPrzymusowo", rgb(0xA4FFD8)},
    {4, "KolorZawieszonyDyscyplinarnie", rgb(0xA4FFD8)},
    {5, "KolorSkreslonyNaZyczenie", rgb(0xF9E3CC)},
    {6, "KolorSkreslonyPrzymusowo", rgb(0xF9E3CC)},
    {7, "KolorSkreslonyDyscyplinarnie", rgb(0xF9E3CC)},
    {8, "KolorSkreslonyZmarl", rgb(0xF9E3CC)},
    {9, "KolorKandydat", rgb(0x80FFFF)},
    {11, "KolorPrzeniesiony", rgb(0x008080)},
    {12, "KolorKandydatPrzeniesiony", rgb(0x0000FF)},
    {13, "KolorRubKandydat", rgb(0x008080)},
    {14, "KolorRubCzlonek", rgb(0x0000FF)},
};

struct IntKey {
    const char* section;
    const char* key;
    int defaultValue;
    // Pointer to member: one loop can fill differently named fields of whichever ConstIni is being
    // loaded.
    int ConstIni::*field;
};

const QString DefaultMediaServerHost = QStringLiteral("127.0.0.1");
const QString DefaultCbdServerHost = QStringLiteral("localhost");
const QString DefaultPortalHost = QStringLiteral("portal.talv.pl");

} // namespace

ExSynchroDB::ExSynchroDB() : std::runtime_error(ExSynchroText.toStdString()) {}

QString ExSynchroDB::Message() const
{
    return ExSynchroText;
}

// Both forms fetch at most one row; every backend other than Firebird gets the LIMIT syntax.
QString SyncSwitchSql(platform::Backend backend)
{
    return backend == platform::Backend::Firebird ? QStringLiteral("SELECT FIRST 1 SWITCHER FROM USE_MODIFIED")
                                                  : QStringLiteral("SELECT SWITCHER FROM USE_MODIFIED LIMIT 1");
}

// The base class is initialised before fileName, so its text is built from the parameter and not
// from the member.
ItemListError::ItemListError(const QString& name)
    : std::runtime_error(("Nie można otworzyć pliku " + name).toStdString()), fileName(name)
{
}

QString ItemListError::Message() const
{
    return QStringLiteral("Nie można otworzyć pliku „%1”.\nProgram nie może zostać uruchomiony.").arg(fileName);
}

// The first list that cannot be opened throws out of the constructor, so a Const exists only with
// all three lists read.
Const::Const(const QString& folder)
{
    TownList = readItemList(folder, TownListFileName);
    StreetPrefixList = readItemList(folder, StreetPrefixListFileName);
    PaymentAccountList = readItemList(folder, PaymentAccountListFileName);
}

// A state without a row, such as 10, gives a null string.
QString stateColourKey(int state)
{
    for (const auto& k : StateColourKeys) {
        if (k.state == state)
            return QString::fromLatin1(k.key);
    }
    return {};
}

// Overwrites the fields from the file, a missing key giving its default. Login and Password are
// the exception: they are assigned only when AutoLogin is 1 and otherwise keep what they held
// before the call.
void ConstIni::LoadSettings(const platform::IniFile& ini, const QString& programFolder)
{
    AppType = ini.readString(DbSection, QStringLiteral("AppType"), QStringLiteral("BO"));
    ServerName = ini.readString(DbSection, QStringLiteral("ServerName"), QStringLiteral("localhost"));
    DataBase = ini.readString(DbSection, QStringLiteral("DataBase"), QStringLiteral("galmo.fdb"));
    AutoLogin = ini.readInteger(DbSection, QStringLiteral("AutoLogin"), 0);
    LockTimeout = ini.readInteger(DbSection, QStringLiteral("LockTimeout"), platform::DefaultLockTimeoutSeconds);
    // A value out of range is replaced by the default, not moved to the nearest bound: 2 and 600
    // are kept, while 1 and 601 both become the default.
    if (LockTimeout < 2 || LockTimeout > 600)
        LockTimeout = platform::DefaultLockTimeoutSeconds;
    if (AutoLogin == 1) {
        Login = ini.readString(DbSection, QStringLiteral("Login"), QString());
        Password = ini.readString(DbSection, QStringLiteral("Password"), QString());
    }

    ReportsPath = ini.readString(ReportsSection, QStringLiteral("ReportsPath"), QString());
    // The fallback gets a closing slash, "C:/App" becoming "C:/App/"; a path given in the file is
    // taken exactly as written.
    if (ReportsPath.isEmpty()) {
        ReportsPath = programFolder;
        if (!ReportsPath.endsWith(u'/'))
            ReportsPath += u'/';
    }

    KolorSkreslony = ini.readInteger(SettingsSection, QStringLiteral("KolorSkreslony"), rgb(0x8080FF));
    KolorZawieszony = ini.readInteger(SettingsSection, QStringLiteral("KolorZawieszony"), rgb(0x80FFFF));
    // Clears the entries that have no row in the table, so that index 10, for one, is 0 and holds
    // nothing from an earlier load.
    StateColours.fill(0);
    for (const auto& k : StateColourKeys)
        StateColours[k.state] = ini.readInteger(SettingsSection, QString::fromLatin1(k.key), k.defaultValue);
    // Active members are drawn in the window colour whatever the file says.
    StateColours[1] = WindowSystemColour;

    static const IntKey intKeys[] = {
        {"Settings", "Remote", 0, &ConstIni::Remote},
        {"Settings", "AutoUpdate", 1, &ConstIni::AutoUpdate},
        {"Settings", "Paging", 0, &ConstIni::Paging},
        {"Settings", "StartEmpty", 0, &ConstIni::StartEmpty},
        {"Settings", "StartRub", 0, &ConstIni::StartRub},
        {"Settings", "MediaServerPort", 8081, &ConstIni::MediaServerPort},
        {"Settings", "WplKasa", 0, &ConstIni::WplKasa},
        {"Settings", "DefRejon", 0, &ConstIni::DefRejon},
        {"TasksSettings", "SkladkaAlert", 30, &ConstIni::SkladkaAlert},
        {"TasksSettings", "SkladkaAlertYellow", 20, &ConstIni::SkladkaAlertYellow},
        {"TasksSettings", "SkladkaAlertRed", 10, &ConstIni::SkladkaAlertRed},
        {"TasksSettings", "UbezpAlert", 30, &ConstIni::UbezpAlert},
        {"TasksSettings", "UbezpAlertYellow", 20, &ConstIni::UbezpAlertYellow},
        {"TasksSettings", "UbezpAlertRed", 10, &ConstIni::UbezpAlertRed},
    };
    for (const auto& k : intKeys)
        this->*k.field = ini.readInteger(QString::fromLatin1(k.section), QString::fromLatin1(k.key), k.defaultValue);

    MediaServerHost = ini.readString(SettingsSection, QStringLiteral("MediaServerHost"), DefaultMediaServerHost);
    CbdServerHost = ini.readString(SettingsSection, QStringLiteral("CbdServerHost"), DefaultCbdServerHost);
    PortalHost = ini.readString(SettingsSection, QStringLiteral("PortalHost"), DefaultPortalHost);
    // Cut to the first five characters: "ABCDEFG" is kept as "ABCDE".
    DefGrupa = ini.readString(SettingsSection, QStringLiteral("DefGrupa"), QString()).left(5);

    TplZasw = ini.readString(PrintSection, QStringLiteral("TplZasw"), QString());
    TplZaswBuforWpl = ini.readString(PrintSection, QStringLiteral("TplZaswBuforWpl"), QString());
    BankAcc = ini.readString(IncomesSection, QStringLiteral("BankAcc"), QString());
}

// Writes less than LoadSettings reads: the database section with the login and password,
// ReportsPath, PortalHost, DefRejon, DefGrupa and BankAcc are left out, so changing those in
// memory does not reach the file through here.
void ConstIni::StoreSettings(platform::IniFile& ini) const
{
    ini.writeInteger(TasksSection, QStringLiteral("SkladkaAlert"), SkladkaAlert);
    ini.writeInteger(TasksSection, QStringLiteral("SkladkaAlertYellow"), SkladkaAlertYellow);
    ini.writeInteger(TasksSection, QStringLiteral("SkladkaAlertRed"), SkladkaAlertRed);
    ini.writeInteger(TasksSection, QStringLiteral("UbezpAlert"), UbezpAlert);
    ini.writeInteger(TasksSection, QStringLiteral("UbezpAlertYellow"), UbezpAlertYellow);
    ini.writeInteger(TasksSection, QStringLiteral("UbezpAlertRed"), UbezpAlertRed);

    ini.writeInteger(SettingsSection, QStringLiteral("KolorSkreslony"), KolorSkreslony);
    ini.writeInteger(SettingsSection, QStringLiteral("KolorZawieszony"), KolorZawieszony);
    // Includes state 1, whose entry LoadSettings set to the window colour; unless it was changed
    // since, that value is what KolorCzynny receives, not the one read from the file.
    for (const auto& k : StateColourKeys)
        ini.writeInteger(SettingsSection, QString::fromLatin1(k.key), StateColours[k.state]);
    ini.writeInteger(SettingsSection, QStringLiteral("Remote"), Remote);
    ini.writeInteger(SettingsSection, QStringLiteral("AutoUpdate"), AutoUpdate);
    ini.writeInteger(SettingsSection, QStringLiteral("Paging"), Paging);
    ini.writeInteger(SettingsSection, QStringLiteral("StartEmpty"), StartEmpty);
    ini.writeInteger(SettingsSection, QStringLiteral("StartRub"), StartRub);
    ini.writeString(SettingsSection, QStringLiteral("MediaServerHost"), MediaServerHost);
    ini.writeInteger(SettingsSection, QStringLiteral("MediaServerPort"), MediaServerPort);
    ini.writeString(SettingsSection, QStringLiteral("CbdServerHost"), CbdServerHost);
    ini.writeInteger(SettingsSection, QStringLiteral("WplKasa"), WplKasa);

    ini.writeString(PrintSection, QStringLiteral("TplZasw"), TplZasw);
    ini.writeString(PrintSection, QStringLiteral("TplZaswBuforWpl"), TplZaswBuforWpl);
}

// The minimum sizes serve as defaults for missing keys and are not enforced on stored values.
// Height comes before width in the parameters, and both are plain ints, so the compiler will not
// notice a swap.
void FormPlacement::load(const platform::IniFile& ini, int minimumHeight, int minimumWidth)
{
    Top = ini.readInteger(PlacementSection, QStringLiteral("Top"), 2);
    Left = ini.readInteger(PlacementSection, QStringLiteral("Left"), 2);
    Height = ini.readInteger(PlacementSection, QStringLiteral("Height"), minimumHeight);
    Width = ini.readInteger(PlacementSection, QStringLiteral("Width"), minimumWidth);
    State = ini.readInteger(PlacementSection, QStringLiteral("State"), 0);
}

void FormPlacement::store(platform::IniFile& ini) const
{
    ini.writeInteger(PlacementSection, QStringLiteral("Top"), Top);
    ini.writeInteger(PlacementSection, QStringLiteral("Left"), Left);
    ini.writeInteger(PlacementSection, QStringLiteral("Height"), Height);
    ini.writeInteger(PlacementSection, QStringLiteral("Width"), Width);
    // Any state but 1 is saved as 0, so a state of 2, for example, is not restored at the next
    // start.
    ini.writeInteger(PlacementSection, QStringLiteral("State"), State == 1 ? 1 : 0);
}

// Probes the disk and passes the answer to the overload below. The place beside the program counts
// as writable when the folder is writable and the ini file is either absent or writable itself; a
// read-only file in a writable folder therefore leads to the configuration folder.
QString resolveIniPath(const QString& programFolder, const QString& userConfigFolder)
{
    const QString besideProgram = QDir(programFolder).filePath(IniFileName);
    const QFileInfo folderInfo(programFolder);
    const QFileInfo fileInfo(besideProgram);
    return resolveIniPath(programFolder, userConfigFolder,
                          folderInfo.isDir() && folderInfo.isWritable() && (!fileInfo.exists() || fileInfo.isWritable()));
}

// Takes the writability as an argument, so the choice can be made without depending on the real
// rights of the program folder.
QString resolveIniPath(const QString& programFolder, const QString& userConfigFolder, bool writableBesideProgram)
{
    const QString besideProgram = QDir(programFolder).filePath(IniFileName);
    if (writableBesideProgram)
        return besideProgram;
    const QFileInfo fileInfo(besideProgram);

    const QString inConfig = QDir(userConfigFolder).filePath(IniFileName);
    // The copy is made once. When the configuration folder already has an ini file it wins, and
    // later edits to the one beside the program are not picked up.
    if (!QFileInfo::exists(inConfig) && fileInfo.exists()) {
        QDir().mkpath(userConfigFolder);
        // Copied whole or not at all: a cut copy would be read as the settings from then on.
        QFile source(besideProgram);
        if (source.open(QIODevice::ReadOnly)) {
            const QByteArray bytes = source.readAll();
            // readAll returns whatever it got even after a read error, hence the check of error()
            // before writing. An empty result from writeWholeFile means success, and only then are
            // the permissions narrowed to the owner, as the settings may contain the database
            // login and password.
            if (source.error() == QFileDevice::NoError && platform::writeWholeFile(inConfig, bytes).isEmpty())
                QFile::setPermissions(inConfig, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        }
    }
    // No copy could be made (the configuration folder cannot be made or written): the office's file
    // beside the program is still the one to read, rather than none. Writing it back then fails and
    // says so.
    if (!QFileInfo::exists(inConfig) && fileInfo.isFile() && fileInfo.isReadable())
        return besideProgram;
    // Also reached when neither file exists: the path then names a file still to be created, and
    // the caller must cope with its absence.
    return inConfig;
}

} // namespace app
