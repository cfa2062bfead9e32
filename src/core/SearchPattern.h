#pragma once

#include <QString>

// The `like` pattern that finds the typed text anywhere, literally (% and _ are plain
// characters, escaped with "!") and lower-cased: compare it with lower(column) ... escape '!'.
// The text loses NUL characters and is cut to SearchTextLimit characters: no name is longer,
// and the engines refuse patterns beyond their limits.
inline constexpr int SearchTextLimit = 200;
QString ContainsPattern(const QString &typed);
