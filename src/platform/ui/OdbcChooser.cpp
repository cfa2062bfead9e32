/*
 * Builds a dialog where the list of data sources merely fills in the connection text below it. The
 * text field alone decides the result: picking an entry overwrites it, and edits made afterwards
 * count. ChooseOdbcSource() reads it once the dialog has been accepted.
 */
#include "platform/ui/OdbcChooser.h"

#include "platform/db/OdbcSources.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

OdbcChooser::OdbcChooser(QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("选择数据源"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("ODBC 数据源:"), this));
    m_sources = new QListWidget(this);
    QString missing;
    for (const Db::OdbcSource &s : Db::odbcDataSources(&missing)) {
        auto *item = new QListWidgetItem(
            s.description.isEmpty() ? s.name : s.name + QStringLiteral(" — ") + s.description,
            m_sources);
        // The bare name is kept beside the label, which may carry a description: an entry shown as
        // "sales — Orders" must still give "DSN=sales".
        item->setData(Qt::UserRole, s.name);
    }
    layout->addWidget(m_sources);
    // The lookup's message is shown under the list, and the dialog stays usable, since a string
    // can still be typed.
    if (!missing.isEmpty()) {
        auto *why = new QLabel(missing, this);
        why->setObjectName(QStringLiteral("OdbcMissing"));
        why->setWordWrap(true);
        layout->addWidget(why);
    }
    layout->addWidget(new QLabel(QStringLiteral("连接字符串:"), this));
    m_string = new QLineEdit(this);
    m_string->setPlaceholderText(QStringLiteral("Driver={...};Server=...;Database=...;"));
    layout->addWidget(m_string);
    auto *buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_sources, &QListWidget::currentItemChanged, this, [this](QListWidgetItem *item) {
        // The item is null when the list loses its current entry; the text then stays as it is.
        if (item)
            m_string->setText(QStringLiteral("DSN=") + item->data(Qt::UserRole).toString());
    });
    // The first click of the pair has already made the entry current, so the text is filled in
    // before the dialog closes.
    connect(m_sources, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    resize(420, 320);
}

QString OdbcChooser::connectionString() const
{
    return Db::odbcConnectionString(m_string->text());
}

QString ChooseOdbcSource(QWidget *parent)
{
    OdbcChooser dialog(parent);
    return dialog.exec() == QDialog::Accepted ? dialog.connectionString() : QString();
}
