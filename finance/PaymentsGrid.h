#pragma once

#include "finance/Ledger.h"

#include <QString>

class QGridLayout;
class QTableView;

namespace platform {
class DataBinding;
class Dataset;
}

namespace finance {

// The payments grids of the tab, the detailed list and the transfer: read-only, whole rows.
QTableView* NewPaymentsGrid();
// Shows the payments in the grid (date, amount, period, kind text, owner titled `ownerTitle`) with
// cancelled payments drawn grey.
void BindPaymentsGrid(platform::DataBinding& binding, QTableView* grid, platform::Dataset& payments,
                      const QString& ownerTitle = QStringLiteral("Wpłata na"));
// The fields of the current payment: "Wyciąg:" (dbeWyciag), "Konto:" (dbeKonto), "Przeksięgowanie
// dla/od:" (dbeOdKogo), "Dowód wpłaty:" (dbeDW) and "Uwagi:" (dbmUwagi); BindPaymentFields shows
// the current payment of the dataset in them (found by name under `owner`).
QGridLayout* NewPaymentFields();
void BindPaymentFields(platform::DataBinding& binding, const QObject& owner, platform::Dataset& payments);

// The current payment of a payments dataset as the payment dialogs take it.
PaymentEntry PaymentEntryOf(const platform::Dataset& payments);

} // namespace finance
