#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

// An application over a table of the open test database: the table, its catalogue row and
// dictionary rows, with the current application set to it.
namespace AppFixture {

// A column: its name and its declared type as the dialect writes it ("text:20", "memo",
// "blob", "money", "integer", "identity", "bool", "date").
struct Column {
    QString name;
    QString type;
};

// Creates the table and the application row (Flag "0" unless told otherwise) and makes it the
// current application. Answers the row's id, 0 on failure.
int makeApp(const QString &title, const QString &table, const QList<Column> &columns,
            const QString &flag = QStringLiteral("0"));
// Adds a row to the table: column name and value pairs.
bool addRow(const QString &table, const QList<QPair<QString, QVariant>> &values);
// A dictionary row of the title for the field with more columns of usys_dict.
bool addDict(const QString &title, const QString &field,
             const QList<QPair<QString, QVariant>> &more = {});

// The small gift table: code, name, dept, price, a, b, KNOWN, a memo, an attachment with its
// extension, a user column and a wide text; four rows of three departments.
int makeGiftApp(const QString &title = QStringLiteral("礼品"));

} // namespace AppFixture
