#pragma once
// "About Korvel Diagnostic": the program icon, its name and
// version, and OK.
#include <QDialog>

class CDiagAboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit CDiagAboutDlg(QWidget* parent = nullptr);
};
