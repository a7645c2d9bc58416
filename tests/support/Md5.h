#pragma once
// A file's MD5 as md5sum reads it: the hex digest, empty (and the test failed) when md5sum
// could not read the file, so two unreadable files never compare equal unnoticed.
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace mlrtest {

inline QString Md5(const QString& aFile)
{
    const ProcessResult r = RunProgram(QStringLiteral("md5sum"), {aFile});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    return QString::fromUtf8(r.out).section(QLatin1Char(' '), 0, 0);
}

} // namespace mlrtest
