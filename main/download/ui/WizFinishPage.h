// The wizard's last page: a title and how to change the choices later; Finish writes them.
#pragma once

#include <QWizardPage>

class CWizFinishPage : public QWizardPage
{
    Q_OBJECT
public:
    explicit CWizFinishPage(QWidget* parent = nullptr);
    int nextId() const override;
};
