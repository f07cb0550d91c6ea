#pragma once
// The ZX Spectrum Next character set against Unicode. Guide files hold Spectrum codes; the program works in
// Unicode. Code 127 is the copyright sign, 128-143 the block graphics, 144-164 the user-defined graphics A-U
// (shown as the circled capitals U+24B6-U+24CA). Every other code keeps its value.
#include <QChar>
#include <QString>
#include <QStringView>

// Builds the lookup tables; called by the character functions on first use, harmless to call again.
void InitUnicode();

// The Unicode character for a Spectrum code (characters that have no mapping pass unchanged).
QChar ToUniCode(QChar c);
// The Spectrum code for a Unicode character, as a character (characters that have no mapping pass unchanged).
QChar FromUniCode(QChar c);

// Spectrum-coded text to Unicode, character for character.
QString FromZX(QStringView s);
// Unicode text to Spectrum codes, character for character.
QString ToZX(QStringView s);
