#pragma once

#include <QByteArray>
#include <QString>

// Runs arbitrary bytes through the query builder's readers over a small table of text,
// number, money, flag, date and date-time fields on the shared connection (an in-memory
// library when none is open). The first byte chooses:
// - 0: the bytes as an edited memo: only DataSetError leaves the reader, and an accepted
//   memo joined to a restriction never counts a row outside it;
// - 1: a value for BuildCondition with an operator and a field kind from the next bytes: what
//   it builds passes the memo's reader and names the chosen field only;
// - 2: an expression of the replace dialog over a record: the terms are one more than the
//   operators, none longer than 100 characters, and the evaluation ends.
//
// Shared by the fuzz target and the test that replays the inputs it once failed on. Answers
// an empty text, or what went wrong.
namespace QueryHarness {

QString run(const QByteArray &bytes);

} // namespace QueryHarness
