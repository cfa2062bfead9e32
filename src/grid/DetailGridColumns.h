#pragma once

#include <QString>
#include <QStringList>

class DataGrid;

// The columns of a detail grid: the fields of ini FieldList of the section (the detail table)
// or, without that list, every field the grid's set shows (no key counter, calculated field,
// SHAREMEMO, USERID or extension column of an attachment). The link fields DField1 and DField2
// of the page (1-based, of the window holding the grid) are hidden: every row of the page has
// the master's values there. The grid's data set is opened at the end.
void SetupDetailGridColumns(const QString &section, DataGrid *grid, int page);
// The same with the link fields to hide given by the caller (the data form knows its own).
void SetupDetailGridColumns(const QString &section, DataGrid *grid,
                            const QStringList &linkFields);
