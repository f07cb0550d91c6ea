#pragma once
// A test with a folder of its own, for the files it hands to the tool.
#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "testutil.h"

class TempFilesTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // Writes BYTES to NAME in the folder; the file's path.
    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(testutil::writeFile(path, bytes));
        return path;
    }
};
