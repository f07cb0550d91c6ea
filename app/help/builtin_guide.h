#pragma once
// The built-in help Guide: the binary Guide "Tarnbrook.gdz", packed with the build's key.
#include <QByteArray>

QByteArray BuiltInGuideData();
