/*
 * Appends a button row to a dialog's layout and returns both buttons through the reference
 * parameters.
 */
#include "platform/ui/DialogButtons.h"

#include <QBoxLayout>
#include <QDialog>
#include <QPushButton>

void AddDialogButtons(QBoxLayout *layout, QDialog *dialog, const QString &confirmText,
                      QPushButton *&confirm, QPushButton *&cancel)
{
    auto *row = new QHBoxLayout;
    // Added first, the stretch takes the spare width and pushes the buttons right.
    row->addStretch();
    confirm = new QPushButton(confirmText, dialog);
    confirm->setDefault(true);
    cancel = new QPushButton(QStringLiteral("取消"), dialog);
    row->addWidget(confirm);
    row->addWidget(cancel);
    layout->addLayout(row);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
}
