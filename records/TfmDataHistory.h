#pragma once

#include "platform/HttpClient.h"
#include "records/DataHistory.h"

#include <QDialog>
#include <QHash>

#include <functional>
#include <memory>
#include <vector>

class QGridLayout;
class QGroupBox;
class QLabel;
class QPushButton;
class QToolButton;

namespace app {
class SessionState;
}
namespace data {
class TdmFib;
}

namespace records {

// Where the history windows reach the data-history service: the port on the update server's host
// and the HTTP client's settings.
struct HistoryService {
    int port = 8085;
    platform::HttpOptions http;
};

// The versions of one section of a history window: its labels filled from a record's elements,
// its version display and its two step buttons.
class HistorySection {
public:
    HistorySection(QGroupBox* group, const QString& timeElement, const QString& userElement);

    // A value label under a caption; `fill` makes its text from the record.
    void addRow(const QString& caption, const QString& labelName, std::function<QString(const HistoryRecord&)> fill);
    // The version display, the change line and the Prev/Next buttons, below the rows.
    void addFooter(const QString& versionName, const QString& changeName, const QString& prevName, const QString& nextName);

    void show(const HistoryRecord& record);
    int version = 0;
    QToolButton* prev = nullptr;
    QToolButton* next = nullptr;

private:
    QGroupBox* m_group;
    QGridLayout* m_grid;
    QString m_timeElement, m_userElement;
    QLabel* m_version = nullptr;
    QLabel* m_change = nullptr;
    std::vector<std::pair<QLabel*, std::function<QString(const HistoryRecord&)>>> m_rows;
};

// "Zmiana danych": earlier versions of the current local member's personal data and three
// addresses, from the central register's data-history service; each section steps on its own.
class TfmDataHistory : public QDialog {
    Q_OBJECT
public:
    TfmDataHistory(data::TdmFib& fib, app::SessionState& session, QWidget* parent = nullptr);

    HistoryService service;
    QPushButton* bbCancel;

public slots:
    void FormShow();
    void sbDaneOsobowePrevClick() { step(m_personal, 1); }
    void sbDaneOsoboweNextClick() { step(m_personal, -1); }
    void sbAdresDomowyPrevClick() { step(m_home, 1); }
    void sbAdresDomowyNextClick() { step(m_home, -1); }
    void sbAdresKorespondencyjnyPrevClick() { step(m_mail, 1); }
    void sbAdresKorespondencyjnyNextClick() { step(m_mail, -1); }
    void sbAdresMiejscaPracyPrevClick() { step(m_work, 1); }
    void sbAdresMiejscaPracyNextClick() { step(m_work, -1); }
    void bbCancelClick() { reject(); }
    // Requests the given versions of the four sections and shows them.
    void LoadDataHistory(int w, int d, int p, int k);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void step(HistorySection* section, int by);
    HistorySection* addressSection(QWidget* page, const QString& title, const QString& groupName, const QString& x,
                                   const QString& s, const QString& versionName, const QString& prevName,
                                   const QString& nextName);

    data::TdmFib& m_fib;
    app::SessionState& m_session;
    HistorySection* m_personal;
    HistorySection* m_home;
    HistorySection* m_mail;
    HistorySection* m_work;
    std::vector<std::unique_ptr<HistorySection>> m_sections;
};

// "Historia uprawnień": earlier versions of the current qualification.
class TfmHistoriaUprawnien : public QDialog {
    Q_OBJECT
public:
    TfmHistoriaUprawnien(data::TdmFib& fib, app::SessionState& session, QWidget* parent = nullptr);

    HistoryService service;
    QPushButton* bbCancel;

public slots:
    void FormShow();
    void sbHistoriaUprawnienPrevClick();
    void sbHistoriaUprawnienNextClick();
    void bbCancelClick() { reject(); }
    void LoadQualificationHistory(int u);

protected:
    void showEvent(QShowEvent* event) override;

private:
    data::TdmFib& m_fib;
    app::SessionState& m_session;
    std::unique_ptr<HistorySection> m_section;
};

} // namespace records
