#pragma once
// Checks made before a named file is opened for reading. A FIFO or a device would make the reader wait for ever
// (or read for ever), and a folder "opens" on some systems: each is refused at once, in words that name the file.
#include <QString>

// Why fileName cannot be read, in the user's words, or an empty string when it is a regular file that can be
// opened: "Cannot find file NAME", "NAME is not a regular file", "Cannot read file NAME: permission denied".
QString InputFileProblem(const QString& fileName);
