#pragma once

#include <QString>

class DataSet;

// Writes the open set's rows (all of them, fetched first) and the statement's columns in the
// ADO rowset XML format. Characters XML cannot hold (most control characters) are left out
// and a comment in the file counts them. Raises DataSetError when the set is closed or the
// file cannot be written (naming the reason); a failed write leaves no partial file.
void SaveRowsetXml(DataSet &dataSet, const QString &path);
