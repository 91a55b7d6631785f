#pragma once

#include <QString>

class QComboBox;
class QLineEdit;

namespace platform {

class Dataset;

// The characters the text column `field` of the table a dataset writes holds, from the database's
// schema (read once per table and connection); 0 when the dataset writes no table, the field is no
// text column of it, or the schema cannot be read.
int textColumnWidth(const Dataset& dataset, const QString& field);

// Gives a box that edits a stored text the length of its column, so that it takes every character
// the column holds and no more (a bound edit box gets it from its binding); a box whose column is
// unknown keeps the length it was built with.
void fitToColumn(QLineEdit* edit, const Dataset& dataset, const QString& field);
void fitToColumn(QComboBox* box, const Dataset& dataset, const QString& field);

} // namespace platform
