#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <map>
#include <utility>
#include <vector>

class QBoxLayout;
class QCheckBox;
class QComboBox;
class QDialog;
class QPushButton;
class QTabWidget;
class QDateEdit;
class QGridLayout;
class QLineEdit;
class QPlainTextEdit;
class QWidget;

// One address page of the member dialogs (new member, member card): name, postcode, post town,
// town, street prefix and street, the page's own phone and e-mail boxes, and the country. The
// dialogs name the controls; the builder lays them out and gives them their limits.
namespace data {
class TdmFib;
}

namespace member {

struct AddressField {
    QString name;
    QString label;
    int maxLength = 22;
    bool bold = false;
};

struct AddressPageNames {
    QString nazwa; // the name memo; empty: the page has none
    QString kod, poczta, miasto, pref, ulica, panstwo;
    int pocztaLength = 40;
    std::vector<AddressField> fields; // phones, fax, e-mails, tax number, account
    int miastoLength = 22;
};

struct AddressPage {
    QWidget* page = nullptr;
    QPlainTextEdit* nazwa = nullptr;
    QLineEdit* kod = nullptr;
    QComboBox* poczta = nullptr;
    QLineEdit* miasto = nullptr;
    QComboBox* pref = nullptr;
    QLineEdit* ulica = nullptr;
    QComboBox* panstwo = nullptr;
    std::map<QString, QLineEdit*> fields;
    QGridLayout* grid = nullptr;
    int nextRow = 0; // the first free row of the grid, for what a dialog adds

    QLineEdit* field(const QString& name) const;
};

// The postcode and PESEL masks; an unfilled position shows as "_".
inline const QString PostcodeMask = QStringLiteral("00-000;_");
inline const QString PeselMask = QStringLiteral("00000000000;_");
// The home country of addresses.
inline constexpr int HomeCountry = 130;

// Builds the page's controls into `page`. `prefixes` are the street prefixes, `countries` the
// (key, name) rows of the country dictionary.
AddressPage BuildAddressPage(QWidget* page, const AddressPageNames& names, const QStringList& prefixes,
                             const QList<std::pair<int, QString>>& countries);
// The state of a page when a dialog opens: post town emptied with no entry chosen, the first prefix,
// the home country, every other box empty.
void ResetAddressPage(AddressPage& page);

// Keeps a memo's text within `maxLength` characters.
void LimitLength(QPlainTextEdit* memo, int maxLength);
// Selects the entry whose item data is `key` (none when no entry has it).
void SelectKey(QComboBox* box, int key);
// The item data of the chosen entry, or `fallback` when none is chosen.
int SelectedKey(const QComboBox* box, int fallback);
// True when a masked box is filled in every position.
bool MaskFilled(const QLineEdit* edit);

// The (key, text) rows of a dictionary dataset of the local module, opened and read whole.
QList<std::pair<int, QString>> dictionaryRows(data::TdmFib* fib, const QString& name);
// Fills a list box with the rows (the key as item data), every entry shown when dropped down.
void fillBox(QComboBox* box, const QList<std::pair<int, QString>>& rows);
QLineEdit* lineEdit(QWidget* parent, const char* name, int maxLength);
// A date box with a calendar, shown as "yyyy-MM-dd".
QDateEdit* datePicker(QWidget* parent, const char* name);

// The dialog's button row at the right: `bbOk` and `bbCancel` with the given captions.
std::pair<QPushButton*, QPushButton*> okCancelRow(QDialog* dialog, QBoxLayout* layout, const QString& ok,
                                                  const QString& cancel, bool okDefault = true);

// "Użyj tego adresu również jako": the boxes (name, caption) and the "Użyj" button, in a group on the
// page's grid at `row`.
struct CopyGroup {
    std::vector<QCheckBox*> boxes;
    QPushButton* use = nullptr;
};
CopyGroup AddCopyGroup(AddressPage& page, int row, const std::vector<std::pair<const char*, QString>>& boxes,
                       const char* buttonName);

// The cross-border services page: period boxes and pickers, post, site and scope.
struct ServicePage {
    QCheckBox *dataOd, *dataDo;
    QDateEdit *dtpOd, *dtpDo;
    QLineEdit* stanowisko;
    QPlainTextEdit *obiekt, *zakres;
};
ServicePage BuildServicePage(QWidget* page, const char* stanowisko, int stanowiskoLength, const char* obiekt,
                             const char* zakres);
QPlainTextEdit* memo(QWidget* parent, const char* name, int maxLength, int height = 44);

// The five pages of the member dialogs' address tabs, in order.
struct AddressTabs {
    QWidget *d, *k, *c, *p, *transgr;
};
AddressTabs AddAddressTabs(QTabWidget* tabs);
// The registered page's copy group: to the correspondence, journal and workplace addresses.
CopyGroup AddRegisteredCopyGroup(AddressPage& page, int row);
// The district and circuit boxes (dbcbRejon, dbcbObwod) on one row of the page.
std::pair<QComboBox*, QComboBox*> AddDistrictRow(AddressPage& page, int row);

} // namespace member
