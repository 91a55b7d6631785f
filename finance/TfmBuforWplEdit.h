#pragma once

#include "finance/PaymentBuffers.h"
#include "finance/TfmBuforWplAdd.h"

namespace finance {

// "Bufor wpłat - Edycja": the name and amounts of a stored buffer.
class TfmBuforWplEdit : public BufferForm {
    Q_OBJECT
public:
    explicit TfmBuforWplEdit(QWidget* parent = nullptr);
    // The buffer edited: its id and what it held when it was read.
    void setBuffer(int id, const QString& name, const QString& amounts);

public slots:
    void bbOkClick() override;

private:
    PaymentBuffer m_read;
};

} // namespace finance
