#pragma once

#include <QDialog>
#include <QStringList>

class QCheckBox;
class QFileDialog;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace finance {

// "Raport wczytania wyciągu bankowego": the counts of an import and its error list, which the clerk
// confirms having read before the window closes; the list can be copied or saved.
class TfmWplBankReport : public QDialog {
    Q_OBJECT
public:
    explicit TfmWplBankReport(QWidget* parent = nullptr);

    void SetImportResult(int okCount, int errorCount, const QStringList& errorLines, int seconds);
    // Writes the error list to the file (Windows-1250, CR LF). Empty when the file was written whole, else the system's reason (the old file stays then).
    QString SaveErrors(const QString& path) const;

    int okCount() const { return m_okCount; }
    int errorCount() const { return m_errorCount; }

    QLabel* laCounterAll;
    QLabel* laCounterOk;
    QLabel* laCounterErr;
    QLabel* laTime;
    QCheckBox* cbErr;
    QPlainTextEdit* meErr;
    QPushButton* bbClipAll;
    QPushButton* bbSave;
    QPushButton* bbOk;
    QFileDialog* dlgSaveTxt;

public slots:
    void bbOkClick();
    void bbSaveClick();
    void bbClipAllClick();

protected:
    void reject() override;

private:
    int m_okCount = 0;
    int m_errorCount = 0;
};

} // namespace finance
