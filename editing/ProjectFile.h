// Project files: the engine's project text stored as UTF-8 with a byte-order mark, each
// line followed by CR LF.
//
// A project file is outside input: users move, edit and share them. Reading refuses a file
// that is not valid UTF-8, holds a NUL or is unreasonably large, and says why; the engine
// then checks the text itself. Writing never leaves a half-written project: the text goes
// to a new file beside the target, is flushed, and only then replaces the target.
#pragma once

#include "system.h"

// Larger files are refused: a 500-clip project is about 150 KB.
inline constexpr int64_t MaxProjectFileSize = 64 * 1024 * 1024;

// Writes Text to FileName: the mark, then each line of Text (split at CR LF, CR or LF)
// followed by CR LF. False when anything failed; an existing file is then left as it was
// and no temporary file stays behind. Error (when given) gets a short English reason.
bool WriteProjectFile(const UnicodeString& FileName, const UnicodeString& Text, UnicodeString* Error = nullptr);

// Reads FileName into the text the engine takes: the mark skipped when present, the lines
// (split at CR LF, CR or LF) joined with CR LF, each followed by CR LF. False (Text
// unchanged) when the file cannot be read or is refused.
bool ReadProjectFile(const UnicodeString& FileName, UnicodeString& Text, UnicodeString* Error = nullptr);

// The text split into lines at CR LF, CR or LF, each followed by CR LF (a final break adds
// no empty line).
UnicodeString NormalizeProjectLines(const UnicodeString& Text);
