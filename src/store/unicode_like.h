#pragma once

struct sqlite3;

namespace tessaroll {

// The engine's like() folds the 26 ASCII letters only, so "ökotest" would miss "Ökotest Suite".
// This one folds every letter by Unicode's simple case folding, one character for one, so that
// `_` still stands for exactly one character; `%`, `_` and ESCAPE keep the engine's meaning.

// Replaces like() with two and three arguments on DB; an engine result code.
int register_unicode_like(sqlite3* db);

// Has the engine register it on every connection it opens from now on, in this process.
void use_unicode_like();

} // namespace tessaroll
