#pragma once

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <stdexcept>

namespace platform {
class IniFile;
enum class Backend;
}

namespace app {

inline const QString IniFileName = QStringLiteral("vostrin_bo.ini");
inline const QString TownListFileName = QStringLiteral("adr_mias.items");
inline const QString StreetPrefixListFileName = QStringLiteral("adr_pref.items");
inline const QString PaymentAccountListFileName = QStringLiteral("wpl_kont.items");

// The write guard's refusal: the databases are being synchronised or administered.
class ExSynchroDB : public std::runtime_error {
public:
    ExSynchroDB();
    QString Message() const;
};

// The words every writer reads the synchronisation switch (SWITCHER of USE_MODIFIED's first row)
// with on the back end: one text, so that a link keeps a single prepared statement for all of them.
QString SyncSwitchSql(platform::Backend backend);

// A missing or unreadable item-list file; the start-up ends with this message.
class ItemListError : public std::runtime_error {
public:
    explicit ItemListError(const QString& fileName);
    QString fileName;
    QString Message() const;
};

// The program's fixed values and the three item lists of the working folder.
class Const {
public:
    // Loads the item lists from `folder` (the working folder when empty); throws ItemListError.
    explicit Const(const QString& folder = QString());

    QString ProgramVersion = QStringLiteral("2.100");
    bool BalancesEnabled = true;
    bool SkipCentralLogin = false;
    bool DeveloperMode = false;
    bool StripIniAtStart = false;
    bool TrainingFilterOn = false;
    QString MemberWhere;
    QStringList TownList;
    QStringList StreetPrefixList;
    QStringList PaymentAccountList;
};

// A colour as the ini file stores it: a 32-bit Windows colour value (0x00BBGGRR; a system colour has
// the high byte 0xFF and is negative as a signed number).
using WinColour = std::int32_t;
constexpr WinColour WindowSystemColour = static_cast<WinColour>(0xFF000005u); // -16777211

// The settings of the ini file.
class ConstIni {
public:
    ConstIni() = default;

    // Reads every key from the ini file; a missing file, section or key, or a number that is not a
    // number, gives the key's default. `programFolder` replaces an empty report folder.
    void LoadSettings(const platform::IniFile& ini, const QString& programFolder);
    // Writes back the keys that the close keeps (task thresholds, colours and switches, templates).
    void StoreSettings(platform::IniFile& ini) const;

    bool IsNationalOffice() const { return AppType == QLatin1String("BK"); }

    QString AppType;
    QString Login;
    QString Password;
    QString ServerName;
    QString DataBase;
    QString UserSurname;
    QString UserFirstName;
    int AutoLogin = 0;
    // How many seconds a write waits for a row another desk holds before the clerk is told
    // ([DataBaseConfiguration] LockTimeout; not written back).
    int LockTimeout = 0;
    QString ReportsPath;
    int SkladkaAlert = 0;
    int SkladkaAlertYellow = 0;
    int SkladkaAlertRed = 0;
    int UbezpAlert = 0;
    int UbezpAlertYellow = 0;
    int UbezpAlertRed = 0;
    WinColour KolorSkreslony = 0;
    WinColour KolorZawieszony = 0;
    std::array<WinColour, 15> StateColours{};
    int Remote = 0;
    QString DefGrupa;
    int DefRejon = 0;
    int AutoUpdate = 0;
    int Paging = 0;
    int StartEmpty = 0;
    int StartRub = 0;
    QString MediaServerHost;
    int MediaServerPort = 0;
    QString CbdServerHost;
    QString PortalHost; // the web portal's password-reset service
    int WplKasa = 0;
    QString TplZasw;
    QString TplZaswBuforWpl;
    QString BankAcc;
};

// The keys of the state colours by membership state; empty for the states that have none (0, 10).
QString stateColourKey(int state);

// The main window's placement in the ini file.
struct FormPlacement {
    int Top = 2;
    int Left = 2;
    int Height = 0;
    int Width = 0;
    int State = 0;
    void load(const platform::IniFile& ini, int minimumHeight, int minimumWidth);
    void store(platform::IniFile& ini) const;
};

// Where the ini file is read and written: beside the program when that folder (and the file) can be
// written, else in the user's configuration folder, which is seeded with a copy of the file beside
// the program the first time. So the settings are read from and written to one place, and closing the
// program never fails on a read-only installation. When no such copy can be made, the file beside the
// program is read all the same (its write-back then fails).
QString resolveIniPath(const QString& programFolder, const QString& userConfigFolder);
// The same with the answer to "can the file beside the program be written" given.
QString resolveIniPath(const QString& programFolder, const QString& userConfigFolder, bool writableBesideProgram);

} // namespace app
