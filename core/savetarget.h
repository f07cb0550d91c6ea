#pragma once
// The file-name rules of the save dialog: which name it starts with, what a chosen name becomes, and how a
// change of the file type changes the typed name. Extensions are the text after the last period of the file-name
// part (the folder is ignored), compared without regard to letter case.
#include <QString>

// Whether the file-name part of name has the extension ext ("" asks whether it has none).
bool HasExtension(const QString& name, const QString& ext);
// name with its extension replaced by ext (appended after a period when it has none); "" removes it.
QString ChangeExtension(const QString& name, const QString& ext);

// The name the dialog starts with: the bare name when the file lies in dir (compared as folders, letter case
// ignored), and without ".gde".
QString SaveDialogStartName(const QString& fileName, const QString& dir);

// The file a name chosen in the dialog stands for: a bare name goes into dir, otherwise dir becomes the name's
// folder (with a trailing separator). A name without extension gets "gdz" when binary Guides are allowed and the
// document holds BLOBs, "gde" otherwise.
QString SaveTargetName(const QString& chosen, QString& dir, bool advanced, bool hasBLOBs);

// The name the dialog's name box gets when the user picks the file type with mask (such as "*.gde;*.guide"):
// the bare name with the type's extension; a null string when nothing changes ("All Files", an empty box).
QString TypeChangedName(const QString& typed, const QString& mask);
