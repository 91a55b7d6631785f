#pragma once

#include "platform/Dataset.h"
#include "platform/Money.h"
#include "register/SqlStatement.h"

#include <QDate>
#include <QString>

#include <array>
#include <functional>
#include <optional>
#include <variant>

namespace records {

// ---- Aid payments

inline const QString AidNumberMissingText = QStringLiteral("Nie podano numeru uchwały!");
inline const QString AidDescriptionMissingText = QStringLiteral("Nie podano opisu!");
inline const QString AidDatesText = QStringLiteral("Data uchwały nie może być większa niż data wypłaty!");
inline const QString AidAmountText = QStringLiteral("Kwota wypłaty nie może być mniejsza lub równa zero!");
inline const QString AidAmountInvalidText = QStringLiteral("Niepoprawna kwota wypłaty!");

// An amount typed in Polish ("1 234,56", "12.5"): at most two decimals; nothing for other text.
std::optional<platform::Money> parseAmount(const QString& text);

struct AidInput {
    QString number;
    QDate resolutionDate; // invalid: none
    QString amountText;
    QDate paymentDate; // invalid: none
    QString description;
};
// The checks of an aid payment in their order: the first failing check's message, else the amount.
std::variant<QString, platform::Money> checkAid(const AidInput& input);

// ---- Training catalogue

// Which catalogue trainings a window offers: of a period (both ends included) and of an organiser
// beginning with the given text (taken literally). Unset parts let every training through.
struct CatalogueFilter {
    std::optional<QDate> from, to;
    std::optional<QString> organiserPrefix;

    bool isEmpty() const { return !from && !to && !organiserPrefix; }
    bool accepts(const QDate& date, const QString& organiser) const;
    // As the dataset filter of DT_SZKOL (fields DATA and ORGANIZATOR); an empty filter is none.
    std::function<bool(const platform::RowRef&)> predicate() const;
};

// "Prawo budowlane z 2024-04-01": a training's description and date as the group command shows it.
QString trainingText(const QString& description, const QDate& date);

// ---- Training filter of the member list

enum class Mark { Grey, Ticked, Unticked };

// The state of the filter window's controls at OK, as far as they are enabled.
struct TrainingFilterState {
    bool period = false; // "Okres od:"
    QDate from, to;
    bool organiser = false; // "Organizator:"
    QString organiserText;
    // "Zaproszony", "Obecny", "Zaświadczenie": the box and whether its list asks for all trainings.
    std::array<Mark, 3> marks{Mark::Grey, Mark::Grey, Mark::Grey};
    std::array<bool, 3> all{false, false, false};
    bool onlyAbsentSinceNewYear = false; // "Pokaż tylko nieobecnych od początku roku"
    bool untrained = false;              // "Pokaż tylko nieprzeszkolonych członków"
};

// The statements of one filter: the count of catalogue trainings of the period and organiser, and,
// once that count is known, the condition on the member table "workers" and the sum of the listed
// members' training entries.
class TrainingFilter {
public:
    explicit TrainingFilter(TrainingFilterState state);

    const TrainingFilterState& state() const { return m_state; }
    reg::SqlStatement catalogueCount() const;
    // The condition the member list appends, with the catalogue count found.
    reg::SqlCondition memberCondition(int catalogueCount) const;
    // The number of training entries of the members in `memberKeys` (one key column, WRK_ID) that pass the
    // period, organiser and marks; without members the filter keeps untrained members only and the
    // sum is the number of listed members, so this is not used.
    reg::SqlStatement sumStatement(const reg::SqlStatement& memberKeys, int catalogueCount) const;

private:
    reg::SqlCondition periodCondition(const QString& catalogue) const;
    reg::SqlCondition allSubquery(int box, const QString& memberKey, int catalogueCount) const;
    reg::SqlCondition atLeastOneMarks(const QString& entries) const;
    TrainingFilterState m_state;
};

} // namespace records
