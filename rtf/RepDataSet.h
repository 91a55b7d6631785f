#pragma once

// The engine's view of a dataset: a current row that moves, fields by index and name with typed
// values, bookmarks of selected rows, and the data-aware controls switch. The data layer adapts its
// datasets to it; tests use TRepMemoryDataSet.

#include "rtf/RepCore.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>

#include <vector>

enum class TRepFieldType {
    Unknown, String, Memo, FixedChar, WideString,
    Smallint, Integer, Word, Float, Currency, AutoInc, Largeint,
    Boolean, Date, Time, DateTime, BCD, Graphic, Blob,
};

// The data type a field has in the template language (BCD and blobs have none).
TRepDataType FieldDataType(TRepFieldType type);

class TRepDataSet {
public:
    virtual ~TRepDataSet();

    virtual QString Name() const = 0;

    virtual void First() = 0;
    virtual void Next() = 0;
    virtual void Prior() = 0;
    virtual void Last() = 0;
    virtual bool Eof() const = 0;
    virtual bool Bof() const = 0;

    virtual int FieldCount() const = 0;
    virtual QString FieldName(int field) const = 0;
    virtual TRepFieldType FieldType(int field) const = 0;
    // Index of the field of that name ignoring letter case, -1 when there is none.
    virtual int FindField(QStringView name) const;

    // Values of the current row; a null value reads as empty text, 0, false or day 0.
    virtual bool IsNull(int field) const = 0;
    virtual QString AsText(int field) const = 0;
    // The same text as AsText, made in the caller's buffer or viewed where the dataset holds it;
    // valid until the buffer is used again or the dataset moves. Datasets that can give their
    // texts without making a string each time override it.
    virtual QStringView TextOf(int field, TRepTextBuffer& buffer) const;
    // Whether the field's text is always its AsDateTime in the process's short date format (empty
    // when null), so that the engine may write it from the day number.
    virtual bool DateTextIsShortDate(int) const { return false; }
    virtual long double AsFloat(int field) const = 0;
    // AsFloat when it is a double: true with that double, false when it holds more precision.
    // Datasets that hold doubles override it, so that a number is read without extended precision.
    virtual bool AsDouble(int field, double& value) const
    {
        const long double v = AsFloat(field);
        value = static_cast<double>(v);
        return static_cast<long double>(value) == v;
    }
    virtual qint64 AsInteger(int field) const = 0;
    virtual qint64 AsCurrency(int field) const = 0;      // ten-thousandths
    virtual bool AsBoolean(int field) const = 0;
    virtual double AsDateTime(int field) const = 0;      // days since 1899-12-30
    virtual QByteArray AsBlob(int field) const;

    // Bookmarks: the current row's, a move to one, and those of the rows selected in a grid.
    virtual qint64 Bookmark() const { return -1; }
    virtual void GotoBookmark(qint64) {}
    virtual QList<qint64> SelectedBookmarks() const { return {}; }

    // Data-aware controls: disabling nests; the depth tells how often they were disabled.
    virtual int ControlsDisabledDepth() const { return m_controlsDisabled; }
    virtual void DisableControls() { ++m_controlsDisabled; }
    virtual void EnableControls()
    {
        if (m_controlsDisabled > 0)
            --m_controlsDisabled;
    }

private:
    int m_controlsDisabled = 0;
};

// An in-memory dataset: named, typed columns and rows of values.
class TRepMemoryDataSet : public TRepDataSet {
public:
    struct Column {
        QString name;
        TRepFieldType type = TRepFieldType::String;
    };

    TRepMemoryDataSet(QString name, QList<Column> columns);
    void AppendRow(QList<QVariant> values);
    int RecordCount() const { return int(m_rows.size()); }
    int RecNo() const { return m_row; }   // 0-based current row
    void SetValue(int row, int field, const QVariant& value) { m_rows[size_t(row)][size_t(field)] = Cell(value); }
    void SetSelected(QList<qint64> rows) { m_selected = std::move(rows); }

    QString Name() const override { return m_name; }
    void First() override;
    void Next() override;
    void Prior() override;
    void Last() override;
    bool Eof() const override { return m_eof; }
    bool Bof() const override { return m_bof; }
    int FieldCount() const override { return int(m_columns.size()); }
    QString FieldName(int field) const override { return m_columns[field].name; }
    TRepFieldType FieldType(int field) const override { return m_columns[field].type; }
    bool IsNull(int field) const override;
    QString AsText(int field) const override;
    QStringView TextOf(int field, TRepTextBuffer& buffer) const override;
    bool DateTextIsShortDate(int field) const override
    {
        return field >= 0 && field < m_columns.size() && m_columns[field].type == TRepFieldType::Date;
    }
    long double AsFloat(int field) const override;
    bool AsDouble(int field, double& value) const override;
    qint64 AsInteger(int field) const override;
    qint64 AsCurrency(int field) const override;
    bool AsBoolean(int field) const override;
    double AsDateTime(int field) const override;
    QByteArray AsBlob(int field) const override;
    qint64 Bookmark() const override { return m_row; }
    void GotoBookmark(qint64 bookmark) override;
    QList<qint64> SelectedBookmarks() const override { return m_selected; }

private:
    // A value with its type and nullness read once, when it is stored.
    struct Cell {
        Cell() = default;
        explicit Cell(QVariant v);
        double dateTime() const;   // days since 1899-12-30
        QVariant value;
        int typeId = QMetaType::UnknownType;
        bool null = true;
        bool hasDay = false;
        double day = 0;
    };
    const Cell& cell(int field) const
    {
        if (m_rows.empty() || field < 0 || field >= m_columns.size()) [[unlikely]]
            return nullCell();
        return m_rows[size_t(m_row)][size_t(field)];
    }
    static const Cell& nullCell();

    QString m_name;
    QList<Column> m_columns;
    std::vector<std::vector<Cell>> m_rows;
    QList<qint64> m_selected;
    int m_row = 0;
    bool m_eof = true;
    bool m_bof = true;
};
