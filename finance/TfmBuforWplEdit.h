#pragma once

#include "finance/TfmBuforWplAdd.h"

namespace finance {

// "Bufor wpłat - Edycja": the name and amounts of a stored buffer.
class TfmBuforWplEdit : public BufferForm {
    Q_OBJECT
public:
    explicit TfmBuforWplEdit(QWidget* parent = nullptr);
    // The buffer edited: its id and what it holds now.
    void setBuffer(int id, const QString& name, const QString& amounts);

public slots:
    void bbOkClick() override;

private:
    int m_id = 0;
};

} // namespace finance
