#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace app {

class Const;
class ConstIni;

// "O programie": the program's name, the office it serves, its version, owner and years.
class TfmAbout : public QDialog {
    Q_OBJECT
public:
    TfmAbout(const Const& constants, const ConstIni& settings, QWidget* parent = nullptr);

    // Makes a new window, shows it modally and frees it.
    static void Execute(const Const& constants, const ConstIni& settings, QWidget* parent = nullptr);

    QLabel* Image1;
    QLabel* Version;
    QLabel* Label3;
    QLabel* laVersion;
    QPushButton* BitBtn1;

public slots:
    void FormShow();

protected:
    void showEvent(QShowEvent* event) override;

private:
    const ConstIni& m_settings;
};

} // namespace app
