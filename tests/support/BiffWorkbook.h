#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// A minimal Excel 97-2003 workbook (BIFF8 records in an OLE compound file) written by hand,
// holding what the usual writers cannot make: formulas with cached results of every kind,
// Boolean and error cells, a formula whose text result is missing.
class BiffWorkbook
{
public:
    // Cell styles the workbook defines.
    enum Style { General = 0, Date = 1, Time = 2, DateTime = 3 };
    // Excel's error codes.
    enum Error : quint8 { DivZero = 0x07, NotAvailable = 0x2A };

    // Starts a new worksheet; the cells that follow belong to it.
    void sheet(const QString &name);
    void text(int row, int col, const QString &value);
    void number(int row, int col, double value, Style style = General);
    // Packed numbers as the file holds them: one RK cell, and a MULRK run from `col` on.
    void rk(int row, int col, quint32 packed);
    void mulRk(int row, int col, const QList<quint32> &packed);
    void boolean(int row, int col, bool value);
    void error(int row, int col, Error code);
    void formulaNumber(int row, int col, double result, Style style = General);
    // With `stringRecord` false the STRING record that carries the result is left out.
    void formulaText(int row, int col, const QString &result, bool stringRecord = true);
    void formulaBoolean(int row, int col, bool result);
    void formulaError(int row, int col, Error code);

    // The workbook stream alone, and the compound file holding it (in the root entry's mini
    // stream with `mini`, as small streams are kept; the stream must then be below 4096 bytes).
    QByteArray stream() const;
    QByteArray file(bool mini = false) const;
    // Error text, empty on success.
    QString save(const QString &path, bool mini = false) const;

private:
    struct Sheet {
        QString name;
        QByteArray cells;
        int rows = 0;
        int cols = 0;
    };
    void cell(int row, int col, quint16 type, const QByteArray &body);
    void formula(int row, int col, Style style, const QByteArray &value);

    QList<Sheet> m_sheets;
    QList<QString> m_strings;
};

// `stream` as the "Workbook" stream of a compound file (512-byte sectors, one FAT sector).
QByteArray compoundFile(const QByteArray &stream, bool mini = false);
