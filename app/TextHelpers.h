#pragma once

#include <QByteArray>
#include <QChar>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

// Text helpers shared by every subsystem. Positions are 1-based. The functions on QByteArray work
// on the 8-bit (Windows-1250) lines of bank statement files, before they are decoded.
namespace app {

// Field n (from 1) of a line cut at every separator; quotes do not protect a separator. A field
// number below 1 or beyond the last field, and an empty line, give an empty field.
QByteArray GetDelimitedField(const QByteArray& line, int n, char separator);
// The same field without a surrounding pair of double quotes.
QByteArray GetDelimitedFieldUnquoted(const QByteArray& line, int n, char separator);

// Without leading and trailing bytes of code 32 or below (Polish letters stay).
QByteArray TrimStdString(const QByteArray& text);
// The last n bytes; the whole text when it is shorter; empty for n <= 0.
QByteArray RightStdString(const QByteArray& text, int n);

// The text without blanks (code 32); other white space stays.
QString RemoveSpaces(const QString& text);
// Position of the first occurrence of c, 0 when it does not occur.
int CharPos(QChar c, const QString& text);

// The first occurrence replaced; the text unchanged when the searched text is empty or absent.
QString ReplaceFirst(const QString& text, const QString& searched, const QString& replacement);
// Replaces the first occurrence again and again until the searched text no longer occurs, so that
// occurrences a replacement forms with its neighbours are replaced too. A replacement that itself
// contains the searched text is put in once for every occurrence of the original text.
QString ReplaceAll(const QString& text, const QString& searched, const QString& replacement);

// Cleans an address pasted from elsewhere: trims, strips commas and apostrophes from both ends and
// turns line feeds into blanks.
QString StripQuotesAndCommas(const QString& text);

// The pieces between delimiters; an empty piece after a final delimiter is dropped. The empty text
// gives one empty piece.
QStringList SplitToVector(const QString& text, QChar delimiter);

// The date text ("YYYY-MM-DD") as the central database takes it, or unchanged for the local one
// (which the caller puts between quotes). A quote in the text is doubled in both forms.
QString SqlDateLiteral(const QString& dateText, bool central);

// Letters, digits, "_", "-" and "." only; the empty text passes.
bool IsEmailPartValid(const QString& text);
bool IsEmailValid(const QString& text);
// "NN-NNN" at the start of the text; anything after the sixth character is not looked at.
bool IsPostcodeValid(const QString& text);

// True for the ASCII digits 0-9 only (QChar::isDigit also takes other scripts' digits).
inline bool isAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }
bool isAsciiDigits(const QString& text);
// The digits typed into a text (a masked edit's text holds its blank places too).
int TypedDigits(const QString& text);
// A masked box of `places` digit places (a PESEL 11, a postcode 5) holding some of them but not all.
bool PartlyTyped(const QString& text, int places);

// A postcode box or column holding no postcode: empty, or only the hyphen and blank places a masked
// box leaves ("-", "__-___"), as older rows may hold them.
bool NoPostcode(const QString& text);
// What a postcode box stores: its text without the mask's blank places, empty when it holds none.
QString StoredPostcode(const QString& shown);

// A database value read as the whole number it holds, whatever form the driver hands it over in:
// an integer, a double, an exact amount, or a text such as "420", "420.0000" or "420,00" (a NUMERIC
// column read as text). A value with a fraction, a text that is no number and NULL give none.
std::optional<qint64> WholeNumberOf(const QVariant& value);

} // namespace app
