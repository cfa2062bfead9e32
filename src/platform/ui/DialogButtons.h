#pragma once

#include <QString>

class QBoxLayout;
class QDialog;
class QPushButton;

// The confirm and cancel buttons at the bottom right of a dialog: confirm is the default
// button, cancel rejects the dialog. What confirm does is the caller's to connect.
void AddDialogButtons(QBoxLayout *layout, QDialog *dialog, const QString &confirmText,
                      QPushButton *&confirm, QPushButton *&cancel);
