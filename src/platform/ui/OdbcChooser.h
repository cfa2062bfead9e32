#pragma once

#include <QDialog>

class QLineEdit;
class QListWidget;

// Chooses "any other data source": one of unixODBC's data sources, or a connection string
// typed freely (Driver={...};...). Takes the place of the data-link dialog.
class OdbcChooser : public QDialog
{
    Q_OBJECT
public:
    explicit OdbcChooser(QWidget *parent = nullptr);

    QListWidget *sources() const { return m_sources; }
    QLineEdit *connectionEdit() const { return m_string; }
    // What was chosen: "DSN=..." for a listed source, else the typed string.
    QString connectionString() const;

private:
    QListWidget *m_sources;
    QLineEdit *m_string;
};

// Shows the chooser; the connection string, or empty when it was cancelled.
QString ChooseOdbcSource(QWidget *parent = nullptr);
