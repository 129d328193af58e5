// Output files. A file is built up in memory and saved whole when it is
// closed: written to a temporary file beside it, flushed to disk and renamed
// over the old name. Until that rename the old file stays exactly as it was,
// whatever fails; a symbolic link of that name is replaced, never followed.
#pragma once

#include <string_view>

namespace appgen {

// Starts the file `name` in the current directory. Fails at once for a
// directory or a read-only file of that name.
void createOutputFile(std::string_view name);

// Appends the bytes, and CR LF if `lineEnd` is set.
void writeText(std::string_view text, bool lineEnd);

// Saves the file under its name and closes it.
void closeFile();

// Abandons a file that is still open: its temporary file is removed and the
// old file keeps its content. Called by the fatal stop.
void closeAllFiles();

// Whether a file has been created and not yet closed.
bool outputFileOpen();

// Makes every write go out 16 bytes at a time with a pause between them, so
// that tests can interrupt a save in the middle. Never used by the program.
void setWriteDelayForTesting(unsigned microseconds);

}  // namespace appgen
