#pragma once

#include "platform/db/OutputPermit.h"

#include <QString>

#include <functional>

class DataSet;

// Writes the open set's rows (all of them, fetched first) and the statement's columns in the
// ADO rowset XML format. Characters XML cannot hold (most control characters) are left out
// and a comment in the file counts them. Raises DataSetError when the set is closed or the
// file cannot be written (naming the reason); a failed write leaves no partial file.
// `progress` hears (rows written, all rows) as the rows go out; when it answers false the
// writing stops, no file is written (an earlier one stays as it was) and the answer is false.
// Fields the permit does not show, and fields hidden from the user, are not written.
bool SaveRowsetXml(DataSet &dataSet, const QString &path, const ExportPermit &permit,
                   const std::function<bool(int done, int total)> &progress = {});
