#pragma once

#include <QByteArray>
#include <QString>

// Runs arbitrary bytes, as UTF-8, through the filter translator with every name a field, and
// checks what a translated condition promises:
// - only DataSetError ever leaves the translator, and the syntax check agrees with it;
// - the SQL holds no literal, statement end or comment (values are parameters), its
//   parentheses pair up and every call is of a function filters may call;
// - a condition that stands alone, joined as "(condition) and (dept='x')", keeps the
//   department test outside its parentheses: the joined SQL is "(<its SQL>) AND (<dept>)".
//
// Shared by the fuzz target and the ordinary test that replays the inputs the fuzzer once
// failed on. Answers an empty text, or what went wrong.
namespace FilterHarness {

QString run(const QByteArray &bytes);

} // namespace FilterHarness
