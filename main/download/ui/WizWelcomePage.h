// The wizard's first page: a title and what the wizard is about to do.
#pragma once

#include <QWizardPage>

class CWizWelcomePage : public QWizardPage
{
    Q_OBJECT
public:
    explicit CWizWelcomePage(QWidget* parent = nullptr);
    int nextId() const override;
};
